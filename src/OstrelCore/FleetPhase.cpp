#include "OstrelCore/FleetPhase.h"

#include "OstrelCore/Fleet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace OstrelCore {
namespace {

constexpr std::array<const char*, 5> phaseTexts{"justStarted", "behind", "onPlan", "ahead", "noNumbers"};
constexpr std::array<const char*, 5> phaseLabels{"Just started", "Behind", "On plan", "Ahead", "No numbers yet"};

// A goal this young, with this few points, is not judged against its plan yet.
constexpr std::int64_t youngDays = 8;
constexpr std::size_t youngPoints = 2;
// A single point this close to the baseline means nothing has moved yet.
constexpr double unmoved = 0.0001;
// The projection looks back this far, and needs points at least this far apart.
constexpr std::int64_t projectionWindow = 14;
constexpr std::int64_t projectionMinimumSpan = 4;

std::optional<std::int64_t> dayOf(const std::optional<std::string>& text) {
    return text ? FleetDay::number(*text) : std::nullopt;
}

std::string removingAll(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

}  // namespace

std::string toString(FleetPhase phase) { return phaseTexts[static_cast<std::size_t>(phase)]; }

std::optional<FleetPhase> fleetPhaseFromString(std::string_view text) {
    for (std::size_t i = 0; i < phaseTexts.size(); ++i) {
        if (text == phaseTexts[i]) return static_cast<FleetPhase>(i);
    }
    return std::nullopt;
}

std::string label(FleetPhase phase) { return phaseLabels[static_cast<std::size_t>(phase)]; }

FleetRole::FleetRole(std::string id, std::string name, FleetGoal goal, std::vector<FleetPoint> series,
                     std::optional<std::string> sentence, std::vector<FleetMarker> markers,
                     std::optional<FleetDecision> decision, std::vector<FleetWorkstream> workstreams,
                     std::optional<std::string> updatedAt, std::optional<std::string> topic, bool isSample,
                     std::vector<FleetSubGoal> subgoals, std::optional<double> existing,
                     std::vector<FleetMetric> metrics, std::vector<BlockItem> detail)
    : id(std::move(id)),
      name(std::move(name)),
      goal(std::move(goal)),
      series(std::move(series)),
      sentence(std::move(sentence)),
      markers(std::move(markers)),
      decision(std::move(decision)),
      workstreams(std::move(workstreams)),
      updatedAt(std::move(updatedAt)),
      topic(std::move(topic)),
      isSample(isSample),
      subgoals(std::move(subgoals)),
      existing(existing),
      metrics(std::move(metrics)),
      detail(std::move(detail)) {}

FleetSubGoal::FleetSubGoal(std::string id, std::string name, FleetGoal goal, std::vector<FleetPoint> series,
                           std::optional<std::string> signal, std::optional<std::string> topic, bool optional,
                           std::optional<std::string> hint, std::vector<FleetWorkstream> workstreams,
                           std::optional<std::string> updatedAt, std::vector<FleetMetric> metrics,
                           std::vector<BlockItem> detail)
    : id(std::move(id)),
      name(std::move(name)),
      goal(std::move(goal)),
      series(std::move(series)),
      signal(std::move(signal)),
      topic(std::move(topic)),
      optional(optional),
      hint(std::move(hint)),
      workstreams(std::move(workstreams)),
      updatedAt(std::move(updatedAt)),
      metrics(std::move(metrics)),
      detail(std::move(detail)) {}

FleetState::FleetState(std::int64_t v, std::vector<FleetRole> roles, std::optional<std::string> updatedAt,
                       std::optional<FleetProposal> proposal)
    : v(v), roles(std::move(roles)), updatedAt(std::move(updatedAt)), proposal(std::move(proposal)) {}

FleetTable::FleetTable(std::optional<std::string> title, std::vector<std::string> columns,
                       std::vector<std::optional<std::string>> units, std::vector<std::vector<Cell>> rows,
                       std::optional<std::string> note)
    : title(std::move(title)),
      columns(std::move(columns)),
      units(std::move(units)),
      rows(std::move(rows)),
      note(std::move(note)) {}

std::optional<FleetPoint> FleetRole::current() const {
    if (series.empty()) return std::nullopt;
    return series.back();
}

double FleetRole::planToday(std::string_view today) const { return goal.planOn(today); }

FleetStanding FleetRole::standing(std::string_view today) const {
    const auto now = current();
    return standingOf(now ? std::optional<double>(now->value) : std::nullopt, planToday(today), goal.direction,
                      goal.span());
}

std::optional<double> FleetRole::gap(std::string_view today) const {
    const auto now = current();
    if (!now) return std::nullopt;
    const double plan = planToday(today);
    return goal.direction == FleetDirection::up ? plan - now->value : now->value - plan;
}

std::optional<std::int64_t> FleetRole::daysLeft(std::string_view today) const {
    const auto by = dayOf(goal.byDay);
    const auto day = FleetDay::number(today);
    if (!by || !day || *by < *day) return std::nullopt;
    return *by - *day;
}

FleetPhase FleetRole::phase(std::string_view today) const {
    if (series.empty()) return FleetPhase::noNumbers;
    const auto start = dayOf(goal.startDay);
    const auto day = FleetDay::number(today);
    if (start && day && series.size() <= youngPoints && *day - *start < youngDays) return FleetPhase::justStarted;
    if (series.size() == 1 && goal.baseline && std::fabs(series.front().value - *goal.baseline) < unmoved)
        return FleetPhase::justStarted;
    switch (standing(today)) {
        case FleetStanding::ahead: return FleetPhase::ahead;
        case FleetStanding::behind: return FleetPhase::behind;
        case FleetStanding::onPlan:
        case FleetStanding::unknown: break;
    }
    return FleetPhase::onPlan;
}

std::optional<std::string> FleetRole::pace(std::string_view today) const {
    const auto now = current();
    const auto by = dayOf(goal.byDay);
    const auto day = FleetDay::number(today);
    if (goal.unit == "%" || !now || !by || !day || *by - *day < 1 || goal.direction != FleetDirection::up ||
        goal.target <= now->value)
        return std::nullopt;
    const double days = static_cast<double>(*by - *day);
    double weekly = (goal.target - now->value) / (days / 7);
    // Small paces keep one decimal so that a slow goal does not read as needing nothing.
    weekly = weekly >= 0.5 ? std::ceil(weekly) : std::ceil(weekly * 10) / 10;
    return "Needs +" + FleetFormat::amount(weekly, goal.unit) + " a week to hit " +
           FleetFormat::amount(goal.target, goal.unit);
}

std::optional<std::string> FleetRole::shortLine(std::string_view today) const {
    const auto shortfall = gap(today);
    if ((!goal.baseline && goal.plan.size() < 2) || !shortfall || *shortfall <= 0 ||
        standing(today) != FleetStanding::behind)
        return std::nullopt;
    const std::string amount = goal.unit == "%" ? FleetFormat::number(*shortfall) + " pts"
                                                : FleetFormat::amount(*shortfall, goal.unit);
    return amount + " below today\u2019s plan";
}

std::optional<double> FleetRole::projectedAtGoalDay() const {
    const auto goalDay = dayOf(goal.byDay);
    if (!goalDay || series.empty()) return std::nullopt;
    const auto last = FleetDay::number(series.back().day);
    if (!last || *last >= *goalDay) return std::nullopt;
    const double latest = series.back().value;
    for (const auto& point : series) {
        const auto day = FleetDay::number(point.day);
        if (!day || *day < *last - projectionWindow) continue;
        // The first recent point is the reference; when it is too close to the last one there
        // is no pace to carry on.
        if (*last - *day <= projectionMinimumSpan) return std::nullopt;
        const double perDay = (latest - point.value) / static_cast<double>(*last - *day);
        return latest + perDay * static_cast<double>(*goalDay - *last);
    }
    return std::nullopt;
}

std::optional<std::string> FleetRole::paceLine(std::string_view today) const {
    const auto projection = projectedAtGoalDay();
    if (standing(today) != FleetStanding::behind || !projection || !goal.byDay) return std::nullopt;
    return "At the last two weeks\u2019 pace: about " + FleetFormat::amount(std::max(*projection, 0.0), goal.unit) +
           " by " + FleetDay::shortText(*goal.byDay);
}

std::string FleetRole::targetLine() const {
    std::string line;
    const auto& unit = goal.unit;
    if (unit && !unit->empty()) {
        if (FleetFormat::money(unit)) line = FleetFormat::amount(goal.target, unit);
        else if (*unit == "%") line = FleetFormat::number(goal.target) + "%";
        else line = FleetFormat::number(goal.target) + " " + *unit;
    } else {
        line = FleetFormat::number(goal.target);
    }
    if (goal.byDay) line += " by " + FleetDay::longText(*goal.byDay);
    if (goal.baseline && goal.startDay) {
        line += " \u00B7 started at " + FleetFormat::amount(*goal.baseline, unit) + " on " +
                FleetDay::shortText(*goal.startDay);
    }
    return line;
}

std::optional<std::string> FleetRole::byShort() const {
    if (!goal.byDay) return std::nullopt;
    return "by " + FleetDay::shortText(*goal.byDay);
}

std::optional<double> FleetRole::changeVsLastWeek() const {
    if (series.empty()) return std::nullopt;
    const auto last = FleetDay::number(series.back().day);
    if (!last) return std::nullopt;
    for (auto point = series.rbegin(); point != series.rend(); ++point) {
        const auto day = FleetDay::number(point->day);
        if (day && *day <= *last - 7) return series.back().value - point->value;
    }
    return std::nullopt;
}

std::optional<std::string> FleetRole::changeText() const {
    const auto change = changeVsLastWeek();
    if (!change) return std::nullopt;
    return FleetFormat::signedChange(*change) + (goal.unit == "%" ? " pts" : "") + " vs last week";
}

std::optional<std::string> FleetRole::runningExperimentLine() const {
    const auto ws = std::find_if(workstreams.begin(), workstreams.end(),
                                 [](const FleetWorkstream& candidate) { return candidate.experiment.has_value(); });
    if (ws == workstreams.end()) return std::nullopt;
    std::string line = ws->name + ": " + ws->experiment->text + ".";
    if (ws->experiment->judgeOn) line += " Result on " + FleetDay::shortText(*ws->experiment->judgeOn) + ".";
    return line;
}

std::optional<FleetWorkstream> FleetRole::mostBehindWorkstream() const {
    const FleetWorkstream* most = nullptr;
    double mostShort = 0;
    for (const auto& ws : workstreams) {
        if (ws.standing() != FleetStanding::behind) continue;
        const double shortBy = ws.contribution ? ws.contribution->shortBy() : 0;
        if (!most || shortBy > mostShort) {
            most = &ws;
            mostShort = shortBy;
        }
    }
    return most ? std::optional<FleetWorkstream>(*most) : std::nullopt;
}

std::optional<std::string> FleetRole::workstreamsBehindLine() const {
    const auto behind = std::count_if(workstreams.begin(), workstreams.end(), [](const FleetWorkstream& ws) {
        return ws.standing() == FleetStanding::behind;
    });
    if (behind < 2) return std::nullopt;
    return std::to_string(behind) + " of " + std::to_string(workstreams.size()) + " workstreams behind";
}

bool FleetRole::needsYou() const {
    if (decision) return true;
    const auto all = allWorkstreams();
    return std::any_of(all.begin(), all.end(), [](const FleetWorkstream& ws) { return ws.needsYou(); });
}

std::size_t FleetRole::pendingDraftCount() const {
    std::size_t count = 0;
    for (const auto& ws : allWorkstreams()) count += ws.pendingDrafts().size();
    return count;
}

std::optional<FleetWorkstream> FleetRole::waitingWorkstream() const {
    if (decision && decision->workstream) {
        for (const auto& ws : workstreams) {
            if (ws.id == *decision->workstream) return ws;
        }
    }
    for (const auto& ws : allWorkstreams()) {
        if (ws.needsYou()) return ws;
    }
    return std::nullopt;
}

std::optional<std::string> FleetRole::stripText() const {
    if (decision && !decision->text.empty()) return decision->text;
    const auto all = allWorkstreams();
    for (const auto& ws : all) {
        const auto pending = ws.pendingDrafts().size();
        if (pending == 0) continue;
        // Listener agents are named after what they listen to: "Reddit groups listener" asks
        // to approve "Reddit" drafts.
        const auto name = removingAll(removingAll(ws.name, " groups listener"), " listener");
        return "Approve " + std::to_string(pending) + " " + name + " draft" + (pending == 1 ? "" : "s");
    }
    for (const auto& ws : all) {
        if (ws.status == FleetAgentStatus::waiting) return ws.name + " needs your OK";
    }
    return std::nullopt;
}

std::size_t FleetState::needsYouCount() const {
    const auto goals = std::count_if(roles.begin(), roles.end(), [](const FleetRole& role) { return role.needsYou(); });
    return static_cast<std::size_t>(goals) + (proposal ? 1 : 0);
}

}  // namespace OstrelCore
