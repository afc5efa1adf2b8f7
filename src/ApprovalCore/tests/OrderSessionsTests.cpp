#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderSessions.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::ApprovalFolders;
using testing::endorsedWorkKey;
using testing::fixtureNow;
using testing::refusalOf;
using testing::inodeOf;
using testing::TestSigner;



platform::TimePoint later(double seconds) { return platform::addSeconds(fixtureNow, seconds); }

// This computer's touch approver, its enrolled Work-mode key, and a record maker.
struct WorkSetup {
    TestSigner mac, work, otherWork;
    ApproverRecord macRecord = mac.record("Mac");
    std::vector<ApproverRecord> workApprovers = {*endorsedWorkKey(work, mac).approver({macRecord}),
                                                 *endorsedWorkKey(otherWork, mac).approver({macRecord})};

    OrderSessionRecord endorse(const TestSigner& session, const std::string& sessionId = "s1",
                               platform::TimePoint start = fixtureNow) {
        return OrderSessionRecord::endorse(session.publicKeyX963(), sessionId, start, work);
    }

    // A record with the given stamps, endorsed by the Work-mode key over exactly those fields.
    OrderSessionRecord withTimes(const TestSigner& session, const std::string& startedAt,
                                 const std::string& expiresAt) {
        OrderSessionRecord record = endorse(session);
        record.startedAt = startedAt;
        record.expiresAt = expiresAt;
        resign(record, work);
        return record;
    }

    static void resign(OrderSessionRecord& record, TestSigner& signer) {
        record.endorsement = platform::base64Encode(signer.signature(*OrderSessionRecord::endorsementPayload(
            record.deviceId, record.publicKey, record.sessionId, record.startedAt, record.expiresAt,
            record.workDeviceId)));
    }
};

// --- the records ---

TEST(OrderSessionRecord, EndorseMakesAThreeHourRecordSignedByTheWorkKey) {
    WorkSetup w;
    TestSigner session;
    const auto record = w.endorse(session, "work-session-1");
    EXPECT_EQ(record.deviceId, session.deviceId());
    EXPECT_EQ(record.publicKey, session.publicKeyBase64());
    EXPECT_EQ(record.sessionId, "work-session-1");
    EXPECT_EQ(record.startedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(record.expiresAt, "2025-03-04T12:15:02.417Z");
    EXPECT_EQ(record.workDeviceId, w.work.deviceId());
    const auto text = OrderSessionRecord::endorsementPayload(record.deviceId, record.publicKey, record.sessionId,
                                                             record.startedAt, record.expiresAt, record.workDeviceId);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::textOf(*text), "quellit-workorder-key-v1|" + session.deviceId() + "|" +
                                           session.publicKeyBase64() + "|work-session-1|" + record.startedAt + "|" +
                                           record.expiresAt + "|" + w.work.deviceId());
    EXPECT_TRUE(platform::verifyP256(w.work.publicKeyX963(), *text, *platform::base64Decode(record.endorsement)));
    EXPECT_EQ(OrderSessionRecord::fromJson(record.toJson()), record);

    const auto key = record.key(w.workApprovers);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->approver.deviceId, session.deviceId());
    EXPECT_EQ(key->approver.name, "Mac · Work mode message");
    EXPECT_EQ(key->approver.publicKey, session.publicKeyBase64());
    EXPECT_EQ(key->approver.addedAt, record.startedAt);
    EXPECT_FALSE(key->approver.biometry);
    EXPECT_FALSE(key->approver.unlock);
    EXPECT_FALSE(key->approver.workParent);
    EXPECT_EQ(key->sessionId, "work-session-1");
    EXPECT_EQ(key->startedAt, fixtureNow);
    EXPECT_EQ(key->expiresAt, later(10800));
}

TEST(OrderSessionRecord, Refusals) {
    WorkSetup w;
    EXPECT_EQ(refusalOf([&] { OrderSessionRecord::endorse(w.work.publicKeyX963(), "s1", fixtureNow, w.work); }),
              "the message key must be a different key");
    TestSigner session;
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) {
        EXPECT_EQ(refusalOf([&] { w.endorse(session, bad); }), "bad Work mode message key") << bad;
        EXPECT_EQ(refusalOf([&] { OrderSessionEnd::make(bad, session, fixtureNow); }), "bad Work mode end") << bad;
    }
}

TEST(OrderSessionRecord, KeyOnlyForAGoodEndorsementAndSpan) {
    const std::string start = "2025-03-04T09:15:02.417Z";
    struct Case {
        std::string name;
        std::function<OrderSessionRecord(WorkSetup&, const TestSigner&, std::vector<ApproverRecord>&)> make;
        bool key;
    };
    const std::vector<Case> cases = {
        {"as endorsed", [](WorkSetup& w, const TestSigner& s, auto&) { return w.endorse(s); }, true},
        {"10,801 seconds",
         [&](WorkSetup& w, const TestSigner& s, auto&) { return w.withTimes(s, start, "2025-03-04T12:15:03.417Z"); },
         true},
        {"10,802 seconds",
         [&](WorkSetup& w, const TestSigner& s, auto&) { return w.withTimes(s, start, "2025-03-04T12:15:04.417Z"); },
         false},
        {"expiry equals start", [&](WorkSetup& w, const TestSigner& s, auto&) { return w.withTimes(s, start, start); },
         false},
        {"expiry before start",
         [&](WorkSetup& w, const TestSigner& s, auto&) { return w.withTimes(s, start, "2025-03-04T09:15:01Z"); },
         false},
        {"whole-second stamps read too",
         [&](WorkSetup& w, const TestSigner& s, auto&) {
             return w.withTimes(s, "2025-03-04T09:15:02Z", "2025-03-04T10:15:02Z");
         },
         true},
        {"unreadable start",
         [&](WorkSetup& w, const TestSigner& s, auto&) { return w.withTimes(s, "yesterday", start); }, false},
        {"session id changed after endorsement",
         [](WorkSetup& w, const TestSigner& s, auto&) {
             auto r = w.endorse(s, "s1");
             r.sessionId = "s2";
             return r;
         },
         false},
        {"endorsed by a touch approver",
         [](WorkSetup& w, const TestSigner& s, auto& approvers) {
             auto r = OrderSessionRecord::endorse(s.publicKeyX963(), "s1", fixtureNow, w.mac);
             approvers.push_back(w.macRecord);  // verifies, but has no Work-mode parent
             return r;
         },
         false},
        {"Work-mode key not enrolled",
         [](WorkSetup& w, const TestSigner& s, auto& approvers) {
             approvers.erase(approvers.begin());
             return w.endorse(s);
         },
         false},
        {"session key listed among the approvers",
         [](WorkSetup& w, const TestSigner& s, auto& approvers) {
             approvers.push_back(s.record("Session"));
             return w.endorse(s);
         },
         false},
        {"device id does not match the key",
         [](WorkSetup& w, const TestSigner& s, auto&) {
             auto r = w.endorse(s);
             r.deviceId = "0000000000000000";
             WorkSetup::resign(r, w.work);
             return r;
         },
         false},
        {"only the first approver with the Work id counts",
         [](WorkSetup& w, const TestSigner& s, auto& approvers) {
             ApproverRecord impostor = approvers[1];
             impostor.deviceId = w.work.deviceId();  // another key under the same id
             approvers.insert(approvers.begin(), impostor);
             return w.endorse(s);
         },
         false},
        {"endorsement not base64",
         [](WorkSetup& w, const TestSigner& s, auto&) {
             auto r = w.endorse(s);
             r.endorsement = "%%%";
             return r;
         },
         false},
    };
    for (const auto& c : cases) {
        WorkSetup w;
        TestSigner session;
        std::vector<ApproverRecord> approvers = w.workApprovers;
        const auto record = c.make(w, session, approvers);
        EXPECT_EQ(record.key(approvers).has_value(), c.key) << c.name;
    }
}

TEST(OrderSessionKey, LiveFromTwoMinutesBeforeItsStartUntilItsExpiry) {
    const OrderSessionKey key{ApproverRecord{}, "s1", fixtureNow, later(3600)};
    struct Case {
        double now;  // seconds from the start
        bool live;
    };
    for (const auto& c : std::vector<Case>{{-121, false}, {-120, true}, {0, true}, {3599.999, true}, {3600, false}}) {
        EXPECT_EQ(key.isLive(later(c.now)), c.live) << c.now;
    }
}

TEST(OrderSessionEnd, SignedBySessionKeyOrItsWorkKeyOnly) {
    WorkSetup w;
    TestSigner session, stranger;
    const auto record = w.endorse(session, "s1");
    const auto bySession = OrderSessionEnd::make("s1", session, later(60));
    EXPECT_EQ(bySession.at, SignedApproval::stamp(later(60)));
    EXPECT_EQ(bySession.signerDeviceId, session.deviceId());
    EXPECT_EQ(platform::textOf(*OrderSessionEnd::payload("s1", bySession.at, bySession.signerDeviceId)),
              "quellit-workorder-end-v1|s1|" + bySession.at + "|" + session.deviceId());
    EXPECT_EQ(OrderSessionEnd::fromJson(bySession.toJson()), bySession);

    struct Case {
        std::string name;
        OrderSessionEnd end;
        bool valid;
    };
    OrderSessionEnd forged = bySession;
    forged.at = SignedApproval::stamp(later(61));
    const std::vector<Case> cases = {
        {"session key", bySession, true},
        {"Work key", OrderSessionEnd::make("s1", w.work, later(60)), true},
        {"three hours later", OrderSessionEnd::make("s1", session, later(4 * 3600)), true},
        {"another enrolled Work key", OrderSessionEnd::make("s1", w.otherWork, later(60)), false},
        {"touch approver", OrderSessionEnd::make("s1", w.mac, later(60)), false},
        {"a stranger", OrderSessionEnd::make("s1", stranger, later(60)), false},
        {"another session", OrderSessionEnd::make("s2", session, later(60)), false},
        {"changed time", forged, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.end.isValid(record, w.workApprovers), c.valid) << c.name;

    // A record that does not check out cannot be ended through it.
    auto broken = record;
    broken.expiresAt = broken.startedAt;
    EXPECT_FALSE(bySession.isValid(broken, w.workApprovers));
    // A Work key named by the record but no longer enrolled cannot sign the end.
    EXPECT_FALSE(OrderSessionEnd::make("s1", w.work, later(60)).isValid(record, {}));
}

// --- the files ---

class OrderSessionFiles : public ::testing::Test, public ApprovalFolders, public WorkSetup {
protected:
    void SetUp() override {
        writeApprovers({macRecord});
        writeWorkKeys({endorsedWorkKey(work, mac), endorsedWorkKey(otherWork, mac)});
        files.setWorkModeReleased(true);
    }
    std::string sessionsText() const { return TestSupport::readText(files.orderSessionsURL()); }
    std::vector<std::string> liveIds(platform::TimePoint now) const {
        std::vector<std::string> ids;
        for (const auto& key : files.liveOrderSessionKeys(now)) ids.push_back(key.sessionId);
        return ids;
    }
};

TEST_F(OrderSessionFiles, NoFileMeansNothingLiveAndTheFirstAddCreatesIt) {
    EXPECT_TRUE(files.liveOrderSessionKeys(fixtureNow).empty());
    EXPECT_EQ(files.orderSessionsFile(), OrderSessionsFile{});
    TestSigner session;
    const auto record = endorse(session, "s1");
    files.addOrderSession(record, fixtureNow);
    EXPECT_EQ(Json::parse(sessionsText()),
              (Json{{"sessions", Json::array({record.toJson()})}, {"ended", Json::object()}}));
    EXPECT_EQ(TestSupport::modeOf(files.orderSessionsURL()), 0600u);
    EXPECT_EQ(liveIds(fixtureNow), std::vector<std::string>{"s1"});
    EXPECT_EQ(files.liveOrderSessionKeys(fixtureNow)[0].approver.name, "Mac · Work mode message");
}

TEST_F(OrderSessionFiles, AnUnreadableFileRefusesAndIsNeverReplaced) {
    TestSigner session;
    const auto record = endorse(session, "s1");
    const std::vector<std::string> damaged = {
        Json{{"sessions", Json::array({record.toJson()})}}.dump(),  // no "ended"
        Json{{"ended", Json::object()}}.dump(),                    // no "sessions"
        Json{{"sessions", Json::array({Json{{"deviceId", "x"}}})}, {"ended", Json::object()}}.dump(),
        Json{{"sessions", Json::array()}, {"ended", Json::object({{"s0", 5}})}}.dump(),
        "{not json",
    };
    for (const auto& content : damaged) {
        SCOPED_TRACE(content);
        TestSupport::writeText(files.orderSessionsURL(), content);
        EXPECT_FALSE(files.orderSessionsFile());
        EXPECT_TRUE(files.liveOrderSessionKeys(fixtureNow).empty());
        EXPECT_EQ(refusalOf([&] { files.addOrderSession(record, fixtureNow); }), "order-sessions.json is unreadable");
        EXPECT_EQ(refusalOf([&] { files.endOrderSession("s1", fixtureNow); }),
                  "order-sessions.json is unreadable; nothing is live until it is repaired");
        EXPECT_EQ(refusalOf([&] {
                      files.applyOrderSessionEnd(record, OrderSessionEnd::make("s1", session, fixtureNow), fixtureNow);
                  }),
                  "order-sessions.json is unreadable; nothing is live until it is repaired");
        EXPECT_EQ(sessionsText(), content);
    }
}

TEST_F(OrderSessionFiles, AddChecksTheRecordBeforeTakingTheLock) {
    TestSigner session, stranger;
    struct Case {
        std::string name;
        OrderSessionRecord record;
        platform::TimePoint now;
    };
    const std::vector<Case> cases = {
        {"expired", endorse(session, "s1", later(-10800)), fixtureNow},
        {"starts in more than two minutes", endorse(session, "s1", later(121)), fixtureNow},
        {"endorsed by a stranger", OrderSessionRecord::endorse(session.publicKeyX963(), "s1", fixtureNow, stranger),
         fixtureNow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf([&] { files.addOrderSession(c.record, c.now); }),
                  "this Work mode message key is not endorsed by an enrolled Work mode key, or is expired")
            << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(files.orderSessionsURL()));
    EXPECT_FALSE(std::filesystem::exists(files.configDir / "order-sessions.json.lock"));
    // Two minutes ahead is still accepted.
    files.addOrderSession(endorse(session, "s1", later(120)), fixtureNow);
}

TEST_F(OrderSessionFiles, AddReplacesTheSameSessionOrTheSameKey) {
    TestSigner a, b, c;
    files.addOrderSession(endorse(a, "s1"), fixtureNow);
    files.addOrderSession(endorse(b, "s2"), fixtureNow);
    files.addOrderSession(endorse(c, "s1"), fixtureNow);  // same session, new key
    auto sessions = files.orderSessionsFile()->sessions;
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].sessionId, "s2");
    EXPECT_EQ(sessions[1].deviceId, c.deviceId());
    files.addOrderSession(endorse(b, "s3"), fixtureNow);  // same key, new session
    sessions = files.orderSessionsFile()->sessions;
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].sessionId, "s1");
    EXPECT_EQ(sessions[1].sessionId, "s3");
    EXPECT_EQ(liveIds(fixtureNow), (std::vector<std::string>{"s1", "s3"}));
}

TEST_F(OrderSessionFiles, EndingASessionStopsItsKeyAndBlocksItsReturn) {
    TestSigner session, again;
    files.addOrderSession(endorse(session, "s1"), fixtureNow);
    files.endOrderSession("s1", later(60));
    files.endOrderSession("s1", later(120));  // the first time stays
    const auto file = *files.orderSessionsFile();
    EXPECT_EQ(file.ended.at("s1"), SignedApproval::stamp(later(60)));
    EXPECT_EQ(file.sessions.size(), 1u);  // the record stays until pruned
    EXPECT_TRUE(files.liveOrderSessionKeys(later(180)).empty());
    EXPECT_EQ(refusalOf([&] { files.addOrderSession(endorse(again, "s1", later(180)), later(180)); }),
              "that Work mode session already ended");
    // Once the mark is older than two days, the next write drops it and the id may return.
    files.endOrderSession("other", later(60 + 172800));
    EXPECT_FALSE(files.orderSessionsFile()->ended.contains("s1"));
    files.addOrderSession(endorse(again, "s1", later(172900)), later(172900));
}

TEST_F(OrderSessionFiles, EndingWithoutARecordOrWithoutAnId) {
    files.endOrderSession("", fixtureNow);  // no lock, no read, no write
    EXPECT_FALSE(std::filesystem::exists(files.orderSessionsURL()));
    EXPECT_FALSE(std::filesystem::exists(files.configDir / "order-sessions.json.lock"));
    files.endOrderSession("never-added", fixtureNow);
    EXPECT_TRUE(files.orderSessionsFile()->ended.contains("never-added"));
}

TEST_F(OrderSessionFiles, ApplyingAnEndChecksItsSignature) {
    TestSigner session, stranger;
    const auto record = endorse(session, "s1");
    files.addOrderSession(record, fixtureNow);
    const std::string before = sessionsText();
    EXPECT_EQ(refusalOf([&] {
                  files.applyOrderSessionEnd(record, OrderSessionEnd::make("s1", stranger, fixtureNow), fixtureNow);
              }),
              "this Work mode session end is not signed by the session's key or its Work key");
    EXPECT_EQ(sessionsText(), before);
    files.applyOrderSessionEnd(record, OrderSessionEnd::make("s1", work, later(30)), later(40));
    EXPECT_EQ(files.orderSessionsFile()->ended.at("s1"), SignedApproval::stamp(later(40)));
    EXPECT_TRUE(files.liveOrderSessionKeys(later(50)).empty());
}

TEST_F(OrderSessionFiles, LiveKeysFollowTheReleaseAndTheEnrolledWorkKeys) {
    TestSigner a, b;
    files.addOrderSession(endorse(a, "s1"), fixtureNow);
    files.addOrderSession(endorse(b, "s2", later(-10000)), fixtureNow);
    EXPECT_EQ(liveIds(fixtureNow), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(liveIds(later(800)), std::vector<std::string>{"s1"});  // s2 expired
    const std::string before = sessionsText();
    files.setWorkModeReleased(false);
    EXPECT_TRUE(files.liveOrderSessionKeys(fixtureNow).empty());
    files.setWorkModeReleased(true);
    writeWorkKeys({endorsedWorkKey(otherWork, mac)});  // the endorsing Work key is removed
    EXPECT_TRUE(files.liveOrderSessionKeys(fixtureNow).empty());
    EXPECT_EQ(sessionsText(), before);
}

TEST(OrderSessionsFilePrune, DropsOldMarksAndRecordsLongExpired) {
    WorkSetup w;
    TestSigner a, b, c;
    OrderSessionsFile file;
    auto atLimit = w.endorse(a, "limit");
    atLimit.expiresAt = SignedApproval::stamp(later(-86400));
    auto secondLater = w.endorse(b, "kept");
    secondLater.expiresAt = SignedApproval::stamp(later(-86399));
    auto unreadable = w.endorse(c, "unreadable");
    unreadable.expiresAt = "soon";
    file.sessions = {atLimit, secondLater, unreadable};
    file.ended = {{"old", SignedApproval::stamp(later(-172800))},
                  {"recent", SignedApproval::stamp(later(-172799))},
                  {"odd", "not a stamp"}};
    file.prune(fixtureNow);
    ASSERT_EQ(file.sessions.size(), 1u);
    EXPECT_EQ(file.sessions[0].sessionId, "kept");
    EXPECT_EQ(file.ended, (std::map<std::string, std::string>{{"odd", "not a stamp"},
                                                              {"recent", SignedApproval::stamp(later(-172799))}}));
    EXPECT_EQ(OrderSessionsFile::fromJson(file.toJson()), file);
}

// --- pending ends ---

PendingOrderEnd pendingFor(const std::string& sessionId, const std::string& at = "2025-03-04T09:15:02.417Z") {
    OrderSessionRecord record{"d", "k", sessionId, at, at, "w", "e"};
    return PendingOrderEnd{record, OrderSessionEnd{sessionId, at, "d", "sig"}};
}

std::vector<std::string> sessionIds(const std::vector<PendingOrderEnd>& list) {
    std::vector<std::string> ids;
    for (const auto& entry : list) ids.push_back(entry.record.sessionId);
    return ids;
}

TEST_F(OrderSessionFiles, PendingEndsKeepTheTwentyNewestOnePerSession) {
    EXPECT_TRUE(files.pendingOrderEnds().empty());
    for (int i = 1; i <= 21; ++i) files.armOrderEnd(pendingFor("s" + std::to_string(i)));
    auto ids = sessionIds(files.pendingOrderEnds());
    ASSERT_EQ(ids.size(), 20u);
    EXPECT_EQ(ids.front(), "s2");
    EXPECT_EQ(ids.back(), "s21");
    files.armOrderEnd(pendingFor("s5", "2025-03-04T10:00:00.000Z"));
    const auto list = files.pendingOrderEnds();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.back(), pendingFor("s5", "2025-03-04T10:00:00.000Z"));
    const auto ids5 = sessionIds(list);
    EXPECT_EQ(std::count(ids5.begin(), ids5.end(), "s5"), 1);
    EXPECT_EQ(TestSupport::modeOf(files.orderEndsURL()), 0600u);
}

TEST_F(OrderSessionFiles, ClearingWritesOnlyWhenSomethingGoes) {
    files.armOrderEnd(pendingFor("s1"));
    files.armOrderEnd(pendingFor("s2"));
    const auto inode = inodeOf(files.orderEndsURL());
    const std::string before = TestSupport::readText(files.orderEndsURL());
    files.clearPendingOrderEnd("s9");
    EXPECT_EQ(inodeOf(files.orderEndsURL()), inode);
    EXPECT_EQ(TestSupport::readText(files.orderEndsURL()), before);
    files.clearPendingOrderEnd("s1");
    EXPECT_EQ(sessionIds(files.pendingOrderEnds()), std::vector<std::string>{"s2"});
}

TEST_F(OrderSessionFiles, ADamagedEndsFileIsNeverReplaced) {
    for (const std::string content : {"[{\"record\":{}}]", "not json", "{}"}) {
        SCOPED_TRACE(content);
        TestSupport::writeText(files.orderEndsURL(), content);
        EXPECT_TRUE(files.pendingOrderEnds().empty());
        EXPECT_TRUE(files.orderEndsDamaged());
        EXPECT_EQ(refusalOf([&] { files.armOrderEnd(pendingFor("s1")); }),
                  "order-session-ends.json is damaged; the end of this Work mode session was not kept");
        files.clearPendingOrderEnd("s1");
        EXPECT_EQ(TestSupport::readText(files.orderEndsURL()), content);
    }
}

TEST_F(OrderSessionFiles, ConcurrentEndsLoseNoMark) {
    constexpr int kChildren = 6;
    const auto statuses = TestSupport::inChildren(kChildren, [&](int index) {
        try {
            files.endOrderSession("s" + std::to_string(index), fixtureNow);
            files.armOrderEnd(pendingFor("s" + std::to_string(index)));
            return 0;
        } catch (...) {
            return 1;
        }
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(files.orderSessionsFile()->ended.size(), static_cast<size_t>(kChildren));
    EXPECT_EQ(files.pendingOrderEnds().size(), static_cast<size_t>(kChildren));
}

}  // namespace
}  // namespace ApprovalCore
