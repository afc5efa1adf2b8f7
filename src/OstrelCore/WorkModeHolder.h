#pragma once
// What the board file store keeps for one batch of device decisions in Work mode: the Work-mode
// ledger in memory (a working copy that screening changes and a committed copy that follows the
// batch's fate), the screening of each approve or deny before it is applied, the burning of
// Work-mode signatures that must never count again, and the hash-chained Work-mode log.
//
// The log, workmode-log.jsonl in the support folder, holds one compact JSON object per line,
// keys sorted; each line carries in "prev" the SHA-256 hex of the line before it ("-" for the
// first), so the hash of the last line (the head) vouches for everything before it. At most
// 2000 lines are kept.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/WorkModeBeat.h"
#include "ApprovalCore/WorkModeGate.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "OstrelCore/BoardAction.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace OstrelCore {

// One line of the Work-mode log.
struct WorkModeLogLine {
    std::string at;  // milliseconds, UTC, "Z"
    std::string event;
    std::optional<std::string> requestId;
    std::optional<std::string> title;
    std::optional<std::string> action;
    std::optional<std::string> actionHash;
    std::optional<std::string> deviceId;
    std::optional<std::string> deviceName;
    std::optional<std::string> sessionId;
    std::optional<std::string> reason;
    std::optional<std::string> prev;

    // Absent fields are left out.
    platform::Json toJson() const;
    // Needs "at" and "event"; a present field of another type than text fails the line, null
    // counts as absent, and other keys are ignored.
    static std::optional<WorkModeLogLine> fromJson(const platform::Json& json);

    bool operator==(const WorkModeLogLine&) const = default;
};

class WorkModeHolder {
public:
    using Verdict = ApprovalCore::WorkModeGate::Verdict;
    using Path = std::filesystem::path;

    // A write of the log that failed; what() is "unwritable(\"<message>\")".
    class LogError : public std::runtime_error {
    public:
        enum class Kind { unwritable };
        explicit LogError(std::string message);
        Kind kind() const { return Kind::unwritable; }
        const std::string& message() const { return message_; }
        bool operator==(const LogError& other) const { return message_ == other.message_; }

    private:
        std::string message_;
    };

    static constexpr const char* ledgerName = "workmode-ledger.json";
    static constexpr const char* logName = "workmode-log.jsonl";
    static constexpr std::size_t logKeep = 2000;
    static constexpr const char* sessionEndedNotification = "QuellitWorkModeSessionEnded";
    // How long an append waits for the log's lock, in seconds.
    static constexpr double logWait = 2;
    // Readers refuse logs larger than this.
    static constexpr std::size_t logReadLimit = 8 * 1024 * 1024;

    // Takes the ledger's lock (the one every writer of the ledger takes, waiting up to
    // `ledgerWait`) and keeps it for the holder's life, so that no other writer's change falls
    // between the load here and the save. Then loads the ledger; a missing one, or one whose
    // file does not parse, starts fresh. A file that is present but does not read whole is
    // damaged: the holder then refuses every Work-mode decision and never writes the ledger,
    // so nothing it guarded is forgotten. A lock that stays busy does the same, with the
    // lock's sentence as the reason.
    explicit WorkModeHolder(ApprovalCore::ApprovalFiles files,
                            std::chrono::milliseconds ledgerWait = ApprovalCore::ApprovalFiles::standardWait);

    const ApprovalCore::ApprovalFiles& files() const { return files_; }
    // The working copy.
    const ApprovalCore::WorkModeLedger& ledger() const { return ledger_; }
    bool ledgerDamaged() const { return damaged_; }
    // Why the ledger could not be locked; absent while the holder holds its lock.
    const std::optional<std::string>& ledgerUnavailable() const { return unavailable_; }
    // The repository context of the allow rules; absent means the system's.
    std::optional<ApprovalCore::WorkModeRepoContext> repo;

    Path ledgerURL() const { return files_.supportDir / ledgerName; }
    Path logURL() const { return files_.supportDir / logName; }

    // Work mode's verdict on a decision before it is applied; absent when Work mode has nothing
    // to say (not an approve or deny, or a touch signature without an attestation). `tasks` is
    // the parsed array of tasks.json; `released` whether Work mode may be used on this computer.
    // Refusals of Work-mode signatures burn them, except the refusals for a burned signature,
    // a damaged ledger and Work mode not being released.
    std::optional<Verdict> screen(const BoardAction& action, const platform::Json& tasks, bool released,
                                  platform::TimePoint now);
    // The gate's verdict on an attested decision; an acceptance becomes the working copy.
    Verdict check(const BoardAction& action, const ApprovalCore::WorkModeAttestation& attestation,
                  const platform::Json& tasks, bool released, platform::TimePoint now);
    // Spends the signature and its request in both copies, except in a copy that accepted the request.
    void burn(const ApprovalCore::ApprovalSignature& signature, const std::string& requestId, const std::string& nonce,
              platform::TimePoint now);
    // After its "applying" line could not be written: drops the working acceptance of a
    // Work-mode signature and burns it.
    void burnIfWork(const BoardAction& action, const platform::Json& tasks, platform::TimePoint now);

    // Appends the "applying" line; throws LogError (or the file system's error when the folder
    // cannot be made) and changes nothing on failure.
    void logApplying(const BoardAction& action, const platform::Json& tasks, platform::TimePoint now);
    // Appends a line; a failure is logged and otherwise ignored.
    void log(const std::string& event, const BoardAction& action, const std::optional<std::string>& reason,
             const platform::Json& tasks, platform::TimePoint now);
    WorkModeLogLine line(const std::string& event, const BoardAction& action, const std::optional<std::string>& reason,
                         const platform::Json& tasks, platform::TimePoint now) const;

    // The batch was applied: the working copy, with every burn kept, becomes the committed one.
    void commit();
    // The batch failed: back to the committed copy, keeping every burn and the log head; no
    // burned key stays accepted.
    void rollback();
    // Writes the committed copy, pruned at `now`, when it differs from the file. True when the
    // file holds the committed copy afterwards; false when the write failed or the ledger is
    // damaged (the holder then stays dirty).
    bool save(platform::TimePoint now);

    // Records the end of a session in both copies and burns what it accepted.
    void endSession(const std::string& deviceId, const std::string& sessionId, platform::TimePoint now);
    // Takes a presence beat in; true when the ledger changed. A paused or ended beat posts
    // the session-ended notification.
    bool ingest(const ApprovalCore::WorkModeBeat& beat, platform::TimePoint now);

    // Asks the allow rules of the batch's attested approvals their repository questions once,
    // before the lock of tasks.json, and gives a context that replays the answers without
    // running anything. Absent when `base` is.
    static std::optional<ApprovalCore::WorkModeRepoContext> prefetchRepo(
        const std::vector<BoardAction>& actions, const Path& tasksURL, const ApprovalCore::ApprovalFiles& files,
        const std::optional<ApprovalCore::WorkModeRepoContext>& base);

    // Appends one line chained to the last under the log's lock and answers the new head. A
    // last line cut short by an interrupted write is ended first, so the new line stays a line
    // of its own. Throws LogError, or the file system's error when the folder cannot be made.
    static std::string append(const WorkModeLogLine& line, const Path& log);
    // The last `limit` lines (never more than 2000) that decode, newest first; empty for a
    // missing, unreadable or oversized file.
    static std::vector<WorkModeLogLine> read(const Path& log, std::size_t limit);
    // Whether every line links to the one before it and, when a head is expected, the last
    // line's hash is that head.
    static bool chainIntact(const Path& log, const std::optional<std::string>& head);

    // The in-process session-ended notification: observers run on the posting thread.
    using Observer = std::function<void()>;
    static std::size_t observeSessionEnded(Observer observer);
    static void stopObservingSessionEnded(std::size_t token);
    static void postSessionEnded();

private:
    bool isWorkSignature(const BoardAction& action) const;

    ApprovalCore::ApprovalFiles files_;
    ApprovalCore::WorkModeLedger ledger_;
    ApprovalCore::WorkModeLedger committed_;
    bool dirty_ = false;
    bool damaged_ = false;
    std::optional<std::string> unavailable_;
    std::unique_ptr<platform::FileLock> ledgerLock_;
};

}  // namespace OstrelCore
