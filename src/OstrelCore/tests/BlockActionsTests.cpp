#include "OstrelCore/BlockActions.h"
#include "OstrelCore/BlockText.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;
using Status = MissionApplyResult::Status;

namespace {

const std::string now = "2026-03-01T10:00:00.000Z";

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

// A money table: r1 and r2 ready, r3 already sent, r4 an ordinary row, r5 a money row in progress.
Json table(std::optional<std::string> id = "inv") {
    Json block = parse(R"({"type":"table","title":"Invoices","columns":["Who","Amount"],"rows":[
        {"id":"r1","cells":["Acme","$10.00"],"amount":10,"actions":[{"label":"Approve","op":"approve"},{"label":"Skip","op":"skip"}]},
        {"id":"r2","cells":["Beta"],"amount":20.5,"actions":[{"label":"Pay","op":"approve"}]},
        {"id":"r3","cells":["Gamma"],"amount":5,"state":"sent","actions":[{"label":"Approve","op":"approve"}]},
        {"id":"r4","cells":["Plain"],"actions":[{"label":"Keep","op":"keep"},{"label":"Drop"}]},
        {"id":"r5","cells":["Delta"],"amount":7,"state":"working","actions":[{"label":"Approve","op":"approve"}]}]})");
    if (id) block["id"] = *id;
    return block;
}

Json claudeMessage(const std::string& id, Json blocks) {
    return {{"id", id}, {"from", "claude"}, {"text", "here"}, {"at", "2026-03-01T09:00:00.000Z"}, {"blocks", std::move(blocks)}};
}

// Two sections; the topic under test is the second item of the second section, so that writing
// it back to the wrong place shows.
Json boardWith(Json topic) {
    Json first = {{"id", "s0"}, {"items", Json::array({Json{{"id", "far"}, {"title", "Far"}}})}};
    Json second = {{"id", "s1"},
                   {"custom", "kept"},
                   {"items", Json::array({Json{{"id", "near"}, {"title", "Near"}}, std::move(topic)})}};
    return {{"sections", Json::array({std::move(first), std::move(second)})},
            {"schemaVersion", 4},
            {"unmodelled", {{"keep", true}}}};
}

Json topicWith(Json thread) {
    return {{"id", "t1"}, {"title", "Pay"}, {"status", "open"}, {"turn", "velmo"}, {"extra", "kept"}, {"thread", std::move(thread)}};
}

Json& topicOf(Json& root) { return root["sections"][1]["items"][1]; }
const Json& topicOf(const Json& root) { return root["sections"][1]["items"][1]; }

BlockOp op(const std::string& surface, const std::string& block, std::optional<std::string> target,
           const std::string& action, std::optional<std::string> of = "m1") {
    BlockOp made;
    made.surface = surface;
    made.topic = "t1";
    made.of = std::move(of);
    made.block = block;
    made.target = std::move(target);
    made.action = action;
    return made;
}

BlockActions::HisTurn turn(bool his) {
    return [his](const Json&) { return his; };
}

MissionApplyResult applyTo(Json& root, const BlockOp& operation, const std::string& id = "a1", bool his = true) {
    return BlockActions::apply(id, operation, root, now, turn(his));
}

std::string revOf(const Json& block) { return BlockRev::of(*BlockItem::fromJson(block)); }

}  // namespace

namespace OstrelCore {
static void PrintTo(const MissionApplyResult& result, std::ostream* out) {
    *out << MissionApplyResult::toString(result.status) << " " << result.reason.value_or("(no reason)");
}
}  // namespace OstrelCore

TEST(BlockActionsTests, RowChoiceOnAMessageWritesExactlyTheMessageAndTopicKeys) {
    Json root = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    const Json before = root;
    auto operation = op("message", "inv", "row:r4", "keep");
    operation.value = JSONValue(parse(R"({"note":"ok","n":2.0})"));

    std::vector<Json> seen;
    const auto result = BlockActions::apply("a1", operation, root, now, [&](const Json& topic) {
        seen.push_back(topic);
        return true;
    });
    ASSERT_EQ(result, MissionApplyResult::applied());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], topicOf(before));  // asked once, on the topic as it was

    const Json& topic = topicOf(root);
    const std::string text = "Keep · row 4 of “Invoices”";
    const Json expectedMessage = {
        {"id", "a1"}, {"from", "velmo"}, {"text", text}, {"at", now}, {"replyTo", "m1"},
        {"blockOp",
         {{"surface", "message"}, {"topic", "t1"}, {"block", "inv"}, {"rev", revOf(table())}, {"target", "row:r4"},
          {"action", "keep"}, {"label", "Keep"}, {"of", "m1"}, {"value", parse(R"({"note":"ok","n":2})")}}}};
    ASSERT_EQ(topic["thread"].size(), 2u);
    EXPECT_EQ(topic["thread"][1], expectedMessage);
    EXPECT_EQ(platform::writeJson(topic["thread"][1]["blockOp"]["value"], platform::JsonLayout::Compact),
              R"({"n":2,"note":"ok"})");

    Json expectedTopic = topicOf(before);
    expectedTopic["thread"].push_back(expectedMessage);
    expectedTopic["reply"] = text;
    expectedTopic["repliedAt"] = now;
    expectedTopic["turn"] = "claude";
    expectedTopic["turnAt"] = now;
    expectedTopic["updatedAt"] = now;
    expectedTopic["resolvedAt"] = now;
    EXPECT_EQ(topic, expectedTopic);

    // Everything else of the board is as it was.
    Json rest = root;
    topicOf(rest) = topicOf(before);
    EXPECT_EQ(rest, before);
}

TEST(BlockActionsTests, RowChoiceOnTheOverviewRecordsTheMissionDecision) {
    Json topic = topicWith(Json::array());
    topic["mission"] = {{"state", "running"}, {"updatedAt", "old"}, {"overview", {{"blocks", Json::array({table()})}}}};
    Json root = boardWith(topic);

    // The first action of the row is taken when the tap names none; "of" is no part of an
    // overview choice.
    const auto result = applyTo(root, op("overview", "inv", "row:r4", "", "ignored"));
    ASSERT_EQ(result, MissionApplyResult::applied());
    const Json& written = topicOf(root);
    const Json& message = written["thread"][0];
    EXPECT_EQ(message["text"], "Keep · row 4 of “Invoices”");
    EXPECT_FALSE(message.contains("replyTo"));
    EXPECT_FALSE(message["blockOp"].contains("of"));
    EXPECT_EQ(message["blockOp"]["action"], "keep");
    EXPECT_EQ(message["missionOp"],
              parse(R"({"op":"decide","block":"inv","rowId":"r4","label":"Keep","choice":"keep"})"));
    EXPECT_EQ(written["mission"]["updatedAt"], now);

    // The first action of a row whose action has no op records "" and no choice; no title, no suffix.
    Json untitled = table();
    untitled.erase("title");
    untitled["rows"][3]["actions"] = parse(R"([{"label":"Drop"},{"label":"Keep","op":"keep"}])");
    Json plainTopic = topic;
    plainTopic["mission"]["overview"]["blocks"] = Json::array({untitled});
    Json second = boardWith(plainTopic);
    ASSERT_EQ(applyTo(second, op("overview", "inv", "row:r4", "", std::nullopt)).status, Status::applied);
    const Json& drop = topicOf(second)["thread"][0];
    EXPECT_EQ(drop["text"], "Drop · row 4");
    EXPECT_EQ(drop["blockOp"]["action"], "");
    EXPECT_EQ(drop["missionOp"], parse(R"({"op":"decide","block":"inv","rowId":"r4","label":"Drop"})"));
}

TEST(BlockActionsTests, RefusalsLeaveTheBoardUntouched) {
    Json nine = Json::array();
    for (int i = 0; i < 8; ++i) nine.push_back(parse(R"({"type":"text","text":"x"})"));
    nine.push_back(table("late"));
    Json thirteen = Json::array();
    for (int i = 0; i < 12; ++i) thirteen.push_back(parse(R"({"type":"text","text":"x"})"));
    thirteen.push_back(table("late"));

    Json mine = claudeMessage("mine", Json::array({table("own")}));
    mine["from"] = "velmo";
    const Json thread = Json::array({claudeMessage("m1", Json::array({table()})), claudeMessage("m9", nine), mine});

    const auto withMission = [&](std::optional<std::string> state, Json blocks) {
        Json topic = topicWith(thread);
        topic["mission"] = {{"overview", {{"blocks", std::move(blocks)}}}};
        if (state) topic["mission"]["state"] = *state;
        return boardWith(topic);
    };
    const Json plain = boardWith(topicWith(thread));
    const Json running = withMission("running", Json::array({table()}));

    const auto valueOf = [](const std::string& text) { return JSONValue(parse(text)); };
    const auto withValue = [](BlockOp operation, JSONValue value) {
        operation.value = std::move(value);
        return operation;
    };
    const auto withRev = [](BlockOp operation, std::string rev) {
        operation.rev = std::move(rev);
        return operation;
    };
    auto otherTopic = op("message", "inv", "row:r4", "keep");
    otherTopic.topic = "nope";

    struct Case {
        std::string name;
        Json root;
        BlockOp operation;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"unknown surface", plain, op("sidebar", "inv", "row:r4", "keep"), "That changed"},
        {"empty block key", plain, op("message", "", "row:r4", "keep"), "That changed"},
        {"value too large", plain, withValue(op("message", "inv", "row:r4", "keep"), JSONValue(Json(std::string(3999, 'a')))),
         "Too much to send"},
        {"no such topic", plain, otherTopic, "That topic is gone"},
        {"overview without mission", plain, op("overview", "inv", "row:r4", "keep"), "That changed"},
        {"finished mission", withMission("finished", Json::array({table()})), op("overview", "inv", "row:r4", "keep"),
         "The mission is finished"},
        {"mission without state", withMission(std::nullopt, Json::array({table()})),
         op("overview", "inv", "row:r4", "keep"), "The mission is draft"},
        {"thirteenth overview block", withMission("paused", thirteen), op("overview", "late", "row:r4", "keep"),
         "That changed"},
        {"ninth message block", plain, op("message", "late", "row:r4", "keep", "m9"), "That changed"},
        {"no such message", plain, op("message", "inv", "row:r4", "keep", "m7"), "That changed"},
        {"the person's own message", plain, op("message", "own", "row:r4", "keep", "mine"), "That changed"},
        {"no such block", plain, op("message", "nothing", "row:r4", "keep"), "That changed"},
        {"stale revision", plain, withRev(op("message", "inv", "row:r4", "keep"), "0badf00d"), "That changed"},
        {"no row target", plain, op("message", "inv", "r4", "keep"), "That changed"},
        {"no such row", plain, op("message", "inv", "row:r9", "keep"), "That changed"},
        {"no such action", plain, op("message", "inv", "row:r4", "archive"), "That changed"},
        {"money row in progress", plain, op("message", "inv", "row:r5", "approve"), "That changed"},
        {"money row already sent", plain, op("message", "inv", "row:r3", "approve"), "That changed"},
        {"single money row on the overview", running, op("overview", "inv", "row:r1", "approve"), "That changed"},
        {"rows on the overview", running,
         withValue(op("overview", "inv", "rows", "approve"), valueOf(R"({"rows":["r1"]})")), "That changed"},
        {"rows named twice", plain, withValue(op("message", "inv", "rows", "approve"), valueOf(R"({"rows":["r1","r1"]})")),
         "That changed"},
        {"rows empty", plain, withValue(op("message", "inv", "rows", "approve"), valueOf(R"({"rows":[]})")),
         "That changed"},
        {"rows without value", plain, op("message", "inv", "rows", "approve"), "That changed"},
        {"rows with a sent row", plain,
         withValue(op("message", "inv", "rows", "approve"), valueOf(R"({"rows":["r1","r3"]})")), "That changed"},
        {"rows with a row that is not money", plain,
         withValue(op("message", "inv", "rows", "approve"), valueOf(R"({"rows":["r4"]})")), "That changed"},
        {"rows with surrounding spaces", plain,
         withValue(op("message", "inv", "rows", "approve"), valueOf(R"({"rows":[" r1"]})")), "That changed"},
        {"rows with another action", plain, withValue(op("message", "inv", "rows", "skip"), valueOf(R"({"rows":["r1"]})")),
         "That changed"},
        {"rows on a block that is not a table", plain,
         withValue(op("message", "0", "rows", "approve", "m9"), valueOf(R"({"rows":["r1"]})")), "That changed"},
    };
    for (const auto& c : cases) {
        Json root = c.root;
        const auto result = applyTo(root, c.operation);
        EXPECT_EQ(result, MissionApplyResult::skipped(c.reason)) << c.name;
        EXPECT_EQ(root, c.root) << c.name;
    }
}

TEST(BlockActionsTests, ValueLimitCountsTheBytesOfItsJson) {
    const Json fresh = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    for (const auto& [length, status] : std::vector<std::pair<std::size_t, Status>>{{3998, Status::applied},
                                                                                   {3999, Status::skipped}}) {
        Json root = fresh;
        auto operation = op("message", "inv", "row:r4", "keep");
        operation.value = JSONValue(Json(std::string(length, 'a')));  // two quotes make the rest
        EXPECT_EQ(applyTo(root, operation).status, status) << length;
    }
}

TEST(BlockActionsTests, RepeatsAreDuplicatesAndChangeNothing) {
    Json root = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    ASSERT_EQ(applyTo(root, op("message", "inv", "row:r4", "keep"), "a1").status, Status::applied);
    const Json once = root;

    // The same action again, then another action on the same row with a fresh id.
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r4", "keep"), "a1"), MissionApplyResult::duplicate());
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r4", ""), "a2"), MissionApplyResult::duplicate());
    EXPECT_EQ(root, once);

    // Another row, or the same row named through another message, is a new choice.
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r1", "skip"), "a3").status, Status::applied);
}

TEST(BlockActionsTests, RepeatedChoiceRuleOnTheOverview) {
    Json topic = topicWith(Json::array());
    topic["mission"] = {{"state", "setting_up"}, {"overview", {{"blocks", Json::array({table()})}}}};
    struct Case {
        std::string name;
        Json earlier;
        Status status;
    };
    const std::vector<Case> cases = {
        {"mission decision on the row", parse(R"({"id":"x","from":"velmo","missionOp":{"op":"decide","rowId":"r4","block":"inv"}})"),
         Status::duplicate},
        {"mission decision by Claude", parse(R"({"id":"x","from":"claude","missionOp":{"op":"decide","rowId":"r4","block":"inv"}})"),
         Status::applied},
        {"mission decision on another row", parse(R"({"id":"x","from":"velmo","missionOp":{"op":"decide","rowId":"r1","block":"inv"}})"),
         Status::applied},
        {"block op on the row", parse(R"({"id":"x","from":"velmo","blockOp":{"surface":"overview","block":"inv","target":"row:r4"}})"),
         Status::duplicate},
        {"block op that names a message", parse(R"({"id":"x","from":"velmo","blockOp":{"surface":"overview","of":"m1","block":"inv","target":"row:r4"}})"),
         Status::applied},
        {"block op of the other surface", parse(R"({"id":"x","from":"velmo","blockOp":{"surface":"message","block":"inv","target":"row:r4"}})"),
         Status::applied},
    };
    for (const auto& c : cases) {
        Json withEarlier = topic;
        withEarlier["thread"].push_back(c.earlier);
        Json root = boardWith(withEarlier);
        EXPECT_EQ(applyTo(root, op("overview", "inv", "row:r4", "keep", std::nullopt)).status, c.status) << c.name;
    }
}

TEST(BlockActionsTests, OnlyTheNewestCarrierOfABlockTakesTaps) {
    const Json older = claudeMessage("m1", Json::array({table()}));
    const Json newer = claudeMessage("m2", Json::array({table()}));
    Json mine = claudeMessage("m3", Json::array({table()}));
    mine["from"] = "velmo";  // the person's messages never carry
    const Json root0 = boardWith(topicWith(Json::array({older, newer, mine})));

    Json root = root0;
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r4", "keep", "m1")), MissionApplyResult::skipped("That changed"));
    EXPECT_EQ(root, root0);
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r4", "keep", "m2")).status, Status::applied);

    const Json thread = topicOf(root)["thread"];
    EXPECT_EQ(BlockActions::latestCarrier(thread, "inv"), "m2");
    EXPECT_EQ(BlockActions::latestCarrier(thread, "none"), std::nullopt);
    Json anonymous = Json::array({claudeMessage("m1", Json::array({table()}))});
    anonymous[0].erase("id");
    EXPECT_EQ(BlockActions::latestCarrier(anonymous, "inv"), std::nullopt);
}

TEST(BlockActionsTests, BlocksWithoutIdAreAddressedByPositionWithoutTheCarrierTest) {
    const Json text = parse(R"({"type":"text","text":"intro"})");
    const Json thread = Json::array({claudeMessage("m1", Json::array({text, table(std::nullopt)})),
                                     claudeMessage("m2", Json::array({table(std::nullopt)}))});
    Json root = boardWith(topicWith(thread));
    ASSERT_EQ(applyTo(root, op("message", "1", "row:r4", "keep", "m1")).status, Status::applied);
    EXPECT_EQ(topicOf(root)["thread"][2]["blockOp"]["block"], "1");
    Json again = boardWith(topicWith(thread));
    EXPECT_EQ(applyTo(again, op("message", "0", "row:r4", "keep", "m1")), MissionApplyResult::skipped("That changed"));
}

TEST(BlockActionsTests, RevisionIsCheckedOnlyWhenSent) {
    const Json root0 = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    auto operation = op("message", "inv", "row:r4", "keep");
    Json root = root0;
    EXPECT_EQ(applyTo(root, operation).status, Status::applied);
    operation.rev = revOf(table());
    root = root0;
    EXPECT_EQ(applyTo(root, operation).status, Status::applied);
    operation.rev = revOf(table()) + "0";
    root = root0;
    EXPECT_EQ(applyTo(root, operation).status, Status::skipped);
}

TEST(BlockActionsTests, StatusFollowsTheChoice) {
    struct Case {
        std::string name;
        std::string status;
        bool his;
        Json expected;  // the status keys afterwards
    };
    const std::vector<Case> cases = {
        {"done topic reopens", "done", true,
         {{"status", "open"}, {"checkedBy", "velmo"}, {"checkedAt", now}, {"resolvedAt", nullptr}}},
        {"his turn resolves", "open", true, {{"status", "open"}, {"checkedBy", nullptr}, {"resolvedAt", now}}},
        {"Claude's turn stays unresolved", "open", false,
         {{"status", "open"}, {"checkedBy", nullptr}, {"resolvedAt", "earlier"}}},
    };
    for (const auto& c : cases) {
        Json topic = topicWith(Json::array({claudeMessage("m1", Json::array({table()}))}));
        topic["status"] = c.status;
        topic["resolvedAt"] = "earlier";
        Json root = boardWith(topic);
        ASSERT_EQ(applyTo(root, op("message", "inv", "row:r4", "keep"), "a1", c.his).status, Status::applied) << c.name;
        const Json& written = topicOf(root);
        EXPECT_EQ(written["turn"], "claude") << c.name;
        for (const auto& [key, value] : c.expected.items()) {
            if (value.is_null()) {
                EXPECT_FALSE(written.contains(key)) << c.name << " " << key;
            } else {
                EXPECT_EQ(written[key], value) << c.name << " " << key;
            }
        }
    }
}

TEST(BlockActionsTests, ApprovingOneReadyMoneyRowRecordsWhatToSign) {
    Json root = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    ASSERT_EQ(applyTo(root, op("message", "inv", "row:r1", "approve")).status, Status::applied);
    const Json& message = topicOf(root)["thread"][1];
    EXPECT_EQ(message["text"], "Approve · row 1 of “Invoices”");
    EXPECT_EQ(message["blockOp"]["signs"], "Approve 1 · $10.00 total (Invoices):\n1. $10.00 · Acme");
    EXPECT_EQ(message["blockOp"]["target"], "row:r1");

    // Money rows are never duplicates: the person may be asked to sign again.
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r1", "approve"), "a2").status, Status::applied);
    // Another money row signs for itself alone.
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r2", "approve"), "a3").status, Status::applied);
    EXPECT_EQ(topicOf(root)["thread"][3]["blockOp"]["signs"], "Pay 1 · $20.50 total (Invoices):\n1. $20.50 · Beta");
    // An ordinary choice on a row that already holds the approval is a repeat.
    EXPECT_EQ(applyTo(root, op("message", "inv", "row:r1", "skip"), "a4"), MissionApplyResult::duplicate());

    Json fresh = boardWith(topicWith(Json::array({claudeMessage("m1", Json::array({table()}))})));
    ASSERT_EQ(applyTo(fresh, op("message", "inv", "row:r1", "skip")).status, Status::applied);
    EXPECT_FALSE(topicOf(fresh)["thread"][1]["blockOp"].contains("signs"));
}

TEST(BlockActionsTests, ApprovingSeveralMoneyRowsAsksForOneSignature) {
    Json topic = topicWith(Json::array({claudeMessage("m1", Json::array({table()}))}));
    topic["status"] = "done";
    Json root = boardWith(topic);
    auto operation = op("message", "inv", "rows", "approve");
    operation.value = JSONValue(parse(R"({"rows":["r2","r1"]})"));
    ASSERT_EQ(applyTo(root, operation), MissionApplyResult::applied());

    const Json& written = topicOf(root);
    const Json expected = {
        {"id", "a1"}, {"from", "velmo"}, {"text", "Pay 2 ready · $30.50 · “Invoices”"}, {"at", now}, {"replyTo", "m1"},
        {"blockOp",
         {{"surface", "message"}, {"topic", "t1"}, {"block", "inv"}, {"rev", revOf(table())}, {"target", "rows"},
          {"action", "approve"}, {"label", "Pay"}, {"of", "m1"}, {"value", parse(R"({"rows":["r2","r1"]})")},
          {"signs", "Pay 2 · $30.50 total (Invoices):\n1. $10.00 · Acme\n2. $20.50 · Beta"}}}};
    EXPECT_EQ(written["thread"][1], expected);
    EXPECT_EQ(written["reply"], "Pay 2 ready · $30.50 · “Invoices”");
    EXPECT_EQ(written["status"], "open");
    EXPECT_EQ(written["checkedBy"], "velmo");
    EXPECT_EQ(written["turn"], "claude");

    // Asked again, the same rows are another request, never a duplicate.
    EXPECT_EQ(applyTo(root, operation, "a2").status, Status::applied);
}

TEST(BlockActionsTests, TargetAndMoneyTargetReadTheTable) {
    const BlockItem item = *BlockItem::fromJson(table());
    const auto chosen = BlockActions::target(item, op("message", "inv", "row:r1", "skip"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->row, 0u);
    EXPECT_EQ(chosen->action.label, "Skip");
    EXPECT_FALSE(BlockActions::target(item, op("message", "inv", "row:r5", "approve")));

    using Kind = BlockActions::MoneyTarget::Kind;
    EXPECT_EQ(BlockActions::moneyTarget(item, op("message", "inv", "row:r1", "skip")).kind, Kind::notMoney);
    EXPECT_EQ(BlockActions::moneyTarget(item, op("message", "inv", "row:r5", "approve")).kind, Kind::notMoney);
    const auto single = BlockActions::moneyTarget(item, op("message", "inv", "row:r2", "approve"));
    EXPECT_EQ(single.kind, Kind::signable);
    EXPECT_EQ(single.rows, std::vector<std::string>{"r2"});
    EXPECT_EQ(single.label, "Pay");
    EXPECT_EQ(BlockActions::moneyTarget(*BlockItem::fromJson(parse(R"({"type":"text","text":"x"})")),
                                        op("message", "0", "rows", "approve"))
                  .kind,
              Kind::notMoney);
}

// Widget cards -------------------------------------------------------------------------------

namespace {

Json decision() {
    return parse(R"({"type":"decision","id":"d1","question":"Which way?","default":"a",
        "answers":[{"id":"a","label":"Left"},{"id":"b","label":"Right"}],"later":{"label":"Tomorrow","at":"2026-03-02T08:00:00Z"}})");
}

Json widgetBoard(Json blocks, Json extraThread = Json::array(), Json topicKeys = Json::object()) {
    Json thread = Json::array({claudeMessage("m1", std::move(blocks))});
    for (auto& message : extraThread) thread.push_back(message);
    Json topic = topicWith(thread);
    for (auto& [key, value] : topicKeys.items()) topic[key] = value;
    return boardWith(topic);
}

Json personsTap(const std::string& id, const std::string& block, const std::string& action) {
    return {{"id", id}, {"from", "velmo"}, {"text", "tap"}, {"blockOp", {{"block", block}, {"action", action}}}};
}

}  // namespace

TEST(BlockActionsTests, WidgetTapWritesTheResolvedAnswer) {
    Json root = widgetBoard(Json::array({decision()}), Json::array(), {{"pinned", 1}});
    const auto result = applyTo(root, op("message", "d1", "answer:b", "pick"));
    ASSERT_EQ(result, MissionApplyResult::applied());
    const Json& topic = topicOf(root);
    const Json expected = {
        {"id", "a1"}, {"from", "velmo"}, {"text", "Right · “Which way?”"}, {"at", now}, {"replyTo", "m1"},
        {"blockOp",
         {{"surface", "message"}, {"topic", "t1"}, {"block", "d1"}, {"rev", revOf(decision())}, {"target", "answer:b"},
          {"action", "pick"}, {"label", "Right"}, {"of", "m1"}}}};
    EXPECT_EQ(topic["thread"][1], expected);
    EXPECT_EQ(topic["reply"], "Right · “Which way?”");
    EXPECT_EQ(topic["turn"], "claude");
    EXPECT_EQ(topic["resolvedAt"], now);
    EXPECT_EQ(topic["pinned"], 1);
    EXPECT_FALSE(topic.contains("wake"));
}

TEST(BlockActionsTests, WidgetTapsThatTheCardDoesNotOfferAreRefused) {
    Json overviewTopic = topicWith(Json::array());
    overviewTopic["mission"] = {{"state", "running"}, {"overview", {{"blocks", Json::array({decision()})}}}};
    const Json overview = boardWith(overviewTopic);
    const Json message = widgetBoard(Json::array({decision()}));
    auto stalePick = op("message", "d1", "answer:a", "pick");
    stalePick.rev = "00000000";
    struct Case {
        std::string name;
        Json root;
        BlockOp operation;
    };
    const std::vector<Case> cases = {
        {"unknown answer", message, op("message", "d1", "answer:z", "pick")},
        {"unknown action", message, op("message", "d1", "", "shrug")},
        {"stale answer", message, stalePick},
        {"card of a mission overview", overview, op("overview", "d1", "answer:a", "pick")},
    };
    for (const auto& c : cases) {
        Json root = c.root;
        EXPECT_EQ(applyTo(root, c.operation), MissionApplyResult::skipped("That changed")) << c.name;
        EXPECT_EQ(root, c.root) << c.name;
    }
    // A withdraw stays valid whatever the revision.
    auto staleWithdraw = op("message", "d1", std::nullopt, "withdraw");
    staleWithdraw.rev = "00000000";
    Json root = message;
    EXPECT_EQ(applyTo(root, staleWithdraw).status, Status::applied);
    EXPECT_EQ(topicOf(root)["thread"][1]["blockOp"]["target"], "");
}

TEST(BlockActionsTests, WithdrawUndoesOnlyThePersonsOwnLastTapOnTheCard) {
    struct Case {
        std::string name;
        Json last;  // null: nothing after the card
        std::string turn;
    };
    const std::vector<Case> cases = {
        {"after his tap on the card", personsTap("p1", "d1", "pick"), "velmo"},
        {"after his tap without an action", parse(R"({"id":"p1","from":"velmo","blockOp":{"block":"d1"}})"), "velmo"},
        {"after Claude wrote", parse(R"({"id":"c1","from":"claude","text":"ok","blockOp":{"block":"d1","action":"pick"}})"),
         "claude"},
        {"after a tap on another card", personsTap("p1", "other", "pick"), "claude"},
        {"after an earlier withdraw", personsTap("p1", "d1", "withdraw"), "claude"},
        {"after his plain message", parse(R"({"id":"p1","from":"velmo","text":"hi"})"), "claude"},
        {"right after the card", nullptr, "claude"},
    };
    for (const auto& c : cases) {
        Json extra = c.last.is_null() ? Json::array() : Json::array({c.last});
        Json root = widgetBoard(Json::array({decision()}), extra, {{"resolvedAt", "earlier"}, {"status", "done"}});
        ASSERT_EQ(applyTo(root, op("message", "d1", "", "withdraw"), "a1", false).status, Status::applied) << c.name;
        const Json& topic = topicOf(root);
        EXPECT_EQ(topic["turn"], c.turn) << c.name;
        EXPECT_EQ(topic["thread"].back()["text"], topic["reply"]);
        EXPECT_EQ(topic["thread"].back()["text"], "Undo my last tap · “Which way?”") << c.name;
        if (c.turn == "velmo") {
            EXPECT_FALSE(topic.contains("resolvedAt")) << c.name;
            EXPECT_EQ(topic["status"], "done") << c.name;  // an undo leaves the status alone
        } else {
            EXPECT_EQ(topic["status"], "open") << c.name;
        }
    }
}

TEST(BlockActionsTests, WakeRequestsAreHeldWithinThirtyDays) {
    struct Case {
        std::string name;
        std::string at;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"in the past", "2026-01-01T00:00:00Z", "2026-03-01T10:00:00.000Z"},
        {"ahead", "2026-03-02T08:00:00Z", "2026-03-02T08:00:00.000Z"},
        {"ninety days ahead", "2026-05-30T10:00:00Z", "2026-03-31T10:00:00.000Z"},
        {"not a time", "soon", "2026-03-01T10:00:00.000Z"},
    };
    for (const auto& c : cases) {
        Json card = decision();
        card["later"]["at"] = c.at;
        Json root = widgetBoard(Json::array({card}), Json::array(), {{"wake", {{"at", "x"}, {"block", "else"}}}});
        ASSERT_EQ(applyTo(root, op("message", "d1", "", "later")).status, Status::applied) << c.name;
        const Json expected = {{"at", c.expected}, {"block", "d1"}, {"msg", "a1"}, {"reason", "later"},
                               {"label", "Tomorrow"}, {"of", "m1"}};
        EXPECT_EQ(topicOf(root)["wake"], expected) << c.name;
    }
}

TEST(BlockActionsTests, ClosingWithAReopenTimeWakesForReopen) {
    const Json items = parse(R"({"type":"open_items","id":"o1","title":"Loose ends","yours":[{"id":"i1","what":"Sign"}],
        "close":{"reopen_at":"2026-03-05T00:00:00Z"}})");
    Json root = widgetBoard(Json::array({items}), Json::array(), {{"pinned", 2}});
    ASSERT_EQ(applyTo(root, op("message", "o1", std::nullopt, "close"), "a1", false).status, Status::applied);
    const Json& topic = topicOf(root);
    EXPECT_EQ(topic["status"], "done");
    EXPECT_EQ(topic["checkedBy"], "velmo");
    EXPECT_EQ(topic["checkedAt"], now);
    EXPECT_EQ(topic["resolvedAt"], now);
    EXPECT_FALSE(topic.contains("pinned"));
    EXPECT_EQ(topic["turn"], "claude");
    // An empty label is not written.
    EXPECT_EQ(topic["wake"], parse(R"({"at":"2026-03-05T00:00:00.000Z","block":"o1","msg":"a1","reason":"reopen","of":"m1"})"));
}

TEST(BlockActionsTests, TapsWithoutWakeRemoveOnlyTheCardsOwnWake) {
    for (const std::string owner : {"d1", "else"}) {
        Json root = widgetBoard(Json::array({decision()}), Json::array(), {{"wake", {{"at", "x"}, {"block", owner}}}});
        ASSERT_EQ(applyTo(root, op("message", "d1", "", "withdraw")).status, Status::applied);
        EXPECT_EQ(topicOf(root).contains("wake"), owner == "else") << owner;
        Json picked = widgetBoard(Json::array({decision()}), Json::array(), {{"wake", {{"at", "x"}, {"block", owner}}}});
        ASSERT_EQ(applyTo(picked, op("message", "d1", "answer:a", "pick")).status, Status::applied);
        EXPECT_EQ(topicOf(picked).contains("wake"), owner == "else") << owner;
    }
}

TEST(BlockActionsTests, QuietTapsOnlyRecord) {
    const Json card = parse(R"({"type":"link","id":"l1","title":"Build","url":"https://example.com"})");
    const Json keys = {{"status", "done"}, {"wake", {{"at", "x"}, {"block", "l1"}}}, {"reply", "before"}, {"turn", "velmo"}};
    Json root = widgetBoard(Json::array({card}), Json::array(), keys);
    const Json before = topicOf(root);
    auto operation = op("message", "l1", "", "send_to");
    operation.value = JSONValue(parse(R"({"device":"ios"})"));
    ASSERT_EQ(applyTo(root, operation).status, Status::applied);

    Json expected = before;
    expected["thread"] = topicOf(root)["thread"];
    expected["updatedAt"] = now;
    EXPECT_EQ(topicOf(root), expected);
    EXPECT_EQ(expected["thread"].back()["text"], "Send to my iPhone · “Build”");
}

TEST(BlockActionsTests, SecondGenerationCardsSignWhatTheyRecord) {
    const Json card = parse(R"({"type":"inbox","id":"in1","title":"Mail","account":"me@x.org","rows":[
        {"id":"e1","from":"a@x.org","subject":"Hi","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: Hi","body":"Yes."}}]})");
    Json root = widgetBoard(Json::array({card}));
    ASSERT_EQ(applyTo(root, op("message", "in1", "row:e1", "send")).status, Status::applied);
    const Json& recorded = topicOf(root)["thread"][1]["blockOp"];
    EXPECT_EQ(recorded["label"], "Send draft");
    EXPECT_EQ(recorded["signs"],
              "Send 1 email from me@x.org (Mail):\n\n1.\nFrom: me@x.org\nTo: a@x.org\nSubject: Re: Hi\n\nYes.");
    EXPECT_EQ(topicOf(root)["thread"][1]["text"], "Send the reply · row 1 of “Mail”");
}

TEST(BlockActionsTests, ApplyWidgetRefusesOutsideMessages) {
    Json root = widgetBoard(Json::array({decision()}));
    const Json before = root;
    Json sections = root["sections"];
    Json items = sections[1]["items"];
    const BlockItem item = *BlockItem::fromJson(decision());
    WidgetOps::Found found;
    found.label = "Left";
    found.text = "Left";
    const auto result = BlockActions::applyWidget(found, item, op("overview", "d1", "answer:a", "pick"), "r", "a1", now,
                                                  turn(true), topicOf(root), topicOf(root)["thread"], items, 1, sections,
                                                  1, root);
    EXPECT_EQ(result, MissionApplyResult::skipped("That changed"));
    EXPECT_EQ(root, before);
}

TEST(BlockActionsTests, TheLastBlockWithinTheReadLimitStillTakesTaps) {
    const auto padded = [](int before) {
        Json blocks = Json::array();
        for (int i = 0; i < before; ++i) blocks.push_back(parse(R"({"type":"text","text":"x"})"));
        blocks.push_back(table());
        return blocks;
    };
    Json onMessage = boardWith(topicWith(Json::array({claudeMessage("m1", padded(7))})));
    EXPECT_EQ(applyTo(onMessage, op("message", "inv", "row:r4", "keep")).status, Status::applied);

    Json topic = topicWith(Json::array());
    topic["mission"] = {{"state", "paused"}, {"overview", {{"blocks", padded(11)}}}};
    Json onOverview = boardWith(topic);
    EXPECT_EQ(applyTo(onOverview, op("overview", "inv", "row:r4", "keep")).status, Status::applied);
}
