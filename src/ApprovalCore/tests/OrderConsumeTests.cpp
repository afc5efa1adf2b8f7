#include "ApprovalCore/OrderConsume.h"

#include "ApprovalCore/ApprovalFiles.h"
#include "OrderFixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using platform::Json;

const std::string bookRefusal =
    "the book of used orders can't be read, so no message approves anything until it is repaired; ask with "
    "request_approval instead";

UsedOrder usedOrderAt(const std::string& messageId, const std::string& usedAt) {
    return {messageId, orderTopic, "0123456789abcdef", "text", "hash", "action", "actionhash", "c9", usedAt};
}

ApprovalFiles::UsedNonce usedNonceAt(const std::string& id, const std::string& usedAt) {
    ApprovalFiles::UsedNonce n;
    n.nonce = "nonce-" + id;
    n.id = id;
    n.actionHash = "hash";
    n.usedAt = usedAt;
    return n;
}

TEST(OrderConsume, SpendsAGoodOrderOnceAndRecordsItInBothBooks) {
    OrderFolders t;
    EXPECT_EQ(t.files.spentOrderIds(), std::set<std::string>{});
    const auto verdict = t.spend();
    ASSERT_TRUE(verdict.isVerified()) << verdict.line();
    const auto& v = *verdict.verifiedValue();

    const std::string usedAt = SignedApproval::stamp(fixtureNow);
    const std::vector<UsedOrder> orders = {{"m1", orderTopic, t.phone.key.deviceId(), "yes, push it",
                                            OrderApproval::textHash("yes, push it"), orderAction,
                                            SignedApproval::sha256Hex(orderAction), "c2", usedAt}};
    EXPECT_EQ(t.ordersBook(), orders);
    const auto book = t.book();
    ASSERT_EQ(book.size(), 1u);
    const auto& entry = book[0];
    EXPECT_EQ(entry.nonce, "order:m1");
    EXPECT_EQ(entry.id, "order:m1");
    EXPECT_EQ(entry.actionHash, v.actionHash);
    EXPECT_EQ(entry.usedAt, usedAt);
    EXPECT_EQ(entry.via, "order");
    EXPECT_EQ(entry.topicId, orderTopic);
    EXPECT_EQ(entry.messageAt, t.thread[1]["order"]["at"]);
    EXPECT_EQ(entry.workSession, std::nullopt);
    EXPECT_EQ(TestSupport::modeOf(t.files.ordersUsedURL()), 0600u);
    EXPECT_EQ(t.files.spentOrderIds(), std::set<std::string>{"m1"});

    EXPECT_EQ(t.spend().reason(), "message m1 already approved an action");
    EXPECT_EQ(t.ordersBook().size(), 1u);
    EXPECT_EQ(t.book().size(), 1u);
}

TEST(OrderConsume, DamagedBooksRefuseAndStayAsTheyWere) {
    const struct {
        bool ordersBook;
        std::string text;
    } cases[] = {
        {true, "not json"},
        {true, "{}"},
        {true, R"([{"messageId": "m0", "topicId": "t"}])"},
        {true, R"([{"messageId": 5, "topicId": "t", "deviceId": "d", "text": "", "textHash": "h", "action": "a",
                  "actionHash": "h", "echoId": "e", "usedAt": "u"}])"},
        {false, "[{"},
        {false, R"([{"nonce": "n1"}])"},
        {false, "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OrderFolders t;
        const auto damaged = c.ordersBook ? t.files.ordersUsedURL() : t.files.usedURL();
        const auto other = c.ordersBook ? t.files.usedURL() : t.files.ordersUsedURL();
        TestSupport::writeText(damaged, c.text);
        EXPECT_EQ(t.files.spentOrderIds(), std::nullopt);
        EXPECT_EQ(t.spend().reason(), bookRefusal);
        EXPECT_EQ(TestSupport::readText(damaged), c.text);
        EXPECT_FALSE(fs::exists(other));
    }
}

TEST(OrderConsume, ABookThatIsAFolderRefuses) {
    OrderFolders t;
    fs::create_directories(t.files.ordersUsedURL());
    EXPECT_EQ(t.spend().reason(), bookRefusal);
}

TEST(OrderConsume, AnOrderEntryInTheApprovalsBookSpendsTheMessage) {
    {
        OrderFolders t;
        t.writeRecords(t.files.usedURL(), std::vector{usedNonceAt("order:m1", stampAt(-10))});
        EXPECT_EQ(t.files.spentOrderIds(), std::set<std::string>{"m1"});
        EXPECT_EQ(t.spend().reason(), "message m1 already approved an action");
        EXPECT_FALSE(fs::exists(t.files.ordersUsedURL()));
    }
    {
        OrderFolders t;
        t.writeRecords(t.files.usedURL(), std::vector{usedNonceAt("m1", stampAt(-10))});
        EXPECT_EQ(t.files.spentOrderIds(), std::set<std::string>{});
        EXPECT_TRUE(t.spend().isVerified());
    }
    {
        OrderFolders t;
        t.writeRecords(t.files.ordersUsedURL(), std::vector{usedOrderAt("m1", stampAt(-10))});
        EXPECT_EQ(t.spend().reason(), "message m1 already approved an action");
    }
}

TEST(OrderConsume, WithoutASessionThereIsNoTopic) {
    OrderFolders t;
    EXPECT_EQ(t.spend("m1", orderAction, "").reason(),
              "this session has no topic on the board, and an order counts only in the topic it was typed in");
    EXPECT_EQ(t.files.orderUseContext("", fixtureNow).sessionId, std::nullopt);
    EXPECT_FALSE(fs::exists(t.files.ordersUsedURL()));
}

TEST(OrderConsume, RunTopicIsTheNonEmptyTopicOfTheSessionsRun) {
    const struct {
        std::optional<std::string> file;
        std::string session;
        std::optional<std::string> topic;
    } cases[] = {
        {std::nullopt, "session-A", std::nullopt},
        {"not json", "session-A", std::nullopt},
        {"[]", "session-A", std::nullopt},
        {R"({"runs": []})", "session-A", std::nullopt},
        {R"({"runs": {"session-A": "topic-1"}})", "session-A", std::nullopt},
        {R"({"runs": {"session-A": {"topic": ""}}})", "session-A", std::nullopt},
        {R"({"runs": {"session-A": {"topic": 5}}})", "session-A", std::nullopt},
        {R"({"runs": {"session-B": {"topic": "topic-1"}}})", "session-A", std::nullopt},
        {R"({"runs": {"": {"topic": "topic-1"}}})", "", std::nullopt},
        {R"({"runs": {"session-A": {"topic": "topic-1", "startedAt": "2001-01-01T00:00:00Z"}}})", "session-A",
         "topic-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("(missing)"));
        ApprovalFolders t;
        if (c.file) {
            fs::create_directories(t.files.runsURL().parent_path());
            TestSupport::writeText(t.files.runsURL(), *c.file);
        }
        EXPECT_EQ(t.files.runTopic(c.session), c.topic);
        EXPECT_EQ(t.files.sessionTopic(c.session, fixtureNow), c.topic);
    }
}

TEST(OrderConsume, SessionTopicFromTheLatestRecentMark) {
    const std::string old = stampAt(-30000);
    const struct {
        std::string name;
        Json session;
        std::optional<std::string> topic;
    } cases[] = {
        {"21599 seconds old", {{"topicId", "t-auto"}, {"at", stampAt(-21599)}}, "t-auto"},
        {"21600 seconds old", {{"topicId", "t-auto"}, {"at", stampAt(-21600)}}, std::nullopt},
        {"whole-second stamp", {{"topicId", "t-auto"}, {"workAt", platform::stampSeconds(fixtureNow)}}, "t-auto"},
        {"at unreadable, workAt decides", {{"topicId", "t-auto"}, {"at", "soon"}, {"workAt", stampAt(-100)}}, "t-auto"},
        {"at unreadable, workAt old", {{"topicId", "t-auto"}, {"at", "soon"}, {"workAt", old}}, std::nullopt},
        {"the later mark decides", {{"topicId", "t-auto"}, {"at", old}, {"workAt", stampAt(-100)}}, "t-auto"},
        {"no mark", {{"topicId", "t-auto"}}, std::nullopt},
        {"mark not a text", {{"topicId", "t-auto"}, {"at", 5}}, std::nullopt},
        {"empty topic", {{"topicId", ""}, {"at", stampAt(-100)}}, std::nullopt},
        {"topic not a text", {{"topicId", 7}, {"at", stampAt(-100)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalFolders t;
        t.writeJson(t.files.autoWorkURL(), {{"sessions", {{"session-Z", c.session}}}});
        EXPECT_EQ(t.files.sessionTopic("session-Z", fixtureNow), c.topic);
        EXPECT_EQ(t.files.runTopic("session-Z"), std::nullopt);
    }
    {
        // A background run gives the topic whatever auto-work.json says.
        OrderFolders t;
        t.writeJson(t.files.autoWorkURL(),
                    {{"sessions", {{orderSession, {{"topicId", "t-auto"}, {"at", stampAt(-5)}}}}}});
        EXPECT_EQ(t.files.sessionTopic(orderSession, fixtureNow), orderTopic);
        const auto context = t.files.orderUseContext(orderSession, fixtureNow);
        EXPECT_EQ(context.sessionId, orderSession);
        EXPECT_EQ(context.sessionTopic, orderTopic);
        EXPECT_EQ(context.runTopic, orderTopic);
        EXPECT_EQ(context.log, messageLog({{orderTopic, "m1"}}));
        EXPECT_TRUE(context.liveWorkSessions.empty());
    }
    {
        ApprovalFolders t;
        TestSupport::writeText(t.files.autoWorkURL(), "{");
        EXPECT_EQ(t.files.sessionTopic("session-Z", fixtureNow), std::nullopt);
    }
}

TEST(OrderConsume, AnOrderOfASessionWithoutARunNeedsItsOwnerAndAutoWorkTopic) {
    OrderFolders t;
    t.writeRuns({});
    EXPECT_EQ(t.spend().reason(),
              "this session has no topic on the board, and an order counts only in the topic it was typed in");
    t.writeJson(t.files.autoWorkURL(),
                {{"sessions", {{orderSession, {{"topicId", orderTopic}, {"at", stampAt(-5)}}}}}});
    EXPECT_TRUE(t.spend().isVerified());
}

TEST(OrderConsume, OldEntriesGoWhenAnOrderIsRecorded) {
    OrderFolders t;
    const std::vector<UsedOrder> orders = {usedOrderAt("o-31d", stampAt(-31 * 86400)),
                                           usedOrderAt("o-odd", "last week"),
                                           usedOrderAt("o-29d", stampAt(-29 * 86400))};
    const std::vector<ApprovalFiles::UsedNonce> approvals = {usedNonceAt("a-8d", stampAt(-8 * 86400)),
                                                             usedNonceAt("a-odd", "whenever"),
                                                             usedNonceAt("a-6d", stampAt(-6 * 86400))};
    t.writeRecords(t.files.ordersUsedURL(), orders);
    t.writeRecords(t.files.usedURL(), approvals);
    ASSERT_TRUE(t.spend().isVerified());

    std::vector<std::string> orderIds;
    for (const auto& o : t.ordersBook()) orderIds.push_back(o.messageId);
    EXPECT_EQ(orderIds, (std::vector<std::string>{"o-odd", "o-29d", "m1"}));
    EXPECT_EQ(t.ordersBook()[0], orders[1]);
    std::vector<std::string> approvalIds;
    for (const auto& a : t.book()) approvalIds.push_back(a.id);
    EXPECT_EQ(approvalIds, (std::vector<std::string>{"a-odd", "a-6d", "order:m1"}));
}

TEST(OrderConsume, AFailedSecondWriteStillLeavesTheOrderSpent) {
    OrderFolders t;
    // A book of used approvals far larger than the book of used orders, so that a file size
    // limit between the two lets the first write through and stops the second.
    std::vector<ApprovalFiles::UsedNonce> approvals;
    for (int i = 0; i < 40; ++i) approvals.push_back(usedNonceAt("T-" + std::to_string(i), stampAt(-100)));
    t.writeRecords(t.files.usedURL(), approvals);
    const std::string before = TestSupport::readText(t.files.usedURL());
    ASSERT_GT(before.size(), 4000u);

    const auto statuses = TestSupport::inChildren(1, [&](int) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{3000, 3000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto verdict = t.spend();
        return verdict.reason() ==
                       "could not record the order as used (could not write approvals-used.json); "
                       "nothing was approved"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_EQ(TestSupport::readText(t.files.usedURL()), before);
    ASSERT_EQ(t.ordersBook().size(), 1u);
    EXPECT_EQ(t.spend().reason(), "message m1 already approved an action");
}

TEST(OrderConsume, ABusyLockRefusesAndRecordsNothing) {
    OrderFolders t;
    t.files.ensureConfigDir();
    OrderVerdict verdict = OrderVerdict::rejected("not asked");
    {
        LockHolder holder(t.files.usedURL());
        verdict = t.spend();
    }
    EXPECT_EQ(verdict.reason(), "approvals-used.json is busy; try again");
    EXPECT_FALSE(fs::exists(t.files.ordersUsedURL()));
    EXPECT_FALSE(fs::exists(t.files.usedURL()));
}

TEST(OrderConsume, ProcessesSpendingOneOrderAtOnceLeaveOneWinner) {
    OrderFolders t;
    t.files.ensureConfigDir();
    const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(300);
    const auto statuses = TestSupport::inChildren(6, [&](int) {
        std::this_thread::sleep_until(start);
        const auto verdict = t.spend();
        if (verdict.isVerified()) return 10;
        return verdict.reason() == "message m1 already approved an action" ? 20 : 30;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 10), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 20), 5);
    EXPECT_EQ(t.ordersBook().size(), 1u);
    EXPECT_EQ(t.book().size(), 1u);
}

TEST(OrderConsume, OrdersAndSignedApprovalsSpentAtOnceLoseNothing) {
    OrderFolders t;
    const auto request = requestFor("make test");
    t.writeTasks(Json::array({taskWith("T-1", request, signatureOf(t.phone.phone, "T-1", request))}));
    t.files.ensureConfigDir();
    const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(300);
    const auto statuses = TestSupport::inChildren(6, [&](int index) {
        std::this_thread::sleep_until(start);
        if (index % 2 == 0) return t.spend().isVerified() ? 10 : 20;
        return t.files.verifyAndConsume("T-1", "make test", false, fixtureNow).isVerified() ? 11 : 21;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 10), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 11), 1);
    std::set<std::string> ids;
    for (const auto& entry : t.book()) ids.insert(entry.id);
    EXPECT_EQ(ids, (std::set<std::string>{"T-1", "order:m1"}));
    EXPECT_EQ(t.ordersBook().size(), 1u);
}

TEST(OrderConsume, DamagedOrderKeysFileRefusesAndStays) {
    OrderFolders t;
    TestSupport::writeText(t.files.orderKeysURL(), "[{\"deviceId\":");
    EXPECT_EQ(t.spend().reason(),
              "approvers-order.json is damaged, so no order key is trusted until it is repaired; ask with "
              "request_approval instead");
    EXPECT_EQ(TestSupport::readText(t.files.orderKeysURL()), "[{\"deviceId\":");
    EXPECT_FALSE(fs::exists(t.files.ordersUsedURL()));
}

TEST(OrderConsume, RecordOfHisMessages) {
    {
        OrderFolders t;
        fs::remove(t.files.orderMessageLogURL());
        EXPECT_EQ(t.spend().reason(),
                  "message m1 is not in Quellit's record of his messages (it did not come through his app)");
    }
    for (const std::string& damaged : {std::string("{\"n\":1}\n"), std::string("\xFF\xFE\n")}) {
        OrderFolders t;
        TestSupport::writeText(t.files.orderMessageLogURL(), damaged);
        EXPECT_EQ(t.spend().reason(),
                  "Quellit's record of his messages is damaged, so every pending order counts as cancelled; ask with "
                  "request_approval instead");
        EXPECT_EQ(TestSupport::readText(t.files.orderMessageLogURL()), damaged);
    }
}

TEST(OrderConsume, BoardAndSwitch) {
    {
        OrderFolders t;
        fs::remove(t.files.boardURL());
        // Without the board the synced copy of the switch is gone too.
        EXPECT_EQ(t.spend().reason(),
                  "\u201CYour message is the approval\u201D is off; ask with request_approval instead");
    }
    {
        OrderFolders t;
        t.writeBoard(false);
        EXPECT_EQ(t.spend().reason(),
                  "\u201CYour message is the approval\u201D is off; ask with request_approval instead");
    }
    {
        OrderFolders t;
        EXPECT_EQ(t.files.verifyOrderAndConsume("m1", "topic-9", orderSession, orderAction, fixtureNow).reason(),
                  "no topic topic-9 on the board");
        TestSupport::writeText(t.files.boardURL(), "{\"orderApproval\": ");
        EXPECT_FALSE(t.spend().isVerified());
    }
}

// The Mac's Work-mode key, endorsed by its touch approver, vouching for a session key that
// signed the order.
struct WorkSessionOrder : OrderFolders {
    TestSigner mac, work, sessionKey;
    OrderSessionRecord record =
        OrderSessionRecord::endorse(sessionKey.publicKeyX963(), "ws-1", platform::addSeconds(fixtureNow, -600), work);

    WorkSessionOrder() {
        writeApprovers({phone.phoneRecord, mac.record("Mac")});
        writeWorkKeys({endorsedWorkKey(work, mac)});
        OrderSessionsFile sessions;
        sessions.sessions = {record};
        files.writePrivate(sessions.toJson(), files.orderSessionsURL());
        thread[1] = hisMessage(sessionKey, "m1", "yes, push it");
        writeBoard();
        files.setWorkModeReleased(true);
    }
};

TEST(OrderConsume, AWorkSessionOrderIsRecordedWithItsSession) {
    WorkSessionOrder t;
    const auto verdict = t.spend();
    ASSERT_TRUE(verdict.isVerified()) << verdict.line();
    EXPECT_EQ(verdict.verifiedValue()->workSession, "ws-1");
    ASSERT_EQ(t.book().size(), 1u);
    EXPECT_EQ(t.book()[0].workSession, "ws-1");
    EXPECT_EQ(t.ordersBook()[0].deviceId, t.sessionKey.deviceId());
}

TEST(OrderConsume, AnEndedWorkSessionRefuses) {
    WorkSessionOrder t;
    t.files.endOrderSession("ws-1", fixtureNow);
    EXPECT_EQ(t.spend().reason(),
              "message m1 is signed by a key that is not an enrolled order key (" + t.sessionKey.deviceId() + ")");
}

TEST(OrderConsume, DamagedSessionsFileRefusesOnlyWorkSessionOrders) {
    {
        WorkSessionOrder t;
        TestSupport::writeText(t.files.orderSessionsURL(), "{\"sessions\": []}");
        EXPECT_EQ(t.spend().reason(),
                  "order-sessions.json is damaged, so no message signed in a Work mode session approves anything "
                  "until it is repaired; ask with request_approval instead");
        EXPECT_EQ(TestSupport::readText(t.files.orderSessionsURL()), "{\"sessions\": []}");
    }
    {
        OrderFolders t;
        t.files.setWorkModeReleased(true);
        t.files.ensureConfigDir();
        TestSupport::writeText(t.files.orderSessionsURL(), "{\"sessions\": []}");
        EXPECT_TRUE(t.spend().isVerified());
    }
}

TEST(OrderConsume, UsedOrderNeedsEveryKeyAsText) {
    const auto entry = usedOrderAt("m1", stampAt(0));
    EXPECT_EQ(UsedOrder::fromJson(entry.toJson()), entry);
    for (const char* key :
         {"messageId", "topicId", "deviceId", "text", "textHash", "action", "actionHash", "echoId", "usedAt"}) {
        SCOPED_TRACE(key);
        auto json = entry.toJson();
        json.erase(key);
        EXPECT_EQ(UsedOrder::fromJson(json), std::nullopt);
        json[key] = nullptr;
        EXPECT_EQ(UsedOrder::fromJson(json), std::nullopt);
    }
    EXPECT_EQ(UsedOrder::fromJson(Json::array()), std::nullopt);
}

TEST(OrderConsume, UsedOrdersReadsLeniently) {
    OrderFolders t;
    EXPECT_TRUE(t.files.usedOrders().empty());
    TestSupport::writeText(t.files.ordersUsedURL(), "[1]");
    EXPECT_TRUE(t.files.usedOrders().empty());
}

}  // namespace
}  // namespace ApprovalCore
