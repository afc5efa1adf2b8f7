#include "OstrelCore/FleetStanding.h"

#include "OstrelCore/FleetWorkstream.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;

// Baseline 100 on 2025-01-01, target 200 by 2025-01-11.
FleetGoal straightGoal() {
    FleetGoal goal;
    goal.target = 200;
    goal.baseline = 100;
    goal.startDay = "2025-01-01";
    goal.byDay = "2025-01-11";
    return goal;
}

FleetGoal plannedGoal(std::vector<FleetPoint> plan) {
    FleetGoal goal;
    goal.target = 99;
    goal.plan = std::move(plan);
    return goal;
}

TEST(FleetStandingTest, StraightLineFromBaselineToTarget) {
    const auto goal = straightGoal();
    const std::vector<std::pair<std::string, double>> cases{
        {"2025-01-06", 150}, {"2024-12-31", 100}, {"2025-01-01", 100}, {"2025-01-02", 110},
        {"2025-01-11", 200}, {"2025-02-01", 200}, {"soon", 200},       {"", 200},
    };
    for (const auto& [day, expected] : cases) EXPECT_DOUBLE_EQ(goal.planOn(day), expected) << day;
    EXPECT_EQ(goal.span(), 100);
    EXPECT_EQ(goal.planLine("2024-01-01", "2026-01-01"),
              (std::vector<FleetPoint>{{"2025-01-01", 100}, {"2025-01-11", 200}}));
}

TEST(FleetStandingTest, StraightLineNeedsBothReadableDaysAndABaseline) {
    auto noBy = straightGoal();
    noBy.byDay.reset();
    auto badStart = straightGoal();
    badStart.startDay = "January";
    auto noBaseline = straightGoal();
    noBaseline.baseline.reset();
    for (const auto& goal : {noBy, badStart, noBaseline}) {
        for (const char* day : {"2024-12-31", "2025-01-06", "2025-02-01"}) EXPECT_DOUBLE_EQ(goal.planOn(day), 200) << day;
    }
    EXPECT_TRUE(noBy.planLine("a", "b").empty());
    EXPECT_EQ(noBy.span(), 100);
    EXPECT_FALSE(noBaseline.span());
    // The line is drawn from the stored days even when one does not read.
    EXPECT_EQ(badStart.planLine("a", "b"), (std::vector<FleetPoint>{{"January", 200}, {"2025-01-11", 200}}));
}

TEST(FleetStandingTest, StartOnOrAfterTheGoalDayNeverDividesByZero) {
    auto goal = straightGoal();
    goal.startDay = "2025-01-11";
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-11"), 100);
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-12"), 200);
    goal.startDay = "2025-01-20";
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-15"), 100);
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-21"), 200);
}

TEST(FleetStandingTest, PlanPointsInAnyStoredOrder) {
    const std::vector<std::vector<FleetPoint>> orders{
        {{"2025-01-01", 10}, {"2025-01-11", 30}, {"2025-01-21", 30}},
        {{"2025-01-21", 30}, {"2025-01-01", 10}, {"2025-01-11", 30}},
    };
    for (const auto& plan : orders) {
        auto goal = plannedGoal(plan);
        // Plan points win over a straight line.
        goal.baseline = 0;
        goal.startDay = "2025-01-01";
        goal.byDay = "2025-01-21";
        const std::vector<std::pair<std::string, double>> cases{
            {"2024-12-01", 10}, {"2025-01-01", 10}, {"2025-01-06", 20},
            {"2025-01-11", 30}, {"2025-01-15", 30}, {"2025-03-01", 30},
        };
        for (const auto& [day, expected] : cases) EXPECT_DOUBLE_EQ(goal.planOn(day), expected) << day;
        EXPECT_EQ(goal.planLine("x", "y"),
                  (std::vector<FleetPoint>{{"2025-01-01", 10}, {"2025-01-11", 30}, {"2025-01-21", 30}}));
        goal.baseline.reset();
        EXPECT_EQ(goal.span(), 20);
    }
}

TEST(FleetStandingTest, SameDayPlanPointsKeepTheirOrder) {
    const auto goal = plannedGoal({{"2025-01-11", 50}, {"2025-01-01", 0}, {"2025-01-11", 60}});
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-06"), 25);
    EXPECT_DOUBLE_EQ(goal.planOn("2025-02-01"), 60);
    EXPECT_EQ(goal.span(), 60);
}

TEST(FleetStandingTest, UnreadablePlanPointsDoNotCountForValuesButDoForTheLine) {
    auto goal = plannedGoal({{"2025-01-01", 10}, {"later", 30}});
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-06"), 99);
    EXPECT_FALSE(goal.span());
    EXPECT_EQ(goal.planLine("a", "b"), (std::vector<FleetPoint>{{"2025-01-01", 10}, {"later", 30}}));
    goal.baseline = 0;
    goal.startDay = "2025-01-01";
    goal.byDay = "2025-01-11";
    EXPECT_DOUBLE_EQ(goal.planOn("2025-01-06"), 49.5);
    EXPECT_EQ(goal.span(), 99);
}

TEST(FleetStandingTest, CountUnit) {
    FleetGoal goal;
    goal.metric = "Signups";
    EXPECT_EQ(goal.countUnit(), "signups");
    goal.unit = "calls";
    EXPECT_EQ(goal.countUnit(), "calls");
}

TEST(FleetStandingTest, StandingAgainstPlan) {
    struct Case {
        std::optional<double> actual;
        std::optional<double> plan;
        FleetDirection direction;
        std::optional<double> span;
        FleetStanding expected;
    };
    const auto up = FleetDirection::up;
    const auto down = FleetDirection::down;
    const std::vector<Case> cases{
        {104, 100, up, std::nullopt, FleetStanding::onPlan},
        {95, 100, up, std::nullopt, FleetStanding::onPlan},
        {106, 100, up, std::nullopt, FleetStanding::ahead},
        {94.9, 100, up, std::nullopt, FleetStanding::behind},
        {94, 100, down, std::nullopt, FleetStanding::ahead},
        {106, 100, down, std::nullopt, FleetStanding::behind},
        {105, 100, down, std::nullopt, FleetStanding::onPlan},
        {1002, 1000, up, 20, FleetStanding::ahead},
        {999, 1000, up, 20, FleetStanding::onPlan},
        {998.9, 1000, up, 20, FleetStanding::behind},
        {1002, 1000, up, 0, FleetStanding::onPlan},
        {1049, 1000, up, std::nullopt, FleetStanding::onPlan},
        {1049, 1000, up, 5000, FleetStanding::onPlan},  // the wider span allowance is not taken
        {0, 0, up, std::nullopt, FleetStanding::onPlan},
        {0.001, 0, up, std::nullopt, FleetStanding::ahead},
        {-0.001, 0, up, std::nullopt, FleetStanding::behind},
        {-104, -100, up, std::nullopt, FleetStanding::onPlan},
        {-106, -100, up, std::nullopt, FleetStanding::behind},
        {std::nullopt, 100, up, std::nullopt, FleetStanding::unknown},
        {100, std::nullopt, up, 10, FleetStanding::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standingOf(c.actual, c.plan, c.direction, c.span), c.expected)
            << c.actual.value_or(-1) << " against " << c.plan.value_or(-1);
    }
}

TEST(FleetStandingTest, TextsAndLabels) {
    const std::vector<std::tuple<FleetStanding, std::string, std::string>> cases{
        {FleetStanding::ahead, "ahead", "Ahead of plan"},
        {FleetStanding::onPlan, "onPlan", "On plan"},
        {FleetStanding::behind, "behind", "Behind plan"},
        {FleetStanding::unknown, "unknown", "No numbers yet"},
    };
    for (const auto& [standing, raw, text] : cases) {
        EXPECT_EQ(toString(standing), raw);
        EXPECT_EQ(fleetStandingFromString(raw), standing);
        EXPECT_EQ(label(standing), text);
        EXPECT_EQ(isBehind(standing), standing == FleetStanding::behind);
    }
    for (const char* text : {"OnPlan", "Ahead", "", "on plan"}) EXPECT_FALSE(fleetStandingFromString(text)) << text;
    const std::vector<std::pair<FleetAgentStatus, std::string>> statuses{
        {FleetAgentStatus::running, "Running"},
        {FleetAgentStatus::waiting, "Needs you"},
        {FleetAgentStatus::blocked, "Blocked"},
        {FleetAgentStatus::idle, "Idle"},
    };
    for (const auto& [status, text] : statuses) EXPECT_EQ(label(status), text);
}

FleetStep step(double actual, double plan) {
    FleetStep s;
    s.actual = actual;
    s.plan = plan;
    return s;
}

TEST(FleetStandingTest, StepsAndContributionsUseTheFivePercentRule) {
    EXPECT_EQ(step(95, 100).standing(), FleetStanding::onPlan);
    EXPECT_EQ(step(94.9, 100).standing(), FleetStanding::behind);
    EXPECT_EQ(step(200, 100).standing(), FleetStanding::ahead);
    EXPECT_EQ(step(0, 0).standing(), FleetStanding::onPlan);
    EXPECT_EQ((FleetContribution{90, 100}).standing(), FleetStanding::behind);
    EXPECT_EQ((FleetContribution{90, 100}).shortBy(), 10);
    EXPECT_EQ((FleetContribution{120, 100}).shortBy(), 0);
}

TEST(FleetStandingTest, ChainBottleneck) {
    FleetWorkstream ws;
    ws.chain = {step(100, 100), step(50, 100), step(10, 100), step(100, 100)};
    EXPECT_EQ(ws.bottleneckIndex(), 1u);
    ASSERT_TRUE(ws.bottleneck());
    EXPECT_EQ(ws.bottleneck()->actual, 50);
    EXPECT_TRUE(ws.lagsBecause(2));
    EXPECT_FALSE(ws.lagsBecause(1));  // the bottleneck itself
    EXPECT_FALSE(ws.lagsBecause(3));  // after the bottleneck but on plan
    EXPECT_FALSE(ws.lagsBecause(0));
    EXPECT_EQ(ws.standing(), FleetStanding::behind);

    // A contribution decides over the chain.
    ws.contribution = FleetContribution{105, 100};
    EXPECT_EQ(ws.standing(), FleetStanding::onPlan);
    ws.contribution = FleetContribution{200, 100};
    EXPECT_EQ(ws.standing(), FleetStanding::ahead);

    FleetWorkstream onPlan;
    onPlan.chain = {step(300, 100), step(100, 100)};
    EXPECT_EQ(onPlan.standing(), FleetStanding::onPlan);  // never ahead without a contribution
    EXPECT_FALSE(onPlan.bottleneckIndex());
    EXPECT_FALSE(onPlan.bottleneck());
    EXPECT_FALSE(onPlan.lagsBecause(1));
    EXPECT_EQ(FleetWorkstream{}.standing(), FleetStanding::unknown);
}

FleetDraft draft(const std::string& id, FleetDraftState state) {
    FleetDraft d;
    d.id = id;
    d.state = state;
    return d;
}

TEST(FleetStandingTest, DraftsAndWhatIsShown) {
    struct Case {
        FleetAgentStatus status;
        std::vector<FleetDraftState> drafts;
        bool needsYou;
        FleetAgentStatus shown;
    };
    using S = FleetAgentStatus;
    using D = FleetDraftState;
    const std::vector<Case> cases{
        {S::blocked, {D::pending}, true, S::waiting},
        {S::running, {D::approved, D::pending}, true, S::waiting},
        {S::idle, {D::approved, D::posted}, false, S::idle},
        {S::waiting, {}, true, S::waiting},
        {S::running, {}, false, S::running},
    };
    for (const auto& c : cases) {
        FleetWorkstream ws;
        ws.status = c.status;
        for (const auto state : c.drafts) ws.drafts.push_back(draft("d", state));
        EXPECT_EQ(ws.needsYou(), c.needsYou) << toString(c.status);
        EXPECT_EQ(ws.shownStatus(), c.shown) << toString(c.status);
    }
    FleetWorkstream ws;
    ws.drafts = {draft("a", D::pending), draft("b", D::posted), draft("c", D::pending)};
    EXPECT_EQ(ws.pendingDrafts(), (std::vector<FleetDraft>{draft("a", D::pending), draft("c", D::pending)}));
}

TEST(FleetStandingTest, RunningNowWithinTwentyMinutes) {
    const auto now = at("2025-03-07T12:00:00Z");
    struct Case {
        const char* name;
        FleetAgentStatus status;
        std::optional<std::string> updatedAt;
        std::optional<std::string> lastRun;
        bool expected;
    };
    const std::vector<Case> cases{
        {"updated 1200 s ago", FleetAgentStatus::running, "2025-03-07T11:40:00Z", std::nullopt, true},
        {"updated 1201 s ago", FleetAgentStatus::running, "2025-03-07T11:39:59Z", std::nullopt, false},
        {"fractional seconds", FleetAgentStatus::running, "2025-03-07T11:40:00.000Z", std::nullopt, true},
        {"a later last run", FleetAgentStatus::running, "2025-03-07T10:00:00Z", "2025-03-07T11:50:00Z", true},
        {"an older last run", FleetAgentStatus::running, "2025-03-07T11:50:00Z", "2025-03-07T10:00:00Z", true},
        {"only a last run", FleetAgentStatus::running, std::nullopt, "2025-03-07T11:45:00Z", true},
        {"both old", FleetAgentStatus::running, "2025-03-07T10:00:00Z", "2025-03-07T09:00:00Z", false},
        {"in the future", FleetAgentStatus::running, "2025-03-08T12:00:00Z", std::nullopt, true},
        {"no time", FleetAgentStatus::running, std::nullopt, std::nullopt, false},
        {"unreadable times", FleetAgentStatus::running, "recently", "soon", false},
        {"waiting", FleetAgentStatus::waiting, "2025-03-07T11:59:00Z", std::nullopt, false},
        {"idle", FleetAgentStatus::idle, "2025-03-07T11:59:00Z", std::nullopt, false},
    };
    for (const auto& c : cases) {
        FleetWorkstream ws;
        ws.status = c.status;
        ws.updatedAt = c.updatedAt;
        if (c.lastRun) ws.schedule = FleetSchedule(std::nullopt, c.lastRun, std::nullopt, 0, {});
        EXPECT_EQ(ws.isRunningNow(now), c.expected) << c.name;
    }
}

TEST(FleetStandingTest, ContributionAndDetailLines) {
    FleetWorkstream ws;
    ws.why = "Because the funnel leaks";
    EXPECT_FALSE(ws.contributionLine("$"));
    EXPECT_EQ(ws.detailLine(), "Because the funnel leaks");
    ws.contribution = FleetContribution{1500, 2000};
    EXPECT_EQ(ws.contributionLine("$"), "$1.5K");
    EXPECT_EQ(ws.contributionLine("calls"), "1,500 calls");
    EXPECT_EQ(ws.contributionLine(std::nullopt), "1,500");
}

TEST(FleetStandingTest, SubMeasureTextAndProgress) {
    struct Case {
        std::optional<double> actual;
        std::optional<double> target;
        std::optional<std::string> value;
        std::string text;
        std::optional<double> progress;
    };
    const std::vector<Case> cases{
        {3, 10, std::nullopt, "3 of 10", 0.3},
        {15, 10, std::nullopt, "15 of 10", 1},
        {std::nullopt, 10, "ignored", "0 of 10", 0},
        {-2, 10, std::nullopt, "-2 of 10", 0},
        {3, 0, std::nullopt, "3 of 0", std::nullopt},
        {3, -5, std::nullopt, "3 of -5", std::nullopt},
        {std::nullopt, std::nullopt, "12 calls", "12 calls", std::nullopt},
        {7, std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const FleetSub sub{"Calls", c.actual, c.target, c.value};
        EXPECT_EQ(sub.text(), c.text);
        ASSERT_EQ(sub.progress().has_value(), c.progress.has_value()) << c.text;
        if (c.progress) {
            EXPECT_DOUBLE_EQ(*sub.progress(), *c.progress) << c.text;
        }
    }
}

}  // namespace
}  // namespace OstrelCore
