#pragma once
// Work mode (preview): a switch for one computer, on for at most seven days and only while an
// approval signed by an enrolled device says so. The accepted approval is kept in
// workmode-preview.json; a turn-off is recorded in workmode-preview-off.json, and an approval
// signed up to two minutes after it never counts again.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkMode.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ApprovalCore {

// The content of workmode-preview.json: compact JSON, keys sorted, slashes escaped.
struct WorkModePreviewRecord {
    std::int64_t v = 1;
    std::string id;
    SignedApprovalRequest request;
    ApprovalSignature signature;

    platform::Json toJson() const;
    // All four keys are required.
    static std::optional<WorkModePreviewRecord> fromJson(const platform::Json& json);

    bool operator==(const WorkModePreviewRecord&) const = default;
};

// Whoever signs a turn-on request: answers `done` later, from any thread, with the signature or
// the error that kept it from signing.
class WorkModePreviewSigner {
public:
    using Answer = std::variant<ApprovalSignature, std::exception_ptr>;
    virtual ~WorkModePreviewSigner() = default;
    virtual void sign(const std::string& id, const SignedApprovalRequest& request,
                      std::function<void(Answer)> done) = 0;
};

class WorkModePreview {
public:
    using Path = std::filesystem::path;
    using Clock = std::function<platform::TimePoint()>;

    struct Failure {
        enum class Kind { notApproved, couldNotSave };
        Kind kind;
        std::string message;

        static Failure notApproved(std::string message) { return {Kind::notApproved, std::move(message)}; }
        static Failure couldNotSave(std::string message) { return {Kind::couldNotSave, std::move(message)}; }
        bool operator==(const Failure&) const = default;
    };

    // The stored record (absent when none reads) and why it does not turn the switch on.
    struct Current {
        std::optional<WorkModePreviewRecord> record;
        std::optional<std::string> problem;
    };

    struct NewRequest {
        std::string id;
        SignedApprovalRequest request;
    };

    static constexpr const char* prefix = WorkMode::previewActionPrefix;
    static constexpr double lifetime = 604800;
    static constexpr const char* offFileName = "workmode-preview-off.json";
    static constexpr std::size_t maxNameLength = 60;
    static constexpr const char* machineIdPath = "/etc/machine-id";
    static constexpr const char* offDamaged = "workmode-preview-off.json is damaged";

    WorkModePreview(ApprovalFiles files, std::optional<std::string> macId, Clock now = platform::Clock::now);
    WorkModePreview(const WorkModePreview&) = delete;
    WorkModePreview& operator=(const WorkModePreview&) = delete;

    // This computer's identifier from the machine id (32 hexadecimal digits), written as
    // upper-case groups 8-4-4-4-12; absent when it cannot be read or is malformed.
    static std::optional<std::string> hostUUID(const Path& source = machineIdPath);

    // A good name: 1 to 60 characters, no surrounding blanks or tabs, no parentheses, no
    // control, newline or format characters.
    static bool nameOK(const std::string& name);
    // "Turn on Work mode (preview) on <name> (Mac <macId>) until <plain ISO time>".
    static std::string action(const std::string& name, const std::string& macId, platform::TimePoint until);
    // Until when the text turns the switch on for that computer; absent when it does not.
    static std::optional<platform::TimePoint> until(const std::string& text, const std::string& macId);
    // Why the record does not turn the switch on; absent when it does.
    static std::optional<std::string> problem(const WorkModePreviewRecord& record,
                                              const std::vector<ApproverRecord>& approvers,
                                              const std::optional<std::string>& macId,
                                              std::optional<platform::TimePoint> offAt, platform::TimePoint now);

    // The file's bytes when it is a regular file of this user, closed to group and others, of
    // 1 to 16,383 bytes, opened without following a link; absent otherwise.
    static std::optional<std::string> readPrivate(const Path& url);
    // "<inode>:<size>:<mtime s>.<ns>:<ctime s>.<ns>:<mode>" of the item itself, or "-".
    static std::string fileKey(const Path& url);

    Path recordURL() const { return files_.supportDir / WorkMode::previewFileName; }
    Path offURL() const { return files_.supportDir / offFileName; }
    const std::optional<std::string>& macId() const { return macId_; }

    // The recorded turn-off moment.
    std::optional<platform::TimePoint> offAt() const;
    Current current() const;
    // Cached by the files' change keys; the seven-day end is noticed without a file change.
    bool isOn();
    // Why the switch is off, in words; absent when it is on.
    std::optional<std::string> offReason();
    // The name of the device that signed the stored record.
    std::optional<std::string> approverName() const;
    // Checks and stores the record.
    std::optional<Failure> accept(const WorkModePreviewRecord& record);
    // The last task of tasks.json that carries a signed request of exactly this action.
    std::optional<WorkModePreviewRecord> findApproval(const std::string& action) const;
    // A request to turn the switch on for seven days; absent without this computer's id.
    std::optional<NewRequest> newRequest(const std::string& name) const;
    // Builds a request, has it signed and accepts it. This object must outlive the signer's answer.
    void turnOn(const std::string& name, WorkModePreviewSigner& signer,
                std::function<void(std::optional<Failure>)> done);
    // Turns the switch off; absent when it is reliably off, otherwise the problems in words.
    std::optional<std::string> turnOff();

    // Installs this preview's isOn as the process-wide switch's reader (none clears it).
    static void installAsSwitch(const std::shared_ptr<WorkModePreview>& preview);
    // What every process does at start: a preview of the standard approval files and this
    // computer's id, installed as the switch's reader.
    static std::shared_ptr<WorkModePreview> installStandard();

private:
    struct Memo {
        std::string key;
        std::optional<platform::TimePoint> until;
    };

    std::optional<Failure> acceptLocked(const WorkModePreviewRecord& record);
    // The turn-off record exists but does not read. It guards against approvals made before a
    // turn-off, so while it is damaged no approval counts.
    bool offRecordDamaged() const;
    bool isOnLocked();

    ApprovalFiles files_;
    std::optional<std::string> macId_;
    Clock now_;
    std::mutex lock_;
    std::optional<Memo> memo_;
    std::uint64_t generation_ = 0;
    bool forcedOff_ = false;
};

}  // namespace ApprovalCore
