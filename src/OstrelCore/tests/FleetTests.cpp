#include "OstrelCore/Fleet.h"

#include "OstrelCore/Board.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

Json parsed(const std::string& text) { return Json::parse(text); }

FleetRole role(const std::string& json) {
    auto read = FleetRole::fromJson(parsed(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(FleetRole{});
}

FleetSubGoal subGoal(const std::string& json) {
    auto read = FleetSubGoal::fromJson(parsed(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(FleetSubGoal{});
}

// A fleet with a little of everything, for the whole-tree tests.
const char* const sampleFleet = R"({
  "v": 3, "updatedAt": "2025-03-01T10:00:00Z", "futureKey": {"x": 1},
  "roles": [
    {"id": "rev", "name": "Revenue", "topic": "t-rev", "existing": 12.5, "sentence": "Grow it",
     "goal": {"metric": "MRR", "unit": "$", "target": 10000, "plan": [["2025-01-01", 0], ["2025-06-01", 10000]]},
     "series": [["2025-02-01", 800], ["2025-01-01", 500]],
     "markers": [{"id": "L", "day": "2025-02-01", "label": "Launch"}],
     "decision": {"text": "Raise the price?", "action": {"label": "Yes", "say": "Raise it"}},
     "workstreams": [{"name": "Outreach", "status": "waiting", "cadence": "daily"}],
     "subgoals": [{"id": "s1", "name": "Signups", "optional": true, "trend": {"dir": "up", "text": "rising"},
                   "workstreams": [{"id": "w2", "name": "Ads"}],
                   "table": {"columns": ["a"], "rows": [["1"]]}}],
     "metrics": [{"name": "Churn", "unit": "%", "direction": "down", "series": [["2025-01-01", 3]]}],
     "detail": [{"type": "text", "text": "Hello"}],
     "table": {"columns": ["Plan", "Price"], "units": [null, "$"], "rows": [["Pro", 29]]},
     "context": [{"text": "Pricing notes"}, {"id": "gone", "text": "  "}, {"text": "x.com/a", "kind": "x"}]},
    {"name": "Hiring", "unknown": true}
  ],
  "proposal": {"ask": "Add a goal?", "title": "Retention", "agents": [{"name": "Keeper", "sub": "churn"}]}
})";

TEST(FleetStateTest, EmptyObjectAndNonObjects) {
    const auto empty = FleetState::fromJson(Json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->v, 1);
    EXPECT_TRUE(empty->roles.empty());
    EXPECT_FALSE(empty->updatedAt || empty->proposal);
    for (const char* text : {"[]", R"("fleet")", "null", "3"}) EXPECT_FALSE(FleetState::fromJson(parsed(text))) << text;
}

TEST(FleetStateTest, VersionIsAWholeNumber) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {R"("2")", 1}, {"2.5", 1}, {"7", 7}, {"7.0", 7}, {"-2", -2}, {"null", 1}, {"1e30", 1}};
    for (const auto& [v, expected] : cases) EXPECT_EQ(FleetState::fromJson(parsed(R"({"v": )" + v + "}"))->v, expected) << v;
}

TEST(FleetStateTest, ReadsTheWholeTree) {
    const auto fleet = FleetState::fromJson(parsed(sampleFleet));
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->v, 3);
    EXPECT_EQ(fleet->updatedAt, "2025-03-01T10:00:00Z");
    ASSERT_EQ(fleet->roles.size(), 2u);
    const FleetRole& revenue = fleet->roles[0];
    EXPECT_EQ(revenue.id, "rev");
    EXPECT_EQ(revenue.goal.metric, "MRR");
    EXPECT_EQ(revenue.goal.plan.size(), 2u);
    EXPECT_EQ(revenue.series.front().day, "2025-01-01");
    EXPECT_EQ(revenue.existing, 12.5);
    EXPECT_EQ(revenue.markers.size(), 1u);
    ASSERT_TRUE(revenue.decision && revenue.decision->action);
    EXPECT_EQ(revenue.decision->action->say(), "Raise it");
    ASSERT_EQ(revenue.workstreams.size(), 1u);
    EXPECT_EQ(revenue.workstreams[0].status, FleetAgentStatus::waiting);
    ASSERT_TRUE(revenue.workstreams[0].schedule);
    ASSERT_EQ(revenue.subgoals.size(), 1u);
    EXPECT_TRUE(revenue.subgoals[0].optional);
    ASSERT_TRUE(revenue.subgoals[0].trend);
    EXPECT_EQ(revenue.subgoals[0].trend->dir, FleetTrendDir::up);
    EXPECT_TRUE(revenue.subgoals[0].table);
    EXPECT_EQ(revenue.subgoals[0].workstreams[0].id, "w2");
    EXPECT_EQ(revenue.metrics[0].direction, FleetDirection::down);
    EXPECT_EQ(revenue.detail.size(), 1u);
    ASSERT_TRUE(revenue.table);
    EXPECT_EQ(revenue.table->rows[0][1], FleetTable::Cell::ofNumber(29));
    ASSERT_EQ(revenue.context.size(), 2u) << "the item with a blank text is dropped";
    EXPECT_EQ(revenue.context[0].text, "Pricing notes");
    EXPECT_EQ(revenue.context[1].kind, FleetContextKind::x);
    EXPECT_EQ(fleet->roles[1].id, "Hiring");
    ASSERT_TRUE(fleet->proposal);
    EXPECT_EQ(fleet->proposal->title, "Retention");
}

TEST(FleetStateTest, ADamagedPartLosesOnlyItself) {
    Json json = parsed(sampleFleet);
    json["roles"].insert(json["roles"].begin(), "not a role");
    json["roles"][1]["subgoals"].push_back(42);
    json["roles"][1]["goal"] = "big";
    json["roles"][1]["workstreams"][0]["runs"] = "none";
    json["roles"][1]["markers"] = Json::object();
    const auto fleet = FleetState::fromJson(json);
    ASSERT_TRUE(fleet);
    ASSERT_EQ(fleet->roles.size(), 2u);
    const FleetRole& revenue = fleet->roles[0];
    EXPECT_EQ(revenue.goal, FleetGoal{});
    EXPECT_EQ(revenue.subgoals.size(), 1u);
    EXPECT_TRUE(revenue.markers.empty());
    EXPECT_EQ(revenue.workstreams[0].schedule->cadence, "daily");
    EXPECT_EQ(revenue.series.size(), 2u);
    EXPECT_TRUE(fleet->proposal);
}

TEST(FleetRoleTest, NamesAndIdsFallBack) {
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"{}", {"Role", "Role"}},
        {R"({"name": "", "id": ""})", {"Role", "Role"}},
        {R"({"name": "Revenue"})", {"Revenue", "Revenue"}},
        {R"({"name": "Revenue", "id": "r"})", {"Revenue", "r"}},
        {R"({"name": 5, "id": ["x"]})", {"Role", "Role"}},
    };
    for (const auto& [json, expected] : cases) {
        const auto read = role(json);
        EXPECT_EQ(read.name, expected.first) << json;
        EXPECT_EQ(read.id, expected.second) << json;
    }
    EXPECT_EQ(subGoal("{}").name, "Sub-goal");
    EXPECT_EQ(subGoal("{}").id, "Sub-goal");
}

TEST(FleetRoleTest, SeriesSortStablyAndDropUnreadablePoints) {
    const std::string series = R"([["2025-03-02", 5], ["2025-03-01", 4], "2025-03-04", ["2025-03-01", 3], ["2025-03-03"]])";
    const std::vector<FleetPoint> expected = {{"2025-03-01", 4}, {"2025-03-01", 3}, {"2025-03-02", 5}};
    EXPECT_EQ(role(R"({"series": )" + series + "}").series, expected);
    EXPECT_EQ(subGoal(R"({"series": )" + series + "}").series, expected);
}

TEST(FleetRoleTest, SampleFlagAndGoalFallbacks) {
    EXPECT_FALSE(role(R"({"isSample": true})").isSample);
    for (const char* goal : {"3", "null", R"("big")"}) {
        const auto read = role(std::string(R"({"goal": )") + goal + "}");
        EXPECT_EQ(read.goal.metric, "Goal") << goal;
        EXPECT_EQ(read.goal.target, 0) << goal;
        EXPECT_EQ(read.goal, FleetGoal{}) << goal;
    }
}

TEST(FleetRoleTest, Gates) {
    EXPECT_FALSE(role(R"({"decision": {"text": ""}})").decision);
    EXPECT_FALSE(role(R"({"decision": {"moves": "m"}})").decision);
    EXPECT_TRUE(role(R"({"decision": {"text": "?"}})").decision);

    EXPECT_FALSE(role(R"({"table": {"columns": ["a"], "rows": []}})").table);
    EXPECT_FALSE(role(R"({"table": {"columns": [], "rows": [["x"]]}})").table);
    EXPECT_FALSE(role(R"({"table": {"columns": ["a", 2], "rows": [["x"]]}})").table);
    EXPECT_FALSE(subGoal(R"({"table": {"columns": ["a"], "rows": [["x"], 3]}})").table);
    EXPECT_TRUE(subGoal(R"({"table": {"columns": ["a"], "rows": [[]]}})").table);

    EXPECT_FALSE(subGoal(R"({"trend": {}})").trend);
    EXPECT_FALSE(subGoal(R"({"trend": {"text": "   "}})").trend);
    EXPECT_FALSE(subGoal(R"({"trend": "up"})").trend);
    EXPECT_TRUE(subGoal(R"({"trend": {"text": "up 5%"}})").trend);

    const auto context = role(R"({"context": [{"text": "a"}, {"text": ""}, "b", {"id": "c", "text": "c"}]})").context;
    ASSERT_EQ(context.size(), 2u);
    EXPECT_EQ(context[0].id, "a");
    EXPECT_EQ(context[1].id, "c");
}

TEST(FleetSubGoalTest, OptionalIsOnlyJsonTrue) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"false", false}, {"1", false}, {R"("true")", false}, {"null", false}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(subGoal(R"({"optional": )" + value + "}").optional, expected) << value;
}

TEST(FleetStateTest, ProposalGate) {
    const std::string roles = R"("roles": [{"name": "Grow revenue", "topic": "t1"}])";
    struct Case {
        std::string proposal;
        bool kept;
    };
    const std::vector<Case> cases = {
        {R"({"ask": "Add?", "title": "Retention", "agents": [{"name": "Keeper"}]})", true},
        {R"({"ask": "Add?", "title": "Retention", "agents": []})", false},
        {R"({"ask": "Add?", "title": "Retention", "agents": [{"name": ""}, 4]})", false},
        {R"({"title": "Retention", "agents": [{"name": "Keeper"}]})", false},
        {R"({"ask": "Add?", "agents": [{"name": "Keeper"}]})", false},
        {R"({"ask": "Add?", "title": "GROW   Revenue", "agents": [{"name": "Keeper"}]})", false},
        {R"({"ask": "Add?", "title": "Retention", "topic": "t1", "agents": [{"name": "Keeper"}]})", false},
        {R"({"ask": "Add?", "title": "Retention", "topic": "t2", "agents": [{"name": "Keeper"}]})", true},
        {R"("Add a goal")", false},
    };
    for (const auto& c : cases) {
        const auto fleet = FleetState::fromJson(parsed("{" + roles + R"(, "proposal": )" + c.proposal + "}"));
        ASSERT_TRUE(fleet);
        EXPECT_EQ(fleet->proposal.has_value(), c.kept) << c.proposal;
    }
}

TEST(FleetStateTest, EqualityCoversEveryReadFieldAndNothingElse) {
    const Json base = parsed(sampleFleet);
    const auto original = FleetState::fromJson(base);
    ASSERT_TRUE(original);
    EXPECT_EQ(*original, *FleetState::fromJson(base));

    const std::vector<std::pair<std::string, std::function<void(Json&)>>> changes = {
        {"a unit text", [](Json& j) { j["roles"][0]["goal"]["unit"] = "€"; }},
        {"a flag", [](Json& j) { j["roles"][0]["subgoals"][0]["optional"] = false; }},
        {"the order of roles", [](Json& j) { std::swap(j["roles"][0], j["roles"][1]); }},
        {"a table cell", [](Json& j) { j["roles"][0]["table"]["rows"][0][1] = "29"; }},
        {"a run outcome", [](Json& j) { j["roles"][0]["workstreams"][0]["runs"] = parsed(R"([{"at": "x"}])"); }},
        {"a detail block", [](Json& j) { j["roles"][0]["detail"][0]["text"] = "Bye"; }},
        {"the proposal", [](Json& j) { j["proposal"]["note"] = "n"; }},
        {"a context reader", [](Json& j) { j["roles"][0]["context"][0]["readBy"] = parsed(R"(["a"])"); }},
    };
    for (const auto& [what, change] : changes) {
        Json changed = base;
        change(changed);
        EXPECT_NE(*original, *FleetState::fromJson(changed)) << what;
    }

    Json unread = base;
    unread["futureKey"] = "changed";
    unread["roles"][1]["unknown"] = false;
    unread["roles"][0]["whereText"] = "ignored";
    EXPECT_EQ(*original, *FleetState::fromJson(unread));
}

TEST(FleetStateTest, TheBoardsFleetReadsThroughTheBoard) {
    const auto board = Board::fromJson(parsed(std::string(R"({"title": "B", "fleet": )") + sampleFleet + "}"));
    ASSERT_TRUE(board);
    const auto fleet = FleetState::ofBoard(*board);
    ASSERT_TRUE(fleet);
    EXPECT_EQ(fleet->roles.size(), 2u);
    EXPECT_EQ((*board->fleet)["futureKey"]["x"], 1) << "the board keeps keys the fleet does not read";

    for (const char* fleetValue : {"[1]", R"("goals")", "null"}) {
        const auto other = Board::fromJson(parsed(std::string(R"({"title": "B", "fleet": )") + fleetValue + "}"));
        ASSERT_TRUE(other) << fleetValue;
        EXPECT_FALSE(FleetState::ofBoard(*other)) << fleetValue;
        EXPECT_EQ(other->title, "B");
    }
    EXPECT_FALSE(FleetState::ofBoard(*Board::fromJson(Json::object())));
}

}  // namespace
}  // namespace OstrelCore
