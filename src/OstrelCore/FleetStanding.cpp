#include "OstrelCore/FleetStanding.h"

#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetWorkstream.h"
#include "OstrelCore/GoalTimes.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

namespace OstrelCore {
namespace {

constexpr std::array<const char*, 4> standingTexts{"ahead", "onPlan", "behind", "unknown"};
constexpr std::array<const char*, 4> standingLabels{"Ahead of plan", "On plan", "Behind plan", "No numbers yet"};
constexpr std::array<const char*, 4> statusLabels{"Running", "Needs you", "Blocked", "Idle"};

// A running agent that has shown no sign of life for longer than this no longer counts as
// running right now.
constexpr auto runningWindow = std::chrono::seconds(1200);

struct DayValue {
    std::int64_t day;
    double value;
};

// The plan points whose day reads, in day order; points of one day keep their stored order.
std::vector<DayValue> parsedPlan(const std::vector<FleetPoint>& plan) {
    std::vector<DayValue> points;
    for (const auto& point : plan) {
        if (const auto day = FleetDay::number(point.day)) points.push_back({*day, point.value});
    }
    std::stable_sort(points.begin(), points.end(), [](const DayValue& a, const DayValue& b) { return a.day < b.day; });
    return points;
}

double alongPlan(const std::vector<DayValue>& points, std::int64_t d) {
    if (d <= points.front().day) return points.front().value;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].day < d) continue;
        // The point before lies before d (else the walk would have stopped there), so the two
        // days differ and the division is safe.
        const auto& [t0, y0] = points[i - 1];
        const auto& [t1, y1] = points[i];
        return y0 + ((y1 - y0) * static_cast<double>(d - t0)) / static_cast<double>(t1 - t0);
    }
    return points.back().value;
}

}  // namespace

std::string toString(FleetStanding standing) { return standingTexts[static_cast<std::size_t>(standing)]; }

std::optional<FleetStanding> fleetStandingFromString(std::string_view text) {
    for (std::size_t i = 0; i < standingTexts.size(); ++i) {
        if (text == standingTexts[i]) return static_cast<FleetStanding>(i);
    }
    return std::nullopt;
}

std::string label(FleetStanding standing) { return standingLabels[static_cast<std::size_t>(standing)]; }

bool isBehind(FleetStanding standing) { return standing == FleetStanding::behind; }

FleetStanding standingOf(std::optional<double> actual, std::optional<double> plan, FleetDirection direction,
                         std::optional<double> span) {
    if (!actual || !plan) return FleetStanding::unknown;
    double tolerance = std::fabs(*plan) * standingTolerance;
    if (span && *span > 0 && *span * standingTolerance < tolerance) tolerance = *span * standingTolerance;
    const double better = direction == FleetDirection::up ? *actual - *plan : *plan - *actual;
    if (better > tolerance) return FleetStanding::ahead;
    if (better >= -tolerance) return FleetStanding::onPlan;
    return FleetStanding::behind;
}

std::string label(FleetAgentStatus status) { return statusLabels[static_cast<std::size_t>(status)]; }

double FleetGoal::planOn(std::string_view day) const {
    const auto d = FleetDay::number(day);
    if (!d) return target;
    if (const auto points = parsedPlan(plan); points.size() >= 2) return alongPlan(points, *d);
    if (!baseline || !startDay || !byDay) return target;
    const auto start = FleetDay::number(*startDay);
    const auto by = FleetDay::number(*byDay);
    if (!start || !by) return target;
    const std::int64_t s = *start;
    const std::int64_t b = *by;
    // Tested in this order, a start on or after the goal day never reaches the division.
    if (*d <= s) return *baseline;
    if (*d >= b) return target;
    return *baseline + ((target - *baseline) * static_cast<double>(*d - s)) / static_cast<double>(b - s);
}

std::optional<double> FleetGoal::span() const {
    if (baseline) return std::fabs(target - *baseline);
    const auto points = parsedPlan(plan);
    if (points.size() < 2) return std::nullopt;
    return std::fabs(points.back().value - points.front().value);
}

std::vector<FleetPoint> FleetGoal::planLine(std::string_view, std::string_view) const {
    // Counted before any day is read: two stored points draw as they are, readable or not.
    if (plan.size() >= 2) {
        auto line = plan;
        sortByDay(line);
        return line;
    }
    if (baseline && startDay && byDay) return {{*startDay, planOn(*startDay)}, {*byDay, planOn(*byDay)}};
    return {};
}

std::string FleetGoal::countUnit() const { return unit ? *unit : platform::lowercased(metric); }

FleetStanding FleetStep::standing() const { return standingOf(actual, plan, FleetDirection::up, std::nullopt); }

FleetStanding FleetContribution::standing() const {
    return standingOf(actual, plan, FleetDirection::up, std::nullopt);
}

double FleetContribution::shortBy() const { return std::max(plan - actual, 0.0); }

std::optional<double> FleetSub::progress() const {
    if (!target || *target <= 0) return std::nullopt;
    const double reached = actual.value_or(0) / *target;
    return std::min(std::max(reached, 0.0), 1.0);
}

std::string FleetSub::text() const {
    if (target) return FleetFormat::number(actual.value_or(0)) + " of " + FleetFormat::number(*target);
    return value.value_or("");
}

FleetStanding FleetWorkstream::standing() const {
    if (contribution) return contribution->standing();
    if (bottleneckIndex()) return FleetStanding::behind;
    return chain.empty() ? FleetStanding::unknown : FleetStanding::onPlan;
}

std::optional<std::size_t> FleetWorkstream::bottleneckIndex() const {
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (isBehind(chain[i].standing())) return i;
    }
    return std::nullopt;
}

std::optional<FleetStep> FleetWorkstream::bottleneck() const {
    const auto index = bottleneckIndex();
    return index ? std::optional<FleetStep>(chain[*index]) : std::nullopt;
}

bool FleetWorkstream::lagsBecause(std::size_t index) const {
    const auto first = bottleneckIndex();
    return first && *first < index && index < chain.size() && isBehind(chain[index].standing());
}

std::vector<FleetDraft> FleetWorkstream::pendingDrafts() const {
    std::vector<FleetDraft> pending;
    for (const auto& draft : drafts) {
        if (draft.state == FleetDraftState::pending) pending.push_back(draft);
    }
    return pending;
}

bool FleetWorkstream::needsYou() const {
    return status == FleetAgentStatus::waiting ||
           std::any_of(drafts.begin(), drafts.end(),
                       [](const FleetDraft& draft) { return draft.state == FleetDraftState::pending; });
}

FleetAgentStatus FleetWorkstream::shownStatus() const { return needsYou() ? FleetAgentStatus::waiting : status; }

bool FleetWorkstream::isRunningNow(platform::TimePoint now) const {
    if (status != FleetAgentStatus::running) return false;
    std::optional<platform::TimePoint> latest = GoalCockpit::parse(updatedAt);
    if (schedule) {
        if (const auto lastRun = schedule->lastDate(); lastRun && (!latest || *lastRun > *latest)) latest = lastRun;
    }
    return latest && now - *latest <= runningWindow;
}

std::optional<std::string> FleetWorkstream::contributionLine(const std::optional<std::string>& unit) const {
    if (!contribution) return std::nullopt;
    return FleetFormat::value(contribution->actual, unit);
}

}  // namespace OstrelCore
