#include "OstrelCore/GoalCockpitOutlook.h"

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
const std::int64_t todayNumber = *FleetDay::number(today);

std::string day(std::int64_t offset) { return FleetDay::string(todayNumber + offset); }
std::string label(std::int64_t offset) { return FleetDay::shortText(day(offset)); }

// A goal whose plan is flat at `planned` on every day, with its latest value today.
FleetRole goalAt(double latest, double planned, FleetDirection direction = FleetDirection::up) {
    FleetRole role;
    role.goal.target = 1000;
    role.goal.direction = direction;
    role.goal.startDay = day(-10);
    role.goal.plan = {{day(-100), planned}, {day(100), planned}};
    role.series = {{day(-1), latest - 1}, {day(0), latest}};
    return role;
}

TEST(GoalCockpitOutlookTest, WithoutDataOnlyTheRangeAndHeadlineRemain) {
    FleetRole role;
    role.goal.target = 100;
    role.goal.byDay = day(5);
    const auto outlook = GoalCockpit::outlook(role, today);
    EXPECT_EQ(outlook.big, "—");
    EXPECT_EQ(outlook.label, "of 100");
    EXPECT_EQ(outlook.due, "due " + label(5));
    EXPECT_EQ(outlook.gapText, std::nullopt);
    EXPECT_EQ(outlook.planToday, std::nullopt);
    EXPECT_EQ(outlook.planTodayText, std::nullopt);
    EXPECT_EQ(outlook.deltaText, std::nullopt);
    EXPECT_FALSE(outlook.deltaBehind);
    EXPECT_EQ(outlook.reachLead, std::nullopt);
    EXPECT_EQ(outlook.reachStrong, std::nullopt);
    EXPECT_EQ(outlook.reachTail, std::nullopt);
    EXPECT_TRUE(outlook.planLine.empty());
    EXPECT_TRUE(outlook.planX.empty());
    EXPECT_EQ(outlook.daysLeft, "5 days left");
    EXPECT_EQ(outlook.target, 100);
    EXPECT_EQ(outlook.yLow, 0);
    EXPECT_EQ(outlook.yHigh, 100);
    EXPECT_EQ(outlook.yAxis, (std::vector<std::string>{"0", "50", "100"}));

    FleetRole zero;
    const auto flat = GoalCockpit::outlook(zero, today);
    EXPECT_EQ(flat.yLow, 0);
    EXPECT_EQ(flat.yHigh, 1);
    EXPECT_EQ(flat.yAxis, (std::vector<std::string>{"0", "0.5", "1"}));
}

TEST(GoalCockpitOutlookTest, GapAgainstTodaysPlan) {
    struct Case {
        double latest;
        double planned;
        FleetDirection direction;
        std::optional<std::string> gap;
        std::optional<std::string> delta;
        bool behind;
    };
    const auto up = FleetDirection::up;
    const auto down = FleetDirection::down;
    const std::vector<Case> cases{
        {103.4, 100, up, "3 over plan", FleetFormat::signedChange(3.4), false},
        {103.4, 100, down, "3 over plan", FleetFormat::signedChange(3.4), true},
        {96.5, 100, up, "4 under plan", FleetFormat::signedChange(-3.5), true},
        {96.5, 100, down, "4 under plan", FleetFormat::signedChange(-3.5), false},
        {100.04, 100, up, "on plan", std::nullopt, false},
        {100.06, 100, up, "0.1 over plan", FleetFormat::signedChange(0.06), false},
        {99.4, 100, up, "0.6 under plan", FleetFormat::signedChange(-0.6), true},
        {100, 100, down, "on plan", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto outlook = GoalCockpit::outlook(goalAt(c.latest, c.planned, c.direction), today);
        EXPECT_EQ(outlook.gapText, c.gap) << c.latest;
        EXPECT_EQ(outlook.deltaText, c.delta) << c.latest;
        EXPECT_EQ(outlook.deltaBehind, c.behind) << c.latest;
        EXPECT_EQ(outlook.planToday, c.planned) << c.latest;
        EXPECT_EQ(outlook.planTodayText, "Plan 100") << c.latest;
    }
    EXPECT_EQ(GoalCockpit::outlook(goalAt(5, 12.5), today).planTodayText, "Plan 13");
}

TEST(GoalCockpitOutlookTest, DaysLeftAndReachTexts) {
    struct Case {
        std::string byDay;
        double latest;
        FleetDirection direction;
        std::optional<std::string> daysLeft;
        std::optional<std::string> strong;
        std::optional<std::string> tail;
    };
    const auto up = FleetDirection::up;
    const std::vector<Case> cases{
        {day(1), 960, up, "1 day left", "40 more in 1 day", "."},
        {day(0), 960, up, std::nullopt, std::nullopt, std::nullopt},
        {day(-3), 960, up, std::nullopt, std::nullopt, std::nullopt},
        {day(28), 960, up, "28 days left", "40 more in 28 days", ", about 10 a week."},
        {day(28), 997, up, "28 days left", "3 more in 28 days", "."},
        {day(13), 900, up, "13 days left", "100 more in 13 days", "."},
        {day(14), 900, up, "14 days left", "100 more in 14 days", ", about 50 a week."},
        {day(10), 1200, up, "10 days left", std::nullopt, std::nullopt},
        {day(10), 1000, up, "10 days left", std::nullopt, std::nullopt},
        {day(28), 1040, FleetDirection::down, "28 days left", "40 more in 28 days", ", about 10 a week."},
        {day(28), 960, FleetDirection::down, "28 days left", std::nullopt, std::nullopt},
        {"someday", 960, up, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto role = goalAt(c.latest, 100, c.direction);
        role.goal.byDay = c.byDay;
        const auto outlook = GoalCockpit::outlook(role, today);
        EXPECT_EQ(outlook.daysLeft, c.daysLeft) << c.byDay << " " << c.latest;
        EXPECT_EQ(outlook.reachStrong, c.strong) << c.byDay << " " << c.latest;
        EXPECT_EQ(outlook.reachTail, c.tail) << c.byDay << " " << c.latest;
        EXPECT_EQ(outlook.reachLead, c.strong ? std::optional("To reach 1,000 by " + FleetDay::shortText(c.byDay) + ":")
                                              : std::nullopt)
            << c.byDay;
        EXPECT_TRUE(outlook.gapText.has_value()) << c.byDay;
        EXPECT_EQ(outlook.due, "due " + FleetDay::shortText(c.byDay));
    }
}

std::vector<double> positions(const std::vector<std::int64_t>& days, double span) {
    std::vector<double> result;
    for (const auto d : days) result.push_back(static_cast<double>(d) / span);
    return result;
}

TEST(GoalCockpitOutlookTest, RangeRunsFromTheStartToTheDueDay) {
    struct Case {
        std::int64_t before;
        std::int64_t after;
        std::vector<std::int64_t> planDays;  // counted from the start
        std::vector<double> axisX;
        std::vector<std::string> axis;
    };
    const std::vector<Case> cases{
        {30, 30, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}, {0, 0.25, 1}, {label(-30), label(-15), label(30)}},
        {20, 20, {0, 3, 6, 9, 12, 15, 18, 20, 21, 24, 27, 30, 33, 36, 39, 40}, {0, 0.25, 1},
         {label(-20), label(-10), label(20)}},
        {1, 0, {0, 1}, {0, 1, 1}, {label(-1), label(0), label(0)}},
        {0, 0, {0, 1}, {0, 0, 1}, {label(0), label(0), label(1)}},
        {-5, 3, {0, 1, 2, 3}, {0, 0, 1}, {label(0), label(0), label(3)}},
    };
    for (const auto& c : cases) {
        FleetRole role;
        role.goal.target = 60;
        role.goal.startDay = day(-c.before);
        role.goal.byDay = day(c.after);
        role.goal.baseline = 0;
        role.series = {{day(0), 1}};
        const auto outlook = GoalCockpit::outlook(role, today);
        const std::int64_t start = std::min<std::int64_t>(-c.before, 0);
        const double span = static_cast<double>(std::max<std::int64_t>(c.after - start, 1));
        EXPECT_EQ(outlook.planX, positions(c.planDays, span)) << c.before;
        EXPECT_EQ(outlook.planLine.size(), c.planDays.size()) << c.before;
        EXPECT_DOUBLE_EQ(outlook.todayX, static_cast<double>(-start) / span) << c.before;
        EXPECT_EQ(outlook.axisX, c.axisX) << c.before;
        EXPECT_EQ(outlook.axis, c.axis) << c.before;
    }
}

TEST(GoalCockpitOutlookTest, MeasuredPointsStopAtToday) {
    FleetRole role;
    role.goal.target = 50;
    role.goal.startDay = day(-10);
    role.goal.byDay = day(10);
    role.series = {{day(-12), 1}, {day(-5), 2}, {day(0), 3}, {day(4), 90}};
    const auto outlook = GoalCockpit::outlook(role, today);
    EXPECT_EQ(outlook.actual, (std::vector<double>{2, 3}));
    EXPECT_EQ(outlook.actualX, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(GoalCockpit::number(role, today).actual, (std::vector<double>{2, 3, 90}));
    // The latest value still comes from the whole series.
    EXPECT_EQ(outlook.big, "90");
    // The value range spans what is drawn and the target, not the point left out.
    EXPECT_EQ(outlook.yHigh, 50);
}

TEST(GoalCockpitOutlookTest, ValueRangeReachesBelowZero) {
    FleetRole role;
    role.goal.target = 10;
    role.goal.startDay = day(-2);
    role.goal.plan = {{day(-2), 0}, {day(2), 10}};
    role.series = {{day(-2), -20}, {day(0), 4}};
    const auto outlook = GoalCockpit::outlook(role, today);
    EXPECT_EQ(outlook.yLow, -20);
    EXPECT_EQ(outlook.yHigh, 10);
    EXPECT_EQ(outlook.yAxis, (std::vector<std::string>{FleetFormat::amount(-20, std::nullopt), "-5", "10"}));
}

}  // namespace
}  // namespace OstrelCore
