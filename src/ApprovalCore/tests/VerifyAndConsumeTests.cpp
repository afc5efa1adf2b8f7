// Verify and consume: one signed approval approves one exact action once, across processes.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ApprovalFolders;
using testing::endorsedWorkKey;
using testing::fixtureNow;
using testing::requestFor;
using testing::signatureOf;
using testing::stampAt;
using testing::taskWith;
using testing::PermissiveClassifiers;
using testing::TestSigner;
using testing::WorkTask;

const std::string theAction = "deploy the site to production";
const std::string theId = "T-17";

// One approver, one task approved with its signature.
struct SignedTask : ApprovalFolders {
    TestSigner phone;
    SignedApprovalRequest request = requestFor(theAction);
    ApprovalSignature signature = signatureOf(phone, theId, request);

    SignedTask() {
        writeApprovers({phone.record("Ana's phone")});
        writeTasks(Json::array({taskWith(theId, request, signature)}));
    }
    ApprovalVerdict verify(const std::string& action = theAction, bool requireTouch = false) {
        return files.verifyAndConsume(theId, action, requireTouch, fixtureNow);
    }
};

// A Work-mode signed task whose signature the gate accepted.
struct WorkSignedTask : WorkTask {
    WorkSignedTask() : WorkTask(theId) { markAccepted(); }
};

TEST(VerifyAndConsume, SpendsAnApprovalOnce) {
    SignedTask t;
    const auto first = t.verify();
    ASSERT_TRUE(first.isVerified()) << first.line();
    EXPECT_EQ(first.verifiedValue()->approver.name, "Ana's phone");

    const Json book = *platform::parseJson(TestSupport::readText(t.files.usedURL()));
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0], (Json{{"actionHash", SignedApproval::sha256Hex(theAction)}, {"id", theId},
                             {"nonce", t.request.nonce}, {"usedAt", SignedApproval::stamp(fixtureNow)}}));
    EXPECT_EQ(TestSupport::modeOf(t.files.usedURL()), 0600u);

    const auto second = t.verify();
    EXPECT_FALSE(second.isVerified());
    EXPECT_NE(second.reason().find("was already used"), std::string::npos) << second.reason();
    EXPECT_EQ(t.book().size(), 1u);
}

TEST(VerifyAndConsume, RejectedVerdictsWriteNothing) {
    SignedTask t;
    EXPECT_FALSE(t.verify("deploy the site to staging").isVerified());
    EXPECT_FALSE(t.files.verifyAndConsume("T-none", theAction, false, fixtureNow).isVerified());
    EXPECT_FALSE(fs::exists(t.files.usedURL()));
}

TEST(VerifyAndConsume, RunLedgerGuardsRequestsThatAlreadyRan) {
    struct Case {
        const char* name;
        Json entry;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"entry without a nonce", Json::object(), true},
        {"entry that is not an object", "ran", true},
        {"entry with an empty nonce", {{"nonce", ""}}, true},
        {"entry with a nonce that is not a text", {{"nonce", 5}}, true},
        {"entry with this nonce", {{"nonce", "nonce-0001-abcdef"}}, true},
        {"entry with another nonce", {{"nonce", "another"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignedTask t;
        t.writeJson(t.files.runLedgerURL(), {{theId, c.entry}});
        const auto verdict = t.verify();
        if (c.refused) {
            EXPECT_EQ(verdict.reason(), "request " + theId + " was already used once");
        } else {
            EXPECT_TRUE(verdict.isVerified()) << verdict.line();
        }
    }
    // The ledger is consulted before the signature: even an unsigned task is refused by it.
    SignedTask unsigned_;
    unsigned_.writeTasks(Json::array({{{"id", theId}, {"approval", {{"state", "pending"}}}}}));
    unsigned_.writeJson(unsigned_.files.runLedgerURL(), {{theId, Json::object()}});
    EXPECT_EQ(unsigned_.verify().reason(), "request " + theId + " was already used once");
    EXPECT_TRUE(unsigned_.files.ranOnce(theId, std::nullopt));
    EXPECT_FALSE(unsigned_.files.ranOnce("T-other", std::nullopt));
}

TEST(VerifyAndConsume, PrunesRecordsOlderThanSevenDaysAndKeepsUnreadableOnes) {
    SignedTask t;
    std::vector<ApprovalFiles::UsedNonce> old = {
        {"n-old", "T-1", "h", stampAt(-604801), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"n-week", "T-2", "h", stampAt(-604799), "work", std::nullopt, std::nullopt, std::nullopt},
        {"n-odd", "T-3", "h", "last tuesday", std::nullopt, "topic", "at", "sess"},
    };
    t.writeRecords(t.files.usedURL(), old);
    ASSERT_TRUE(t.verify().isVerified());
    std::vector<std::string> nonces;
    for (const auto& r : t.book()) nonces.push_back(r.nonce);
    EXPECT_EQ(nonces, (std::vector<std::string>{"n-week", "n-odd", t.request.nonce}));
    EXPECT_EQ(t.book()[1], old[2]);  // records of other writers keep their fields
}

TEST(VerifyAndConsume, DamagedBookRefusesAndStaysAsItWas) {
    for (const std::string damaged : {"[{\"nonce\": \"n1\", \"id\": \"T-1\"", "[{\"nonce\": \"n1\"}]", "{}"}) {
        SCOPED_TRACE(damaged);
        SignedTask t;
        fs::create_directories(t.files.configDir);
        TestSupport::writeText(t.files.usedURL(), damaged);
        const auto verdict = t.verify();
        EXPECT_EQ(verdict.reason(),
                  "the book of used approvals (approvals-used.json) is damaged, so nothing was approved");
        EXPECT_EQ(TestSupport::readText(t.files.usedURL()), damaged);
    }
}

TEST(VerifyAndConsume, FailedWriteOfTheBookApprovesNothing) {
    SignedTask t;
    t.files.ensureConfigDir();
    // The child may write no file larger than a few bytes, so the book cannot be written.
    const auto statuses = TestSupport::inChildren(1, [&](int) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto verdict = t.verify();
        return verdict.reason() ==
                       "could not record the approval as used (could not write approvals-used.json); nothing was approved"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(t.files.usedURL()));
    EXPECT_TRUE(t.verify().isVerified());  // the nonce stayed unused
}

TEST(VerifyAndConsume, BusyBookLockRefusesAndRecordsNothing) {
    SignedTask t;
    t.files.ensureConfigDir();
    ApprovalVerdict verdict = ApprovalVerdict::rejected("not asked");
    {
        testing::LockHolder holder(t.files.usedURL());
        verdict = t.verify();
    }
    EXPECT_EQ(verdict.reason(), "approvals-used.json is busy; try again");
    EXPECT_FALSE(fs::exists(t.files.usedURL()));
}

TEST(VerifyAndConsume, TwoProcessesSpendingOneApprovalAtOnceLeaveOneWinner) {
    SignedTask t;
    t.files.ensureConfigDir();
    const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(300);
    const auto statuses = TestSupport::inChildren(4, [&](int) {
        std::this_thread::sleep_until(start);
        const auto verdict = t.verify();
        if (verdict.isVerified()) return 10;
        return verdict.reason().find("was already used") != std::string::npos ? 20 : 30;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 10), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 20), 3);
    EXPECT_EQ(t.book().size(), 1u);
}

TEST(VerifyAndConsume, WorkModeSignatureIsCheckedAndRecordedAsWork) {
    WorkSignedTask t;
    t.files.setWorkModeReleased(true);
    {
        // Work mode's own screens send a request without a risk record to the touch.
        const auto verdict = t.files.verifyAndConsume(theId, "make test", false, fixtureNow);
        EXPECT_EQ(verdict.reason(),
                  "signed by Work mode: This request has no risk check (asked by an older Quellit). It needs your "
                  "touch.");
        EXPECT_FALSE(fs::exists(t.files.usedURL()));
    }
    PermissiveClassifiers classifiers;
    const auto verdict = t.files.verifyAndConsume(theId, "make test", false, fixtureNow);
    ASSERT_TRUE(verdict.isVerified()) << verdict.line();
    EXPECT_EQ(verdict.verifiedValue()->approver.name, "Mac \u00B7 Work mode");
    ASSERT_EQ(t.book().size(), 1u);
    EXPECT_EQ(t.book()[0].via, "work");
}

TEST(VerifyAndConsume, WorkModeRefusals) {
    PermissiveClassifiers classifiers;
    {
        WorkSignedTask t;
        t.files.setWorkModeReleased(true);
        EXPECT_EQ(t.files.verifyAndConsume(theId, "make test", true, fixtureNow).reason(),
                  "this action needs a touch-signed approval (--require-touch); it was signed by Work mode");
    }
    {
        WorkSignedTask t;
        t.files.setWorkModeReleased(false);
        EXPECT_EQ(t.files.verifyAndConsume(theId, "make test", true, fixtureNow).reason(),
                  "signed by a Work mode key, and Work mode isn’t available in this version");
    }
    {
        // Released through the process-wide switch rather than the override.
        WorkSignedTask t;
        WorkModePreviewSwitch::install([] { return true; });
        const auto verdict = t.files.verifyAndConsume(theId, "make test", false, fixtureNow);
        WorkModePreviewSwitch::install(std::nullopt);
        EXPECT_TRUE(verdict.isVerified()) << verdict.line();
    }
    {
        WorkSignedTask t;
        t.files.setWorkModeReleased(true);
        t.writeJson(t.files.workLedgerURL(), WorkModeLedger{}.toJson());
        EXPECT_EQ(t.files.verifyAndConsume(theId, "make test", false, fixtureNow).reason(),
                  "signed by Work mode, but this Mac’s Work mode check never accepted it");
    }
    {
        // The endorsing approver was removed: the Work key is judged against the touch approvers.
        WorkSignedTask t;
        t.files.setWorkModeReleased(true);
        TestSigner other;
        t.writeApprovers({other.record("Someone")});
        const auto verdict = t.files.verifyAndConsume(theId, "make test", false, fixtureNow);
        EXPECT_EQ(verdict.reason(), "signed by an unknown device (" + t.work.deviceId() +
                                        "); enroll it with ostrel-approve enroll");
    }
}

TEST(VerifyAndConsume, TaskApprovalTakesTheCardFields) {
    ApprovalFolders f;
    TestSigner phone;
    const auto request = requestFor("x");
    const auto signature = signatureOf(phone, "T-1", request);
    Json approval = {{"state", "pending"}, {"signed", request.toJson()}, {"signature", signature.toJson()},
                     {"question", "Go?"}, {"details", "d"}, {"risk", {{"v", 1}, {"classified", {"money"}}}},
                     {"table", {{"headers", Json::array({"A", "B"})}, {"rows", Json::array({Json::array({"1", "2"})})}}},
                     {"choices", nullptr}, {"widget", "w"}, {"touchOnly", true}};
    f.writeTasks(Json::array({Json::object(), {{"id", "T-0"}}, {{"id", "T-1"}, {"title", "Title"}, {"approval", approval}},
                              {{"id", "T-1"}, {"title", "second"}}}));
    const auto task = f.files.taskApproval("T-1");
    EXPECT_TRUE(task.found);
    EXPECT_EQ(task.state, "pending");
    EXPECT_EQ(task.request, request);
    EXPECT_EQ(task.signature, signature);
    EXPECT_EQ(task.title, "Title");
    EXPECT_EQ(task.question, "Go?");
    EXPECT_EQ(task.details, "d");
    ASSERT_TRUE(task.risk);
    EXPECT_EQ(task.risk->classified, std::vector<std::string>{"money"});
    ASSERT_TRUE(task.table);
    EXPECT_EQ(task.table->headers(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(task.hasChoices);
    EXPECT_TRUE(task.hasWidget);
    EXPECT_TRUE(task.touchOnly);

    approval.erase("choices");
    approval["widget"] = "";
    approval["touchOnly"] = "true";
    approval["signed"] = request.toJson().dump();  // a text, not an object
    approval["risk"] = {{"v", "one"}};
    f.writeTasks(Json::array({{{"id", "T-1"}, {"approval", approval}}}));
    const auto plain = f.files.taskApproval("T-1");
    EXPECT_TRUE(plain.found);
    EXPECT_FALSE(plain.title || plain.request || plain.risk);
    EXPECT_FALSE(plain.hasChoices || plain.hasWidget || plain.touchOnly);

    struct Case {
        const char* name;
        std::string tasks;
    };
    for (const auto& c : std::vector<Case>{{"missing file", ""},
                                           {"not JSON", "[{"},
                                           {"an object", "{\"id\": \"T-1\"}"},
                                           {"a list with a text", "[{\"id\": \"T-1\"}, \"x\"]"}}) {
        if (c.tasks.empty()) fs::remove(f.files.tasksURL()); else TestSupport::writeText(f.files.tasksURL(), c.tasks);
        EXPECT_FALSE(f.files.taskApproval("T-1").found) << c.name;
    }
    TestSupport::writeText(f.files.tasksURL(), "[{\"id\": \"T-1\", \"approval\": 3}]");
    const auto noApproval = f.files.taskApproval("T-1");
    EXPECT_TRUE(noApproval.found);
    EXPECT_FALSE(noApproval.state || noApproval.request || noApproval.hasChoices);
}

TEST(VerifyAndConsume, SignersAreTheTouchApproversUnlessAnEndorsedWorkKeySigned) {
    WorkSignedTask t;
    auto task = t.files.taskApproval(theId);
    auto chosen = t.files.signers(task);
    EXPECT_TRUE(chosen.work);
    ASSERT_EQ(chosen.list.size(), 1u);
    EXPECT_EQ(chosen.list[0].deviceId, t.work.deviceId());

    task.signature->deviceId = t.mac.deviceId();
    chosen = t.files.signers(task);
    EXPECT_FALSE(chosen.work);
    EXPECT_EQ(chosen.list, t.files.approvers());

    task.signature.reset();
    EXPECT_FALSE(t.files.signers(task).work);
    EXPECT_EQ(t.files.workProblem(theId, task, false, fixtureNow), "not a signed request");
}

TEST(VerifyAndConsume, LocalWorkDeviceIdNeedsTheEnrolledKey) {
    WorkSignedTask t;
    EXPECT_FALSE(t.files.localWorkDeviceId());
    const Json key = {{"deviceId", t.work.deviceId()}, {"publicKey", t.work.publicKeyBase64()}, {"keyBlob", "x"}};
    t.writeJson(t.files.localWorkKeyURL(), key);
    EXPECT_EQ(t.files.localWorkDeviceId(), t.work.deviceId());

    Json otherKey = key;
    otherKey["publicKey"] = t.mac.publicKeyBase64();
    t.writeJson(t.files.localWorkKeyURL(), otherKey);
    EXPECT_FALSE(t.files.localWorkDeviceId());

    Json padded = key;
    padded["padding"] = std::string(70000, 'x');
    t.writeJson(t.files.localWorkKeyURL(), padded);
    EXPECT_FALSE(t.files.localWorkDeviceId());
}

TEST(VerifyAndConsume, DamagedWorkModeLedgerRefusesAWorkModeSignatureAndStaysAsItWas) {
    struct Case {
        const char* name;
        std::string ledger;
    };
    // Each of these would read leniently as a ledger that forgot what was burned.
    const std::vector<Case> cases = {
        {"not JSON", "{\"accepted\": "},
        {"not an object", "[]"},
        {"burned is not a map of texts", ""},
        {"a device entry that does not decode", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkSignedTask t;
        t.files.setWorkModeReleased(true);
        PermissiveClassifiers permissive;
        std::string text = c.ledger;
        if (text.empty()) {
            Json ledger = *platform::parseJson(TestSupport::readText(t.files.workLedgerURL()));
            if (std::string(c.name).starts_with("burned")) {
                ledger["burned"] = {{"sig|x|y", 1}};
            } else {
                ledger["devices"] = {{"d1", {{"latestSession", 5}}}};
            }
            text = ledger.dump();
        }
        TestSupport::writeText(t.files.workLedgerURL(), text);
        EXPECT_EQ(t.files.verifyAndConsume(theId, "make test", false, fixtureNow).reason(),
                  "signed by Work mode, but the Work mode ledger (workmode-ledger.json) is damaged, so nothing was "
                  "approved");
        EXPECT_EQ(TestSupport::readText(t.files.workLedgerURL()), text);
        EXPECT_FALSE(fs::exists(t.files.usedURL()));
    }
    // The same set-up with an intact ledger is verified, so the refusal above is the ledger's doing.
    WorkSignedTask t;
    t.files.setWorkModeReleased(true);
    PermissiveClassifiers permissive;
    EXPECT_TRUE(t.files.verifyAndConsume(theId, "make test", false, fixtureNow).isVerified());
}

}  // namespace
}  // namespace ApprovalCore
