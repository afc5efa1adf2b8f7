// The approval files: folders, readers that never stop a caller, private writes and locks.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "ApprovalFilesFixture.h"
#include "TestSupport/TestSupport.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using testing::ApprovalFolders;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;
using platform::Json;
using Clock = std::chrono::steady_clock;

std::string refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
        return error.what();
    }
    return "(no refusal)";
}

std::vector<std::string> leftoverTemporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

TEST(ApprovalFiles, StandardFoldersFollowThePasswordDatabaseHomeOnly) {
    const char* old = std::getenv("OSTREL_HOME");
    const std::string saved = old ? old : "";
    ::unsetenv("OSTREL_HOME");
    const ApprovalFiles plain = ApprovalFiles::standard();
    TestSupport::TempDir elsewhere;
    ::setenv("OSTREL_HOME", elsewhere.path().c_str(), 1);
    const ApprovalFiles moved = ApprovalFiles::standard();
    if (old) ::setenv("OSTREL_HOME", saved.c_str(), 1); else ::unsetenv("OSTREL_HOME");

    EXPECT_EQ(moved.configDir, plain.configDir);
    EXPECT_EQ(moved.supportDir, plain.supportDir);
    EXPECT_EQ(plain.configDir, platform::userHome() / ".config/ostrel");
    EXPECT_EQ(plain.supportDir, platform::userHome() / ".local/share/Ostrel");
    EXPECT_FALSE(plain.workModeOverride.has_value());
}

TEST(ApprovalFiles, NamesEveryFileInItsFolder) {
    ApprovalFiles files("/c", "/s");
    EXPECT_EQ(files.approversURL(), "/c/approvers.json");
    EXPECT_EQ(files.pendingURL(), "/c/approvers-pending.json");
    EXPECT_EQ(files.usedURL(), "/c/approvals-used.json");
    EXPECT_EQ(files.workApproversURL(), "/c/approvers-work.json");
    EXPECT_EQ(files.workAllowURL(), "/c/workmode-allow.json");
    EXPECT_EQ(files.workPolicyURL(), "/c/workmode-policy.json");
    EXPECT_EQ(files.workPreviewURL(), "/s/workmode-preview.json");
    EXPECT_EQ(files.workLedgerURL(), "/s/workmode-ledger.json");
    EXPECT_EQ(files.tasksURL(), "/s/tasks.json");
    EXPECT_EQ(files.runLedgerURL(), "/s/runs/signed-allow-used.json");
}

TEST(ApprovalFiles, FirstWriteOrLockMakesThePrivateFolder) {
    ApprovalFolders a;
    a.files.writePrivate(Json::array(), a.files.approversURL());
    EXPECT_EQ(TestSupport::modeOf(a.files.configDir), 0700u);

    ApprovalFolders b;
    b.files.locked(b.files.approversURL(), std::chrono::milliseconds(0), [] {});
    EXPECT_EQ(TestSupport::modeOf(b.files.configDir), 0700u);
    EXPECT_EQ(TestSupport::modeOf(platform::FileLock::lockPathFor(b.files.approversURL())), 0600u);

    ApprovalFolders c;
    fs::create_directories(c.files.configDir);
    ::chmod(c.files.configDir.c_str(), 0755);
    c.files.ensureConfigDir();
    EXPECT_EQ(TestSupport::modeOf(c.files.configDir), 0700u);
}

TEST(ApprovalFiles, WritesPrettySortedJsonPrivatelyAndLeavesNoTemporaryFile) {
    ApprovalFolders f;
    fs::create_directories(f.files.configDir);
    TestSupport::writeText(f.files.workAllowURL(), "old");
    ::chmod(f.files.workAllowURL().c_str(), 0644);

    f.files.writePrivate(std::vector<WorkModeAllowRule>{WorkModeAllowRule::make("~/bin/x.sh", "/h/bin/x.sh", "AB")},
                         f.files.workAllowURL());

    EXPECT_EQ(TestSupport::readText(f.files.workAllowURL()),
              "[\n  {\n    \"file\": \"/h/bin/x.sh\",\n    \"path\": \"~/bin/x.sh\",\n    \"sha256\": \"ab\"\n  }\n]");
    EXPECT_EQ(TestSupport::modeOf(f.files.workAllowURL()), 0600u);
    EXPECT_TRUE(leftoverTemporaries(f.files.configDir).empty());
}

TEST(ApprovalFiles, WriteRefusalsNameTheFile) {
    ApprovalFolders f;
    // The run ledger's folder does not exist: the temporary file cannot be made.
    EXPECT_EQ(refusalOf([&] { f.files.writePrivate(Json::object(), f.files.runLedgerURL()); }),
              "could not write signed-allow-used.json");

    // A folder in the target's place cannot be replaced by a file; it stays as it was.
    fs::create_directories(f.files.approversURL() / "inside");
    EXPECT_EQ(refusalOf([&] { f.files.writePrivate(Json::array(), f.files.approversURL()); }),
              "could not replace approvers.json");
    EXPECT_TRUE(fs::is_directory(f.files.approversURL() / "inside"));
    EXPECT_TRUE(leftoverTemporaries(f.files.configDir).empty());
}

TEST(ApprovalFiles, LockedRunsTheBodyAndPassesItsResultAndErrorThrough) {
    ApprovalFolders f;
    EXPECT_EQ(f.files.locked(f.files.approversURL(), ApprovalFiles::standardWait, [] { return 42; }), 42);

    struct BodyError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(f.files.locked(f.files.approversURL(), ApprovalFiles::standardWait,
                                []() -> int { throw BodyError("the body's own"); }),
                 BodyError);
    // The lock was given back after the body threw.
    EXPECT_NO_THROW(f.files.locked(f.files.approversURL(), std::chrono::milliseconds(0), [] {}));
    EXPECT_TRUE(fs::exists(platform::FileLock::lockPathFor(f.files.approversURL())));
}

TEST(ApprovalFiles, LockIsNotReentrant) {
    ApprovalFolders f;
    bool innerRan = false;
    const auto refusal = refusalOf([&] {
        f.files.locked(f.files.usedURL(), ApprovalFiles::standardWait, [&] {
            f.files.locked(f.files.usedURL(), std::chrono::milliseconds(0), [&] { innerRan = true; });
        });
    });
    EXPECT_EQ(refusal, "approvals-used.json is busy; try again");
    EXPECT_FALSE(innerRan);
}

TEST(ApprovalFiles, LockFileThatCannotBeOpenedIsRefusedWithItsPath) {
    ApprovalFolders f;
    const fs::path lockPath = platform::FileLock::lockPathFor(f.files.approversURL());
    fs::create_directories(lockPath);
    bool ran = false;
    EXPECT_EQ(refusalOf([&] { f.files.locked(f.files.approversURL(), ApprovalFiles::standardWait, [&] { ran = true; }); }),
              "could not open " + lockPath.string());
    EXPECT_FALSE(ran);
}

TEST(ApprovalFiles, ZeroWaitMakesOneTryAgainstAHeldLock) {
    ApprovalFolders f;
    f.files.ensureConfigDir();
    // flock belongs to the open file description, so a second open in this process conflicts.
    platform::FileLock other(f.files.approversURL(), std::chrono::milliseconds(0));
    bool ran = false;
    const auto start = Clock::now();
    EXPECT_EQ(refusalOf([&] { f.files.locked(f.files.approversURL(), std::chrono::milliseconds(0), [&] { ran = true; }); }),
              "approvers.json is busy; try again");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(ran);
}

TEST(ApprovalFiles, AnotherProcessHoldingTheLockMakesTheFiveSecondWaitFail) {
    ApprovalFolders f;
    f.files.ensureConfigDir();
    testing::LockHolder holder(f.files.approversURL());
    bool ran = false;
    const auto start = Clock::now();
    EXPECT_EQ(refusalOf([&] { f.files.locked(f.files.approversURL(), ApprovalFiles::standardWait, [&] { ran = true; }); }),
              "approvers.json is busy; try again");
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::milliseconds(8000));
    EXPECT_FALSE(ran);
}

TEST(ApprovalFiles, WaitingCallGetsTheLockOnceTheOtherProcessLetsGo) {
    ApprovalFolders f;
    f.files.ensureConfigDir();
    auto holder = std::make_unique<testing::LockHolder>(f.files.approversURL());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.reset();
    });
    bool ran = false;
    EXPECT_NO_THROW(f.files.locked(f.files.approversURL(), ApprovalFiles::standardWait, [&] { ran = true; }));
    releaser.join();
    EXPECT_TRUE(ran);
}

TEST(ApprovalFiles, ListReadersFallBackToEmpty) {
    TestSigner ana;
    const Json goodApprover = ana.record("Ana").toJson();
    Json missingField = goodApprover;
    missingField.erase("publicKey");
    struct Case {
        const char* name;
        std::optional<std::string> content;  // absent: no file
        size_t approvers;
    };
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, 0},
        {"not JSON", "[{", 0},
        {"an object, not a list", "{}", 0},
        {"one record without a required field", Json::array({goodApprover, missingField}).dump(), 0},
        {"two good records", Json::array({goodApprover, goodApprover}).dump(), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalFolders f;
        fs::create_directories(f.files.configDir);
        for (const auto& path : {f.files.approversURL(), f.files.pendingURL(), f.files.usedURL(),
                                 f.files.workApproversURL(), f.files.workAllowURL()}) {
            if (c.content) TestSupport::writeText(path, *c.content);
        }
        EXPECT_EQ(f.files.approvers().size(), c.approvers);
        // The same text never decodes as the other record kinds, except as an empty list.
        if (c.approvers == 0) {
            EXPECT_TRUE(f.files.pending().empty());
            EXPECT_TRUE(f.files.used().empty());
            EXPECT_TRUE(f.files.workApproverRecords().empty());
            EXPECT_TRUE(f.files.workAllow().empty());
        }
    }
}

TEST(ApprovalFiles, PolicyAndLedgerFallBackToTheirDefaults) {
    ApprovalFolders f;
    EXPECT_EQ(f.files.workPolicy(), WorkModePolicy::standard());
    EXPECT_EQ(f.files.workLedger(), WorkModeLedger{});
    EXPECT_EQ(f.files.workLedger().v, 3);

    f.writeJson(f.files.workPolicyURL(), Json::object());
    f.writeJson(f.files.workLedgerURL(), Json::array());
    EXPECT_EQ(f.files.workPolicy(), WorkModePolicy::standard());
    EXPECT_EQ(f.files.workLedger(), WorkModeLedger{});

    Json policy = {{"touchOnlyRepos", Json::array()}, {"touchOnlyPaths", Json::array()},
                   {"vercelProjects", {"~/site"}}, {"owners", {"me"}}};
    f.writeJson(f.files.workPolicyURL(), policy);
    EXPECT_EQ(f.files.workPolicy().vercelProjects, std::vector<std::string>{"~/site"});
    EXPECT_FALSE(f.files.workPolicy().touchOnlyVercelProjects.has_value());
}

TEST(ApprovalFiles, WorkApproversKeepOnlyEndorsedKeysInFileOrder) {
    ApprovalFolders f;
    TestSigner mac, phone, workA, workB, orphan, stranger;
    f.writeApprovers({mac.record("Mac"), phone.record("Phone")});
    f.writeWorkKeys({testing::endorsedWorkKey(workB, phone), testing::endorsedWorkKey(orphan, stranger),
                     testing::endorsedWorkKey(workA, mac)});

    const auto keys = f.files.workApprovers();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].deviceId, workB.deviceId());
    EXPECT_EQ(keys[0].name, "Phone \u00B7 Work mode");
    EXPECT_EQ(keys[1].deviceId, workA.deviceId());

    // Given parents stand in for approvers.json.
    const auto onlyStranger = f.files.workApprovers(std::vector<ApproverRecord>{stranger.record("S")});
    ASSERT_EQ(onlyStranger.size(), 1u);
    EXPECT_EQ(onlyStranger[0].deviceId, orphan.deviceId());
}

TEST(ApprovalFiles, WorkModeReleasedAsksTheOverrideThenTheSwitch) {
    ApprovalFolders f;
    WorkModePreviewSwitch::install(std::nullopt);
    EXPECT_FALSE(f.files.workModeReleased());

    // The reader may itself use the switch: it is called after the switch's lock is released.
    int calls = 0;
    WorkModePreviewSwitch::install([&] {
        ++calls;
        return WorkModePreviewSwitch::reader().has_value();
    });
    EXPECT_TRUE(f.files.workModeReleased());
    EXPECT_TRUE(f.files.workModeReleased());
    EXPECT_EQ(calls, 2);

    f.files.setWorkModeReleased(false);
    EXPECT_FALSE(f.files.workModeReleased());
    EXPECT_EQ(calls, 2);
    WorkModePreviewSwitch::install(std::nullopt);
    f.files.setWorkModeReleased(true);
    EXPECT_TRUE(f.files.workModeReleased());
}

TEST(ApprovalFiles, ApproversStampChangesWithEveryRewrite) {
    ApprovalFolders f;
    EXPECT_EQ(f.files.approversStamp(), "-");
    TestSigner ana;
    f.writeApprovers({ana.record("Ana")});
    const std::string first = f.files.approversStamp();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]+:[0-9]+\\.[0-9]+:[0-9]+")));
    EXPECT_EQ(first.substr(0, first.find(':')), std::to_string(fs::file_size(f.files.approversURL())));
    f.writeApprovers({ana.record("Ana")});  // the same content, a new file
    const std::string second = f.files.approversStamp();
    EXPECT_NE(second, first);
    EXPECT_EQ(f.files.approversStamp(), second);
}

ApproverEnrollment enrollmentOf(const std::string& deviceId, const std::string& requestedAt) {
    ApproverEnrollment e;
    e.deviceId = deviceId;
    e.name = "device " + deviceId;
    e.publicKey = "BAAA";
    e.requestedAt = requestedAt;
    e.proof = "MEUC";
    return e;
}

std::vector<std::string> pendingIds(const ApprovalFiles& files) {
    std::vector<std::string> ids;
    for (const auto& e : files.pending()) ids.push_back(e.deviceId);
    return ids;
}

TEST(ApprovalFiles, AddPendingReplacesTheSameDeviceAndDropsStaleEntries) {
    ApprovalFolders f;
    f.files.writePrivate(std::vector<ApproverEnrollment>{
                             enrollmentOf("old-hour", stampAt(-3600)),       // exactly an hour: gone
                             enrollmentOf("recent", stampAt(-3599)),         // kept
                             enrollmentOf("plain-form", "2025-03-04T09:00:00Z"),  // read without fraction: kept
                             enrollmentOf("garbage", "yesterday"),           // unreadable: gone
                             enrollmentOf("again", stampAt(-10)),            // replaced
                         },
                         f.files.pendingURL());
    f.files.addPending(enrollmentOf("again", stampAt(0)), fixtureNow);

    EXPECT_EQ(pendingIds(f.files), (std::vector<std::string>{"recent", "plain-form", "again"}));
    EXPECT_EQ(f.files.pending().back().requestedAt, stampAt(0));
    EXPECT_EQ(TestSupport::modeOf(f.files.pendingURL()), 0600u);
}

TEST(ApprovalFiles, AddPendingKeepsTheLastTen) {
    ApprovalFolders f;
    std::vector<ApproverEnrollment> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(enrollmentOf("d" + std::to_string(i), stampAt(-100 + i)));
    f.files.writePrivate(twelve, f.files.pendingURL());
    f.files.addPending(enrollmentOf("new", stampAt(0)), fixtureNow);
    EXPECT_EQ(pendingIds(f.files),
              (std::vector<std::string>{"d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11", "new"}));
}

TEST(ApprovalFiles, AddPendingKeepsADamagedFileAsideBeforeReplacingIt) {
    ApprovalFolders f;
    fs::create_directories(f.files.configDir);
    const std::string damaged = "[{\"deviceId\": \"half a record\"";
    TestSupport::writeText(f.files.pendingURL(), damaged);

    f.files.addPending(enrollmentOf("new", stampAt(0)), fixtureNow);

    EXPECT_EQ(pendingIds(f.files), std::vector<std::string>{"new"});
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(f.files.configDir)) {
        if (entry.path().filename().string().starts_with("approvers-pending.json.damaged-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(TestSupport::readText(aside[0]), damaged);
}

}  // namespace
}  // namespace ApprovalCore
