#include "OstrelCore/FleetChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

constexpr double near = 1e-9;

FleetRole goalWith(FleetGoal goal, std::vector<FleetPoint> series = {}) {
    FleetRole role;
    role.id = "g";
    role.name = "Goal";
    role.goal = std::move(goal);
    role.series = std::move(series);
    return role;
}

FleetGoal target(double value) {
    FleetGoal goal;
    goal.target = value;
    return goal;
}

FleetWorkstream experimenting(std::string name, std::string experimentId, std::string text) {
    FleetWorkstream workstream;
    workstream.id = name;
    workstream.name = std::move(name);
    workstream.experiment = FleetExperiment{std::move(experimentId), std::move(text), std::nullopt};
    return workstream;
}

std::vector<double> xs(const std::vector<FleetChart::Pt>& points) {
    std::vector<double> values;
    for (const auto& point : points) values.push_back(point.x);
    return values;
}

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], near) << what << " #" << i;
}

TEST(FleetChartTest, NiceTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double from, to;
        int maxSteps;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        // Step 20, as 10 would need 10 steps.
        {0, 100, 5, {0, 20, 40, 60, 80, 100}},
        // Step 50 from the multiple at or below the start.
        {812.5, 1000, 5, {800, 850, 900, 950, 1000}},
        {0, 0.3, 5, {0, 0.1, 0.2, 0.3}},
        {0, 75, 5, {0, 20, 40, 60}},
        {0, 10, 4, {0, 2.5, 5, 7.5, 10}},
        // A range reaching below zero still starts the axis at zero.
        {-50, 100, 5, {0, 50, 100}},
        {5, 5, 5, {5}},
        {-3, -3, 5, {0}},
        {3, 2, 5, {3}},
        {nan, 1, 5, {0}},
        {1, infinity, 5, {1}},
        // A range wholly below zero has no multiple from zero up to it.
        {-10, -5, 5, {0}},
        // No steps at all reads as one step.
        {0, 100, 0, {0, 100}},
    };
    for (const auto& c : cases) {
        const auto ticks = FleetChart::niceTicks(c.from, c.to, c.maxSteps);
        // Exact: rounded to six decimals, so 0.3 is 0.3 and not 0.30000000000000004.
        EXPECT_EQ(ticks, c.expected) << c.from << " to " << c.to;
    }
    EXPECT_EQ(FleetChart::niceTicks(10, 5), (std::vector<double>{0, 2, 4, 6, 8, 10}));
}

TEST(FleetChartTest, NiceTicksEndForIndicesBeyondWholeDoubles) {
    const auto ticks = FleetChart::niceTicks(1e17, 1e17 + 32, 5);
    EXPECT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 6u);
}

TEST(FleetChartTest, AxisStart) {
    struct Case {
        double low, top, expected;
    };
    const std::vector<Case> cases{
        {10, 100, 0},      // below 40 percent of the top
        {39.9, 100, 0},
        {40, 100, 20},     // a = 25, step 20
        {850, 1000, 800},  // a = 812.5, step 50
        {100, 100, 100},
        {0, 100, 0},
        {-5, 100, 0},
        {50, 0, 0},
        {50, -10, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FleetChart::axisStart(c.low, c.top), c.expected) << c.low << "/" << c.top;
}

TEST(FleetChartTest, TickLabels) {
    struct Case {
        double value;
        std::optional<std::string> unit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {1500, std::nullopt, "1,500"},
        {2.3456, std::nullopt, "2.35"},
        {0.5, std::nullopt, "0.5"},
        {0, std::nullopt, "0"},
        {1234567.891, std::nullopt, "1,234,567.89"},
        {-3, std::nullopt, "-3"},
        // Money reads as an amount; every other unit keeps the plain label.
        {1.5, "$K", "$1.5K"},
        {1500, "USD", "US$1.5K"},
        {40, "%", "40"},
        {1500, "visits", "1,500"},
    };
    for (const auto& c : cases) EXPECT_EQ(FleetChart::tickLabel(c.value, c.unit), c.expected) << c.value;
    EXPECT_EQ(FleetChart::tickLabel(2500.5), "2,500.5");
}

TEST(FleetChartTest, TodayThatIsNotADayGivesNoChart) {
    const auto role = goalWith(target(100), {{"2026-03-01", 10}});
    for (const char* today : {"", "soon", "2026-13-01", "2026-03-10T10:00:00Z"})
        EXPECT_FALSE(FleetChart::of(role, today)) << today;
    EXPECT_TRUE(FleetChart::of(role, "2026-03-10"));
}

TEST(FleetChartTest, GoalWithoutPointsOrDaysRunsThirtyDaysFromToday) {
    const auto chart = FleetChart::of(goalWith(target(0)), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->todayX, 0);
    EXPECT_TRUE(chart->actual.empty());
    EXPECT_TRUE(chart->plan.empty());
    EXPECT_FALSE(chart->actualNow);
    EXPECT_FALSE(chart->planNow);
    EXPECT_EQ(chart->yMax, 1);
    EXPECT_EQ(chart->yMin, 0);
    EXPECT_EQ(chart->startLabel, "Mar 10");
    EXPECT_EQ(chart->endDayLabel, "Apr 9");
    EXPECT_EQ(chart->endLabel, "");
    // Mar 15 sits too near the left edge; Apr 1 is at 22 of 30 days.
    ASSERT_EQ(chart->ticks.size(), 1u);
    EXPECT_EQ(chart->ticks[0].label, "Apr 1");
    EXPECT_NEAR(chart->ticks[0].x, 22.0 / 30, near);
    ASSERT_EQ(chart->yTicks.size(), 3u);
    EXPECT_EQ(chart->yTicks[1], (FleetChart::YTick{0.6, 0.6, "0.6"}));
}

TEST(FleetChartTest, PastGoalDayStillEndsTheWindowAfterToday) {
    auto goal = target(100);
    goal.startDay = "2026-02-01";
    goal.byDay = "2026-03-01";
    const auto chart = FleetChart::of(goalWith(goal), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_NEAR(chart->todayX, 37.0 / 38, near);
    EXPECT_EQ(chart->startLabel, "Feb 1");
    EXPECT_EQ(chart->endDayLabel, "Mar 11");
    EXPECT_EQ(chart->endLabel, "Goal \u00B7 Mar 1");
}

TEST(FleetChartTest, ActualLineAndAxisFromZero) {
    const auto role = goalWith(target(100), {{"2026-03-01", 10}, {"2026-03-05", 35}, {"2026-03-10", 60}});
    const auto chart = FleetChart::of(role, "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->yMax, 100);
    EXPECT_EQ(chart->yMin, 0);
    // Window Mar 1 to today + 30 (Apr 9): 39 days.
    expectNear(xs(chart->actual), {0, 4.0 / 39, 9.0 / 39}, "x");
    expectNear({chart->actual[0].y, chart->actual[1].y, chart->actual[2].y}, {0.1, 0.35, 0.6}, "y");
    EXPECT_NEAR(chart->todayX, 9.0 / 39, near);
    ASSERT_TRUE(chart->actualNow);
    EXPECT_NEAR(*chart->actualNow, 0.6, near);
    EXPECT_EQ(chart->targetY, 1);
    // No baseline and no plan points: no plan line, so no plan value today either.
    EXPECT_TRUE(chart->plan.empty());
    EXPECT_FALSE(chart->planNow);
    const std::vector<FleetChart::YTick> ticks{{0, 0, "0"}, {0.6, 60, "60"}, {1, 100, "100"}};
    EXPECT_EQ(chart->yTicks, ticks);
}

TEST(FleetChartTest, HighValuesStartTheAxisNearThem) {
    auto goal = target(1000);
    goal.unit = "$";
    const auto chart = FleetChart::of(goalWith(goal, {{"2026-03-01", 850}, {"2026-03-08", 990}}), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->yMin, 800);
    EXPECT_EQ(chart->yMax, 1000);
    EXPECT_NEAR(chart->actual[0].y, 0.25, near);
    // 800, 850, 900, 950, 1000 keep their first, middle and last; money labels as amounts.
    const std::vector<FleetChart::YTick> ticks{{0, 800, "$800"}, {0.5, 900, "$900"}, {1, 1000, "$1K"}};
    EXPECT_EQ(chart->yTicks, ticks);
    EXPECT_FALSE(chart->axisUnit);
}

TEST(FleetChartTest, AxisUnitOnlyForPlainUnits) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt}, {"", std::nullopt},        {"%", std::nullopt},
        {"$K", std::nullopt},         {"USD", std::nullopt},     {"visits", "visits"},
    };
    for (const auto& [unit, expected] : cases) {
        auto goal = target(10);
        goal.unit = unit;
        const auto chart = FleetChart::of(goalWith(goal), "2026-03-10");
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->axisUnit, expected) << unit.value_or("(none)");
    }
}

TEST(FleetChartTest, DownGoalKeepsItsBaselineOnTheChart) {
    FleetGoal goal = target(50);
    goal.direction = FleetDirection::down;
    goal.baseline = 80;
    goal.startDay = "2026-03-01";
    goal.byDay = "2026-03-31";
    const auto chart = FleetChart::of(goalWith(goal, {{"2026-03-05", 70}, {"2026-03-10", 65}}), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->yMax, 80);
    EXPECT_EQ(chart->yMin, 40);
    // The plan line starts at the baseline on the start day, the very top of the axis.
    ASSERT_EQ(chart->plan.size(), 2u);
    EXPECT_EQ(chart->plan[0], (FleetChart::Pt{0, 1}));
    EXPECT_NEAR(chart->plan[1].x, 1, near);
    EXPECT_NEAR(chart->plan[1].y, 0.25, near);
    // Today, day 9 of 30, the plan stands at 80 − 30 × 9 / 30 = 71.
    ASSERT_TRUE(chart->planNow);
    EXPECT_NEAR(*chart->planNow, 31.0 / 40, near);
    EXPECT_NEAR(chart->targetY, 0.25, near);
}

TEST(FleetChartTest, PlanPointsAboveTheTopAreDrawnAtMostAtOnePointOne) {
    FleetGoal goal = target(100);
    goal.plan = {{"2026-03-20", 500}, {"2026-03-05", 20}};
    const auto chart = FleetChart::of(goalWith(goal, {{"2026-03-01", 10}}), "2026-03-10");
    ASSERT_TRUE(chart);
    // The plan's own points count for the bottom of the axis, not for its top.
    EXPECT_EQ(chart->yMax, 100);
    EXPECT_EQ(chart->yMin, 0);
    // Sorted by day; the first point is carried to the left edge.
    ASSERT_EQ(chart->plan.size(), 3u);
    EXPECT_EQ(chart->plan[0].x, 0);
    EXPECT_NEAR(chart->plan[0].y, 0.2, near);
    EXPECT_NEAR(chart->plan[1].x, 4.0 / 39, near);
    EXPECT_NEAR(chart->plan[2].y, 1.1, near);
    ASSERT_TRUE(chart->planNow);
}

TEST(FleetChartTest, PlanLineNeedsABaselineOrTwoPlanPoints) {
    struct Case {
        std::optional<double> baseline;
        std::vector<FleetPoint> plan;
        std::size_t points;
    };
    const std::vector<Case> cases{
        {std::nullopt, {{"2026-03-20", 50}}, 0},
        {std::nullopt, {}, 0},
        {std::nullopt, {{"2026-03-05", 20}, {"2026-03-20", 50}}, 3},
        {5, {}, 2},
        {5, {{"2026-03-20", 50}}, 2},
    };
    for (const auto& c : cases) {
        FleetGoal goal = target(100);
        goal.baseline = c.baseline;
        goal.plan = c.plan;
        goal.startDay = "2026-03-01";
        goal.byDay = "2026-04-01";
        const auto chart = FleetChart::of(goalWith(goal, {{"2026-03-02", 10}}), "2026-03-10");
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->plan.size(), c.points) << c.plan.size();
        EXPECT_EQ(chart->planNow.has_value(), c.points > 0) << c.plan.size();
    }
}

TEST(FleetChartTest, EqualValuesFlattenToTheBottom) {
    const auto chart = FleetChart::of(goalWith(target(50), {{"2026-03-01", 50}, {"2026-03-10", 50}}), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->yMin, 50);
    EXPECT_EQ(chart->yMax, 50);
    EXPECT_EQ(chart->yTicks, (std::vector<FleetChart::YTick>{{0, 50, "50"}}));
    for (const auto& point : chart->actual) EXPECT_EQ(point.y, 0);
    EXPECT_EQ(chart->targetY, 0);
    EXPECT_EQ(chart->actualNow, 0);
}

TEST(FleetChartTest, DateTicksKeepOffTheEdgesAndApart) {
    struct Case {
        std::string start, today, end;
        std::string startLabel, endDayLabel;
        std::vector<FleetChart::Tick> ticks;
    };
    const std::vector<Case> cases{
        // 59 days: Feb 1 sits at 0.017, Feb 15 at 0.254, Mar 1 at 0.492, Mar 15 at 0.729.
        {"2026-01-31", "2026-03-01", "2026-03-31", "Jan 31", "Mar 31",
         {{15.0 / 59, "Feb 15"}, {29.0 / 59, "Mar 1"}, {43.0 / 59, "Mar 15"}}},
        // Across a new year the edges and the first of January carry the year.
        {"2025-12-10", "2026-01-05", "2026-02-10", "Dec 10 \u201925", "Feb 10 \u201926",
         {{22.0 / 62, "Jan 1 \u201926"}, {36.0 / 62, "Jan 15"}}},
        // 100 days: Feb 15 and Mar 15 follow the tick before them by only 0.14.
        {"2026-01-01", "2026-02-01", "2026-04-11", "Jan 1", "Apr 11", {{0.31, "Feb 1"}, {0.59, "Mar 1"}}},
    };
    for (const auto& c : cases) {
        FleetGoal goal = target(10);
        goal.startDay = c.start;
        goal.byDay = c.end;
        const auto chart = FleetChart::of(goalWith(goal), c.today);
        ASSERT_TRUE(chart) << c.start;
        EXPECT_EQ(chart->startLabel, c.startLabel);
        EXPECT_EQ(chart->endDayLabel, c.endDayLabel);
        ASSERT_EQ(chart->ticks.size(), c.ticks.size()) << c.start;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            EXPECT_EQ(chart->ticks[i].label, c.ticks[i].label) << c.start;
            EXPECT_NEAR(chart->ticks[i].x, c.ticks[i].x, near) << c.start;
        }
    }
}

TEST(FleetChartTest, LongWindowsStillGiveAFewTicks) {
    FleetGoal goal = target(10);
    goal.startDay = "1900-01-01";
    const auto chart = FleetChart::of(goalWith(goal), "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_GE(chart->ticks.size(), 1u);
    EXPECT_LE(chart->ticks.size(), 4u);
    EXPECT_EQ(chart->startLabel, "Jan 1 \u201900");
}

TEST(FleetChartTest, UnreadableDaysAreLeftOut) {
    FleetGoal goal = target(100);
    goal.startDay = "someday";
    goal.byDay = "later";
    FleetRole role = goalWith(goal, {{"2026-03-01", 10}, {"March", 20}, {"2026-03-10", 30}});
    role.markers = {{"m1", "2026-03-05", std::nullopt}, {"m2", "soon", std::nullopt}};
    const auto chart = FleetChart::of(role, "2026-03-10");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->actual.size(), 2u);
    ASSERT_EQ(chart->markers.size(), 1u);
    EXPECT_EQ(chart->markers[0].id, "m1");
    // An unreadable goal day ends the window at today + 30, but still labels the right edge.
    EXPECT_EQ(chart->endDayLabel, "Apr 9");
    EXPECT_EQ(chart->endLabel, "Goal \u00B7 later");
}

TEST(FleetChartTest, MarkersNamingOwnExperimentsWin) {
    FleetRole role = goalWith(target(100), {{"2026-03-01", 10}});
    role.workstreams = {experimenting("Outreach", "e1", "Shorter emails"), experimenting("Ads", "e2", "New copy")};
    role.markers = {{"e1", "2026-03-05", "Emails"}, {"launch", "2026-03-06", std::nullopt}};
    EXPECT_EQ(role.chartMarkers(), (std::vector<FleetMarker>{role.markers[0]}));
    EXPECT_EQ(role.markerCaption(), "e1 \u00B7 Outreach: Shorter emails");
    const auto chart = FleetChart::of(role, "2026-03-10");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->markers.size(), 1u);
    EXPECT_EQ(chart->markers[0].id, "Emails");
    EXPECT_NEAR(chart->markers[0].x, 4.0 / 39, near);
}

TEST(FleetChartTest, MarkersWithoutAMatchAreAllShownWithoutCaption) {
    FleetRole role = goalWith(target(100), {{"2026-03-01", 10}});
    role.markers = {{"x1", "2026-03-05", std::nullopt}, {"launch", "2026-03-06", "Launch"}};
    // Experiments of sub-goals' workstreams are not the goal's own.
    FleetSubGoal sub;
    sub.workstreams = {experimenting("Outreach", "x1", "Shorter emails")};
    role.subgoals = {sub};
    role.workstreams = {experimenting("Ads", "e2", "New copy")};
    EXPECT_EQ(role.chartMarkers(), role.markers);
    EXPECT_FALSE(role.markerCaption());
    const auto chart = FleetChart::of(role, "2026-03-10");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->markers.size(), 2u);
    EXPECT_EQ(chart->markers[0].id, "x1");
    EXPECT_EQ(chart->markers[1].id, "Launch");
}

TEST(FleetChartTest, TwoMatchingExperimentsHaveNoCaption) {
    FleetRole role = goalWith(target(100));
    role.workstreams = {experimenting("Outreach", "e1", "Shorter emails"), experimenting("Ads", "e2", "New copy")};
    role.markers = {{"e2", "2026-03-06", std::nullopt}, {"e1", "2026-03-05", std::nullopt}};
    EXPECT_EQ(role.chartMarkers(), role.markers);
    EXPECT_FALSE(role.markerCaption());
    role.markers.pop_back();
    EXPECT_EQ(role.markerCaption(), "e2 \u00B7 Ads: New copy");
}

FleetMetric metricOf(std::vector<FleetPoint> series, std::optional<double> target = std::nullopt) {
    FleetMetric metric;
    metric.series = std::move(series);
    metric.target = target;
    return metric;
}

TEST(FleetMetricChartTest, NothingToDraw) {
    EXPECT_FALSE(FleetMetricChart::of(metricOf({})));
    EXPECT_FALSE(FleetMetricChart::of(metricOf({{"2026-03-01", 1}, {"soon", 2}})));
}

TEST(FleetMetricChartTest, SinglePointSitsInTheMiddle) {
    const auto chart = FleetMetricChart::of(metricOf({{"2026-03-01", 7}}));
    ASSERT_TRUE(chart);
    EXPECT_NEAR(chart->lo, 7 - 0.62, near);
    EXPECT_NEAR(chart->hi, 7 + 0.62, near);
    ASSERT_EQ(chart->points.size(), 1u);
    EXPECT_EQ(chart->points[0].x, 0);
    EXPECT_NEAR(chart->points[0].y, 0.5, near);
    EXPECT_FALSE(chart->targetY);
}

TEST(FleetMetricChartTest, TargetWidensTheRange) {
    const auto chart = FleetMetricChart::of(metricOf({{"2026-03-01", 10}, {"2026-03-11", 20}}, 30));
    ASSERT_TRUE(chart);
    // 10 to 30 with a margin of 2.4 each side.
    EXPECT_NEAR(chart->lo, 7.6, near);
    EXPECT_NEAR(chart->hi, 32.4, near);
    expectNear(xs(chart->points), {0, 1}, "x");
    EXPECT_NEAR(chart->points[0].y, 2.4 / 24.8, near);
    EXPECT_NEAR(chart->points[1].y, 12.4 / 24.8, near);
    ASSERT_TRUE(chart->targetY);
    EXPECT_NEAR(*chart->targetY, 22.4 / 24.8, near);
}

TEST(FleetMetricChartTest, DaysSpreadOverTheirOwnRange) {
    const auto chart = FleetMetricChart::of(metricOf({{"2026-03-01", 1}, {"2026-03-02", 2}}));
    ASSERT_TRUE(chart);
    expectNear(xs(chart->points), {0, 1}, "adjacent");
    const auto sameDay = FleetMetricChart::of(metricOf({{"2026-03-01", 1}, {"2026-03-01", 3}}));
    ASSERT_TRUE(sameDay);
    expectNear(xs(sameDay->points), {0, 0}, "same day");
    const auto spread = FleetMetricChart::of(metricOf({{"2026-03-01", 1}, {"2026-03-03", 2}, {"2026-03-05", 4}}));
    ASSERT_TRUE(spread);
    expectNear(xs(spread->points), {0, 0.5, 1}, "spread");
}

}  // namespace
}  // namespace OstrelCore
