#include "OstrelCore/BoardFile.h"

#include "../../ApprovalCore/tests/ApprovalFilesFixture.h"
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/WorkModeAttestation.h"
#include "ApprovalCore/WorkModeLedgerFile.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/WorkModeHolder.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using TestSupport::at;
using TestSupport::TempDir;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

const std::string kStamp = "2026-02-01T10:00:00.000Z";
// Keys in an order a sorting writer would change, and a link whose slashes must stay plain.
const std::string kTasks = R"([
  {"zeta": 1, "id": "req-1", "title": "Run", "link": "https://example.com/a/b",
   "approval": {"question": "Run?", "state": "pending"}},
  {"id": "req-2", "title": "Deploy", "approval": {"question": "Deploy?", "state": "approved"}}
])";

BoardAction decision(const std::string& id, Kind kind, const std::string& request, const std::string& time) {
    return BoardAction::make(id, kind, time, request);
}

// An approval signed by a Work-mode key, with the attestation Work mode's gate checks.
BoardAction attestedApproval(const std::string& id) {
    auto attested = decision(id, Kind::approve, "req-1", kStamp);
    attested.signature = ApprovalCore::ApprovalSignature{"approve", "work-1", kStamp, "c2ln"};
    ApprovalCore::WorkModeAttestation attestation;
    attestation.requestId = "req-1";
    attestation.deviceId = "work-1";
    attestation.sessionId = "session-1";
    attested.workMode = attestation;
    return attested;
}

class BoardFileDecisionsTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path dir = tmp / "support";
    BoardFile store{dir};
    platform::TimePoint now = at(kStamp);

    void SetUp() override {
        fs::create_directories(dir);
        store.approvalFiles = ApprovalCore::ApprovalFiles(tmp / "config", dir);
        store.workModeOverride = false;
        TestSupport::writeText(store.tasksURL(), kTasks);
    }
    Json tasks() const { return *platform::parseJson(TestSupport::readText(store.tasksURL())); }
};

TEST_F(BoardFileDecisionsTest, TasksThatDoNotReadSkipEveryDecision) {
    const struct {
        const char* what;
        std::optional<std::string> content;  // absent: no file
    } cases[] = {
        {"missing", std::nullopt},
        {"not JSON", "[{"},
        {"an object", R"({"id": "req-1"})"},
        {"an element that is not an object", R"([{"id": "req-1"}, 3])"},
    };
    for (const auto& c : cases) {
        fs::remove(store.tasksURL());
        if (c.content) TestSupport::writeText(store.tasksURL(), *c.content);
        const auto results = store.applyDecisions(
            {decision("ap-1", Kind::approve, "req-1", "2026-02-01T09:00:00.000Z"),
             decision("dn-1", Kind::deny, "req-2", "2026-02-01T08:00:00.000Z")},
            kStamp, now, std::nullopt);
        EXPECT_EQ(results, (BoardFile::Ledger{
                               {"ap-1", ActionResult::skipped("ap-1", "couldn’t read tasks.json", kStamp)},
                               {"dn-1", ActionResult::skipped("dn-1", "couldn’t read tasks.json", kStamp)}}))
            << c.what;
        EXPECT_EQ(fs::exists(store.tasksURL()), c.content.has_value()) << c.what;
        if (c.content) {
            EXPECT_EQ(TestSupport::readText(store.tasksURL()), *c.content) << c.what;
        }
        EXPECT_FALSE(fs::exists(store.approvalFiles.workLedgerURL())) << c.what;
    }
}

TEST_F(BoardFileDecisionsTest, AnAppliedDecisionRewritesTasksKeepingItsKeysAndSlashes) {
    const auto results =
        store.applyDecisions({decision("ap-1", Kind::approve, "req-1", "2026-02-01T09:00:00.000Z")}, kStamp, now, std::nullopt);
    EXPECT_EQ(results.at("ap-1").status, Status::applied);
    const auto text = TestSupport::readText(store.tasksURL());
    EXPECT_LT(text.find("\"zeta\""), text.find("\"id\"")) << "keys stay in file order";
    EXPECT_NE(text.find("https://example.com/a/b"), std::string::npos);
    EXPECT_NE(text.find("\n  "), std::string::npos) << "written pretty";
    EXPECT_EQ(tasks()[0]["approval"]["state"], "approved");
    EXPECT_EQ(tasks()[1]["approval"]["state"], "approved");
}

TEST_F(BoardFileDecisionsTest, DecisionsThatDoNotApplyLeaveTasksUntouched) {
    const auto bytes = TestSupport::readText(store.tasksURL());
    const auto modified = fs::last_write_time(store.tasksURL());
    const auto results = store.applyDecisions({decision("ap-2", Kind::approve, "req-2", kStamp),
                                               decision("dn-2", Kind::deny, "req-2", kStamp),
                                               decision("ap-9", Kind::approve, "req-gone", kStamp)},
                                              kStamp, now, std::nullopt);
    EXPECT_EQ(results.at("ap-2").status, Status::duplicate);
    EXPECT_EQ(results.at("dn-2"), ActionResult::skipped("dn-2", "it was already approved", kStamp));
    EXPECT_EQ(results.at("ap-9").status, Status::skipped);
    EXPECT_EQ(TestSupport::readText(store.tasksURL()), bytes);
    EXPECT_EQ(fs::last_write_time(store.tasksURL()), modified);
}

TEST_F(BoardFileDecisionsTest, TwoDecisionsWithOneIdAreDecidedInTimeOrderAndTheLaterResultStays) {
    // Given in reverse: the approve was made first and wins the request; the deny comes too late.
    const auto results = store.applyDecisions({decision("d-1", Kind::deny, "req-1", "2026-02-01T09:00:02.000Z"),
                                               decision("d-1", Kind::approve, "req-1", "2026-02-01T09:00:01.000Z")},
                                              kStamp, now, std::nullopt);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.at("d-1"), ActionResult::skipped("d-1", "it was already approved", kStamp));
    EXPECT_EQ(tasks()[0]["approval"]["state"], "approved");
}

TEST_F(BoardFileDecisionsTest, TasksThatCannotBeWrittenUndoTheAppliedDecisions) {
    // A file-size limit stops the write even for a privileged user; it runs in a child so the
    // limit ends with it.
    const auto size = fs::file_size(store.tasksURL());
    const auto statuses = TestSupport::inChildren(1, [&](int) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size + 8, size + 8};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const auto results = store.applyDecisions(
            {decision("ap-1", Kind::approve, "req-1", kStamp), decision("ap-2", Kind::approve, "req-2", kStamp)},
            kStamp, now, std::nullopt);
        const bool undone = results.at("ap-1") == ActionResult::skipped("ap-1", "couldn’t write tasks.json", kStamp);
        const bool keptOther = results.at("ap-2").status == Status::duplicate;
        return undone && keptOther ? 0 : 1;
    });
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(TestSupport::readText(store.tasksURL()), kTasks);
}

TEST_F(BoardFileDecisionsTest, ALockedTasksFileIsBusy) {
    store.lockWait = 0;
    const auto held = FileLock::acquire(store.tasksURL(), 0);
    ASSERT_TRUE(held);
    const auto kindOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const BoardFile::FileError& error) {
            return error.kind == BoardFile::FileError::Kind::busy;
        }
        return false;
    };
    EXPECT_TRUE(kindOf([&] { store.applyDecisions({decision("ap-1", Kind::approve, "req-1", kStamp)}, kStamp, now, std::nullopt); }));
    EXPECT_TRUE(kindOf([&] { store.endWorkModeSession("dev", "session-1", now); }));
    EXPECT_TRUE(kindOf([&] { store.apply({decision("ap-1", Kind::approve, "req-1", kStamp)}, now); }));
    EXPECT_EQ(tasks()[0]["approval"]["state"], "pending");
}

TEST_F(BoardFileDecisionsTest, RetryingASessionEndTriesAtLeastOnceAndSleepsBetweenTries) {
    store.lockWait = 0;
    const struct {
        int attempts;
        bool busy;
        bool recorded;
        int tries;
        int sleeps;
    } cases[] = {
        {0, true, false, 1, 0},
        {1, true, false, 1, 0},
        {3, true, false, 3, 2},
        {3, false, true, 1, 0},
    };
    for (const auto& c : cases) {
        FileLock::Hold held;
        if (c.busy) held = FileLock::acquire(store.tasksURL(), 0);
        int tries = 0;
        std::vector<double> slept;
        const bool recorded = store.endWorkModeSessionRetrying(
            "dev", "session-1", c.attempts, 0.25, [&](double seconds) { slept.push_back(seconds); },
            [&] {
                ++tries;
                return now;
            });
        EXPECT_EQ(recorded, c.recorded) << c.attempts << (c.busy ? " busy" : " free");
        EXPECT_EQ(tries, c.tries) << c.attempts;
        EXPECT_EQ(slept, std::vector<double>(c.sleeps, 0.25)) << c.attempts;
    }
}

TEST_F(BoardFileDecisionsTest, ADamagedWorkModeLedgerIsNeverReplaced) {
    const std::string damaged = R"({"v": 3, "devices": {"dev": "not a device"}, "burned": {}})";
    TestSupport::writeText(store.approvalFiles.workLedgerURL(), damaged);
    try {
        store.endWorkModeSession("dev", "session-1", now);
        ADD_FAILURE() << "no error";
    } catch (const ApprovalCore::ApprovalError& error) {
        EXPECT_STREQ(error.what(), ApprovalCore::WorkModeLedgerFile::damagedSentence);
    }
    EXPECT_FALSE(store.endWorkModeSessionRetrying("dev", "session-1", 2, 0, {}, [&] { return now; }));
    store.workModeOverride = true;
    const auto results = store.applyDecisions(
        {attestedApproval("ap-work"), decision("ap-1", Kind::approve, "req-1", "2026-02-01T10:00:01.000Z")}, kStamp,
        now, std::nullopt);
    EXPECT_EQ(results.at("ap-work"),
              ActionResult::skipped("ap-work", ApprovalCore::WorkModeLedgerFile::damagedSentence, kStamp));
    EXPECT_EQ(results.at("ap-1").status, Status::applied) << "a touch decision does not need Work mode";
    EXPECT_EQ(TestSupport::readText(store.approvalFiles.workLedgerURL()), damaged);
}

TEST_F(BoardFileDecisionsTest, AMissingWorkModeLedgerIsCreatedBySavingASessionEnd) {
    store.endWorkModeSession("dev", "session-1", now);
    const auto ledger = store.approvalFiles.workLedger();
    EXPECT_EQ(ledger.v, 3);
    ASSERT_EQ(ledger.devices.count("dev"), 1u);
    EXPECT_EQ(ledger.devices.at("dev").ended.count("session-1"), 1u);
}

TEST_F(BoardFileDecisionsTest, AWorkModeApprovalIsRefusedWhileWorkModeIsNotReleased) {
    const auto results = store.applyDecisions({attestedApproval("ap-1")}, kStamp, now, std::nullopt);
    EXPECT_EQ(results.at("ap-1").status, Status::skipped);
    EXPECT_EQ(tasks()[0]["approval"]["state"], "pending");
    const auto log = TestSupport::readText(store.approvalFiles.supportDir / "workmode-log.jsonl");
    EXPECT_NE(log.find("\"refused\""), std::string::npos) << log;
}

// A computer whose touch approver endorsed a Work-mode key, and a request that key signed in
// Work mode with its attestation, as tasks.json and the device's action carry them.
struct WorkModeBoard : ApprovalCore::testing::ApprovalFolders {
    ApprovalCore::testing::TestSigner mac, work;
    BoardFile store{files.supportDir};
    BoardAction action;

    WorkModeBoard() {
        namespace AC = ApprovalCore;
        writeApprovers({mac.record("Mac")});
        writeWorkKeys({AC::testing::endorsedWorkKey(work, mac)});
        AC::WorkModeAttestation::Signing in;
        in.id = "T-1";
        in.request = AC::SignedApprovalRequest::make(1, "Unlock gmail-quomo for 5 minutes: check the schedule",
                                                     std::nullopt, "nonce-1", AC::testing::stampAt(-10),
                                                     AC::testing::stampAt(600));
        in.risk = AC::WorkModeRisk{1, "other", {}};
        in.sessionId = "0123456789abcdef0123456789abcdef";
        in.seq = 1;
        in.sessionStartedAt = platform::addSeconds(AC::testing::fixtureNow, -600);
        in.now = AC::testing::fixtureNow;
        const auto made = AC::WorkModeAttestation::signApproval(in, work);
        writeTasks(Json::array({Json{{"id", "T-1"},
                                     {"title", "Read the schedule"},
                                     {"approval",
                                      {{"state", "pending"}, {"signed", in.request.toJson()}, {"risk", in.risk->toJson()}}}}}));
        action = BoardAction::make("a-1", Kind::approve, AC::testing::stampAt(0), "T-1");
        action.signature = made.approval;
        action.workMode = made.attestation;
        store.approvalFiles = files;
        store.workModeOverride = true;
    }

    BoardFile::Ledger decide() const {
        // Repository questions are answered from an empty record; nothing of this computer is asked.
        return store.applyDecisions({action}, kStamp, ApprovalCore::testing::fixtureNow,
                                    ApprovalCore::WorkModeRepoMemo().replaying((temp / "home").string()));
    }
    std::string state() const {
        return platform::parseJson(TestSupport::readText(files.tasksURL())).value()[0]["approval"]["state"];
    }
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& line : WorkModeHolder::read(files.supportDir / WorkModeHolder::logName, 10)) {
            names.push_back(line.event);
        }
        return names;  // newest first
    }
    ApprovalCore::WorkModeLedger ledger() const { return files.workLedger(); }
};

TEST(BoardFileWorkMode, AnAcceptedWorkModeApprovalIsAppliedLoggedAndRemembered) {
    WorkModeBoard board;
    const auto results = board.decide();
    EXPECT_EQ(results.at("a-1").status, Status::applied) << results.at("a-1").reason.value_or("");
    EXPECT_EQ(board.state(), "approved");
    EXPECT_EQ(board.events(), (std::vector<std::string>{"accepted", "applying"}));
    EXPECT_TRUE(board.ledger().wasAccepted(board.work.deviceId(), "T-1", "nonce-1"));
    EXPECT_TRUE(WorkModeHolder::chainIntact(board.files.supportDir / WorkModeHolder::logName, board.ledger().logHead));
}

TEST(BoardFileWorkMode, AWorkModeApprovalWhoseLogCannotBeWrittenApprovesNothing) {
    WorkModeBoard board;
    fs::create_directories(board.files.supportDir / WorkModeHolder::logName);  // the log's path is a folder
    const auto results = board.decide();
    const auto& result = results.at("a-1");
    EXPECT_EQ(result.status, Status::skipped);
    const auto reason = result.reason.value_or("");
    EXPECT_TRUE(reason.starts_with("couldn’t write the Work mode log (")) << reason;
    EXPECT_TRUE(reason.ends_with("); nothing was approved")) << reason;
    EXPECT_EQ(board.state(), "pending");
    const auto ledger = board.ledger();
    EXPECT_FALSE(ledger.wasAccepted(board.work.deviceId(), "T-1", "nonce-1"));
    EXPECT_TRUE(ledger.isBurned(*board.action.signature)) << "the signature is used up";
}

TEST(BoardFileWorkMode, TasksThatCannotBeWrittenRollTheAcceptanceBack) {
    WorkModeBoard board;
    // A large task keeps the limit below well above what the log and the ledger need.
    auto tasks = platform::parseJson(TestSupport::readText(board.files.tasksURL())).value();
    tasks[0]["notes"] = std::string(8000, 'x');
    board.writeTasks(tasks);
    const auto size = fs::file_size(board.files.tasksURL());
    const auto statuses = TestSupport::inChildren(1, [&](int) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size + 8, size + 8};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const auto results = board.decide();
        return results.at("a-1") == ActionResult::skipped("a-1", "couldn’t write tasks.json", kStamp) ? 0 : 1;
    });
    ASSERT_EQ(statuses, std::vector<int>{0});
    EXPECT_EQ(board.state(), "pending");
    const auto ledger = board.ledger();
    EXPECT_FALSE(ledger.wasAccepted(board.work.deviceId(), "T-1", "nonce-1"));
    EXPECT_TRUE(ledger.logHead) << "the ledger was saved, rolled back";
    EXPECT_EQ(board.events(), (std::vector<std::string>{"refused", "applying"}));
}

TEST(BoardFileWorkMode, WhileWorkModeIsNotReleasedItsApprovalsAreRefusedAndLogged) {
    WorkModeBoard board;
    board.store.workModeOverride = false;
    EXPECT_EQ(board.decide().at("a-1").status, Status::skipped);
    EXPECT_EQ(board.events(), std::vector<std::string>{"refused"});
    EXPECT_EQ(board.state(), "pending");
    // Being off is no fault of the signature: released later, the same approval goes through.
    board.store.workModeOverride = true;
    EXPECT_EQ(board.decide().at("a-1").status, Status::applied);
    EXPECT_EQ(board.state(), "approved");
}

}  // namespace
}  // namespace OstrelCore
