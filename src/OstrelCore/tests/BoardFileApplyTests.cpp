#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/OrderApprovalSetting.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/tests/TestSigner.h"
#include "OstrelCore/BoardActions.h"
#include "OstrelCore/ClientReport.h"
#include "OstrelCore/EnrollRequests.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/ISO8601.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using ApprovalCore::OrderKeyRecord;
using ApprovalCore::testing::TestSigner;
using platform::Json;
using TestSupport::at;
using TestSupport::TempDir;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

const std::string kBoard = R"({
  "sections": [
    {"id": "s1", "title": "One", "items": [
      {"id": "t1", "text": "First", "status": "open", "thread": []},
      {"id": "t2", "text": "Second", "status": "open", "thread": []},
      {"id": "broken", "text": "Unreadable thread", "status": "open", "thread": "not a list"}
    ]}
  ],
  "unknownKey": "kept"
})";
const std::string kStamp = "2026-02-01T10:00:00.000Z";

BoardAction action(const std::string& id, Kind kind, const std::string& time,
                   std::optional<std::string> itemId = std::nullopt, std::optional<std::string> text = std::nullopt) {
    return BoardAction::make(id, kind, time, std::move(itemId), std::move(text));
}

BoardAction reply(const std::string& id, const std::string& topic, const std::string& text,
                  const std::string& time = "2026-02-01T09:59:00.000Z") {
    return action(id, Kind::reply, time, topic, text);
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class BoardFileApplyTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path dir = tmp / "support";
    BoardFile store{dir};
    platform::TimePoint now = at(kStamp);

    void SetUp() override {
        fs::create_directories(dir);
        store.approvalFiles = ApprovalCore::ApprovalFiles(tmp / "config", dir);
        store.workModeOverride = false;
        TestSupport::writeText(store.boardURL(), kBoard);
    }

    Json board() const { return store.readRaw().root; }
    // The messages of a topic, by id.
    std::vector<std::string> thread(const std::string& topic) const {
        std::vector<std::string> ids;
        const auto root = board();
        const auto item = BoardActions::findItem(topic, root);
        if (!item || !item->contains("thread") || !(*item)["thread"].is_array()) return ids;
        for (const auto& message : (*item)["thread"]) ids.push_back(message.value("id", ""));
        return ids;
    }
    Json ledgerFile() const { return *platform::parseJson(TestSupport::readText(store.ledgerURL())); }
};

TEST_F(BoardFileApplyTest, AnEmptyBatchAnswersNothingAndWritesNoFile) {
    const auto before = namesIn(dir);
    EXPECT_TRUE(store.apply({}, now).empty());
    EXPECT_EQ(namesIn(dir), before);
}

TEST_F(BoardFileApplyTest, TheSameBatchTwiceChangesNothingTheSecondTime) {
    store.passesReleased = true;
    const std::vector<BoardAction> batch = {
        reply("r-1", "t1", "hello"),
        action("a-1", Kind::archive, "2026-02-01T09:59:01.000Z", "gone"),
        action("p-1", Kind::passRevoke, "2026-02-01T09:59:02.000Z", "bad_id"),
    };
    const auto first = store.apply(batch, now);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].status, Status::applied);
    EXPECT_EQ(first[1], ActionResult::skipped("a-1", "the topic is gone", kStamp));
    EXPECT_EQ(first[2], ActionResult::skipped("p-1", "no pass", kStamp));

    const auto boardBefore = TestSupport::readText(store.boardURL());
    const auto ledgerBefore = TestSupport::readText(store.ledgerURL());
    const auto second = store.apply(batch, at("2026-02-01T11:00:00.000Z"));
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].status, Status::duplicate);
    EXPECT_EQ(second[0].at, kStamp);
    EXPECT_EQ(second[1], first[1]) << "a stored skip comes back with its reason and its first time";
    EXPECT_EQ(second[2], first[2]);
    EXPECT_EQ(TestSupport::readText(store.boardURL()), boardBefore);
    EXPECT_EQ(TestSupport::readText(store.ledgerURL()), ledgerBefore);
    EXPECT_EQ(thread("t1"), std::vector<std::string>{"r-1"});
}

TEST_F(BoardFileApplyTest, AnIdTheBatchCarriesTwiceIsAppliedOnce) {
    const auto results = store.apply({reply("r-1", "t1", "first copy"), reply("r-1", "t1", "second copy")}, now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::applied);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(thread("t1"), std::vector<std::string>{"r-1"});
    const auto item = BoardActions::findItem("t1", board());
    EXPECT_EQ((*item)["thread"][0]["text"], "first copy");
    EXPECT_EQ(ledgerFile().size(), 1u);
}

TEST_F(BoardFileApplyTest, ActionsApplyInTheOrderOfTheirTimeAndAnswerInBatchOrder) {
    const auto results = store.apply({reply("r-late", "t1", "later", "2026-02-01T09:59:30.000Z"),
                                      reply("r-early", "t1", "earlier", "2026-02-01T09:59:10.000Z")},
                                     now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].id, "r-late");
    EXPECT_EQ(results[1].id, "r-early");
    EXPECT_EQ(thread("t1"), (std::vector<std::string>{"r-early", "r-late"}));
}

TEST_F(BoardFileApplyTest, ABatchWhoseBoardActionsAllSkipLeavesTheBoardUntouched) {
    const auto bytes = TestSupport::readText(store.boardURL());
    const auto modified = fs::last_write_time(store.boardURL());
    const auto results =
        store.apply({action("a-1", Kind::archive, kStamp, "gone"), reply("r-1", "broken", "hello")}, now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::skipped);
    EXPECT_EQ(results[1], ActionResult::skipped("r-1", "unreadable topic", kStamp));
    EXPECT_EQ(TestSupport::readText(store.boardURL()), bytes);
    EXPECT_EQ(fs::last_write_time(store.boardURL()), modified);
    EXPECT_FALSE(fs::exists(store.historyDir()));
    EXPECT_EQ(store.ledger().size(), 2u) << "skips are recorded too";
}

TEST_F(BoardFileApplyTest, ABoardChangedUnderneathIsReadAgain) {
    int rewrites = 0;
    store.beforeSwap = [&] {
        if (rewrites++ > 0) return;
        auto root = board();
        root["writtenElsewhere"] = true;
        TestSupport::writeText(store.boardURL(), root.dump());
    };
    const auto results = store.apply({reply("r-1", "t1", "hello")}, now);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, Status::applied);
    EXPECT_EQ(rewrites, 2);
    EXPECT_EQ(board()["writtenElsewhere"], true);
    EXPECT_EQ(thread("t1"), std::vector<std::string>{"r-1"});
}

TEST_F(BoardFileApplyTest, FiveLostRacesAreBusyAndLeaveNoImportedFileNorLedgerEntry) {
    fs::create_directories(dir / "downloads");
    TestSupport::writeText(dir / "downloads" / "note.txt", "hello");
    int rewrites = 0;
    store.beforeSwap = [&] {
        auto root = board();
        root["n"] = ++rewrites;
        TestSupport::writeText(store.boardURL(), root.dump());
    };
    auto withFile = reply("r-1", "t1", "see the file");
    withFile.files = std::vector<ActionFile>{{"note.txt", "text/plain", 5, std::nullopt}};
    try {
        store.apply({withFile}, now, [&](const BoardAction&, std::size_t) { return dir / "downloads" / "note.txt"; });
        ADD_FAILURE() << "no error";
    } catch (const BoardFile::FileError& error) {
        EXPECT_EQ(error.kind, BoardFile::FileError::Kind::busy);
    }
    EXPECT_EQ(rewrites, 5);
    EXPECT_TRUE(namesIn(store.attachmentsDir()).empty());
    EXPECT_TRUE(store.ledger().empty());
    EXPECT_TRUE(thread("t1").empty());
}

TEST_F(BoardFileApplyTest, AnImportedFileStaysOnlyWithAnAppliedAction) {
    fs::create_directories(dir / "downloads");
    TestSupport::writeText(dir / "downloads" / "a.txt", "aaaa");
    auto kept = reply("r-1", "t1", "kept");
    kept.files = std::vector<ActionFile>{{"a.txt", "text/plain", 4, std::nullopt}};
    auto dropped = reply("r-2", "broken", "not applied");
    dropped.files = kept.files;
    const auto results = store.apply({kept, dropped}, now, [&](const BoardAction&, std::size_t) {
        return std::optional<fs::path>(dir / "downloads" / "a.txt");
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::applied);
    EXPECT_EQ(results[1].status, Status::skipped);
    const auto files = namesIn(store.attachmentsDir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).parent_path(), "t1");
    const auto message = (*BoardActions::findItem("t1", board()))["thread"][0];
    EXPECT_EQ(message["attachments"][0]["path"], (store.attachmentsDir() / files[0]).string());
}

TEST_F(BoardFileApplyTest, OnlyLocalCopiesInsideTheAttachmentOrDownloadFoldersAreImported) {
    fs::create_directories(dir / "downloads");
    TestSupport::writeText(dir / "downloads" / "ok.txt", "fine");
    TestSupport::writeText(tmp / "secret.txt", "private");
    fs::create_symlink(tmp / "secret.txt", dir / "downloads" / "link.txt");
    const struct {
        const char* what;
        fs::path location;
        bool imported;
    } cases[] = {
        {"a file in downloads", dir / "downloads" / "ok.txt", true},
        {"a file elsewhere", tmp / "secret.txt", false},
        {"a link in downloads to a file elsewhere", dir / "downloads" / "link.txt", false},
        {"a path that climbs out", dir / "downloads" / ".." / ".." / "secret.txt", false},
        {"the board itself", store.boardURL(), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto withFile = reply("r-" + std::to_string(++n), "t1", "text");
        withFile.files = std::vector<ActionFile>{{"f.txt", "text/plain", 4, std::nullopt}};
        const auto results =
            store.apply({withFile}, now, [&](const BoardAction&, std::size_t) { return std::optional(c.location); });
        ASSERT_EQ(results.size(), 1u) << c.what;
        const auto item = BoardActions::findItem("t1", board());
        const auto& message = (*item)["thread"].back();
        EXPECT_EQ(message.contains("attachments") && !message["attachments"].empty(), c.imported) << c.what;
    }
    EXPECT_EQ(namesIn(store.attachmentsDir()).size(), 1u);
}

TEST_F(BoardFileApplyTest, LedgerKeepsThirtyDaysSortedByTimeAndCompact) {
    BoardFile::Ledger entries;
    const struct {
        const char* id;
        const char* at;
        bool kept;
    } cases[] = {
        {"old", "2026-01-01T09:59:59.000Z", false},        // 31 days before
        {"edge", "2026-01-02T10:00:00.000Z", false},       // exactly 30 days before
        {"recent", "2026-01-02T10:00:00.001Z", true},
        {"unreadable", "not a time", true},
        {"today", "2026-02-01T09:00:00.000Z", true},
    };
    for (const auto& c : cases) entries[c.id] = ActionResult::applied(c.id, c.at);
    store.saveLedger(entries, now);
    const auto text = TestSupport::readText(store.ledgerURL());
    EXPECT_EQ(text.find('\n'), std::string::npos) << "written compactly";
    const auto written = platform::parseJson(text);
    ASSERT_TRUE(written);
    std::vector<std::string> order;
    for (const auto& entry : *written) order.push_back(entry["id"]);
    EXPECT_EQ(order, (std::vector<std::string>{"recent", "today", "unreadable"}));
    for (const auto& c : cases) EXPECT_EQ(store.ledger().count(c.id) == 1, c.kept) << c.id;
}

TEST_F(BoardFileApplyTest, LedgerReadingKeepsTheFirstEntryOfAnIdAndDropsADamagedFile) {
    TestSupport::writeText(store.ledgerURL(),
                           R"([{"id":"x","status":"skipped","reason":"first","at":"a"},)"
                           R"({"id":"x","status":"applied","at":"b"}])");
    EXPECT_EQ(store.ledger().at("x").reason, "first");
    TestSupport::writeText(store.ledgerURL(), R"([{"id":"x","status":"maybe","at":"a"}])");
    EXPECT_TRUE(store.ledger().empty());
    store.saveLedger({{"y", ActionResult::applied("y", kStamp)}}, now);
    EXPECT_EQ(store.ledger().size(), 1u);
    const auto aside = std::count_if(fs::directory_iterator(dir), fs::directory_iterator(), [](const auto& entry) {
        return entry.path().filename().string().starts_with("phone-actions.json.damaged-");
    });
    EXPECT_EQ(aside, 1) << "the damaged ledger is kept aside, not overwritten";
}

TEST_F(BoardFileApplyTest, AnEntryOlderThanThirtyDaysAtTheLastSaveIsAppliedAgain) {
    const auto refresh = action("f-1", Kind::refresh, "2026-02-01T09:59:00.000Z");
    ASSERT_EQ(store.apply({refresh}, now)[0].status, Status::applied);
    const auto later = now + std::chrono::hours(24 * 31);
    store.apply({reply("r-1", "t1", "a month later")}, later);
    EXPECT_EQ(store.ledger().count("f-1"), 0u);
    const auto again = store.apply({refresh}, later + std::chrono::seconds(1));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].at, ISO8601::now(later + std::chrono::seconds(1))) << "answered by the engine, not the ledger";
}

TEST_F(BoardFileApplyTest, PassRevocations) {
    const std::string eighty(80, 'a');
    const struct {
        const char* what;
        bool released;
        std::optional<std::string> id;
        std::optional<std::string> reason;  // absent: applied
    } cases[] = {
        {"not released", false, "pass-1", "passes are not on in this version"},
        {"not released, bad id", false, "bad id", "passes are not on in this version"},
        {"80 characters", true, eighty, std::nullopt},
        {"81 characters", true, eighty + "a", "no pass"},
        {"underscore", true, "pass_1", "no pass"},
        {"space", true, "pass 1", "no pass"},
        {"empty", true, "", "no pass"},
        {"absent", true, std::nullopt, "no pass"},
    };
    int n = 0;
    for (const auto& c : cases) {
        store.passesReleased = c.released;
        const auto id = "p-" + std::to_string(++n);
        const auto results = store.apply({action(id, Kind::passRevoke, kStamp, c.id)}, now);
        ASSERT_EQ(results.size(), 1u) << c.what;
        if (c.reason) {
            EXPECT_EQ(results[0], ActionResult::skipped(id, *c.reason, kStamp)) << c.what;
        } else {
            EXPECT_EQ(results[0], ActionResult::applied(id, kStamp)) << c.what;
        }
    }
    const auto requests = TestSupport::readText(dir / "passes" / "revoke-requests.jsonl");
    EXPECT_NE(requests.find(eighty), std::string::npos);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1);
}

TEST_F(BoardFileApplyTest, SessionKeysWithoutWhatTheyNeedAreSkipped) {
    ApprovalCore::OrderSessionRecord record{"dev", "key", "session-1", kStamp, kStamp, "work", "sig"};
    ApprovalCore::OrderSessionEnd end{"session-1", kStamp, "dev", "sig"};
    auto endWithoutRecord = action("e-1", Kind::orderSessionEnd, kStamp);
    endWithoutRecord.orderEnd = end;
    auto endWithoutEnd = action("e-2", Kind::orderSessionEnd, kStamp);
    endWithoutEnd.orderSession = record;
    auto forgedEnd = endWithoutEnd;
    forgedEnd.id = "e-3";
    forgedEnd.orderEnd = end;
    auto unendorsedStart = action("s-1", Kind::orderSession, kStamp);
    unendorsedStart.orderSession = record;
    const auto results = store.apply({endWithoutRecord, endWithoutEnd, forgedEnd, unendorsedStart}, now);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].reason, "no Work mode session record");
    EXPECT_EQ(results[1].reason, "no signed end");
    EXPECT_EQ(results[2].reason, ApprovalCore::OrderApproval::endNotSignedRefusal);
    EXPECT_EQ(results[3].reason, ApprovalCore::OrderApproval::sessionNotEndorsedRefusal);
    for (const auto& result : results) EXPECT_EQ(result.status, Status::skipped);
    EXPECT_EQ(thread("t1"), std::vector<std::string>{}) << "none of them reaches the board";
}

TEST_F(BoardFileApplyTest, EnrollmentsAndReportsWithoutDataAreSkipped) {
    auto pending = action("en-2", Kind::enrollApprover, kStamp);
    pending.enrollment = ApprovalCore::ApproverEnrollment{"work-dev", "Work key", "cHVi", std::nullopt, kStamp,
                                                          "cHJvb2Y=", std::nullopt, "parent-dev", kStamp, "ZW5k"};
    auto emptyReport = action("c-2", Kind::client, kStamp);
    emptyReport.client = Json{{"id", ""}};
    const auto results = store.apply(
        {action("en-1", Kind::enrollApprover, kStamp), pending, action("c-1", Kind::client, kStamp), emptyReport},
        now);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], ActionResult::skipped("en-1", "no data", kStamp));
    EXPECT_EQ(results[1], ActionResult::applied("en-2", kStamp)) << "a Work-mode key waits among the pending";
    EXPECT_EQ(results[2], ActionResult::skipped("c-1", "no data", kStamp));
    EXPECT_EQ(results[3], ActionResult::skipped("c-2", "no data", kStamp));
    const auto waiting = store.approvalFiles.pending();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].deviceId, "work-dev");
}

TEST_F(BoardFileApplyTest, ASetUpRequestIsKeptOnlyWhenItProvesItsKey) {
    TestSigner phone;
    const std::string code = "7K2M-Q9ZX";
    const auto enrollment = ApprovalCore::SignedApproval::enrollment(
        "Phone", code, ApprovalCore::ApprovalBiometry::touchID, ApprovalCore::ApprovalUnlock::biometry, phone,
        now - std::chrono::seconds(5));
    auto proven = action("en-1", Kind::enrollApprover, kStamp, std::nullopt, code);
    proven.enrollment = enrollment;
    proven.target = "this-computer";
    proven.title = "Phone";
    auto wrongCode = proven;
    wrongCode.id = "en-2";
    wrongCode.text = "ZZZZ-ZZZZ";
    const auto results = store.apply({proven, wrongCode}, now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], ActionResult::applied("en-1", kStamp));
    EXPECT_EQ(results[1], ActionResult::skipped("en-2", "the set-up request didn’t prove its key", kStamp));
    const auto waiting = EnrollRequests::read(dir);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_TRUE(store.approvalFiles.pending().empty()) << "a set-up request does not wait among the pending";
}

TEST_F(BoardFileApplyTest, DeviceReportsAreMergedIntoClients) {
    const Json report = {{"id", "phone-1"}, {"app", "ios"}, {"catalog", 3}, {"seenAt", kStamp}, {"blocks", Json::object()}};
    auto good = action("c-1", Kind::client, kStamp);
    good.client = report;
    auto unreadable = action("c-2", Kind::client, kStamp);
    unreadable.client = Json{{"id", "phone-2"}};
    const auto results = store.apply({good, unreadable}, now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], ActionResult::applied("c-1", kStamp));
    EXPECT_EQ(results[1], ActionResult::skipped("c-2", "no data", kStamp));
    const auto kept = ClientsFile::read(dir);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, "phone-1");
    EXPECT_EQ(thread("t1"), std::vector<std::string>{}) << "reports never reach the board";
}

TEST_F(BoardFileApplyTest, AppliedRepliesAreRecordedForTheOrderCheck) {
    store.apply({reply("r-1", "t1", "recorded"), reply("r-2", "broken", "not applied")}, now);
    const auto log = store.approvalFiles.orderMessageLog();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->entries.size(), 1u);
    EXPECT_EQ(log->entries[0], (ApprovalCore::OrderMessageLog::Entry{"t1", "r-1"}));
}

TEST_F(BoardFileApplyTest, DecisionsGoToTasksAndTheLedger) {
    TestSupport::writeText(store.tasksURL(),
                           R"([{"id": "req-1", "title": "Run", "approval": {"question": "Run?", "state": "pending"}}])");
    auto approve = action("ap-1", Kind::approve, kStamp, "req-1");
    const auto results = store.apply({approve, action("dn-1", Kind::deny, kStamp, "req-gone")}, now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::applied);
    EXPECT_EQ(results[1].status, Status::skipped);
    EXPECT_EQ(store.ledger().size(), 2u);
    const auto tasks = *platform::parseJson(TestSupport::readText(store.tasksURL()));
    EXPECT_EQ(tasks[0]["approval"]["state"], "approved");
}

TEST_F(BoardFileApplyTest, TwoProcessesApplyingOneBatchChangeTheBoardOnce) {
    // A revocation is written again each time it is applied; only the ledger keeps it once.
    store.passesReleased = true;
    const std::vector<BoardAction> batch = {reply("r-1", "t1", "once"), reply("r-2", "t2", "once too"),
                                            action("p-1", Kind::passRevoke, kStamp, "pass-1")};
    const auto statuses = TestSupport::inChildren(6, [&](int) {
        try {
            store.apply(batch, now);
            return 0;
        } catch (const std::exception&) {
            return 1;
        }
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(thread("t1"), std::vector<std::string>{"r-1"});
    EXPECT_EQ(thread("t2"), std::vector<std::string>{"r-2"});
    EXPECT_EQ(namesIn(store.historyDir()).size(), 1u) << "exactly one write of the board";
    EXPECT_EQ(store.ledger().size(), 3u);
    const auto requests = TestSupport::readText(dir / "passes" / "revoke-requests.jsonl");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 1) << requests;
    EXPECT_EQ(store.apply(batch, now)[0].status, Status::duplicate);
}

// The message-as-approval switch, with a phone whose touch key endorses its message key.
class OrderSwitchTest : public BoardFileApplyTest {
protected:
    TestSigner phone;
    TestSigner messageKey;

    void SetUp() override {
        BoardFileApplyTest::SetUp();
        store.approvalFiles.ensureConfigDir();
        store.approvalFiles.writePrivate(std::vector<ApprovalCore::ApproverRecord>{phone.record("Phone")},
                                         store.approvalFiles.approversURL());
    }
    OrderKeyRecord key(platform::TimePoint endorsedAt) {
        return OrderKeyRecord::endorse(messageKey.publicKeyX963(), phone, endorsedAt);
    }
    BoardAction toggle(const std::string& id, std::optional<std::string> text, std::optional<std::int64_t> version,
                       std::optional<OrderKeyRecord> orderKey = std::nullopt) {
        auto made = action(id, Kind::orderSwitch, kStamp, std::nullopt, std::move(text));
        made.title = "Phone";
        made.version = version;
        made.orderKey = std::move(orderKey);
        return made;
    }
    std::optional<Json> local() const { return store.approvalFiles.localOrderApproval(); }
    std::vector<std::string> spent() const { return store.approvalFiles.spentSwitchKeys(); }
};

TEST_F(OrderSwitchTest, AMissingOrUnknownValueForcesTheSwitchOff) {
    for (const auto& text : {std::optional<std::string>(), std::optional<std::string>("maybe")}) {
        const auto id = "os-" + text.value_or("none");
        const auto results = store.apply({toggle(id, text, 1)}, now);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], ActionResult::skipped(id, "no switch value", kStamp));
        ASSERT_TRUE(local());
        EXPECT_EQ((*local())["on"], false);
    }
    EXPECT_FALSE(board().contains("orderApproval")) << "a refused switch never reaches the board";
}

TEST_F(OrderSwitchTest, AnAcceptedOnReachesTheBoardAndSpendsItsKey) {
    const auto results = store.apply({toggle("os-1", "on", 0, key(now - std::chrono::seconds(30)))}, now);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, Status::applied) << results[0].reason.value_or("");
    EXPECT_EQ(board()["orderApproval"]["on"], true);
    EXPECT_EQ(board()["orderApproval"]["version"], 1);
    EXPECT_EQ((*local())["on"], true);
    EXPECT_EQ(spent(), std::vector<std::string>{messageKey.deviceId()});
    EXPECT_EQ(store.approvalFiles.orderKeyRecords().size(), 1u);
}

TEST_F(OrderSwitchTest, AnOnForAnotherVersionIsRefusedAndItsTouchIsSpent) {
    const auto results = store.apply({toggle("os-1", "on", 3, key(now - std::chrono::seconds(30)))}, now);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], ActionResult::skipped("os-1", "the switch changed since that device looked at it; turn it on again",
                                                kStamp));
    EXPECT_EQ(spent(), std::vector<std::string>{messageKey.deviceId()});
    EXPECT_FALSE(board().contains("orderApproval"));
    const auto retry = store.apply({toggle("os-2", "on", 0, key(now - std::chrono::seconds(20)))}, now);
    EXPECT_EQ(retry[0].reason, "that touch already turned it on once; turn it on again on the device");
}

TEST_F(OrderSwitchTest, TheSecondSwitchOfABatchIsJudgedAfterTheFirst) {
    const auto results = store.apply({toggle("os-1", "off", 0),
                                      toggle("os-2", "on", 1, key(now - std::chrono::seconds(30)))},
                                     now);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, Status::applied);
    EXPECT_EQ(results[1].status, Status::applied) << results[1].reason.value_or("");
    EXPECT_EQ(board()["orderApproval"]["on"], true);
    EXPECT_EQ(board()["orderApproval"]["version"], 2);
}

TEST_F(OrderSwitchTest, AnUnendorsedKeyIsRefusedWithoutSpendingAnything) {
    TestSigner stranger;
    const auto foreign = OrderKeyRecord::endorse(messageKey.publicKeyX963(), stranger, now);
    const auto results = store.apply({toggle("os-1", "on", 0, foreign)}, now);
    EXPECT_EQ(results[0].reason, "the message key is not endorsed by a device enrolled on this computer");
    EXPECT_TRUE(spent().empty());
}

}  // namespace
}  // namespace OstrelCore
