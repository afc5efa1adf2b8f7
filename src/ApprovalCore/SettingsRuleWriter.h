#pragma once
// The settings rule writer: adds one signed permission rule to the person's
// ~/.claude/settings.json or a known project's .claude/settings.json in place (every other
// byte kept), with a backup and an atomic replacement guarded by a hash check, and takes it
// out again. Neither add nor undo throws: every failure is an outcome with its reason.
#include "ApprovalCore/RemoteRequest.h"
#include "ApprovalCore/RuleSplice.h"
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

class RemoteRuleWriter {
public:
    using Path = std::filesystem::path;

    struct Outcome {
        enum class Kind { applied, refused, already };
        Kind kind = Kind::already;
        std::optional<std::string> beforeSha256;  // absent for a created file
        std::string afterSha256;
        std::optional<std::string> backup;  // absent for a created file
        bool created = false;
        std::string reason;  // refused

        static Outcome applied(std::optional<std::string> beforeSha256, std::string afterSha256,
                               std::optional<std::string> backup, bool created) {
            return {Kind::applied, std::move(beforeSha256), std::move(afterSha256), std::move(backup), created, {}};
        }
        static Outcome refused(std::string reason) { return {Kind::refused, {}, {}, {}, false, std::move(reason)}; }
        static Outcome already() { return {}; }
        bool operator==(const Outcome&) const = default;
    };

    struct UndoOutcome {
        enum class Kind { restored, removedOnly, nothingToUndo, refused };
        Kind kind = Kind::refused;
        std::string afterSha256;            // restored, removedOnly
        std::optional<std::string> backup;  // removedOnly
        std::string reason;                 // nothingToUndo, refused

        static UndoOutcome restored(std::string afterSha256) { return {Kind::restored, std::move(afterSha256), {}, {}}; }
        static UndoOutcome removedOnly(std::string afterSha256, std::string backup) {
            return {Kind::removedOnly, std::move(afterSha256), std::move(backup), {}};
        }
        static UndoOutcome nothingToUndo(std::string reason) { return {Kind::nothingToUndo, {}, {}, std::move(reason)}; }
        static UndoOutcome refused(std::string reason) { return {Kind::refused, {}, {}, std::move(reason)}; }
        bool operator==(const UndoOutcome&) const = default;
    };

    enum class PathKind { missing, directory, file, link, other };

    // The result of reading a settings file without following a link.
    struct Read {
        enum class Kind { data, refused, missing };
        Kind kind = Kind::missing;
        std::string bytes;
        std::string reason;
    };

    using Insert = RuleInsert;

    static constexpr std::size_t maxBytes = 1000000;

    Path home;
    Path supportDir;
    // Runs after the temporary file is complete and before the replacement; throwing stops
    // the replacement. Only tests set it.
    std::function<void()> beforeRename;

    RemoteRuleWriter(Path home, Path supportDir) : home(std::move(home)), supportDir(std::move(supportDir)) {}

    Path backupsDir() const { return supportDir / "remote-approvals" / "backups"; }

    Outcome add(const RemoteRuleText& text, const std::string& requestId, const std::vector<Path>& projects,
                platform::TimePoint now) const;
    UndoOutcome undo(const RemoteRuleText& text, const std::string& requestId, const std::vector<Path>& projects,
                     const std::string& afterSha256, const std::optional<std::string>& backup,
                     platform::TimePoint now) const;

    std::optional<Path> resolve(const std::string& file, const std::vector<Path>& projects) const;
    // Keeps a copy of the bytes as "<id>-<yyyyMMdd-HHmmss>[-n].json" in the backups folder.
    // Throws ApprovalError::refused ("could not create the backup", "write failed") or the
    // platform's error when the folder cannot be made.
    Path writeBackup(std::string_view bytes, const std::string& id, platform::TimePoint now) const;
    // None on success, otherwise the refusal text.
    std::optional<std::string> atomicReplace(const Path& file, std::string_view bytes,
                                             const std::optional<std::string>& expectedSha,
                                             std::optional<std::uint16_t> mode) const;

    static PathKind kindOf(const Path& path);
    static Read readNoFollow(const Path& file);
    static bool isInside(const Path& path, const Path& folder);
    // Writes every byte or throws ApprovalError::refused("write failed").
    static void writeAll(int fd, std::string_view bytes);
    // 1 to 80 ASCII letters, digits and "-".
    static bool isPlainId(std::string_view id);

    static Insert insert(std::string_view rule, std::string_view section, std::string_view bytes) {
        return RuleSplice::insert(rule, section, bytes);
    }
    static std::optional<std::string> remove(std::string_view rule, std::string_view section, std::string_view bytes) {
        return RuleSplice::remove(rule, section, bytes);
    }
    static int count(std::string_view rule, const StrictJSON::Value& value, std::string_view section) {
        return RuleSplice::count(rule, value, section);
    }
};

}  // namespace ApprovalCore
