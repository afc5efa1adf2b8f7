#include "OstrelCore/GoalLevels.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;
using Names = std::vector<std::string>;
const auto none = std::nullopt;

GoalLevelKey key(std::string role, std::optional<std::string> sub = std::nullopt,
                 std::optional<std::string> ws = std::nullopt) {
    return GoalLevelKey{std::move(role), std::move(sub), std::move(ws)};
}

TEST(GoalLevelKeyTest, EncodesDroppingEmptyPartsFromTheEndOnly) {
    const std::vector<std::pair<GoalLevelKey, std::string>> cases{
        {key("r"), "r"},
        {key("r", "s"), "r/s"},
        {key("r", "s", "w"), "r/s/w"},
        {key("r", none, "w"), "r//w"},
        {key("r", "", "w"), "r//w"},
        {key("", "s"), "/s"},
        {key(""), ""},
        {key("r", ""), "r"},
        {key("r", "s", ""), "r/s"},
        {key("r", "", ""), "r"},
    };
    for (const auto& [level, text] : cases) EXPECT_EQ(level.encoded(), text) << text;
}

TEST(GoalLevelKeyTest, ReadsItsTextForm) {
    const std::vector<std::pair<std::string, std::optional<GoalLevelKey>>> cases{
        {"r", key("r")},
        {"r/s", key("r", "s")},
        {"r/s/", key("r", "s")},
        {"r/s/w", key("r", "s", "w")},
        {"r//w", key("r", none, "w")},
        {"r/", key("r")},
        {"r//", key("r")},
        {"a/b/c/d", none},
        {"/s", none},
        {"/", none},
        {"", none},
        {"a/b/c/", none},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(GoalLevelKey::fromEncoded(text), expected) << text;
}

TEST(GoalLevelKeyTest, NoneAndEmptyDifferAlthoughTheyEncodeAlike) {
    const auto emptySub = key("r", "");
    EXPECT_EQ(emptySub.encoded(), "r");
    EXPECT_NE(emptySub, key("r"));
    EXPECT_EQ(GoalLevelKey::fromEncoded(emptySub.encoded()), key("r"));
    for (const auto& level : {key("r"), key("r", "s"), key("r", "s", "w"), key("r", none, "w")}) {
        EXPECT_EQ(GoalLevelKey::fromEncoded(level.encoded()), level) << level.encoded();
    }
}

TEST(GoalLevelKeyTest, WorksAsAMapKey) {
    const std::unordered_set<GoalLevelKey> keys{key("r"), key("r", ""), key("r", none, ""), key("r", "s"),
                                                key("r", none, "s"), key("r", "s", "w")};
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_TRUE(keys.contains(key("r", none, "s")));
    EXPECT_FALSE(keys.contains(key("r", "", "s")));
}

FleetWorkstream workstream(std::string id, std::string name, std::optional<std::string> topic = std::nullopt) {
    FleetWorkstream ws;
    ws.id = std::move(id);
    ws.name = std::move(name);
    ws.topic = std::move(topic);
    return ws;
}

FleetSubGoal subgoal(std::string id, std::string name, std::vector<FleetWorkstream> workstreams = {},
                     std::optional<std::string> topic = std::nullopt) {
    FleetSubGoal sub;
    sub.id = std::move(id);
    sub.name = std::move(name);
    sub.workstreams = std::move(workstreams);
    sub.topic = std::move(topic);
    return sub;
}

// Revenue with a sub-goal Outbound (workstream Scout) and its own workstream Closer; a second
// goal with the id "rev" that lookups must never reach.
FleetState sampleFleet() {
    FleetRole revenue;
    revenue.id = "rev";
    revenue.name = "Revenue";
    revenue.topic = "t-rev";
    revenue.subgoals = {subgoal("out", "Outbound", {workstream("scout", "Scout", "t-scout")}, "t-out"),
                        subgoal("out", "Outbound again", {}, "t-out-2")};
    revenue.workstreams = {workstream("closer", "Closer", "t-closer"), workstream("quiet", "Quiet")};
    FleetRole twin = revenue;
    twin.name = "Twin";
    twin.topic = "t-twin";
    FleetState fleet;
    fleet.roles = {revenue, twin};
    return fleet;
}

TEST(GoalLevelsTest, NamesAlongAKey) {
    const auto fleet = sampleFleet();
    const std::vector<std::pair<GoalLevelKey, std::optional<Names>>> cases{
        {key("rev"), Names{"Revenue"}},
        {key("rev", "out"), Names{"Revenue", "Outbound"}},
        {key("rev", "out", "scout"), Names{"Revenue", "Outbound", "Scout"}},
        {key("rev", none, "closer"), Names{"Revenue", "Closer"}},
        {key("rev", "out", "missing"), none},
        {key("rev", "out", "closer"), none},  // a goal-level workstream is not under the sub-goal
        {key("rev", none, "scout"), none},    // nor a sub-goal's workstream at the goal level
        {key("rev", "gone"), none},
        {key("nobody"), none},
    };
    for (const auto& [level, expected] : cases) EXPECT_EQ(GoalLevels::names(level, &fleet), expected) << level.encoded();
    EXPECT_FALSE(GoalLevels::names(key("rev"), nullptr));
    const FleetState empty;
    EXPECT_FALSE(GoalLevels::names(key("rev"), &empty));
}

TEST(GoalLevelsTest, TopicOfALevel) {
    const auto fleet = sampleFleet();
    const GoalLevels::Remembered remembered{
        {key("rev", "out", "missing"), "t-remembered-ws"},
        {key("rev"), "t-remembered-goal"},
        {key("rev", none, "quiet"), "t-quiet"},
        {key("rev", "gone"), "t-gone"},
        {key("other"), "t-other"},
    };
    const std::vector<std::pair<GoalLevelKey, std::optional<std::string>>> cases{
        {key("rev"), "t-rev"},
        {key("rev", "out"), "t-out"},
        {key("rev", "out", "scout"), "t-scout"},
        {key("rev", none, "closer"), "t-closer"},
        {key("rev", "out", "missing"), "t-remembered-ws"},
        {key("rev", "gone", "closer"), "t-closer"},  // the sub-goal is gone, the goal's own workstream remains
        {key("rev", "gone"), "t-gone"},
        {key("rev", none, "quiet"), "t-quiet"},  // the level has no topic of its own
        {key("other"), "t-other"},
        {key("rev", "out", "unknown"), none},
    };
    for (const auto& [level, expected] : cases) {
        EXPECT_EQ(GoalLevels::topic(level, &fleet, remembered), expected) << level.encoded();
    }
    EXPECT_EQ(GoalLevels::topic(key("rev"), nullptr, remembered), "t-remembered-goal");
    EXPECT_FALSE(GoalLevels::topic(key("rev"), nullptr, {}));
}

TEST(GoalLevelsTest, LevelOfATopic) {
    const auto fleet = sampleFleet();
    const GoalLevels::Remembered remembered{
        {key("rev", "out"), "t-shared"},
        {key("rev", none, "quiet"), "t-quiet"},
        {key("rev", "gone"), "t-orphan"},
        {key("rev"), ""},
    };
    const std::vector<std::pair<std::string, std::optional<GoalOrigin>>> cases{
        {"t-rev", GoalOrigin{key("rev"), {"Revenue"}}},
        {"t-out", GoalOrigin{key("rev", "out"), {"Revenue", "Outbound"}}},
        {"t-scout", GoalOrigin{key("rev", "out", "scout"), {"Revenue", "Outbound", "Scout"}}},
        {"t-closer", GoalOrigin{key("rev", none, "closer"), {"Revenue", "Closer"}}},
        {"t-out-2", GoalOrigin{key("rev", "out"), {"Revenue", "Outbound again"}}},
        {"t-twin", GoalOrigin{key("rev"), {"Twin"}}},
        {"t-quiet", GoalOrigin{key("rev", none, "quiet"), {"Revenue", "Quiet"}}},
        {"t-orphan", none},  // remembered, but the level is gone
        {"t-nowhere", none},
        {"", none},  // even with an empty remembered topic
    };
    for (const auto& [topic, expected] : cases) {
        EXPECT_EQ(GoalLevels::origin(topic, &fleet, remembered), expected) << topic;
    }
    EXPECT_FALSE(GoalLevels::origin("t-rev", nullptr, remembered));

    // A topic that is both a level's topic and remembered for another level is the level's.
    const GoalLevels::Remembered shadow{{key("rev", none, "closer"), "t-out"}};
    EXPECT_EQ(GoalLevels::origin("t-out", &fleet, shadow), (GoalOrigin{key("rev", "out"), {"Revenue", "Outbound"}}));
}

TEST(GoalLevelsTest, OriginTexts) {
    const GoalOrigin goal{key("rev"), {"Revenue"}};
    const GoalOrigin sub{key("rev", "out"), {"Revenue", "Outbound"}};
    EXPECT_EQ(sub.text(), "Revenue \u203A Outbound");
    EXPECT_EQ(sub.headerText(), "Goal \u00B7 Revenue \u203A Outbound");
    EXPECT_TRUE(goal.isGoal());
    EXPECT_FALSE(sub.isGoal());
    EXPECT_FALSE((GoalOrigin{key("rev", none, "w"), {}}).isGoal());

    const std::vector<std::tuple<GoalOrigin, std::string, bool>> cases{
        {goal, "Goal \u00B7 Revenue", false},
        {goal, "revenue plan", false},
        {goal, "REVENUE", false},
        {goal, "Growth plan", true},
        {GoalOrigin{key("rev"), {"Équipe"}}, "notes de l’\u00E9quipe", false},
        {GoalOrigin{key("rev"), {"E\u0301quipe"}}, "\u00C9QUIPE", false},  // composed or not
        {sub, "Outbound manager", true},
        {sub, "Revenue", true},
        {GoalOrigin{key("rev"), {}}, "Anything", true},
    };
    for (const auto& [origin, title, shown] : cases) {
        EXPECT_EQ(GoalOrigin::shown(origin, title).has_value(), shown) << title;
        EXPECT_EQ(origin.repeats(title), !shown) << title;
    }
    EXPECT_EQ(GoalOrigin::shown(sub, "x"), sub);
    EXPECT_FALSE(GoalOrigin::shown(std::nullopt, "x"));
}

TEST(GoalLevelsTest, ChatTitlesAndPlaceholders) {
    const std::vector<std::tuple<Names, ChatWith, std::string>> titles{
        {{"Revenue"}, ChatWith::manager, "Goal \u00B7 Revenue"},
        {{"Revenue", "Outbound"}, ChatWith::manager, "Outbound manager"},
        {{"Revenue", "Outbound", "Scout"}, ChatWith::manager, "Scout manager"},
        {{"Revenue", "Outbound", "Scout"}, ChatWith::agent, "Scout chat"},
        {{}, ChatWith::agent, "Agent chat"},
        {{}, ChatWith::manager, "Goal \u00B7 "},
    };
    for (const auto& [names, with, title] : titles) EXPECT_EQ(GoalLevels::managerTopicTitle(names, with), title);

    const std::vector<std::pair<GoalOrigin, std::string>> placeholders{
        {{key("rev"), {"Revenue"}}, "Chat with the goal manager\u2026"},
        {{key("rev", "out"), {"Revenue", "Outbound"}}, "Chat with the Outbound manager\u2026"},
        {{key("rev", "out", "scout"), {"Revenue", "Outbound", "Scout"}}, "Chat with Scout\u2026"},
        {{key("rev", none, "closer"), {"Revenue", "Closer"}}, "Chat with Closer\u2026"},
        {{key("rev", "out", "scout"), {}}, "Chat with the agent\u2026"},
        {{key("rev", "out"), {}}, "Chat with the goal manager\u2026"},
    };
    for (const auto& [origin, text] : placeholders) EXPECT_EQ(GoalLevels::chatPlaceholder(origin), text);
    EXPECT_EQ(GoalLevels::agentPlaceholder("Scout"), "Chat with Scout\u2026");
    EXPECT_EQ(GoalLevels::composerPlaceholder("Outbound"), "Chat with the Outbound manager\u2026");
}

TEST(GoalLevelsTest, WalkingAGoalsWorkstreams) {
    auto role = sampleFleet().roles.front();
    role.subgoals[1].optional = true;
    role.subgoals[1].workstreams = {workstream("closer", "Optional closer")};
    role.workstreams.push_back(workstream("scout", "Own scout"));

    Names names;
    for (const auto& ws : role.allWorkstreams()) names.push_back(ws.name);
    EXPECT_EQ(names, (Names{"Scout", "Optional closer", "Closer", "Quiet", "Own scout"}));
    ASSERT_EQ(role.activeSubgoals().size(), 1u);
    EXPECT_EQ(role.activeSubgoals().front().name, "Outbound");
    EXPECT_TRUE(role.hasSubgoals());
    EXPECT_EQ(role.workstream("scout")->name, "Scout");
    EXPECT_EQ(role.workstream("closer")->name, "Optional closer");
    EXPECT_EQ(role.workstream("quiet")->name, "Quiet");
    EXPECT_FALSE(role.workstream("nobody"));
    EXPECT_EQ(role.subgoalHolding("closer")->name, "Outbound again");
    EXPECT_EQ(role.subgoalHolding("scout")->name, "Outbound");
    EXPECT_FALSE(role.subgoalHolding("quiet"));

    role.subgoals = {subgoal("o", "Only optional")};
    role.subgoals[0].optional = true;
    EXPECT_TRUE(role.hasSubgoals());
    EXPECT_TRUE(role.activeSubgoals().empty());
}

TEST(GoalLevelsTest, RunningNowKeepsTheWalkOrder) {
    const auto now = at("2025-03-07T12:00:00Z");
    FleetRole role;
    auto fresh = [](std::string id) {
        auto ws = workstream(id, id);
        ws.updatedAt = "2025-03-07T11:55:00Z";
        return ws;
    };
    auto stale = workstream("stale", "stale");
    stale.updatedAt = "2025-03-07T10:00:00Z";
    role.workstreams = {fresh("own"), stale};
    role.subgoals = {subgoal("s", "S", {fresh("sub")})};
    Names ids;
    for (const auto& ws : role.runningNow(now)) ids.push_back(ws.id);
    EXPECT_EQ(ids, (Names{"sub", "own"}));
}

FleetWorkstream contributing(double actual, FleetAgentStatus status = FleetAgentStatus::running) {
    auto ws = workstream("c", "C");
    ws.contribution = FleetContribution{actual, 100};
    ws.status = status;
    return ws;
}

TEST(GoalLevelsTest, SubGoalNumbersAndNeeds) {
    auto sub = subgoal("s", "Signups", {workstream("a", "A"), contributing(2.5), contributing(4)});
    EXPECT_EQ(sub.contributionSum(), 6.5);
    EXPECT_EQ(sub.currentValue(), 6.5);
    EXPECT_FALSE(sub.current());
    EXPECT_FALSE(sub.needsYou());
    sub.series = {{"2026-03-01", 10}, {"2026-03-02", 12}};
    EXPECT_EQ(sub.current(), (FleetPoint{"2026-03-02", 12}));
    EXPECT_EQ(sub.currentValue(), 12);
    EXPECT_FALSE(subgoal("s", "S", {workstream("a", "A")}).contributionSum());
    EXPECT_FALSE(subgoal("s", "S").currentValue());
    EXPECT_TRUE(subgoal("s", "S", {contributing(1, FleetAgentStatus::waiting)}).needsYou());
}

TEST(GoalLevelsTest, SubGoalAsAGoal) {
    auto sub = subgoal("s", "Signups", {contributing(3), contributing(4)}, "t-s");
    sub.goal.target = 50;
    sub.signal = "rising";
    sub.hint = "hint";
    sub.updatedAt = "2026-03-01T00:00:00Z";
    sub.metrics = {FleetMetric{}};
    sub.table = FleetTable{};
    sub.trend = FleetTrend{};

    FleetRole expected;
    expected.id = "s";
    expected.name = "Signups";
    expected.goal = sub.goal;
    expected.series = {{"2026-03-05", 7}};
    expected.workstreams = sub.workstreams;
    expected.updatedAt = sub.updatedAt;
    expected.topic = "t-s";
    EXPECT_EQ(sub.asRole("2026-03-05"), expected);

    sub.series = {{"2026-03-01", 1}};
    EXPECT_EQ(sub.asRole("2026-03-05").series, sub.series);
    EXPECT_TRUE(subgoal("s", "S").asRole("2026-03-05").series.empty());
}

FleetSubGoal withSeries(std::vector<FleetPoint> series, bool optional = false) {
    auto sub = subgoal("s", "S");
    sub.series = std::move(series);
    sub.optional = optional;
    return sub;
}

TEST(GoalLevelsTest, RollUpOfSubGoalNumbers) {
    const auto first = withSeries({{"2026-03-01", 10}, {"2026-03-03", 15}});
    const auto second = withSeries({{"2026-03-02", 4}});
    const auto optional = withSeries({{"2026-03-02", 1000}}, true);
    struct Case {
        const char* name;
        std::vector<FleetSubGoal> subgoals;
        std::optional<double> existing;
        std::vector<FleetPoint> expected;
    };
    const std::vector<Case> cases{
        {"one sub-goal", {first}, none, {{"2026-03-01", 10}, {"2026-03-03", 15}}},
        {"two sub-goals", {first, second}, none, {{"2026-03-01", 10}, {"2026-03-02", 14}, {"2026-03-03", 19}}},
        {"an optional one", {first, optional}, none, {{"2026-03-01", 10}, {"2026-03-03", 15}}},
        {"existing", {first, second}, 100, {{"2026-03-01", 110}, {"2026-03-02", 114}, {"2026-03-03", 119}}},
        {"only contributions", {subgoal("c", "C", {contributing(6)})}, 1, {{"2026-03-09", 7}}},
        {"mixed", {first, subgoal("c", "C", {contributing(6)})}, none,
         {{"2026-03-01", 10}, {"2026-03-03", 15}, {"2026-03-09", 21}}},
        {"no data", {subgoal("e", "E")}, 100, {}},
        {"only optional data", {optional}, none, {}},
        // The point nearest the end that is not after the day wins, even out of order.
        {"unordered", {withSeries({{"2026-03-05", 50}, {"2026-03-01", 1}})}, none,
         {{"2026-03-01", 1}, {"2026-03-05", 1}}},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.subgoals = c.subgoals;
        role.existing = c.existing;
        role.series = {{"2020-01-01", -1}};
        EXPECT_EQ(role.rolledSeries("2026-03-09"), c.expected) << c.name;
        const auto rolled = role.rolledUp("2026-03-09");
        EXPECT_EQ(rolled.series, c.expected.empty() ? role.series : c.expected) << c.name;
        auto withoutSeries = rolled;
        withoutSeries.series = role.series;
        EXPECT_EQ(withoutSeries, role) << c.name;
    }
}

TEST(GoalLevelsTest, RollUpLine) {
    FleetRole role;
    role.goal.unit = "$";
    role.existing = 100;
    role.subgoals = {withSeries({{"2026-03-01", 20}}), withSeries({{"2026-03-02", 30}}), subgoal("e", "Empty"),
                     withSeries({{"2026-03-02", 999}}, true)};
    EXPECT_EQ(role.rollupLine("2026-03-09"), "$150 today = $100 existing + $20 + $30 + $0");

    role.existing = 0;
    role.goal.unit = "USD k";
    role.subgoals = {withSeries({{"2026-03-01", 1.5}}), withSeries({{"2026-03-02", 2}})};
    EXPECT_EQ(role.rollupLine("2026-03-09"), "US$3.5K today = US$1.5K + US$2K");

    role.subgoals = {subgoal("e", "Empty"), withSeries({{"2026-03-02", 5}}, true)};
    role.series = {{"2026-03-01", 10}};
    EXPECT_FALSE(role.rollupLine("2026-03-09"));
}

}  // namespace
}  // namespace OstrelCore
