#include "ApprovalCore/OrderVerification.h"

#include "ApprovalCore/SignedApproval.h"
#include "OrderFixture.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <functional>

namespace ApprovalCore {
namespace {

using namespace testing;
using OrderApproval::UseProblem;
using platform::Json;

// A Work-mode session key that began ten minutes ago, as the live session keys present it.
struct SessionKey {
    TestSigner signer;
    OrderSessionKey key{ApproverRecord{signer.deviceId(), "Mac \u00B7 Work mode message", signer.publicKeyBase64(),
                                       stampAt(-600), std::nullopt, std::nullopt, std::nullopt},
                        "ws-1", platform::addSeconds(fixtureNow, -600), platform::addSeconds(fixtureNow, 10200)};
};

// Everything verification is asked with: by default the phone's order "m1" in the session's
// topic, echoed by the session, which verifies.
struct Order {
    PhoneOrderKey phone;
    SessionKey session;
    std::vector<Json> messages;
    bool hasThread = true;
    OrderApproval::UseContext ctx;
    std::string action = orderAction;
    std::vector<ApproverRecord> orderKeys;
    std::set<std::string> used;
    bool switchOn = true;
    platform::TimePoint now = fixtureNow;
    std::vector<OrderSessionKey> sessionKeys;

    Order() {
        messages = {claudeMessage("c1", "Shall I push the branch?"), hisMessage(phone.key, "m1", "yes, push it"),
                    claudeMessage("c2", "Running `" + orderAction + "` now")};
        ctx.sessionId = orderSession;
        ctx.sessionTopic = orderTopic;
        ctx.log = messageLog({{orderTopic, "m1"}});
        orderKeys = {phone.approver()};
    }

    Json& order() { return messages[1]; }
    // Signs the order again with other values.
    void resign(const std::string& at, const std::string& topic = orderTopic,
                MessageOrigin origin = MessageOrigin::typed, ApprovalSigner* key = nullptr) {
        order() = hisMessage(key ? *key : phone.key, "m1", order()["text"], at, topic, origin);
    }
    // The order signed by the Work-mode session key instead, while its session is live.
    void signedInSession(double atSecondsFromSessionStart) {
        resign(SignedApproval::stamp(platform::addSeconds(session.key.startedAt, atSecondsFromSessionStart)),
               orderTopic, MessageOrigin::typed, &session.signer);
        sessionKeys = {session.key};
        ctx.liveWorkSessions = {"ws-1"};
    }

    OrderVerdict verify() const {
        std::optional<OrderApproval::Thread> thread;
        if (hasThread) thread = threadOf(messages);
        return OrderApproval::verify("m1", orderTopic, ctx, thread, action, orderKeys, used, switchOn, now,
                                     sessionKeys);
    }
};

struct Refusal {
    std::string name;
    std::function<void(Order&)> change;
    std::string reason;  // "KEY" stands for the device id of the phone's order key
};

// Every refusal of the decision, in the order the rules are asked; each case also breaks
// nothing earlier, so a rule asked too early or too late shows up as a wrong text.
const std::vector<Refusal> refusals = {
    {"switch off beats every other failure",
     [](Order& o) {
         o.switchOn = false;
         o.action = "";
         o.hasThread = false;
     },
     "\u201CYour message is the approval\u201D is off; ask with request_approval instead"},
    {"empty action", [](Order& o) { o.action = ""; }, "give the exact action"},
    {"trailing line feed", [](Order& o) { o.action += "\n"; },
     "the action starts or ends with white space; give the exact action"},
    {"leading space", [](Order& o) { o.action = " " + o.action; },
     "the action starts or ends with white space; give the exact action"},
    {"zero-width space", [](Order& o) { o.action = "git\u200Bpush"; },
     "the action contains an invisible or control character (U+200B); ask with request_approval instead"},
    {"bell", [](Order& o) { o.action = "git\apush"; },
     "the action contains an invisible or control character (U+7); ask with request_approval instead"},
    {"no topic", [](Order& o) { o.hasThread = false; }, "no topic topic-1 on the board"},
    {"no such message", [](Order& o) { o.messages.erase(o.messages.begin() + 1); }, "no message m1 in topic topic-1"},
    {"written by Claude", [](Order& o) { o.order()["from"] = "claude"; }, "message m1 is not his"},
    {"unsigned", [](Order& o) { o.order().erase("order"); },
     "message m1 is not signed (only messages he types in the app are)"},
    {"unknown format", [](Order& o) { o.order()["order"]["v"] = 2; }, "message m1 uses an unknown order format (v2)"},
    {"stored origin chip", [](Order& o) { o.order()["origin"] = "chip"; },
     "message m1 was not typed by him (origin chip)"},
    {"stored typed, signed dictated",
     [](Order& o) {
         o.resign(stampAt(-60), orderTopic, MessageOrigin::dictated);
         o.order()["origin"] = "typed";
     },
     "message m1 was not typed by him (origin typed)"},
    {"signed origin that does not qualify, none stored",
     [](Order& o) {
         o.order()["order"]["origin"] = "chip";
         o.order().erase("origin");
     },
     "message m1 was not typed by him (origin chip)"},
    {"key not enrolled", [](Order& o) { o.orderKeys.clear(); },
     "message m1 is signed by a key that is not an enrolled order key (KEY)"},
    {"key whose device id is not its hash, though the signature verifies",
     [](Order& o) {
         const std::string fakeId = "ffffffffffffffff";
         auto& sig = o.order()["order"];
         const auto payload =
             OrderApproval::canonicalPayload(orderTopic, "m1", o.order()["text"], sig["at"], fakeId, "typed");
         sig["deviceId"] = fakeId;
         sig["signature"] = platform::base64Encode(o.phone.key.signature(payload));
         o.orderKeys[0].deviceId = fakeId;
     },
     "the order key ffffffffffffffff is malformed"},
    {"key that is not base64", [](Order& o) { o.orderKeys[0].publicKey = "not*base64"; },
     "the order key KEY is malformed"},
    {"session key signing 200 seconds before its session", [](Order& o) { o.signedInSession(-200); },
     "message m1 was signed outside its Work mode session"},
    {"text changed after signing", [](Order& o) { o.order()["text"] = "yes, push it!"; },
     "message m1 was changed after it was signed"},
    {"signature of another message",
     [](Order& o) {
         o.order()["order"]["signature"] = hisMessage(o.phone.key, "m1", "no, don't")["order"]["signature"];
     },
     "the signature of message m1 does not match Phone \u00B7 message's key"},
    {"signature that is not base64", [](Order& o) { o.order()["order"]["signature"] = "%%%"; },
     "the signature of message m1 does not match Phone \u00B7 message's key"},
    {"signed for another topic", [](Order& o) { o.resign(stampAt(-60), "topic-2"); },
     "the signature of message m1 does not match Phone \u00B7 message's key"},
    {"session ended",
     [](Order& o) {
         o.signedInSession(30);
         o.ctx.liveWorkSessions.clear();
     },
     "message m1 was typed in a Work mode session that has ended; ask with request_approval instead"},
    {"no session", [](Order& o) { o.ctx.sessionId.reset(); },
     "this session has no topic on the board, and an order counts only in the topic it was typed in"},
    {"no session topic", [](Order& o) { o.ctx.sessionTopic = ""; },
     "this session has no topic on the board, and an order counts only in the topic it was typed in"},
    {"session in another topic", [](Order& o) { o.ctx.sessionTopic = "topic-2"; },
     "message m1 is in another topic than the request"},
    {"unreadable time", [](Order& o) { o.resign("yesterday"); }, "message m1 has an unreadable time"},
    {"121 seconds ahead", [](Order& o) { o.resign(stampAt(121)); }, "message m1 is dated in the future"},
    {"1801 seconds old", [](Order& o) { o.resign(stampAt(-1801)); }, "message m1 is more than 30 minutes old"},
    {"already used", [](Order& o) { o.used = {"m1"}; }, "message m1 already approved an action"},
    {"two sessions spoke since his previous message",
     [](Order& o) { o.messages.insert(o.messages.begin(), claudeMessage("c0", "me too", "session-B")); },
     "message m1 answers another Claude session, not this one; ask with request_approval instead"},
    {"another session spoke", [](Order& o) { o.messages[0]["session"] = "session-B"; },
     "message m1 answers another Claude session, not this one; ask with request_approval instead"},
    {"a Claude message without a session", [](Order& o) { o.messages[0].erase("session"); },
     "message m1 answers another Claude session, not this one; ask with request_approval instead"},
    {"order is the first message", [](Order& o) { o.messages.erase(o.messages.begin()); },
     "message m1 answers another Claude session, not this one; ask with request_approval instead"},
    {"record of his messages damaged", [](Order& o) { o.ctx.log.reset(); },
     "Quellit's record of his messages is damaged, so every pending order counts as cancelled; ask with "
     "request_approval instead"},
    {"not in the record",
     [](Order& o) {
         o.ctx.log = messageLog({{orderTopic, "m0"}});
     },
     "message m1 is not in Quellit's record of his messages (it did not come through his app)"},
    {"in the record under another topic",
     [](Order& o) {
         o.ctx.log = messageLog({{"topic-2", "m1"}});
     },
     "message m1 is not in Quellit's record of his messages (it did not come through his app)"},
    {"a later message of his in the thread",
     [](Order& o) { o.messages.push_back(plainHisMessage("m2", "wait", "typed")); },
     "message m1 was cancelled by a later message of his in the topic"},
    {"a later message of his in the record",
     [](Order& o) {
         o.ctx.log = messageLog({{orderTopic, "m1"}, {"topic-2", "m3"}, {orderTopic, "m2"}});
     },
     "message m1 was cancelled by a later message of his in the topic"},
    {"no echo", [](Order& o) { o.messages.pop_back(); },
     "this session has not echoed this exact action in topic topic-1 after message m1; say it there first, alone "
     "on its own line(s) or in a code span"},
    {"echo only before the order",
     [](Order& o) {
         o.messages[0]["text"] = o.messages[2]["text"];
         o.messages.pop_back();
     },
     "this session has not echoed this exact action in topic topic-1 after message m1; say it there first, alone "
     "on its own line(s) or in a code span"},
    {"echo by another session", [](Order& o) { o.messages[2]["session"] = "session-B"; },
     "this session has not echoed this exact action in topic topic-1 after message m1; say it there first, alone "
     "on its own line(s) or in a code span"},
    {"echo in a job's message", [](Order& o) { o.messages[2]["job"] = "deploy"; },
     "this session has not echoed this exact action in topic topic-1 after message m1; say it there first, alone "
     "on its own line(s) or in a code span"},
    {"action between other words", [](Order& o) { o.messages[2]["text"] = "I will run " + orderAction + " now"; },
     "this session has not echoed this exact action in topic topic-1 after message m1; say it there first, alone "
     "on its own line(s) or in a code span"},
};

TEST(OrderVerification, EveryRefusalInItsOrder) {
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Order o;
        ASSERT_TRUE(o.verify().isVerified()) << o.verify().line();
        refusal.change(o);
        std::string expected = refusal.reason;
        if (auto key = expected.find("KEY"); key != std::string::npos) expected.replace(key, 3, o.phone.key.deviceId());
        const auto verdict = o.verify();
        EXPECT_FALSE(verdict.isVerified());
        EXPECT_EQ(verdict.reason(), expected);
        EXPECT_EQ(verdict.line(), "NOT VERIFIED: " + expected);
    }
}

TEST(OrderVerification, TheFirstFailingRuleDecides) {
    Order o;
    o.resign(stampAt(-4000));
    o.order().erase("order");
    o.ctx.log.reset();
    EXPECT_EQ(o.verify().reason(), "message m1 is not signed (only messages he types in the app are)");
}

TEST(OrderVerification, VerifiedLineNamesOrderTopicApproverEchoAndHash) {
    Order o;
    const auto verdict = o.verify();
    ASSERT_TRUE(verdict.isVerified());
    const auto& v = *verdict.verifiedValue();
    const std::string hash = SignedApproval::sha256Hex(orderAction);
    EXPECT_EQ(verdict.line(),
              "VERIFIED (order m1) in topic-1, typed on Phone \u00B7 message, echoed in c2, for sha256:" + hash);
    EXPECT_EQ(v.approver, o.phone.approver());
    EXPECT_EQ(v.textHash, OrderApproval::textHash("yes, push it"));
    EXPECT_EQ(v.workSession, std::nullopt);
    EXPECT_EQ(verdict.reason(), "");
    EXPECT_NE(verdict, OrderVerdict::rejected(""));
}

struct Pass {
    std::string name;
    std::function<void(Order&)> change;
};

// Boundaries and waivers that must still verify.
const std::vector<Pass> passes = {
    {"exactly 1800 seconds old", [](Order& o) { o.resign(stampAt(-1800)); }},
    {"dated 120 seconds ahead", [](Order& o) { o.resign(stampAt(120)); }},
    {"time without fractional seconds", [](Order& o) { o.resign(platform::stampSeconds(fixtureNow)); }},
    {"session key signing 100 seconds before its session", [](Order& o) { o.signedInSession(-100); }},
    {"session key signing 120 seconds after its expiry",
     [](Order& o) {
         o.signedInSession(10800 + 120);
         o.now = platform::addSeconds(o.session.key.expiresAt, 120);
     }},
    {"text hash in upper case",
     [](Order& o) {
         auto& hash = o.order()["order"]["textHash"];
         hash = platform::uppercased(hash.get<std::string>());
     }},
    {"two sessions spoke, but this session's run is in the topic",
     [](Order& o) {
         o.messages.insert(o.messages.begin(), claudeMessage("c0", "me too", "session-B"));
         o.ctx.runTopic = orderTopic;
     }},
    {"his earlier message ends the walk back",
     [](Order& o) {
         o.messages.insert(o.messages.begin(), claudeMessage("c0", "hello", "session-B"));
         o.messages.insert(o.messages.begin() + 1, plainHisMessage("m0", "push when ready", "typed"));
     }},
    {"a job's message before the order does not count",
     [](Order& o) {
         auto job = claudeMessage("j1", "build done", std::nullopt);
         job["job"] = "build";
         o.messages.insert(o.messages.begin() + 1, job);
     }},
    {"later messages of his from an agent, an import or a job",
     [](Order& o) {
         o.messages.push_back(plainHisMessage("m2", "auto", "agent"));
         o.messages.push_back(plainHisMessage("m3", "imported", "imported"));
         auto job = plainHisMessage("m4", "from a job", "typed");
         job["job"] = "nightly";
         o.messages.push_back(job);
     }},
    {"later entries of the same message in the record",
     [](Order& o) {
         o.ctx.log = messageLog({{orderTopic, "m1"}, {"topic-2", "m3"}, {orderTopic, "m1"}});
     }},
    {"echo alone on an indented line",
     [](Order& o) { o.messages[2]["text"] = "Running:\n\t  " + orderAction + "  \nok"; }},
    {"echo of a two-line action",
     [](Order& o) {
         o.action = "cd repo\ngit push";
         o.messages[2]["text"] = "I will run:\ncd repo\ngit push\n";
     }},
    {"an action with a tab",
     [](Order& o) {
         o.action = "printf\tx";
         o.messages[2]["text"] = "`printf\tx`";
     }},
};

TEST(OrderVerification, BoundariesAndWaiversStillVerify) {
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        Order o;
        pass.change(o);
        const auto verdict = o.verify();
        EXPECT_TRUE(verdict.isVerified()) << verdict.line();
    }
}

TEST(OrderVerification, SessionKeyOrderCarriesItsSession) {
    Order o;
    o.signedInSession(60);
    const auto verdict = o.verify();
    ASSERT_TRUE(verdict.isVerified()) << verdict.line();
    EXPECT_EQ(verdict.verifiedValue()->workSession, "ws-1");
    EXPECT_EQ(verdict.verifiedValue()->approver, o.session.key.approver);
}

TEST(OrderVerification, EchoMatchesAcrossNormalizationButHashesTheActionAsGiven) {
    const std::string decomposed = "touch cafe\u0301.txt";
    const std::string composed = "touch caf\u00E9.txt";
    for (const auto& [action, echoed] : {std::pair{decomposed, composed}, std::pair{composed, decomposed}}) {
        Order o;
        o.action = action;
        o.messages[2]["text"] = "`" + echoed + "`";
        const auto verdict = o.verify();
        ASSERT_TRUE(verdict.isVerified()) << verdict.line();
        EXPECT_EQ(verdict.verifiedValue()->actionHash, SignedApproval::sha256Hex(action));
    }
    EXPECT_NE(SignedApproval::sha256Hex(decomposed), SignedApproval::sha256Hex(composed));
}

TEST(OrderVerification, ShowsTheActionOnlyAloneOnItsLinesOrInACodeSpan) {
    const struct {
        std::string text;
        std::string action;
        bool shows;
    } cases[] = {
        {"make test", "make test", true},
        {"  make test\t", "make test", true},
        {"Run:\r\nmake test\r\n", "make test", true},
        {"Run `make test` now", "make test", true},
        {"Run make test now", "make test", false},
        {"make tests", "make test", false},
        {"xmake test", "make test", false},
        {"make test, then make test", "make test", false},
        {"make test, then\nmake test", "make test", true},  // a later occurrence fits
        {"a\nb", "a\nb", true},
        {"", "make", false},
        {"make", "", false},
        {"make", "make test", false},
        {"Run: make test", "make test", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.action);
        EXPECT_EQ(OrderApproval::shows(c.text, c.action), c.shows);
    }
}

TEST(OrderVerification, ActionProblems) {
    const struct {
        std::string action;
        std::optional<std::string> problem;
    } cases[] = {
        {"make test", std::nullopt},
        {"line one\nline two", std::nullopt},
        {"a\tb\r\nc", std::nullopt},
        {"make test\u00A0", "the action starts or ends with white space; give the exact action"},
        {"\u2028make", "the action starts or ends with white space; give the exact action"},
        {"a\u2029b",
         "the action contains an invisible or control character (U+2029); ask with request_approval instead"},
        {"a\u202Eb",
         "the action contains an invisible or control character (U+202E); ask with request_approval instead"},
        {"a\uE000b",
         "the action contains an invisible or control character (U+E000); ask with request_approval instead"},
        {"a\U000E0041b",
         "the action contains an invisible or control character (U+E0041); ask with request_approval instead"},
        {"a\u0378b",
         "the action contains an invisible or control character (U+378); ask with request_approval instead"},
        {std::string("a\0b", 3),
         "the action contains an invisible or control character (U+0); ask with request_approval instead"},
        {"a\x7F\u200Bb",
         "the action contains an invisible or control character (U+7F); ask with request_approval instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(OrderApproval::actionProblem(c.action), c.problem);
    }
}

TEST(OrderVerification, WhichLaterMessagesOfHisCancel) {
    const struct {
        std::optional<std::string> origin;
        std::optional<std::string> signedOrigin;
        bool withJob;
        std::string from;
        bool cancels;
    } cases[] = {
        {"typed", std::nullopt, false, "velmo", true},         {"dictated", std::nullopt, false, "velmo", true},
        {"chip", std::nullopt, false, "velmo", true},          {"block", std::nullopt, false, "velmo", true},
        {"something new", std::nullopt, false, "velmo", true}, {std::nullopt, std::nullopt, false, "velmo", true},
        {std::nullopt, "typed", false, "velmo", true},         {std::nullopt, "agent", false, "velmo", false},
        {"agent", std::nullopt, false, "velmo", false},        {"imported", "typed", false, "velmo", false},
        {"typed", std::nullopt, true, "velmo", false},         {"typed", std::nullopt, false, "claude", false},
    };
    PhoneOrderKey phone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin.value_or("-") + "/" + c.signedOrigin.value_or("-") + "/" + c.from);
        Json later = plainHisMessage("m2", "later", c.origin);
        later["from"] = c.from;
        if (c.signedOrigin)
            later["order"] = {{"v", 1},    {"origin", *c.signedOrigin}, {"deviceId", "d"},
                              {"at", "a"}, {"textHash", "h"},           {"signature", "s"}};
        if (c.withJob) later["job"] = "nightly";
        const auto thread = threadOf({hisMessage(phone.key, "m1", "go"), later});
        EXPECT_EQ(OrderApproval::cancelled("m1", thread), c.cancels);
        // A message before the order never cancels it.
        EXPECT_FALSE(OrderApproval::cancelled("m1", threadOf({later, hisMessage(phone.key, "m1", "go")})));
    }
    EXPECT_FALSE(OrderApproval::cancelled("m9", threadOf({plainHisMessage("m2", "x", "typed")})));
}

TEST(OrderVerification, UseRulesThatVerificationCannotReach) {
    Order o;
    const auto thread = threadOf(o.messages);
    const OrderApproval::OrderUse use{"m1", orderTopic, stampAt(-60), SignedApproval::sha256Hex(orderAction),
                                      std::nullopt};
    EXPECT_EQ(OrderApproval::useProblem(use, orderAction, o.ctx, true, thread, {}, fixtureNow), std::nullopt);
    EXPECT_EQ(OrderApproval::useProblem(use, orderAction, o.ctx, false, thread, {}, fixtureNow), UseProblem::switchOff);
    EXPECT_EQ(OrderApproval::useProblem(use, "git push", o.ctx, true, thread, {}, fixtureNow), UseProblem::action);
    auto upper = use;
    upper.actionHash = platform::uppercased(use.actionHash);
    EXPECT_EQ(OrderApproval::useProblem(upper, orderAction, o.ctx, true, thread, {}, fixtureNow), std::nullopt);
    EXPECT_EQ(OrderApproval::useProblem(use, orderAction, o.ctx, true, std::nullopt, {}, fixtureNow),
              UseProblem::noMessage);
    auto other = use;
    other.messageId = "m9";
    EXPECT_EQ(OrderApproval::useProblem(other, orderAction, o.ctx, true, thread, {}, fixtureNow),
              UseProblem::noMessage);
}

TEST(OrderVerification, UseProblemsHaveTheirRawValues) {
    const std::vector<std::string> raw = {
        "switch-off", "action", "no-session-topic", "other-topic", "not-owner",  "time",      "future",
        "stale",      "used",   "no-message",       "log-damaged", "not-logged", "cancelled", "session-ended"};
    ASSERT_EQ(OrderApproval::allUseProblems.size(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(OrderApproval::toString(OrderApproval::allUseProblems[i]), raw[i]);
        EXPECT_EQ(OrderApproval::useProblemFromString(raw[i]), OrderApproval::allUseProblems[i]);
    }
    EXPECT_EQ(OrderApproval::useProblemFromString("Used"), std::nullopt);
    EXPECT_EQ(OrderApproval::useProblemFromString(""), std::nullopt);
    EXPECT_EQ(OrderApproval::useMessage(UseProblem::noMessage, "m7", "t3"), "no message m7 in topic t3");
}

TEST(OrderVerification, ThreadIsFoundAnywhereInTheBoard) {
    const Json message = {{"id", "m1"}, {"from", "velmo"}, {"text", "hi"}};
    const Json noId = {{"from", "velmo"}};
    const struct {
        std::string name;
        std::optional<Json> board;
        std::optional<std::vector<std::string>> ids;
    } cases[] = {
        {"no board", std::nullopt, std::nullopt},
        {"not an object", Json("t1"), std::nullopt},
        {"top level", Json{{"id", "t1"}, {"thread", {message}}}, std::vector<std::string>{"m1"}},
        {"nested in lists and objects",
         Json{{"projects",
               {{{"id", "p"},
                 {"topics",
                  {{{"id", "t0"}, {"thread", Json::array()}}, {{"id", "t1"}, {"thread", {message, noId}}}}}}}}},
         std::vector<std::string>{"m1"}},
        {"the right id without a list goes on below it",
         Json{{"id", "t1"}, {"thread", "none"}, {"child", {{"id", "t1"}, {"thread", {message}}}}},
         std::vector<std::string>{"m1"}},
        {"a list with a non-object is passed over", Json{{"id", "t1"}, {"thread", {message, 3}}}, std::nullopt},
        {"an empty thread is a thread", Json{{"id", "t1"}, {"thread", Json::array()}}, std::vector<std::string>{}},
        {"topics inside threads are not looked at",
         Json{{"id", "t0"}, {"thread", {{{"id", "t1"}, {"thread", {message}}}}}}, std::nullopt},
        {"a numeric id is not the topic", Json{{"id", 1}, {"thread", {message}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto thread = OrderApproval::thread(c.name == "a numeric id is not the topic" ? "1" : "t1", c.board);
        ASSERT_EQ(thread.has_value(), c.ids.has_value());
        if (!thread) continue;
        std::vector<std::string> ids;
        for (const auto& m : *thread) ids.push_back(m.id);
        EXPECT_EQ(ids, *c.ids);
    }
}

TEST(OrderVerification, OwnerSessionWalksBackToHisPreviousMessage) {
    auto job = claudeMessage("j", "built", "session-C");
    job["job"] = "build";
    auto other = claudeMessage("x", "hello", std::nullopt);
    other["from"] = "system";
    const auto order = plainHisMessage("m1", "go", "typed");
    EXPECT_EQ(OrderApproval::ownerSession(
                  "m1", threadOf({claudeMessage("a", "1"), job, other, claudeMessage("b", "2"), order})),
              orderSession);
    EXPECT_EQ(OrderApproval::ownerSession("m1", threadOf({order})), std::nullopt);
    EXPECT_EQ(OrderApproval::ownerSession("m1", threadOf({plainHisMessage("m0", "x", "typed"), order})), std::nullopt);
    EXPECT_EQ(OrderApproval::ownerSession("m9", threadOf({claudeMessage("a", "1"), order})), std::nullopt);
}

}  // namespace
}  // namespace ApprovalCore
