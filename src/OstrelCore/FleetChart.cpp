#include "OstrelCore/FleetChart.h"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>

namespace OstrelCore {
namespace {

// Guards the step fit and the index floors against values a hair below a whole multiple.
constexpr double epsilon = 0.000000001;

double roundedToSixDecimals(double x) { return std::round(x * 1000000) / 1000000; }

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string plainDecimal(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    return buffer;
}

// The goal's time window and value axis, and the mapping of days and values into them.
struct Frame {
    std::int64_t start = 0;
    std::int64_t end = 0;
    double length = 1;
    double yMin = 0;
    double yMax = 1;

    double x(std::int64_t day) const { return std::clamp(static_cast<double>(day - start) / length, 0.0, 1.0); }
    double y(double value) const {
        const double y = (value - yMin) / (yMax - yMin);
        if (std::isnan(y)) return 0;
        return std::clamp(y, 0.0, 1.1);
    }
};

// A day under an edge: "Mar 3", or "Mar 3 ’26" when the window spans two years.
std::string datedLabel(std::int64_t day, bool yearShown) {
    const std::string text = FleetDay::string(day);
    std::string label = FleetDay::shortText(text);
    if (yearShown && text.size() >= 4) label += " \u2019" + text.substr(2, 2);
    return label;
}

std::string yearOf(std::int64_t day) { return FleetDay::string(day).substr(0, 4); }

// Ticks on the 1st and the 15th of a month, kept off the edges and apart from each other.
std::vector<FleetChart::Tick> dateTicks(const Frame& frame, bool yearShown) {
    std::vector<FleetChart::Tick> ticks;
    for (std::int64_t day = frame.start + 1; day < frame.end; ++day) {
        const double x = static_cast<double>(day - frame.start) / frame.length;
        if (x >= 0.8) break;
        // A candidate that cannot be kept changes nothing, so only those that could are worded.
        if (x <= 0.2 || (!ticks.empty() && x - ticks.back().x < 0.16)) continue;
        const std::string text = FleetDay::string(day);
        if (!endsWith(text, "-01") && !endsWith(text, "-15")) continue;
        std::string label = FleetDay::shortText(text);
        if (!endsWith(label, " 1") && !endsWith(label, " 15")) continue;
        if (yearShown && label == "Jan 1") label = datedLabel(day, yearShown);
        ticks.push_back({x, std::move(label)});
    }
    return ticks;
}

}  // namespace

std::vector<double> FleetChart::niceTicks(double from, double to, int maxSteps) {
    const double lo = from;
    const double hi = to;
    if (!(std::isfinite(lo) && std::isfinite(hi) && hi - lo > 0)) return {std::isnan(lo) || lo < 0 ? 0.0 : lo};
    // Fewer than one step has no round values; one step is the least that does.
    const double steps = std::max(maxSteps, 1);
    const double range = hi - lo;
    const double magnitude = std::pow(10.0, std::floor(std::log10(range / steps)));
    double step = magnitude * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (std::ceil(range / (magnitude * factor) - epsilon) <= steps) {
            step = magnitude * factor;
            break;
        }
    }
    const double first = lo <= 0 ? 0 : std::max(std::floor(lo / step + epsilon), 0.0);
    const double last = std::floor(hi / step + epsilon);
    if (first > last) return {step * first};
    // Counted from the first index: at indices too large for whole doubles a running index
    // would stop moving. The range never holds more than maxSteps + 1 multiples of the step.
    std::vector<double> values;
    for (double k = 0; k <= last - first && k <= steps + 1; ++k) values.push_back(roundedToSixDecimals(step * (first + k)));
    return values;
}

double FleetChart::axisStart(double low, double top) {
    if (!(low > 0 && top > 0 && low >= 0.4 * top)) return 0;
    const auto ticks = niceTicks(low - 0.25 * (top - low), top, 5);
    return ticks.empty() ? 0 : std::max(ticks.front(), 0.0);
}

std::string FleetChart::tickLabel(double value) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale("en_US"))
                               .precision(icu::number::Precision::minMaxFraction(0, 2))
                               .formatDouble(value, status);
    std::string text;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status) || text.empty()) return plainDecimal(value);
    return text;
}

std::string FleetChart::tickLabel(double value, const std::optional<std::string>& unit) {
    return FleetFormat::money(unit) ? FleetFormat::amount(value, unit) : tickLabel(value);
}

std::optional<FleetChart> FleetChart::of(const FleetRole& role, std::string_view today) {
    const auto todayNumber = FleetDay::number(today);
    if (!todayNumber) return std::nullopt;
    const std::int64_t todayDay = *todayNumber;
    const FleetGoal& goal = role.goal;

    Frame frame;
    frame.start = todayDay;
    for (const auto& point : role.series) {
        if (const auto day = FleetDay::number(point.day)) frame.start = std::min(frame.start, *day);
    }
    if (goal.startDay) {
        if (const auto day = FleetDay::number(*goal.startDay)) frame.start = std::min(frame.start, *day);
    }
    const auto byNumber = goal.byDay ? FleetDay::number(*goal.byDay) : std::nullopt;
    // A goal day already past still ends the window after today, so today never sits on the edge.
    frame.end = std::max(byNumber.value_or(todayDay + 30), todayDay + 1);
    frame.length = static_cast<double>(std::max<std::int64_t>(frame.end - frame.start, 1));

    double top = goal.target;
    double largest = role.series.empty() ? 0 : role.series.front().value;
    double low = goal.target;
    for (const auto& point : role.series) {
        largest = std::max(largest, point.value);
        low = std::min(low, point.value);
    }
    top = std::max(top, largest);
    // A down goal starts high: its baseline must stay on the chart.
    if (goal.direction == FleetDirection::down && goal.baseline) top = std::max(top, *goal.baseline);
    if (goal.baseline) low = std::min(low, *goal.baseline);
    for (const auto& point : goal.plan) low = std::min(low, point.value);
    frame.yMax = top > 0 ? top : 1;
    frame.yMin = axisStart(low, frame.yMax);

    FleetChart chart;
    chart.yMax = frame.yMax;
    chart.yMin = frame.yMin;

    auto values = niceTicks(frame.yMin, frame.yMax, 5);
    if (values.size() > 3) values = {values.front(), values[values.size() / 2], values.back()};
    for (const double value : values) chart.yTicks.push_back({frame.y(value), value, tickLabel(value, goal.unit)});

    if (goal.unit && !goal.unit->empty() && *goal.unit != "%" && !FleetFormat::money(goal.unit))
        chart.axisUnit = goal.unit;

    for (const auto& point : role.series) {
        if (const auto day = FleetDay::number(point.day)) chart.actual.push_back({frame.x(*day), frame.y(point.value)});
    }

    // A plan of one stored point and no baseline is no line.
    if (goal.baseline || goal.plan.size() >= 2) {
        for (const auto& point : goal.planLine(FleetDay::string(frame.start), FleetDay::string(frame.end))) {
            if (const auto day = FleetDay::number(point.day)) chart.plan.push_back({frame.x(*day), frame.y(point.value)});
        }
        if (!chart.plan.empty() && chart.plan.front().x > 0) chart.plan.insert(chart.plan.begin(), {0, chart.plan.front().y});
    }

    chart.todayX = frame.x(todayDay);
    if (!role.series.empty()) {
        if (!chart.plan.empty()) chart.planNow = frame.y(goal.planOn(today));
        chart.actualNow = frame.y(role.series.back().value);
    }
    chart.targetY = frame.y(goal.target);

    for (const auto& marker : role.chartMarkers()) {
        if (const auto day = FleetDay::number(marker.day)) chart.markers.push_back({marker.label.value_or(marker.id), frame.x(*day)});
    }

    const bool yearShown = yearOf(frame.start) != yearOf(frame.end);
    chart.startLabel = datedLabel(frame.start, yearShown);
    chart.endDayLabel = datedLabel(frame.end, yearShown);
    if (goal.byDay) chart.endLabel = "Goal \u00B7 " + FleetDay::shortText(*goal.byDay);
    chart.ticks = dateTicks(frame, yearShown);
    return chart;
}

std::optional<FleetMetricChart> FleetMetricChart::of(const FleetMetric& metric) {
    if (metric.series.empty()) return std::nullopt;
    std::vector<std::int64_t> days;
    for (const auto& point : metric.series) {
        const auto day = FleetDay::number(point.day);
        if (!day) return std::nullopt;
        days.push_back(*day);
    }
    const auto [firstDay, lastDay] = std::minmax_element(days.begin(), days.end());
    const std::int64_t d0 = *firstDay;
    const std::int64_t d1 = *lastDay;

    double lo0 = metric.series.front().value;
    double hi0 = lo0;
    for (const auto& point : metric.series) {
        lo0 = std::min(lo0, point.value);
        hi0 = std::max(hi0, point.value);
    }
    if (metric.target) {
        lo0 = std::min(lo0, *metric.target);
        hi0 = std::max(hi0, *metric.target);
    }
    // A flat line gets a range of its own, so it sits in the middle rather than dividing by zero.
    if (hi0 - lo0 < 0.000001) {
        lo0 -= 0.5;
        hi0 += 0.5;
    }
    const double margin = (hi0 - lo0) * 0.12;

    FleetMetricChart chart;
    chart.lo = lo0 - margin;
    chart.hi = hi0 + margin;
    const double divisor = d1 - d0 > 1 ? static_cast<double>(d1 - d0) : 1;
    for (std::size_t i = 0; i < days.size(); ++i) {
        chart.points.push_back({static_cast<double>(days[i] - d0) / divisor,
                                (metric.series[i].value - chart.lo) / (chart.hi - chart.lo)});
    }
    if (metric.target) chart.targetY = (*metric.target - chart.lo) / (chart.hi - chart.lo);
    return chart;
}

std::vector<FleetMarker> FleetRole::chartMarkers() const {
    std::set<std::string> experiments;
    for (const auto& workstream : workstreams) {
        if (workstream.experiment) experiments.insert(workstream.experiment->id);
    }
    std::vector<FleetMarker> shown;
    for (const auto& marker : markers) {
        if (experiments.count(marker.id)) shown.push_back(marker);
    }
    return shown.empty() ? markers : shown;
}

std::optional<std::string> FleetRole::markerCaption() const {
    std::set<std::string> shown;
    for (const auto& marker : chartMarkers()) shown.insert(marker.id);
    std::vector<std::string> lines;
    for (const auto& workstream : workstreams) {
        const auto& experiment = workstream.experiment;
        if (experiment && shown.count(experiment->id))
            lines.push_back(experiment->id + " \u00B7 " + workstream.name + ": " + experiment->text);
    }
    if (lines.size() != 1) return std::nullopt;
    return lines.front();
}

}  // namespace OstrelCore
