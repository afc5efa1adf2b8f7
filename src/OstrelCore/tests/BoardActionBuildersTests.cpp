#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/ISO8601.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace OstrelCore {
namespace {

using platform::Json;
using Kind = BoardAction::Kind;

const std::string stampText = "2026-01-31T09:05:00.123Z";

platform::TimePoint now() { return TestSupport::at(stampText); }

// The base-36 milliseconds of the fixed time, worked out here on their own.
std::string millis36(platform::TimePoint time) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[ms % 36]);
        ms /= 36;
    } while (ms > 0);
    return digits;
}

bool isHex4(const std::string& text) {
    return text.size() == 4 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The prefix, the milliseconds of the fixed time in base 36, and four hexadecimal digits.
void expectIdShape(const std::string& id, const std::string& prefix, platform::TimePoint time = now()) {
    const std::string stem = prefix + millis36(time);
    ASSERT_EQ(id.size(), stem.size() + 4) << id;
    EXPECT_EQ(id.substr(0, stem.size()), stem) << id;
    EXPECT_TRUE(isHex4(id.substr(stem.size()))) << id;
}

BoardMessage messageWithId(const std::string& id) {
    BoardMessage message;
    message.id = id;
    return message;
}

BoardItem topic() { return *BoardItem::fromJson(Json{{"id", "t1"}, {"text", "Buy bread"}}); }

TEST(BoardActionBuildersTest, PrefixedKindsCarryTheirPrefixKindAndTopic) {
    const BoardItem item = topic();
    const struct {
        const char* prefix;
        Kind kind;
        std::function<BoardAction()> build;
        std::optional<std::string> itemId;
    } cases[] = {
        {"a-", Kind::archive, [&] { return BoardAction::archive(item, now()); }, "t1"},
        {"o-", Kind::reopen, [&] { return BoardAction::reopen(item, now()); }, "t1"},
        {"k-", Kind::checkOff, [&] { return BoardAction::checkOff(item, now()); }, "t1"},
        {"pn-", Kind::pin, [&] { return BoardAction::pin(item, now()); }, "t1"},
        {"up-", Kind::unpin, [&] { return BoardAction::unpin(item, now()); }, "t1"},
        {"vw-", Kind::viewed, [&] { return BoardAction::viewed(item, now()); }, "t1"},
        {"lt-", Kind::leaveToday, [&] { return BoardAction::leaveToday(item, now()); }, "t1"},
        {"mp-", Kind::movePin, [&] { return BoardAction::movePin(item, 2, now()); }, "t1"},
        {"rn-", Kind::rename, [&] { return BoardAction::rename(item, " New ", now()); }, "t1"},
        {"rf-", Kind::refresh, [&] { return BoardAction::refresh(now()); }, std::nullopt},
        {"gu-", Kind::goalsUndo, [&] { return BoardAction::goalsUndo(now()); }, std::nullopt},
        {"ctx-", Kind::goalContext, [&] { return BoardAction::goalContext("role1", " link ", now()); }, "role1"},
        {"pr-", Kind::passRevoke, [&] { return BoardAction::passRevoke("pass9", now()); }, "pass9"},
        {"b-", Kind::batch, [&] { return BoardAction::batch({}, std::nullopt, now()); }, std::nullopt},
        {"os-", Kind::orderSwitch, [&] { return BoardAction::orderSwitch(true, std::nullopt, 1, "Phone", now()); }, std::nullopt},
        {"v-", Kind::reply, [&] { return BoardAction::reply(item, "hi", {}, std::nullopt, {}, now()); }, "t1"},
        {"v-", Kind::promote, [&] { return BoardAction::promote(item, "m1", now()); }, "t1"},
        {"c-", Kind::sendToBuilder, [&] { return BoardAction::sendToBuilder(item, messageWithId("m1"), "b", false, now()); }, "t1"},
    };
    for (const auto& each : cases) {
        const BoardAction action = each.build();
        SCOPED_TRACE(each.prefix);
        EXPECT_EQ(action.kind, each.kind);
        expectIdShape(action.id, each.prefix);
        EXPECT_EQ(action.at, stampText);
        EXPECT_EQ(action.itemId, each.itemId);
    }
    // The topic-only family leaves the title out; the proposal family carries it.
    EXPECT_EQ(BoardAction::archive(item, now()).title, std::nullopt);
    EXPECT_EQ(BoardAction::rename(item, " New ", now()).title, " New ");
    EXPECT_EQ(BoardAction::movePin(item, 2, now()).index, 2);
    EXPECT_EQ(BoardAction::goalContext("r", " link ", now()).text, " link ");
    for (const auto& action : {BoardAction::promote(item, "m1", now()), BoardAction::declineProposal(item, "m1", now()),
                               BoardAction::declineSubtodos(item, "m1", now())}) {
        EXPECT_EQ(action.title, "Buy bread");
        EXPECT_EQ(action.messageId, "m1");
        EXPECT_EQ(action.plan, std::nullopt);
    }
    EXPECT_EQ(BoardAction::acceptSubtodos(item, "m1", {}, now()).plan, std::vector<PlanStep>{});
}

TEST(BoardActionBuildersTest, ReplyCleansItsTextAndLeavesEmptyListsOut) {
    const BoardItem item = topic();
    const auto bare = BoardAction::reply(item, "  a\u200bb  ", {}, "", {}, now());
    EXPECT_EQ(bare.text, "  ab  ");
    EXPECT_EQ(bare.title, "Buy bread");
    EXPECT_EQ(bare.quotes, std::nullopt);
    EXPECT_EQ(bare.files, std::nullopt);
    EXPECT_EQ(bare.replyTo, std::nullopt);
    EXPECT_EQ(bare.toJson().size(), 6u);  // id, kind, at, itemId, text, title

    const BoardQuote quote{std::nullopt, "q", std::nullopt, std::nullopt, std::nullopt};
    const ActionFile file{"a.png", "image/png", 3, std::nullopt};
    const auto full = BoardAction::reply(item, "", {quote}, "m7", {file}, now());
    EXPECT_EQ(full.text, "");
    EXPECT_EQ(full.replyTo, "m7");
    EXPECT_EQ(full.quotes, std::vector<BoardQuote>{quote});
    EXPECT_EQ(full.files, std::vector<ActionFile>{file});
}

TEST(BoardActionBuildersTest, SubtodosKeepAnEmptyTargetAndAnEmptyPlan) {
    const BoardItem item = topic();
    const auto many = BoardAction::addSubtodos(item, {}, {}, "", now());
    EXPECT_EQ(many.replyTo, "");
    EXPECT_EQ(many.plan, std::vector<PlanStep>{});
    EXPECT_EQ(many.quotes, std::nullopt);
    EXPECT_EQ(many.text, std::nullopt);
    EXPECT_EQ(BoardAction::addSubtodos(item, {}, {}, std::nullopt, now()).replyTo, std::nullopt);

    const auto one = BoardAction::addSubtodo(item, " Call ", "velmo", now());
    EXPECT_EQ(one.kind, Kind::addSubtodos);
    EXPECT_EQ(one.text, " Call ");
    EXPECT_EQ(one.plan, (std::vector<PlanStep>{PlanStep{"", " Call ", "velmo", std::nullopt}}));
}

TEST(BoardActionBuildersTest, BatchLinesKeepTheirTextAndNeverShareAnId) {
    const BoardItem a = topic();
    const BoardItem b = *BoardItem::fromJson(Json{{"id", "t2"}, {"text", "Other"}});
    const auto empty = BoardAction::batch({}, " \n ", now());
    EXPECT_EQ(empty.replies, std::vector<BoardAction::BatchReply>{});
    EXPECT_EQ(empty.note, std::nullopt);

    const auto two = BoardAction::batch({{a, "  yes  ", "   "}, {b, "no", "\n quoted \n"}}, "\tbatch note\n", now());
    ASSERT_EQ(two.replies->size(), 2u);
    EXPECT_EQ(two.replies->at(0).text, "  yes  ");
    EXPECT_EQ(two.replies->at(0).quote, std::nullopt);
    EXPECT_EQ(two.replies->at(0).itemId, "t1");
    EXPECT_EQ(two.replies->at(0).title, "Buy bread");
    EXPECT_EQ(two.replies->at(1).quote, "quoted");
    EXPECT_EQ(two.note, "batch note");
    expectIdShape(two.replies->at(1).id, "v-");

    std::vector<BoardAction::BatchEntry> entries;
    for (int i = 0; i < 300; ++i) entries.push_back({a, "x", std::nullopt});
    std::set<std::string> ids;
    const BoardAction many = BoardAction::batch(entries, std::nullopt, now());
    for (const auto& line : *many.replies) ids.insert(line.id);
    EXPECT_EQ(ids.size(), 300u);
}

TEST(BoardActionBuildersTest, NewTopicCleansItsOptionalFields) {
    const struct {
        const char* what;
        std::optional<std::string> project, owner, priority, goal, today;
        std::optional<std::string> wantProject, wantOwner, wantPriority, wantGoal, wantToday;
    } cases[] = {
        {"clean values pass", "  Casa \t  nueva\n ", "velmo", "alta", "  role/sub \t", " 2026-02-03 ",
         "Casa nueva", "velmo", "alta", "role/sub", "2026-02-03"},
        {"owner and priority in other forms", std::nullopt, "Velmo", "Alta", "role//", "2026-2-3",
         std::nullopt, std::nullopt, std::nullopt, "role", std::nullopt},
        {"trailing space and leading space", std::string(61, 'p'), "velmo ", " baja", "/sub", "tomorrow",
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"sixty characters, an empty sub-goal kept before a workstream", std::string(60, 'p'), std::nullopt, "media",
         "role//ws", std::nullopt, std::string(60, 'p'), std::nullopt, "media", "role//ws", std::nullopt},
        {"blank project, four goal parts", " \n ", std::nullopt, std::nullopt, "a/b/c/d", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a goal of spaces only", std::nullopt, std::nullopt, std::nullopt, "  ", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        const auto action = BoardAction::newTopic("T", "x", std::nullopt, {}, each.today, each.project, each.owner,
                                                  each.priority, each.goal, now());
        SCOPED_TRACE(each.what);
        EXPECT_EQ(action.project, each.wantProject);
        EXPECT_EQ(action.owner, each.wantOwner);
        EXPECT_EQ(action.priority, each.wantPriority);
        EXPECT_EQ(action.goal, each.wantGoal);
        EXPECT_EQ(action.today, each.wantToday);
    }
}

TEST(BoardActionBuildersTest, NewTopicIdsBeginWithTheTopicIdAndNeverRepeatAMillisecond) {
    const platform::TimePoint instant = TestSupport::at("2031-05-06T07:08:09.010Z");
    const auto first = BoardAction::newTopic("  A long title\nsecond line", "body\u200b", "s2",
                                             {ActionFile{"f", "m", 1, std::nullopt}}, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, instant);
    EXPECT_EQ(first.kind, Kind::newTopic);
    EXPECT_EQ(first.itemId, "v-" + millis36(instant));
    expectIdShape(first.id, "v-", instant);
    EXPECT_EQ(first.title, "A long title");
    EXPECT_EQ(first.text, "body");
    EXPECT_EQ(first.sectionId, "s2");
    EXPECT_EQ(first.files->size(), 1u);

    // Two topics of one millisecond from this process get their own ids.
    const auto second = BoardAction::newTopic("B", "", std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, instant);
    EXPECT_NE(second.itemId, first.itemId);
    EXPECT_EQ(second.itemId, "v-" + millis36(instant + std::chrono::milliseconds(1)));
    EXPECT_EQ(second.id.substr(0, second.itemId->size()), *second.itemId);
    EXPECT_EQ(second.at, first.at);
    EXPECT_EQ(second.files, std::nullopt);
}

TEST(BoardActionBuildersTest, AgentChatIsANewTopicUnderTheAgentsId) {
    const auto action = BoardAction::agentChatTopic("ag7", "Scout", "hello", now());
    EXPECT_EQ(action.kind, Kind::newTopic);
    EXPECT_EQ(action.itemId, "agent-chat-ag7");
    EXPECT_EQ(action.agentChat, "ag7");
    EXPECT_EQ(action.title, "Chat · Scout");
    EXPECT_EQ(action.text, "hello");
    EXPECT_EQ(action.id.substr(0, 2), "v-");
}

TEST(BoardActionBuildersTest, OrderSwitchSessionsAndDecisions) {
    const ApprovalCore::OrderKeyRecord key{"d", "k", "a", "p", "e", "x"};
    const auto off = BoardAction::orderSwitch(false, key, 4, "Phone", now());
    EXPECT_EQ(off.text, "off");
    EXPECT_EQ(off.title, "Phone");
    EXPECT_EQ(off.orderKey, std::nullopt);
    EXPECT_EQ(off.version, 4);
    const auto on = BoardAction::orderSwitch(true, key, std::nullopt, "Phone", now());
    EXPECT_EQ(on.text, "on");
    EXPECT_EQ(on.orderKey, key);
    EXPECT_EQ(on.version, 0);

    const ApprovalCore::OrderSessionRecord record{"d", "k", "ws-1", "a", "b", "w", "x"};
    const ApprovalCore::OrderSessionEnd end{"ws-1", "a", "w", "s"};
    const auto start = BoardAction::orderSessionStart(record, now());
    expectIdShape(start.id, "wo-");
    EXPECT_EQ(start.kind, Kind::orderSession);
    EXPECT_EQ(start.text, "ws-1");
    EXPECT_EQ(start.title, "iphone");
    EXPECT_EQ(start.orderEnd, std::nullopt);
    const auto stop = BoardAction::orderSessionEnd(record, end, now());
    expectIdShape(stop.id, "we-");
    EXPECT_EQ(stop.orderSession, record);
    EXPECT_EQ(stop.orderEnd, end);

    const PendingApproval request{"req-1", "Deploy"};
    const ApprovalCore::ApprovalSignature signature{"deny", "dev", "t", "sig"};
    const auto deny = BoardAction::decide(request, false, signature, now());
    EXPECT_EQ(deny.kind, Kind::deny);
    expectIdShape(deny.id, "dn-");
    EXPECT_EQ(deny.itemId, "req-1");
    EXPECT_EQ(deny.title, "Deploy");
    EXPECT_EQ(deny.signature, signature);
    const auto approve = BoardAction::decide(request, true, std::nullopt, now());
    EXPECT_EQ(approve.kind, Kind::approve);
    expectIdShape(approve.id, "ap-");
    EXPECT_EQ(approve.signature, std::nullopt);
}

TEST(BoardActionBuildersTest, EnrollmentBuilders) {
    ApprovalCore::ApproverEnrollment enrollment;
    enrollment.deviceId = "d2";
    enrollment.name = "Ana's phone";
    const auto plain = BoardAction::enrollApprover(enrollment, now());
    const auto request = BoardAction::enrollRequest(enrollment, "123456", "mac-1", now());
    for (const auto& action : {plain, request}) {
        EXPECT_EQ(action.kind, Kind::enrollApprover);
        expectIdShape(action.id, "en-");
        EXPECT_EQ(action.title, "Ana's phone");
        EXPECT_EQ(action.enrollment, enrollment);
    }
    EXPECT_EQ(plain.text, std::nullopt);
    EXPECT_EQ(plain.target, std::nullopt);
    EXPECT_EQ(request.text, "123456");
    EXPECT_EQ(request.target, "mac-1");
}

TEST(BoardActionBuildersTest, MissionBlockClientAndChip) {
    const Json mission = {{"id", "mi-9"}, {"op", "answer"}, {"at", "2026-01-01T00:00:00.000Z"}, {"missionId", "ms"},
                          {"text", "go"}, {"title", "Plan"}, {"messageId", "m3"}};
    const auto first = BoardAction::missionAction(mission);
    EXPECT_EQ(first, BoardAction::missionAction(mission));
    EXPECT_EQ(first.id, "mi-9");
    EXPECT_EQ(first.at, "2026-01-01T00:00:00.000Z");
    EXPECT_EQ(first.itemId, "ms");
    EXPECT_EQ(first.text, "go");
    EXPECT_EQ(first.title, "Plan");
    EXPECT_EQ(first.messageId, "m3");
    EXPECT_EQ(first.mission, mission);

    BlockOp op;
    op.topic = "t5";
    op.block = "b";
    op.action = "pick";
    const auto block = BoardAction::block(op, now());
    EXPECT_EQ(block.kind, Kind::block);
    EXPECT_EQ(block.itemId, "t5");
    EXPECT_EQ(block.blockOp, op);
    expectIdShape(block.id, "v-");

    const auto client = BoardAction::clientReport(Json{{"device", "x"}}, now());
    EXPECT_EQ(client.kind, Kind::client);
    EXPECT_EQ(client.client, (Json{{"device", "x"}}));
    EXPECT_EQ(client.itemId, std::nullopt);

    const ReplyChip chip{"Open", "https://x.example", std::nullopt, false};
    const auto note = BoardAction::chipNote(topic(), messageWithId("m2"), chip, now());
    EXPECT_EQ(note.chip, chip);
    EXPECT_EQ(note.messageId, "m2");
    EXPECT_EQ(note.title, "Buy bread");
    EXPECT_EQ(BoardAction::fromJson(note.toJson()), note);
}

TEST(BoardActionBuildersTest, SendToBuilderCarriesTheTopicAndTheListeningFlag) {
    const auto action = BoardAction::sendToBuilder(topic(), messageWithId("m4"), "builder-1", true, now());
    expectIdShape(action.id, "c-");
    EXPECT_EQ(action.messageId, "m4");
    EXPECT_EQ(action.builderTopic, "builder-1");
    EXPECT_EQ(action.listening, true);
    EXPECT_EQ(action.title, "Buy bread");
}

TEST(BoardActionBuildersTest, Cleaners) {
    EXPECT_EQ(BoardAction::cleanProject(std::nullopt), std::nullopt);
    EXPECT_EQ(BoardAction::cleanProject("  two\u2003 words\n"), "two words");
    // Sixty characters as a person counts them, not bytes.
    const std::string accented = [] { std::string s; for (int i = 0; i < 60; ++i) s += "é"; return s; }();
    EXPECT_EQ(BoardAction::cleanProject(accented), accented);
    EXPECT_EQ(BoardAction::cleanProject(accented + "e"), std::nullopt);
    EXPECT_EQ(BoardAction::cleanOwner("velmo"), "velmo");
    EXPECT_EQ(BoardAction::cleanOwner("claude"), std::nullopt);
    EXPECT_EQ(BoardAction::cleanPriority("baja"), "baja");
    EXPECT_EQ(BoardAction::cleanPriority("high"), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
