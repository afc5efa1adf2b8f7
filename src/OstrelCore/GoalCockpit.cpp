#include "OstrelCore/GoalCockpit.h"

#include "OstrelCore/GoalNumbers.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OstrelCore::GoalCockpit {

namespace {

// A point's day number; a day that does not read counts as day 0.
std::int64_t dayOf(const FleetPoint& point) { return FleetDay::number(point.day).value_or(0); }

std::string dayLabel(std::int64_t day) { return FleetDay::shortText(FleetDay::string(day)); }

}  // namespace

std::string metricName(const FleetGoal& goal) { return platform::trimHorizontalWhitespace(goal.metric); }

std::string startDayText(const FleetRole& role, const FleetRole& rolled, std::string_view today) {
    if (role.goal.startDay) return *role.goal.startDay;
    if (!role.series.empty()) return role.series.front().day;
    if (!rolled.series.empty()) return rolled.series.front().day;
    return std::string(today);
}

Number number(const FleetRole& role, std::string_view today) {
    const FleetGoal& goal = role.goal;
    const auto amount = [&](double x) { return FleetFormat::amount(x, goal.unit); };
    const FleetRole rolled = role.rolledUp(today);
    const bool withData = !rolled.series.empty();
    const double last = withData ? rolled.series.back().value : 0;

    Number number;
    const std::string name = metricName(goal);
    if (goal.target != 0) {
        number.label = "of " + amount(goal.target);
        if (!name.empty() && name != "Goal") number.label += " " + name;
    } else {
        number.label = name;
    }
    if (withData) number.plan = "Plan says " + amount(std::round(goal.planOn(today))) + " by today";
    if (goal.byDay) number.due = "due " + FleetDay::shortText(*goal.byDay);

    // Without a readable today the chart spans one day from the start.
    const std::int64_t start = FleetDay::number(startDayText(role, rolled, today)).value_or(0);
    const std::int64_t end = std::max(start + 1, FleetDay::number(today).value_or(start));
    const std::int64_t span = std::max<std::int64_t>(end - start, 1);
    const auto position = [&](std::int64_t day) { return static_cast<double>(day - start) / static_cast<double>(span); };

    const auto& measured = role.series.size() >= 2 ? role.series : rolled.series;
    for (const auto& point : measured) {
        const std::int64_t day = dayOf(point);
        if (day < start) continue;
        number.actual.push_back(point.value);
        const bool readable = FleetDay::number(point.day).has_value();
        number.actualX.push_back(readable ? std::min(position(day), 1.0) : 0.0);
    }

    const std::int64_t step = span > 9 ? span / 10 : 1;
    std::vector<std::int64_t> planDays;
    for (std::int64_t day = start; day <= end; day += step) planDays.push_back(day);
    if (planDays.back() != end) planDays.push_back(end);
    for (const auto day : planDays) {
        number.planLine.push_back(goal.planOn(FleetDay::string(day)));
        number.planX.push_back(position(day));
    }

    for (std::int64_t k = 0; k <= 4; ++k) number.axis.push_back(dayLabel(start + (span * k) / 4));

    if (withData) {
        number.big = amount(last);
    } else {
        number.big = "—";
        number.planLine.clear();
        number.planX.clear();
    }
    return number;
}

Metric metric(const FleetMetric& m) {
    Metric tile;
    tile.id = m.id;
    tile.label = m.name;
    for (const auto& point : m.series) tile.series.push_back(point.value);
    const auto& series = m.series;
    if (series.size() >= 2) {
        const double d = series.back().value - series[series.size() - 2].value;
        if (std::abs(d) < FleetMetric::changeThreshold) {
            tile.dir = FleetTrendDir::flat;
            tile.delta = "Flat";
        } else {
            tile.dir = d > 0 ? FleetTrendDir::up : FleetTrendDir::down;
            tile.delta = m.deltaText().value_or("");
            if (m.unit == "%") tile.delta += " pts";
        }
    }
    if (!series.empty()) {
        tile.value = m.format(series.back().value);
        tile.unit = m.unit;
    } else {
        tile.value = "—";
    }
    return tile;
}

std::string contextLine(const std::vector<FleetContextItem>& items) {
    if (items.empty()) return "nothing saved yet";
    return std::to_string(items.size()) + " saved";
}

std::string readBy(const FleetContextItem& item) {
    if (item.readBy.empty()) return "Not read by any agent";
    std::string line = "Read by ";
    for (std::size_t i = 0; i < item.readBy.size(); ++i) line += (i ? ", " : "") + item.readBy[i];
    return line;
}

}  // namespace OstrelCore::GoalCockpit
