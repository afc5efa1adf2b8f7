#include "OstrelCore/GoalCockpitOutlook.h"

#include "OstrelCore/GoalCockpit.h"
#include "OstrelCore/GoalNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OstrelCore::GoalCockpit {

namespace {

std::string dayLabel(std::int64_t day) { return FleetDay::shortText(FleetDay::string(day)); }

std::string daysText(std::int64_t d) { return d == 1 ? "1 day" : std::to_string(d) + " days"; }

}  // namespace

Outlook outlook(const FleetRole& role, std::string_view today) {
    const FleetGoal& goal = role.goal;
    const auto amount = [&](double x) { return FleetFormat::amount(x, goal.unit); };

    Outlook outlook;
    const Number headline = number(role, today);
    outlook.big = headline.big;
    outlook.label = headline.label;
    outlook.due = headline.due;

    const FleetRole rolled = role.rolledUp(today);
    const bool withData = !rolled.series.empty();
    const double last = withData ? rolled.series.back().value : 0;
    const std::int64_t todayNumber = FleetDay::number(today).value_or(0);

    const auto startNumber = FleetDay::number(startDayText(role, rolled, today));
    const std::int64_t start = startNumber ? std::min(*startNumber, todayNumber) : todayNumber;
    // A due day that does not read counts as none.
    const auto dueText = goal.byDay ? FleetDay::number(*goal.byDay) : std::nullopt;
    const bool hasDue = dueText.has_value();
    const std::int64_t dueNumber = dueText.value_or(todayNumber);
    const std::int64_t end = std::max({dueNumber, todayNumber, start + 1});
    const std::int64_t span = std::max<std::int64_t>(end - start, 1);
    const auto position = [&](std::int64_t day) { return static_cast<double>(day - start) / static_cast<double>(span); };

    const auto& measured = role.series.size() >= 2 ? role.series : rolled.series;
    for (const auto& point : measured) {
        const auto readable = FleetDay::number(point.day);
        const std::int64_t day = readable.value_or(0);
        if (day < start || day > todayNumber) continue;
        outlook.actual.push_back(point.value);
        outlook.actualX.push_back(readable ? position(day) : 0.0);
    }

    const std::int64_t step = span > 11 ? span / 12 : 1;
    std::vector<std::int64_t> planDays;
    for (std::int64_t day = start; day <= end; day += step) planDays.push_back(day);
    if (planDays.back() != end) planDays.push_back(end);
    if (std::find(planDays.begin(), planDays.end(), todayNumber) == planDays.end()) planDays.push_back(todayNumber);
    std::sort(planDays.begin(), planDays.end());

    outlook.todayX = position(todayNumber);

    if (withData) {
        for (const auto day : planDays) {
            outlook.planLine.push_back(goal.planOn(FleetDay::string(day)));
            outlook.planX.push_back(position(day));
        }
        const double planToday = goal.planOn(today);
        outlook.planToday = planToday;
        const double diff = last - planToday;
        const double shown = std::abs(diff) >= 1 ? std::round(diff) : std::round(diff * 10) / 10;
        if (shown == 0) {
            outlook.gapText = "on plan";
        } else {
            outlook.gapText = amount(std::abs(shown)) + " " + (diff > 0 ? "over" : "under") + " plan";
            outlook.deltaText = FleetFormat::signedChange(diff);
            outlook.deltaBehind = goal.direction == FleetDirection::up ? diff < 0 : diff > 0;
        }
        outlook.planTodayText = "Plan " + amount(std::round(planToday));
    }

    const std::int64_t d = dueNumber - todayNumber;
    if (hasDue && d >= 2) outlook.daysLeft = std::to_string(d) + " days left";
    if (hasDue && d == 1) outlook.daysLeft = "1 day left";

    std::vector<double> values = outlook.actual;
    values.insert(values.end(), outlook.planLine.begin(), outlook.planLine.end());
    values.push_back(goal.target);
    outlook.yLow = std::min(*std::min_element(values.begin(), values.end()), 0.0);
    outlook.yHigh = *std::max_element(values.begin(), values.end());
    if (!(outlook.yHigh > outlook.yLow + 1)) outlook.yHigh = outlook.yLow + 1;
    outlook.yAxis = {amount(outlook.yLow), amount((outlook.yLow + outlook.yHigh) * 0.5), amount(outlook.yHigh)};

    if (withData && hasDue && d >= 1) {
        const double remaining = goal.direction == FleetDirection::up ? goal.target - last : last - goal.target;
        if (remaining > 0) {
            outlook.reachLead = "To reach " + amount(goal.target) + " by " + FleetDay::shortText(*goal.byDay) + ":";
            outlook.reachStrong = amount(remaining) + " more in " + daysText(d);
            outlook.reachTail = ".";
            if (d >= 14) {
                const double perWeek = remaining / (static_cast<double>(d) / 7.0);
                if (perWeek >= 1) outlook.reachTail = ", about " + amount(std::round(perWeek)) + " a week.";
            }
        }
    }

    std::int64_t mid = start + (todayNumber - start) / 2;
    if (mid == start) mid = todayNumber;
    outlook.axis = {dayLabel(start), dayLabel(mid), dayLabel(end)};
    outlook.axisX = {0.0, position(mid), 1.0};
    outlook.target = goal.target;
    return outlook;
}

}  // namespace OstrelCore::GoalCockpit
