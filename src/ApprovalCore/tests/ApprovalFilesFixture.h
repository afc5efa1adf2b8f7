#pragma once
// A private home with approval folders, approvers with keys in memory, and helpers that
// write tasks.json, the approver files and the Work-mode files the way their writers do.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/FileLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <string>
#include <vector>

namespace ApprovalCore::testing {

// Holds the lock of a file in a child process until the returned pipe is closed.
struct LockHolder {
    pid_t pid = -1;
    int release = -1;

    explicit LockHolder(const std::filesystem::path& target) {
        int ready[2];
        int done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            platform::FileLock lock(target, std::chrono::milliseconds(0));
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(done[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        release = done[1];
    }
    ~LockHolder() {
        ::close(release);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

// The sentence of the ApprovalError::refused that the body throws, or "(no refusal)".
inline std::string refusalOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
        return error.what();
    }
    return "(no refusal)";
}

// The inode of a file, which every atomic rewrite changes.
inline ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_ino;
}

inline const platform::TimePoint fixtureNow = TestSupport::at("2025-03-04T09:15:02.417Z");

inline std::string stampAt(double secondsFromNow) {
    return SignedApproval::stamp(platform::addSeconds(fixtureNow, secondsFromNow));
}

// Verifier inputs for a Work-mode signature by "work-dev" of request "T-1" that the gate
// accepted in a live session, while Work mode is released: every rule passes until a test
// changes one input.
inline WorkModeVerify::Inputs acceptedWorkInputs(const std::string& action) {
    WorkModeVerify::Inputs in;
    in.request = SignedApprovalRequest::make(1, action, std::nullopt, "n1", stampAt(-60), stampAt(600));
    in.released = true;
    in.gateAccepted = true;
    in.signature = ApprovalSignature{"approve", "work-dev", stampAt(-30), "MEUC"};
    in.requestId = "T-1";
    in.now = fixtureNow;
    WorkModeLedger ledger;
    const std::string key = WorkModeLedger::requestKey("work-dev", "T-1", "n1");
    ledger.accepted[key] = stampAt(-20);
    ledger.acceptedSession[key] = "s1";
    WorkModeLedger::Device device;
    device.latestSession = "s1";
    device.latestState = "active";
    device.latestIssuedAt = stampAt(-10);
    ledger.devices["work-dev"] = device;
    in.ledger = ledger;
    return in;
}

// A Work-mode key record endorsed by the parent signer at `endorsedAt`.
inline WorkApproverRecord endorsedWorkKey(const TestSigner& work, TestSigner& parent,
                                          const std::string& endorsedAt = "2025-03-01T08:00:00.000Z") {
    WorkApproverRecord record;
    record.deviceId = work.deviceId();
    record.publicKey = work.publicKeyBase64();
    record.addedAt = endorsedAt;
    record.parentDeviceId = parent.deviceId();
    record.endorsedAt = endorsedAt;
    const auto payload = WorkApproverRecord::endorsementPayload(record.deviceId, record.publicKey,
                                                                record.parentDeviceId, record.endorsedAt);
    record.endorsement = platform::base64Encode(parent.signature(*payload));
    return record;
}

class ApprovalFolders {
public:
    TestSupport::TempDir temp;
    ApprovalFiles files{temp / "home/.config/ostrel", temp / "home/.local/share/Ostrel"};

    ApprovalFolders() { std::filesystem::create_directories(files.supportDir); }

    template <class Record>
    void writeRecords(const std::filesystem::path& path, const std::vector<Record>& records) {
        files.writePrivate(records, path);
    }
    void writeApprovers(const std::vector<ApproverRecord>& approvers) { writeRecords(files.approversURL(), approvers); }
    void writeWorkKeys(const std::vector<WorkApproverRecord>& keys) { writeRecords(files.workApproversURL(), keys); }
    void writeJson(const std::filesystem::path& path, const platform::Json& json) {
        std::filesystem::create_directories(path.parent_path());
        TestSupport::writeText(path, platform::writeJson(json));
    }
    void writeTasks(const platform::Json& tasks) { writeJson(files.tasksURL(), tasks); }
    std::vector<ApprovalFiles::UsedNonce> book() const { return files.used(); }
};

// A request for the action, created a minute ago and valid for ten more minutes.
inline SignedApprovalRequest requestFor(const std::string& action, const std::string& nonce = "nonce-0001-abcdef",
                                        int v = 1) {
    return SignedApprovalRequest::make(v, action, std::nullopt, nonce, stampAt(-60), stampAt(600));
}

// A task of tasks.json carrying a signed request and, when given, its signature.
inline platform::Json taskWith(const std::string& id, const SignedApprovalRequest& request,
                               const std::optional<ApprovalSignature>& signature,
                               const std::string& state = "approved") {
    platform::Json approval = {{"state", state}, {"signed", request.toJson()}, {"question", "Run it?"}};
    if (signature) approval["signature"] = signature->toJson();
    return {{"id", id}, {"title", "A task"}, {"approval", approval}};
}

// The signature of the signer on the request, made half a minute ago.
inline ApprovalSignature signatureOf(TestSigner& signer, const std::string& id, const SignedApprovalRequest& request,
                                     ApprovalDecision decision = ApprovalDecision::approve,
                                     platform::TimePoint signedAt = platform::addSeconds(fixtureNow, -30)) {
    return SignedApproval::sign(id, request, decision, signer, signedAt);
}

// A Work-mode key of the Mac endorsed by its touch approver, and a task that key signed.
struct WorkTask : ApprovalFolders {
    std::string id;
    TestSigner mac, work;
    SignedApprovalRequest request = requestFor("make test");
    ApprovalSignature signature = signatureOf(work, id, request);

    explicit WorkTask(std::string taskId) : id(std::move(taskId)) {
        writeApprovers({mac.record("Mac")});
        writeWorkKeys({endorsedWorkKey(work, mac)});
        writeTasks(platform::Json::array({taskWith(id, request, signature)}));
    }
    // Records in the ledger that this Mac's Work-mode gate accepted the signature.
    void markAccepted() {
        WorkModeLedger ledger;
        const auto key = WorkModeLedger::requestKey(work.deviceId(), id, request.nonce);
        ledger.accepted[key] = stampAt(-20);
        ledger.acceptedSession[key] = "s1";
        writeJson(files.workLedgerURL(), ledger.toJson());
    }
};

// Work-mode classifiers that let everything through, while the object lives.
struct PermissiveClassifiers {
    PermissiveClassifiers() {
        WorkModeVerify::Classifiers c;
        c.manualReason = [](const auto&, const auto&, const auto&, const auto&) { return std::nullopt; };
        c.allowReason = [](const auto&, const auto&, const auto&, const auto&) { return std::nullopt; };
        c.gmailUnlockWindow = [](const std::string&) { return std::optional<int>(5); };
        WorkModeVerify::installClassifiers(c);
    }
    ~PermissiveClassifiers() { WorkModeVerify::installClassifiers(std::nullopt); }
};

}  // namespace ApprovalCore::testing
