#include "OstrelCore/GoalCockpit.h"

#include "OstrelCore/GoalNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

const std::string today = "2025-03-20";

// The day text `offset` days after today (before it when negative).
std::string day(std::int64_t offset) { return FleetDay::string(*FleetDay::number(today) + offset); }
std::string label(std::int64_t offset) { return FleetDay::shortText(day(offset)); }

FleetRole role(std::optional<std::string> startDay = std::nullopt, std::vector<FleetPoint> series = {}) {
    FleetRole role;
    role.goal.startDay = std::move(startDay);
    role.series = std::move(series);
    return role;
}

FleetSubGoal subgoalWith(std::vector<FleetPoint> series) {
    FleetSubGoal sub;
    sub.id = "sub";
    sub.series = std::move(series);
    return sub;
}

std::vector<double> positions(const std::vector<std::int64_t>& days, double span) {
    std::vector<double> result;
    for (const auto d : days) result.push_back(static_cast<double>(d) / span);
    return result;
}

TEST(GoalCockpitNumberTest, GoalWithoutAnyDataShowsADashAndADayLongAxisFromToday) {
    const auto number = GoalCockpit::number(role(), today);
    EXPECT_EQ(number.big, "—");
    EXPECT_EQ(number.plan, std::nullopt);
    EXPECT_EQ(number.due, std::nullopt);
    EXPECT_TRUE(number.actual.empty());
    EXPECT_TRUE(number.actualX.empty());
    EXPECT_TRUE(number.planLine.empty());
    EXPECT_TRUE(number.planX.empty());
    EXPECT_EQ(number.axis, (std::vector<std::string>{label(0), label(0), label(0), label(0), label(1)}));
}

TEST(GoalCockpitNumberTest, LabelNamesTheTargetAndTheTrimmedMetric) {
    struct Case {
        double target;
        std::string metric;
        std::optional<std::string> unit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {0, "Sign-ups", std::nullopt, "Sign-ups"},
        {0, " Sign-ups\t", std::nullopt, "Sign-ups"},
        {500, "Goal", std::nullopt, "of 500"},
        {500, "goal", std::nullopt, "of 500 goal"},
        {500, " \t", std::nullopt, "of 500"},
        {500, " Sign-ups\t", std::nullopt, "of 500 Sign-ups"},
        {500, "Sign-ups\n", std::nullopt, "of 500 Sign-ups\n"},
        {5000, "Revenue", "$", "of $5K Revenue"},
    };
    for (const auto& c : cases) {
        auto goal = role();
        goal.goal.target = c.target;
        goal.goal.metric = c.metric;
        goal.goal.unit = c.unit;
        EXPECT_EQ(GoalCockpit::number(goal, today).label, c.expected) << c.metric;
    }
}

TEST(GoalCockpitNumberTest, PlanRoundsHalvesAwayFromZeroAndDueUsesTheShortDay) {
    struct Case {
        double planned;
        std::string expected;
    };
    const std::vector<Case> cases{
        {12.5, "Plan says " + FleetFormat::amount(13, std::nullopt) + " by today"},
        {-12.5, "Plan says " + FleetFormat::amount(-13, std::nullopt) + " by today"},
        {12.4, "Plan says 12 by today"},
    };
    for (const auto& c : cases) {
        auto goal = role(day(-5), {{day(-1), 3}, {day(0), 4}});
        goal.goal.plan = {{day(-30), c.planned}, {day(30), c.planned}};
        EXPECT_EQ(GoalCockpit::number(goal, today).plan, c.expected) << c.planned;
    }

    const std::vector<std::pair<std::string, std::string>> dues{{"2025-04-07", "due Apr 7"}, {"soon", "due soon"}};
    for (const auto& [byDay, expected] : dues) {
        auto goal = role();
        goal.goal.byDay = byDay;
        EXPECT_EQ(GoalCockpit::number(goal, today).due, expected);
    }
}

TEST(GoalCockpitNumberTest, PlanDaysAndAxisFollowTheSpan) {
    struct Case {
        std::int64_t span;
        std::vector<std::int64_t> planDays;
        std::vector<std::int64_t> axisDays;
    };
    const std::vector<Case> cases{
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 2, 5, 7, 10}},
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 2, 4, 6, 9}},
        {30, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, {0, 7, 15, 22, 30}},
        {35, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 35}, {0, 8, 17, 26, 35}},
    };
    for (const auto& c : cases) {
        auto goal = role(day(-c.span), {{day(0), 7}});
        goal.goal.baseline = 0;
        goal.goal.target = 100;
        goal.goal.byDay = day(-c.span + 100);
        const auto number = GoalCockpit::number(goal, today);
        EXPECT_EQ(number.planX, positions(c.planDays, static_cast<double>(c.span))) << c.span;
        ASSERT_EQ(number.planLine.size(), c.planDays.size()) << c.span;
        for (std::size_t i = 0; i < c.planDays.size(); ++i) {
            EXPECT_DOUBLE_EQ(number.planLine[i], static_cast<double>(c.planDays[i])) << c.span;
        }
        std::vector<std::string> axis;
        for (const auto d : c.axisDays) axis.push_back(label(d - c.span));
        EXPECT_EQ(number.axis, axis) << c.span;
        EXPECT_EQ(number.big, "7");
    }
}

TEST(GoalCockpitNumberTest, OwnPointsArePlacedAcrossTheRange) {
    const auto number = GoalCockpit::number(role(std::nullopt, {{day(-20), 1}, {day(-10), 2}, {day(0), 3}}), today);
    EXPECT_EQ(number.actual, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(number.actualX, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(number.planX, positions({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, 20));
    EXPECT_EQ(number.axis, (std::vector<std::string>{label(-20), label(-15), label(-10), label(-5), label(0)}));
}

TEST(GoalCockpitNumberTest, PointsBeforeTheStartAreLeftOutAndLaterOnesCapped) {
    const auto number =
        GoalCockpit::number(role(day(-10), {{day(-12), 1}, {day(-5), 2}, {day(5), 3}, {"someday", 4}}), today);
    EXPECT_EQ(number.actual, (std::vector<double>{2, 3}));
    EXPECT_EQ(number.actualX, (std::vector<double>{0.5, 1}));
}

TEST(GoalCockpitNumberTest, MeasuredPointsComeFromTheOwnSeriesOnlyWithTwoOrMore) {
    auto onePoint = role(day(-10), {{day(-9), 40}});
    onePoint.subgoals = {subgoalWith({{day(-4), 5}, {day(-2), 7}})};
    const auto rolled = onePoint.rolledUp(today).series;
    ASSERT_FALSE(rolled.empty());
    std::vector<double> rolledValues;
    for (const auto& point : rolled) rolledValues.push_back(point.value);
    const auto fromRolled = GoalCockpit::number(onePoint, today);
    EXPECT_EQ(fromRolled.actual, rolledValues);
    EXPECT_EQ(fromRolled.big, FleetFormat::amount(rolled.back().value, std::nullopt));
    EXPECT_NE(fromRolled.big, "40");

    auto twoPoints = onePoint;
    twoPoints.series = {{day(-9), 40}, {day(-8), 41}};
    const auto fromOwn = GoalCockpit::number(twoPoints, today);
    EXPECT_EQ(fromOwn.actual, (std::vector<double>{40, 41}));
    EXPECT_EQ(fromOwn.big, FleetFormat::amount(twoPoints.rolledUp(today).series.back().value, std::nullopt));
    EXPECT_NE(fromOwn.big, "41");
}

TEST(GoalCockpitNumberTest, StartFallsBackToTheRolledSeriesAndToday) {
    auto fromSub = role();
    fromSub.subgoals = {subgoalWith({{day(-8), 5}, {day(-4), 7}})};
    const auto firstRolled = fromSub.rolledUp(today).series.front().day;
    EXPECT_EQ(GoalCockpit::number(fromSub, today).axis.front(), FleetDay::shortText(firstRolled));

    // A start day that does not read counts as day 0; a today that does not read gives one day.
    auto badToday = role("2025-03-01");
    EXPECT_EQ(GoalCockpit::number(badToday, "not a day").axis,
              (std::vector<std::string>{"Mar 1", "Mar 1", "Mar 1", "Mar 1", "Mar 2"}));
}

FleetMetric metricOf(std::vector<double> values, std::optional<std::string> unit) {
    FleetMetric m;
    m.id = "reply";
    m.name = "Reply rate";
    m.unit = std::move(unit);
    for (std::size_t i = 0; i < values.size(); ++i) m.series.push_back({day(static_cast<std::int64_t>(i)), values[i]});
    return m;
}

TEST(GoalCockpitMetricTest, TileWordsTheLastStep) {
    struct Case {
        std::vector<double> values;
        std::optional<std::string> unit;
        FleetTrendDir dir;
        std::string delta;
        std::optional<std::string> shownUnit;
    };
    const std::vector<Case> cases{
        {{10, 10.0000005}, "%", FleetTrendDir::flat, "Flat", "%"},
        {{10, 12}, "%", FleetTrendDir::up, "+2 pts", "%"},
        {{12, 10}, "replies", FleetTrendDir::down, "−2", "replies"},
        {{12, 10}, "% ", FleetTrendDir::down, "−2", "% "},
        {{7}, "%", FleetTrendDir::flat, "", "%"},
        {{}, "%", FleetTrendDir::flat, "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = metricOf(c.values, c.unit);
        const auto tile = GoalCockpit::metric(m);
        EXPECT_EQ(tile.id, "reply");
        EXPECT_EQ(tile.label, "Reply rate");
        EXPECT_EQ(tile.dir, c.dir) << c.delta;
        EXPECT_EQ(tile.delta, c.delta);
        EXPECT_EQ(tile.unit, c.shownUnit) << c.delta;
        EXPECT_EQ(tile.series, c.values);
        EXPECT_EQ(tile.value, c.values.empty() ? "—" : m.format(c.values.back()));
    }
}

TEST(GoalCockpitMetricTest, ValueUsesTheMetricsOwnPrecision) {
    EXPECT_EQ(GoalCockpit::metric(metricOf({12, 14}, std::nullopt)).value, "14");
    EXPECT_EQ(GoalCockpit::metric(metricOf({}, std::nullopt)).value, "—");
}

TEST(GoalCockpitContextTest, CountsSavedItemsAndNamesReaders) {
    FleetContextItem item;
    item.text = "pricing page";
    EXPECT_EQ(GoalCockpit::contextLine({}), "nothing saved yet");
    EXPECT_EQ(GoalCockpit::contextLine({item}), "1 saved");
    EXPECT_EQ(GoalCockpit::contextLine(std::vector<FleetContextItem>(12, item)), "12 saved");

    const std::vector<std::pair<std::vector<std::string>, std::string>> readers{
        {{}, "Not read by any agent"},
        {{"Scout"}, "Read by Scout"},
        {{"Writer", "Scout"}, "Read by Writer, Scout"},
    };
    for (const auto& [names, expected] : readers) {
        item.readBy = names;
        EXPECT_EQ(GoalCockpit::readBy(item), expected);
    }
}

}  // namespace
}  // namespace OstrelCore
