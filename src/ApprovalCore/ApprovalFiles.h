#pragma once
// The file layer of the approval system: the two folders, every approval file in them,
// readers that never stop a caller, private atomic writes, and a lock file beside each file
// that writers in different processes take before they change it.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkApproverRecord.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRisk.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ApprovalCore {

struct ApprovalStatusReport;

class ApprovalFiles {
public:
    using Path = std::filesystem::path;

    // Every caller in the system waits this long for a lock.
    static constexpr std::chrono::milliseconds standardWait{5000};

    // One record of the book of used approvals, which signed approvals and typed orders both write.
    struct UsedNonce {
        std::string nonce;
        std::string id;
        std::string actionHash;
        std::string usedAt;
        std::optional<std::string> via;  // "work" for a Work-mode signature; absent for a touch
        std::optional<std::string> topicId;
        std::optional<std::string> messageAt;
        std::optional<std::string> workSession;

        platform::Json toJson() const;
        // The first four keys are required texts; the others are left out when absent.
        static std::optional<UsedNonce> fromJson(const platform::Json& json);

        bool operator==(const UsedNonce&) const = default;
    };

    // What verification takes from one request record of tasks.json (defined below the class).
    struct TaskApproval;

    // The devices whose signature counts for a request, and whether they are Work-mode keys.
    struct Signers {
        std::vector<ApproverRecord> list;
        bool work = false;
    };

    Path configDir;
    Path supportDir;
    std::optional<bool> workModeOverride;

    ApprovalFiles(Path configDir, Path supportDir);

    // The folders of the current user's home from the password database; no environment
    // variable moves them.
    static ApprovalFiles standard();
    static Path userHome();

    // Whether Work mode may be used in this process: the override when set, otherwise the
    // process-wide preview switch (false when nothing is installed there).
    bool workModeReleased() const;
    void setWorkModeReleased(bool released) { workModeOverride = released; }

    Path approversURL() const { return configDir / "approvers.json"; }
    Path pendingURL() const { return configDir / "approvers-pending.json"; }
    Path usedURL() const { return configDir / "approvals-used.json"; }
    Path workApproversURL() const { return configDir / "approvers-work.json"; }
    Path workAllowURL() const { return configDir / "workmode-allow.json"; }
    Path workPolicyURL() const { return configDir / "workmode-policy.json"; }
    Path workPreviewURL() const { return supportDir / "workmode-preview.json"; }
    Path workLedgerURL() const { return supportDir / "workmode-ledger.json"; }
    Path tasksURL() const { return supportDir / "tasks.json"; }
    Path runLedgerURL() const { return supportDir / "runs" / "signed-allow-used.json"; }
    Path localWorkKeyURL() const { return supportDir / "workmode-key.json"; }

    // Readers never throw and never lock: a missing, unreadable or undecodable file reads as
    // empty (one malformed element makes a whole list empty), or as the documented default.
    std::vector<ApproverRecord> approvers() const;
    std::vector<ApproverEnrollment> pending() const;
    std::vector<UsedNonce> used() const;
    std::vector<WorkApproverRecord> workApproverRecords() const;
    std::vector<WorkModeAllowRule> workAllow() const;
    WorkModePolicy workPolicy() const;
    WorkModeLedger workLedger() const;
    // True when workmode-ledger.json exists but cannot be read whole. The ledger guards
    // against replay, so what depends on it refuses rather than reading it as empty.
    bool workLedgerDamaged() const;
    // The Work-mode keys whose endorsement by one of the parents (approvers() when absent)
    // holds, in file order.
    std::vector<ApproverRecord> workApprovers(const std::optional<std::vector<ApproverRecord>>& parents = {}) const;

    // A change key for approvers.json: "<size>:<mtime seconds>.<nanoseconds>:<inode>", or "-".
    std::string approversStamp() const;

    // Makes configDir exist with mode 0700. Throws std::filesystem::filesystem_error.
    void ensureConfigDir() const;

    // Writes pretty JSON with sorted keys and plain slashes to a temporary file (0600) beside
    // the target and renames it over the target. Throws ApprovalError::refused "could not
    // write <name>" or "could not replace <name>".
    void writePrivate(const platform::Json& value, const Path& url) const;
    template <class Record>
    void writePrivate(const std::vector<Record>& records, const Path& url) const {
        platform::Json array = platform::Json::array();
        for (const auto& record : records) array.push_back(record.toJson());
        writePrivate(array, url);
    }

    // Runs the body while holding the lock file "<url>.lock". Throws ApprovalError::refused
    // "could not open <lock path>" or "<name> is busy; try again" (the body never runs then);
    // the body's own error passes through unchanged. Not re-entrant.
    template <class Body>
    auto locked(const Path& url, std::chrono::milliseconds wait, Body&& body) const -> std::invoke_result_t<Body&> {
        ensureConfigDir();
        auto lock = takeLock(url, wait);
        return body();
    }

    // Records an enrollment that waits for confirmation, replacing an earlier one of the same
    // device and dropping those older than an hour; keeps at most the last ten.
    void addPending(const ApproverEnrollment& enrollment, platform::TimePoint now) const;

    // --- verify and consume ---
    TaskApproval taskApproval(const std::string& id) const;
    bool ranOnce(const std::string& id, const std::optional<std::string>& nonce) const;
    Signers signers(const TaskApproval& task) const;
    std::optional<std::string> localWorkDeviceId() const;
    std::optional<std::string> workProblem(const std::string& id, const TaskApproval& task, bool requireTouch,
                                           platform::TimePoint now) const;
    // Never throws: every failure is a rejected verdict with its reason.
    ApprovalVerdict verifyAndConsume(const std::string& id, const std::string& action, bool requireTouch,
                                     platform::TimePoint now) const;

    // --- status (include ApprovalCore/ApprovalStatus.h for the report) ---
    ApprovalStatusReport status(const std::string& id, bool requireTouch, platform::TimePoint now) const;
    static bool touchOK(const ApprovalStatusReport& report);

private:
    // Takes the lock, turning the platform's refusal into ApprovalError::refused.
    static std::unique_ptr<platform::FileLock> takeLock(const Path& url, std::chrono::milliseconds wait);
};

// What verification takes from one request record of tasks.json.
struct ApprovalFiles::TaskApproval {
    bool found = false;
    std::optional<std::string> state;
    std::optional<SignedApprovalRequest> request;
    std::optional<ApprovalSignature> signature;
    std::optional<std::string> title;
    std::optional<std::string> question;
    std::optional<std::string> details;
    std::optional<WorkModeRisk> risk;
    std::optional<ApprovalTable> table;
    bool hasChoices = false;  // the approval has a "choices" key, whatever its value
    bool hasWidget = false;   // the approval's "widget" is a non-empty text
    bool touchOnly = false;   // the approval's "touchOnly" is the boolean true
};

}  // namespace ApprovalCore
