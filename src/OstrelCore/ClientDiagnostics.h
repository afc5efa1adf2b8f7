#pragma once
// How a device's app has been faring (recent crashes, hangs, exits by reason), as it rides in
// the device's report. The phone collects it; CrashDigest turns the platform's diagnostic and
// metric payloads into it.
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct ClientDiagnostics {
    std::vector<std::string> events;  // newest first, at most CrashDigest::keepEvents
    std::map<std::string, std::int64_t> exits;
    std::optional<std::string> exitsPeriod;
    std::optional<std::string> peakMemory;
    std::string updatedAt;

    // Only events and exits count.
    bool isEmpty() const { return events.empty() && exits.empty(); }

    platform::Json toJson() const;
    // Needs "events", "exits" and "updatedAt" of their types; the two others may be missing or null.
    static std::optional<ClientDiagnostics> fromJson(const platform::Json& json);
    bool operator==(const ClientDiagnostics&) const = default;
};

namespace CrashDigest {

inline constexpr std::size_t keepEvents = 10;

std::string exceptionName(std::int64_t number);
std::string signalName(std::int64_t number);

// Up to eight frames of the thread-attributed stack (else the first), outermost first.
std::vector<std::string> frames(const platform::Json& diagnostic);
std::string line(const std::string& time, const std::string& kind, const platform::Json& metaData,
                 const std::string& detail, const std::vector<std::string>& frames);

// Crash lines first, then hang, CPU, disk and launch lines, each group in payload order.
std::vector<std::string> events(const platform::Json& diagnosticPayload);
std::map<std::string, std::int64_t> exits(const platform::Json& metricPayload);
std::optional<std::string> period(const platform::Json& metricPayload);
std::optional<std::string> peakMemory(const platform::Json& metricPayload);

// The record after new event lines and (optionally) a metric payload arrive. `updatedAt` moves
// to now only when something else changed.
ClientDiagnostics merge(const ClientDiagnostics& current, const std::vector<std::string>& events,
                        const std::optional<platform::Json>& metric, platform::TimePoint now);

}  // namespace CrashDigest

}  // namespace OstrelCore
