#pragma once
// What each device that shows the board can draw: its block types, versions and features, its
// build and, for the phone, its crash and exit digest. clients.json in the support folder keeps
// the latest report of up to 20 devices, newest first.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/ClientDiagnostics.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace OstrelCore {

struct ClientReport {
    std::string id;  // the same across launches of the device
    std::string app;
    std::optional<std::string> build;
    std::optional<std::string> name;
    std::int64_t catalog = 0;
    std::string seenAt;
    std::map<std::string, BlockSupport> blocks;
    std::optional<ClientDiagnostics> diagnostics;

    // "build", "name" and "diagnostics" only when present.
    platform::Json toJson() const;
    // Needs "id", "app", "catalog", "seenAt" and "blocks"; the optional keys may be missing or
    // null. A value of the wrong type, a block support or a digest that does not read fails
    // the whole report.
    static std::optional<ClientReport> fromJson(const platform::Json& json);

    // Everything but seenAt, so a device can tell whether a new report says anything new.
    std::string signature() const;

    bool operator==(const ClientReport&) const = default;
};

namespace ClientsFile {

inline constexpr const char* name = "clients.json";
inline constexpr std::size_t keep = 20;
// How long a merge waits for the file's lock, in seconds.
inline constexpr double lockWait = 2;

// A merge that could not take the lock in time, encode or write; the file is as it was.
class WriteError : public std::runtime_error {
public:
    WriteError();
};

std::filesystem::path url(const std::filesystem::path& dir);

// The readable reports of the folder's file in file order; empty when the file is missing or
// damaged. Elements that do not read are left out. Takes no lock.
std::vector<ClientReport> read(const std::filesystem::path& dir);

// Puts the report first among the others of other devices, ordered by seenAt (latest first,
// the new report first among equals), keeps 20 and replaces the file whole under its lock.
// Throws std::filesystem::filesystem_error when the folder cannot be made, WriteError otherwise.
void merge(const ClientReport& report, const std::filesystem::path& dir);

}  // namespace ClientsFile

namespace BlockCatalog {

// This device's report: the catalog's version and every supported block type; the digest only
// when it holds an event or an exit count.
ClientReport report(const std::string& id, const std::string& app, const std::optional<std::string>& build,
                    const std::optional<std::string>& name, const std::optional<ClientDiagnostics>& diagnostics,
                    platform::TimePoint now);

}  // namespace BlockCatalog

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::ClientReport> {
    std::size_t operator()(const OstrelCore::ClientReport& report) const noexcept;
};
