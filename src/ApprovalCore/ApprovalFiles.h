#pragma once
// The file layer of the approval system: the two folders, every approval file in them,
// readers that never stop a caller, private atomic writes, and a lock file beside each file
// that writers in different processes take before they change it.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/OrderApprovalSetting.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalCore/OrderMessageLog.h"
#include "ApprovalCore/OrderSessions.h"
// --- typed-message orders: verify and consume ---
#include "ApprovalCore/OrderConsume.h"
#include "ApprovalCore/OrderVerification.h"
// --- end of typed-message orders: verify and consume ---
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
        // The records of a book's text, each decoded as fromJson decodes it, or absent when the
        // text is not an array of such records. No JSON tree is built.
        static std::optional<std::vector<UsedNonce>> decodeBook(std::string_view text);
        // The book's text for these records: the text writePrivate writes for their JSON.
        static std::string encodeBook(const std::vector<UsedNonce>& records);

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
    // The book of used approvals, written without building its JSON first.
    void writePrivate(const std::vector<UsedNonce>& records, const Path& url) const;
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
    // The book of used approvals as it stands, or absent when it exists but cannot be read
    // whole (a missing book is empty). The book guards against replay: callers refuse on absent.
    std::optional<std::vector<UsedNonce>> usedBook() const;
    // Never throws: every failure is a rejected verdict with its reason.
    ApprovalVerdict verifyAndConsume(const std::string& id, const std::string& action, bool requireTouch,
                                     platform::TimePoint now) const;

    // Verifies the phone signature of a remote request and spends its nonce once (defined
    // with the remote signature). Never throws.
    ApprovalVerdict verifyRemoteAndConsume(const std::string& id, platform::TimePoint now,
                                           const std::optional<TaskApproval>& snapshot) const;

    // --- status (include ApprovalCore/ApprovalStatus.h for the report) ---
    ApprovalStatusReport status(const std::string& id, bool requireTouch, platform::TimePoint now) const;
    static bool touchOK(const ApprovalStatusReport& report);

    // --- typed-message orders: keys and sessions ---
    Path orderKeysURL() const { return configDir / OrderApproval::keysFileName; }
    Path orderSessionsURL() const { return configDir / OrderApproval::sessionsFileName; }
    Path orderEndsURL() const { return configDir / OrderApproval::endsFileName; }

    // The records of approvers-order.json; empty when missing or damaged.
    std::vector<OrderKeyRecord> orderKeyRecords() const;
    // True when approvers-order.json is present but does not read whole; a caller that
    // trusts order keys then refuses with OrderApproval::keysFileDamaged.
    bool orderKeysDamaged() const;
    // The approvers of all endorsed order keys, in file order; the parents are approvers()
    // when not given.
    std::vector<ApproverRecord> orderKeys(const std::optional<std::vector<ApproverRecord>>& parents = {}) const;
    // Adds an order key endorsed by an enrolled approver, replacing the record of the same key
    // and that of the same endorser. A damaged file is first kept aside (`now` names the copy).
    // Throws ApprovalError::refused.
    void addOrderKey(const OrderKeyRecord& record, platform::TimePoint now) const;
    // Removes the record of that order key; writes nothing when there is none. Throws only the
    // errors of the lock and the write.
    void removeOrderKey(const std::string& deviceId) const;

    // order-sessions.json read without a lock: the empty file when missing, absent when it is
    // present but unreadable or does not decode.
    std::optional<OrderSessionsFile> orderSessionsFile() const;
    // Each throws ApprovalError::refused with its sentence, or the errors of the lock and the write.
    void addOrderSession(const OrderSessionRecord& record, platform::TimePoint now) const;
    void endOrderSession(const std::string& sessionId, platform::TimePoint now) const;
    void applyOrderSessionEnd(const OrderSessionRecord& record, const OrderSessionEnd& end,
                              platform::TimePoint now) const;
    // The session keys that may sign a typed message now, in file order. Never throws.
    std::vector<OrderSessionKey> liveOrderSessionKeys(platform::TimePoint now) const;

    // order-session-ends.json read without a lock; empty when missing or damaged. Never throws.
    std::vector<PendingOrderEnd> pendingOrderEnds() const;
    // True when order-session-ends.json is present but does not read whole.
    bool orderEndsDamaged() const;
    // Keeps a signed end (the 20 newest at most). Refuses with OrderApproval::endsFileDamaged
    // rather than replace a damaged file. Throws ApprovalError::refused.
    void armOrderEnd(const PendingOrderEnd& pending) const;
    // Drops the pending end of a session; writes nothing when there is none.
    void clearPendingOrderEnd(const std::string& sessionId) const;
    // --- end of typed-message orders: keys and sessions ---

    // --- typed-message orders: record of his messages and the switch ---
    Path orderMessageLogURL() const { return configDir / OrderApproval::messageLogFileName; }
    Path orderSettingURL() const { return configDir / OrderApproval::settingFileName; }
    Path boardURL() const { return supportDir / "board.json"; }

    // The record of his messages: an empty record when the file does not exist, absent when it
    // exists but cannot be read, is not UTF-8 or is damaged. Never throws.
    std::optional<OrderMessageLog> orderMessageLog() const;
    // Appends one line under the lock; does nothing for an empty id. Throws ApprovalError::refused
    // (OrderApproval::messageLogDamaged and the others) or the error of the system; a damaged
    // record is never written to.
    void appendOrderMessage(const std::string& topicId, const std::string& messageId,
                            platform::TimePoint now) const;
    // One message merged from the cloud: its topic and its object as stored in the board.
    struct SyncedMessage {
        std::string topicId;
        platform::Json doc;
    };
    // Records the person's messages among them that are not recorded yet, in the order of their
    // "at" and "id". Stops at a damaged record; a failed append skips that message. Never throws.
    void recordSyncedHisMessages(const std::vector<SyncedMessage>& messages, platform::TimePoint now) const;

    // The local copy of the switch as JSON; absent when missing or not JSON. Never throws.
    std::optional<platform::Json> localOrderApproval() const;
    // "orderApproval" of board.json, read without the board's lock; absent when the board is
    // missing, not JSON, not an object or has no such key. Never throws.
    std::optional<platform::Json> syncedOrderApproval() const;
    // Whether messages may approve actions now: both copies on at one version, and the local
    // copy's key still endorsed by an enrolled device and still in approvers-order.json.
    bool orderApprovalOn() const;
    // Writes the local copy under its lock, keeping the file's spent list (plus this setting's
    // key when it turns the switch on). Throws ApprovalError::refused.
    void writeOrderSwitch(const OrderApprovalSetting& setting) const;
    // Writes an off local copy one version ahead of both copies. Throws ApprovalError::refused.
    void forceOrderSwitchOff(const std::optional<std::string>& by, platform::TimePoint now) const;
    // Adds a key id to the spent list; writes nothing when it is there. Throws ApprovalError::refused.
    void markSwitchKeySpent(const std::string& keyId) const;
    // The spent list of the local copy; empty when there is none. Never throws.
    std::vector<std::string> spentSwitchKeys() const;
    // --- end of typed-message orders: record of his messages and the switch ---

    // --- typed-message orders: verify and consume ---
    Path ordersUsedURL() const { return configDir / OrderApproval::usedFileName; }
    Path runsURL() const { return supportDir / "passes" / "runs.json"; }
    Path autoWorkURL() const { return supportDir / "auto-work.json"; }

    // Verifies a typed order for the session and, when it holds, records it in the book of used
    // orders and the book of used approvals under the lock of approvals-used.json, deciding
    // again inside the lock on fresh reads. `sessionId` is the asking Claude Code session (empty
    // when unknown). Never throws: every failure is a rejected verdict.
    OrderVerdict verifyOrderAndConsume(const std::string& messageId, const std::string& topicId,
                                       const std::string& sessionId, const std::string& action,
                                       platform::TimePoint now) const;
    // The session's side of the check: its topic, its run topic, the record of his messages and
    // the live Work-mode sessions. Never throws.
    OrderApproval::UseContext orderUseContext(const std::string& sessionId, platform::TimePoint now) const;
    // The topic of the session's background run, else the topic auto-work.json names for it when
    // its latest mark is less than six hours old. Never throws.
    std::optional<std::string> sessionTopic(const std::string& sessionId, platform::TimePoint now) const;
    // The non-empty "topic" of the session's entry in passes/runs.json, read without the pass
    // store's lock; a missing or malformed file gives none. Never throws.
    std::optional<std::string> runTopic(const std::string& sessionId) const;
    // The message ids of every order spent in either book; absent when a book exists but cannot
    // be read whole. Never throws.
    std::optional<std::set<std::string>> spentOrderIds() const;
    // The entries of orders-used.json; empty when it is missing or does not decode. Never throws.
    std::vector<UsedOrder> usedOrders() const;
    // --- end of typed-message orders: verify and consume ---

private:
    // Takes the lock, turning the platform's refusal into ApprovalError::refused.
    static std::unique_ptr<platform::FileLock> takeLock(const Path& url, std::chrono::milliseconds wait);
    // Puts the bytes in place of the file, turning the platform's failure into ApprovalError::refused.
    static void writeBytes(std::string_view bytes, const Path& url);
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
