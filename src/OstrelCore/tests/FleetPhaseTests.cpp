#include "OstrelCore/FleetPhase.h"

#include "OstrelCore/Fleet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

const auto none = std::nullopt;
const std::string minus = "\u2212";

// Day texts counted from the test's today, 2025-03-20.
std::string day(std::int64_t offset) { return FleetDay::string(*FleetDay::number("2025-03-20") + offset); }
const std::string today = day(0);

std::vector<FleetPoint> points(const std::vector<std::pair<std::int64_t, double>>& values) {
    std::vector<FleetPoint> series;
    for (const auto& [offset, value] : values) series.push_back({day(offset), value});
    return series;
}

// A straight-line goal from `baseline` `started` days ago to `target` in `left` days.
FleetRole lineRole(double baseline, double target, std::int64_t started, std::int64_t left,
                   std::optional<std::string> unit = std::nullopt) {
    FleetRole role;
    role.goal.baseline = baseline;
    role.goal.target = target;
    role.goal.startDay = day(-started);
    role.goal.byDay = day(left);
    role.goal.unit = std::move(unit);
    return role;
}

FleetWorkstream workstream(std::string id, FleetAgentStatus status = FleetAgentStatus::running) {
    FleetWorkstream ws;
    ws.id = id;
    ws.name = id;
    ws.status = status;
    return ws;
}

FleetWorkstream withDrafts(FleetWorkstream ws, std::vector<FleetDraftState> states) {
    for (const auto state : states) {
        FleetDraft draft;
        draft.state = state;
        ws.drafts.push_back(draft);
    }
    return ws;
}

FleetWorkstream contributing(std::string id, double actual, double plan) {
    auto ws = workstream(std::move(id));
    ws.contribution = FleetContribution{actual, plan};
    return ws;
}

TEST(FleetPhaseTest, TextsAndLabels) {
    const std::vector<std::tuple<FleetPhase, std::string, std::string>> cases{
        {FleetPhase::justStarted, "justStarted", "Just started"}, {FleetPhase::behind, "behind", "Behind"},
        {FleetPhase::onPlan, "onPlan", "On plan"},                {FleetPhase::ahead, "ahead", "Ahead"},
        {FleetPhase::noNumbers, "noNumbers", "No numbers yet"},
    };
    for (const auto& [phase, raw, text] : cases) {
        EXPECT_EQ(toString(phase), raw);
        EXPECT_EQ(fleetPhaseFromString(raw), phase);
        EXPECT_EQ(label(phase), text);
    }
    for (const char* text : {"OnPlan", "just started", ""}) EXPECT_FALSE(fleetPhaseFromString(text)) << text;
}

TEST(FleetPhaseTest, AnEmptySeriesHasNothingToJudge) {
    auto role = lineRole(0, 100, 30, 30);
    EXPECT_EQ(role.phase(today), FleetPhase::noNumbers);
    EXPECT_EQ(role.standing(today), FleetStanding::unknown);
    EXPECT_FALSE(role.current());
    EXPECT_FALSE(role.gap(today));
    EXPECT_FALSE(role.pace(today));
    EXPECT_FALSE(role.shortLine(today));
    EXPECT_FALSE(role.paceLine(today));
    EXPECT_FALSE(role.changeVsLastWeek());
    EXPECT_FALSE(role.changeText());
    EXPECT_FALSE(role.projectedAtGoalDay());
    EXPECT_DOUBLE_EQ(role.planToday(today), 50);
}

TEST(FleetPhaseTest, Phase) {
    struct Case {
        const char* name;
        FleetRole role;
        std::vector<std::pair<std::int64_t, double>> series;
        FleetPhase expected;
    };
    auto unreadableStart = lineRole(50, 150, 100, 100);
    unreadableStart.goal.startDay = "soon";
    auto downGoal = lineRole(100, 0, 50, 50);
    downGoal.goal.direction = FleetDirection::down;
    const std::vector<Case> cases{
        {"five days in, two low points", lineRole(0, 100, 5, 30), {{-1, 0}, {0, 0}}, FleetPhase::justStarted},
        {"five days in, three low points", lineRole(0, 100, 5, 30), {{-2, 0}, {-1, 0}, {0, 0}}, FleetPhase::behind},
        {"seven days in", lineRole(0, 100, 7, 30), {{0, 0}}, FleetPhase::justStarted},
        {"eight days in", lineRole(0, 100, 8, 30), {{-1, 0}, {0, 0}}, FleetPhase::behind},
        {"before the start", lineRole(0, 100, -3, 30), {{-1, 0}, {0, 90}}, FleetPhase::justStarted},
        {"one point at the baseline", lineRole(50, 150, 100, 100), {{0, 50.00005}}, FleetPhase::justStarted},
        {"one point off the baseline", lineRole(50, 150, 100, 100), {{0, 50.001}}, FleetPhase::behind},
        {"unreadable start, one point at the baseline", unreadableStart, {{0, 50}}, FleetPhase::justStarted},
        {"unreadable start, two low points", unreadableStart, {{-1, 50}, {0, 50}}, FleetPhase::behind},
        {"on plan", lineRole(50, 150, 100, 100), {{-20, 60}, {0, 97}}, FleetPhase::onPlan},
        {"ahead", lineRole(50, 150, 100, 100), {{-20, 60}, {0, 120}}, FleetPhase::ahead},
        {"down goal ahead", downGoal, {{-20, 60}, {0, 30}}, FleetPhase::ahead},
        {"down goal behind", downGoal, {{-20, 60}, {0, 70}}, FleetPhase::behind},
    };
    for (auto c : cases) {
        c.role.series = points(c.series);
        EXPECT_EQ(c.role.phase(today), c.expected) << c.name;
    }
    // Without a readable today the young-goal rule cannot apply.
    auto role = lineRole(0, 100, 5, 30);
    role.series = points({{-1, 0}, {0, 0}});
    EXPECT_EQ(role.phase("today"), FleetPhase::behind);
}

TEST(FleetPhaseTest, StandingAndGap) {
    auto role = lineRole(0, 100, 50, 50);
    role.series = points({{-7, 30}, {0, 40}});
    EXPECT_EQ(role.current(), (FleetPoint{today, 40}));
    EXPECT_EQ(role.standing(today), FleetStanding::behind);
    EXPECT_DOUBLE_EQ(*role.gap(today), 10);
    role.goal.direction = FleetDirection::down;
    EXPECT_DOUBLE_EQ(*role.gap(today), -10);
    EXPECT_EQ(role.standing(today), FleetStanding::ahead);
    // The span's allowance is the tighter one: 5 of the span 100 rather than 5 percent of 1000.
    auto big = lineRole(1000, 1100, 50, 50);
    big.series = points({{0, 1044}});
    EXPECT_EQ(big.standing(today), FleetStanding::behind);
}

TEST(FleetPhaseTest, DaysLeft) {
    const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cases{{10, 10}, {0, 0}, {-1, none}};
    for (const auto& [left, expected] : cases) EXPECT_EQ(lineRole(0, 1, 1, left).daysLeft(today), expected) << left;
    EXPECT_FALSE(lineRole(0, 1, 1, 10).daysLeft("now"));
    auto noDay = lineRole(0, 1, 1, 10);
    noDay.goal.byDay.reset();
    EXPECT_FALSE(noDay.daysLeft(today));
}

TEST(FleetPhaseTest, Pace) {
    struct Case {
        const char* name;
        double target;
        double current;
        std::int64_t left;
        std::optional<std::string> unit;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"seven a week", 100, 40, 60, none, "Needs +7 a week to hit 100"},
        {"slow, rounded up", 100, 40, 600, none, "Needs +1 a week to hit 100"},
        {"very slow keeps a decimal", 10, 9.9, 60, none, "Needs +0.1 a week to hit 10"},
        {"just over a whole number", 10, 7.99, 7, none, "Needs +3 a week to hit 10"},
        {"money", 10000, 4000, 60, "$", "Needs +$700 a week to hit $10K"},
        {"one day left", 10, 9, 1, "calls", "Needs +7 a week to hit 10"},
        {"a percent goal", 100, 40, 60, "%", none},
        {"on the goal day", 100, 40, 0, none, none},
        {"after the goal day", 100, 40, -3, none, none},
        {"target reached", 100, 100, 60, none, none},
        {"past the target", 100, 120, 60, none, none},
    };
    for (const auto& c : cases) {
        auto role = lineRole(0, c.target, 10, c.left, c.unit);
        role.series = points({{0, c.current}});
        EXPECT_EQ(role.pace(today), c.expected) << c.name;
    }
    auto down = lineRole(100, 0, 10, 60);
    down.goal.direction = FleetDirection::down;
    down.series = points({{0, 50}});
    EXPECT_FALSE(down.pace(today));
    auto noDay = lineRole(0, 100, 10, 60);
    noDay.goal.byDay = "someday";
    noDay.series = points({{0, 50}});
    EXPECT_FALSE(noDay.pace(today));
}

TEST(FleetPhaseTest, ShortLine) {
    struct Case {
        const char* name;
        std::optional<std::string> unit;
        FleetDirection direction;
        double current;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"points of a percent", "%", FleetDirection::up, 47, "3 pts below today\u2019s plan"},
        {"money", "$k", FleetDirection::up, 45.5, "$4.5K below today\u2019s plan"},
        {"plain", std::nullopt, FleetDirection::up, 40, "10 below today\u2019s plan"},
        {"on plan", std::nullopt, FleetDirection::up, 48, none},
        {"ahead", std::nullopt, FleetDirection::up, 60, none},
        {"down goal over plan", std::nullopt, FleetDirection::down, 60, "10 below today\u2019s plan"},
        {"down goal under plan", std::nullopt, FleetDirection::down, 40, none},
    };
    for (const auto& c : cases) {
        auto role = lineRole(0, 100, 50, 50, c.unit);
        role.goal.direction = c.direction;
        if (c.direction == FleetDirection::down) {
            role.goal.baseline = 100;
            role.goal.target = 0;
        }
        role.series = points({{0, c.current}});
        EXPECT_EQ(role.shortLine(today), c.expected) << c.name;
    }
    // Without a baseline or two plan points there is no plan line to fall short of.
    FleetRole flat;
    flat.goal.target = 100;
    flat.series = points({{0, 10}});
    EXPECT_EQ(flat.standing(today), FleetStanding::behind);
    EXPECT_FALSE(flat.shortLine(today));
    flat.goal.plan = points({{-10, 0}, {10, 100}});
    EXPECT_EQ(flat.shortLine(today), "40 below today\u2019s plan");
}

TEST(FleetPhaseTest, ProjectionAtTheGoalDay) {
    struct Case {
        const char* name;
        std::vector<FleetPoint> series;
        std::int64_t goalDay;
        std::optional<double> expected;
    };
    const std::vector<Case> cases{
        {"two weeks' pace", points({{-20, 10}, {-10, 20}, {0, 30}}), 20, 50},
        {"reference exactly 14 days back", points({{-14, 16}, {0, 30}}), 14, 44},
        {"points only two days apart", points({{-2, 28}, {0, 30}}), 20, none},
        {"points exactly four days apart", points({{-4, 26}, {0, 30}}), 20, none},
        {"one point", points({{0, 30}}), 20, none},
        {"last point on the goal day", points({{-10, 20}, {0, 30}}), 0, none},
        {"unreadable reference skipped", {{"soon", 0}, {day(-10), 20}, {day(0), 30}}, 20, 50},
        {"unreadable last point", {{day(-10), 20}, {"now", 30}}, 20, none},
    };
    for (const auto& c : cases) {
        auto role = lineRole(0, 100, 30, c.goalDay);
        role.series = c.series;
        const auto projection = role.projectedAtGoalDay();
        ASSERT_EQ(projection.has_value(), c.expected.has_value()) << c.name;
        if (c.expected) {
            EXPECT_DOUBLE_EQ(*projection, *c.expected) << c.name;
        }
    }
    auto noDay = lineRole(0, 100, 30, 20);
    noDay.goal.byDay.reset();
    noDay.series = points({{-10, 20}, {0, 30}});
    EXPECT_FALSE(noDay.projectedAtGoalDay());
}

TEST(FleetPhaseTest, PaceLine) {
    auto role = lineRole(0, 100, 30, 20, "$");
    role.goal.byDay = "2025-04-09";
    role.series = points({{-20, 10}, {-10, 20}, {0, 30}});
    EXPECT_EQ(role.standing(today), FleetStanding::behind);
    EXPECT_EQ(role.paceLine(today), "At the last two weeks\u2019 pace: about $50 by Apr 9");

    role.series = points({{-10, 30}, {0, 10}});
    EXPECT_EQ(role.paceLine(today), "At the last two weeks\u2019 pace: about $0 by Apr 9");

    role.series = points({{-10, 50}, {0, 60}});
    EXPECT_NE(role.standing(today), FleetStanding::behind);
    EXPECT_FALSE(role.paceLine(today));
}

TEST(FleetPhaseTest, ChangeAgainstLastWeek) {
    struct Case {
        std::vector<FleetPoint> series;
        std::optional<std::string> unit;
        std::optional<double> change;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases{
        {points({{-6, 10}, {0, 13}}), none, none, none},
        {points({{-7, 10}, {0, 13}}), none, 3, "+3 vs last week"},
        {points({{-9, 1}, {-8, 10}, {-2, 11}, {0, 13}}), "%", 3, "+3 pts vs last week"},
        {points({{-7, 12.5}, {0, 10}}), "$", -2.5, minus + "3 vs last week"},
        {{{day(-9), 1}, {"lately", 5}, {day(0), 13}}, none, 12, "+12 vs last week"},
        {{{day(-9), 1}, {"now", 13}}, none, none, none},
        {points({{-7, 10}, {0, 10}}), none, 0, "0 vs last week"},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.goal.unit = c.unit;
        role.series = c.series;
        EXPECT_EQ(role.changeVsLastWeek(), c.change) << c.text.value_or("(none)");
        EXPECT_EQ(role.changeText(), c.text);
    }
}

TEST(FleetPhaseTest, TargetLine) {
    struct Case {
        std::optional<std::string> unit;
        std::optional<double> baseline;
        std::optional<std::string> startDay;
        std::optional<std::string> byDay;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"$", 2000, "2025-01-01", "2025-06-01", "$10K by Jun 1, 2025 \u00B7 started at $2K on Jan 1"},
        {"%", 20, "2025-01-01", none, "10,000% \u00B7 started at 20% on Jan 1"},
        {"calls", 2000, none, "2025-06-01", "10,000 calls by Jun 1, 2025"},
        {none, none, "2025-01-01", "soon", "10,000 by soon"},
        {"", 5, "later", none, "10,000 \u00B7 started at 5 on later"},
        {"hrs", 2000, "2025-01-01", none, "10,000 hrs \u00B7 started at 2,000 on Jan 1"},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.goal.target = 10000;
        role.goal.unit = c.unit;
        role.goal.baseline = c.baseline;
        role.goal.startDay = c.startDay;
        role.goal.byDay = c.byDay;
        EXPECT_EQ(role.targetLine(), c.expected);
        EXPECT_EQ(role.byShort(), c.byDay ? std::optional<std::string>("by " + FleetDay::shortText(*c.byDay)) : none);
    }
    FleetRole role;
    role.goal.byDay = "2025-06-01";
    EXPECT_EQ(role.byShort(), "by Jun 1");
}

TEST(FleetPhaseTest, RunningExperiment) {
    FleetRole role;
    EXPECT_FALSE(role.runningExperimentLine());
    role.subgoals = {FleetSubGoal{}};
    role.subgoals[0].workstreams = {workstream("Sub")};
    role.subgoals[0].workstreams[0].experiment = FleetExperiment{"E", "Ignored", none};
    EXPECT_FALSE(role.runningExperimentLine());
    role.workstreams = {workstream("Plain"), workstream("Outreach"), workstream("Later")};
    role.workstreams[1].experiment = FleetExperiment{"E1", "Try shorter emails", none};
    role.workstreams[2].experiment = FleetExperiment{"E2", "Not this one", none};
    EXPECT_EQ(role.runningExperimentLine(), "Outreach: Try shorter emails.");
    role.workstreams[1].experiment->judgeOn = "2025-03-07";
    EXPECT_EQ(role.runningExperimentLine(), "Outreach: Try shorter emails. Result on Mar 7.");
}

TEST(FleetPhaseTest, WorkstreamsBehind) {
    FleetStep low;
    low.actual = 1;
    low.plan = 10;
    auto chainBehind = workstream("chain");
    chainBehind.chain = {low};
    struct Case {
        const char* name;
        std::vector<FleetWorkstream> workstreams;
        std::optional<std::string> most;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {"none behind", {contributing("a", 10, 10), workstream("b")}, none, none},
        {"one behind", {contributing("a", 5, 10), workstream("b")}, "a", none},
        {"largest shortfall", {contributing("a", 8, 10), contributing("b", 5, 50), contributing("c", 0, 10)}, "b",
         "3 of 3 workstreams behind"},
        {"tie keeps the first", {contributing("a", 0, 10), contributing("b", 0, 10), workstream("c")}, "a",
         "2 of 3 workstreams behind"},
        {"chain counts as short by 0", {chainBehind, contributing("a", 10, 10), contributing("b", 0, 0)}, "chain", none},
        {"2 of 5", {workstream("a"), chainBehind, workstream("b"), contributing("c", 1, 10), workstream("d")}, "c",
         "2 of 5 workstreams behind"},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.workstreams = c.workstreams;
        // Sub-goal workstreams are not counted here.
        role.subgoals = {FleetSubGoal{}};
        role.subgoals[0].workstreams = {contributing("sub", 0, 1000), contributing("sub2", 0, 1000)};
        const auto most = role.mostBehindWorkstream();
        EXPECT_EQ(most ? std::optional<std::string>(most->id) : none, c.most) << c.name;
        EXPECT_EQ(role.workstreamsBehindLine(), c.line) << c.name;
    }
}

TEST(FleetPhaseTest, WhatWaitsForThePerson) {
    using S = FleetAgentStatus;
    using D = FleetDraftState;
    FleetDecision decision{"Raise the price?", none, none, "own-b", none};
    struct Case {
        const char* name;
        std::optional<FleetDecision> decision;
        std::vector<FleetWorkstream> subWorkstreams;
        std::vector<FleetWorkstream> own;
        bool needsYou;
        std::size_t drafts;
        std::optional<std::string> waiting;
        std::optional<std::string> strip;
    };
    auto waitingSub = workstream("sub-wait", S::waiting);
    auto drafting = withDrafts(workstream("Reddit groups listener", S::blocked), {D::pending, D::posted, D::pending});
    auto oneDraft = withDrafts(workstream("Mail listener"), {D::pending});
    const std::vector<Case> cases{
        {"nothing", none, {workstream("s")}, {workstream("o")}, false, 0, none, none},
        {"decision over drafts", decision, {drafting}, {workstream("own-a"), workstream("own-b")}, true, 2, "own-b",
         "Raise the price?"},
        {"drafts over a waiting workstream listed first", none, {waitingSub}, {drafting}, true, 2, "sub-wait",
         "Approve 2 Reddit drafts"},
        {"one draft", none, {}, {oneDraft}, true, 1, "Mail listener", "Approve 1 Mail draft"},
        {"waiting only", none, {workstream("s"), waitingSub}, {}, true, 0, "sub-wait", "sub-wait needs your OK"},
        {"empty decision text does not count", FleetDecision{"", none, none, none, none}, {waitingSub}, {}, true, 0,
         "sub-wait", "sub-wait needs your OK"},
        {"decision names a sub-goal's workstream", decision, {waitingSub, workstream("own-b")}, {}, true, 0,
         "sub-wait", "Raise the price?"},
        {"decision alone", decision, {}, {workstream("x")}, true, 0, none, "Raise the price?"},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.decision = c.decision;
        role.subgoals = {FleetSubGoal{}};
        role.subgoals[0].workstreams = c.subWorkstreams;
        role.workstreams = c.own;
        EXPECT_EQ(role.needsYou(), c.needsYou) << c.name;
        EXPECT_EQ(role.pendingDraftCount(), c.drafts) << c.name;
        const auto waiting = role.waitingWorkstream();
        EXPECT_EQ(waiting ? std::optional<std::string>(waiting->id) : none, c.waiting) << c.name;
        EXPECT_EQ(role.stripText(), c.strip) << c.name;
    }
}

TEST(FleetPhaseTest, FleetCount) {
    FleetRole decided;
    decided.decision = FleetDecision{"Go?", none, none, none, none};
    FleetRole waitingBelow;
    waitingBelow.subgoals = {FleetSubGoal{}};
    waitingBelow.subgoals[0].workstreams = {workstream("w", FleetAgentStatus::waiting)};
    FleetRole calm;
    calm.workstreams = {workstream("c")};

    FleetState fleet{1, {decided, waitingBelow, calm}, none, none};
    EXPECT_FALSE(fleet.isEmpty());
    EXPECT_EQ(fleet.needsYouCount(), 2u);
    FleetProposal proposal;
    proposal.title = "Retention";
    fleet.proposal = proposal;
    EXPECT_EQ(fleet.needsYouCount(), 3u);
    EXPECT_TRUE(FleetState{}.isEmpty());
    EXPECT_EQ(FleetState{}.needsYouCount(), 0u);
}

TEST(FleetPhaseTest, FieldWiseConstruction) {
    const FleetRole role{"r", "Revenue", FleetGoal{}, {}, "Grow", {}, none, {}, none, "t", true, {}, 5.0, {}, {}};
    EXPECT_EQ(role.existing, 5.0);
    EXPECT_TRUE(role.isSample);
    EXPECT_FALSE(role.table);
    EXPECT_TRUE(role.context.empty());
    const FleetSubGoal sub{"s", "Sub", FleetGoal{}, {}, "sig", "t", true, "hint", {}, none, {}, {}};
    EXPECT_TRUE(sub.optional);
    EXPECT_FALSE(sub.table);
    EXPECT_FALSE(sub.trend);
    const FleetTable table{"T", {"a"}, {none}, {{FleetTable::Cell::ofNumber(1)}}, "n"};
    EXPECT_EQ(table.rows.size(), 1u);
}

}  // namespace
}  // namespace OstrelCore
