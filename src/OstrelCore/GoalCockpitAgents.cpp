#include "OstrelCore/GoalCockpitAgents.h"

#include "OstrelCore/GoalNumbers.h"
#include "OstrelCore/GoalTimes.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace OstrelCore::GoalCockpit {

namespace {

const char* const joiner = " · ";

std::optional<std::string> joined(const std::vector<std::string>& parts) {
    if (parts.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? joiner : "") + parts[i];
    return text;
}

// The calendar day of a moment in the calendar's zone, as a running day number, so that days
// compare and step without caring how long each one is.
std::optional<std::int64_t> calendarDay(platform::TimePoint moment, const BoardCalendar& cal) {
    const auto gregorian = cal.gregorian("en_US");
    if (!gregorian) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(moment), status);
    const std::int32_t day = gregorian->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

std::string withFirstLowercased(const std::string& text) {
    auto characters = platform::characters(text);
    if (characters.empty()) return text;
    std::string result = platform::lowercased(characters.front());
    for (std::size_t i = 1; i < characters.size(); ++i) result += characters[i];
    return result;
}

std::string outcomeWord(FleetRunOutcome outcome) {
    switch (outcome) {
        case FleetRunOutcome::ok: return "Ran";
        case FleetRunOutcome::missed: return "Missed";
        case FleetRunOutcome::failed: return "Failed";
        case FleetRunOutcome::running: return "Running";
    }
    return "Ran";
}

std::string counted(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<AgentState> agentStateFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<AgentState>(raw);
}

std::string Agent::line() const {
    std::vector<std::string> parts;
    if (lead) parts.push_back(*lead);
    if (detail) parts.push_back(*detail);
    return joined(parts).value_or("");
}

AgentState state(const FleetWorkstream& workstream, platform::TimePoint now) {
    if (workstream.schedule && workstream.schedule->missed > 0) return AgentState::stalled;
    if (workstream.status == FleetAgentStatus::waiting) return AgentState::waiting;
    if (workstream.status == FleetAgentStatus::blocked) return AgentState::stalled;
    if (!workstream.pendingDrafts().empty()) return AgentState::waiting;
    if (workstream.isRunningNow(now)) return AgentState::running;
    return AgentState::idle;
}

Agent agent(const FleetWorkstream& workstream, platform::TimePoint now, const BoardCalendar& cal) {
    const auto& schedule = workstream.schedule;
    const auto last = schedule ? schedule->lastDate() : std::nullopt;
    const auto next = schedule ? nextText(schedule->nextRun, now, cal) : std::nullopt;

    Agent card;
    card.id = workstream.id;
    card.name = workstream.name;
    card.state = state(workstream, now);
    switch (card.state) {
        case AgentState::running:
            card.detail = "Running now";
            if (next) *card.detail += std::string(joiner) + "next " + *next;
            break;
        case AgentState::idle: {
            std::vector<std::string> parts;
            if (last) parts.push_back("Ran " + agoText(*last, now, cal));
            if (next) parts.push_back("next " + *next);
            card.detail = joined(parts);
            if (!card.detail) card.detail = workstream.stats.value_or("Idle");
            break;
        }
        case AgentState::waiting: {
            const std::size_t drafts = workstream.pendingDrafts().size();
            if (drafts == 0) {
                card.detail = workstream.why ? workstream.why : workstream.stats;
            } else {
                card.detail = counted(drafts, "reply draft", "reply drafts");
            }
            card.lead = "Needs your OK";
            card.action = "Review";
            break;
        }
        case AgentState::stalled: {
            if (last) {
                card.lead = "Stopped " + std::to_string(days(*last, now, cal)) + " d";
            } else {
                card.lead = workstream.status == FleetAgentStatus::blocked ? "Blocked" : "Stopped";
            }
            std::vector<std::string> parts;
            const std::int64_t missed = schedule ? schedule->missed : 0;
            if (missed >= 1) parts.push_back(counted(static_cast<std::size_t>(missed), "run missed", "runs missed"));
            if (last) parts.push_back("last ran " + agoText(*last, now, cal));
            card.detail = joined(parts);
            if (!card.detail) card.detail = workstream.stats;
            card.action = "Run now";
            card.strip = strip(schedule, now, cal);
            break;
        }
    }
    return card;
}

std::vector<Cell> strip(const std::optional<FleetSchedule>& schedule, platform::TimePoint now,
                        const BoardCalendar& cal) {
    if (!schedule) return {};
    const auto today = calendarDay(now, cal);
    if (!today) return {};
    const auto lastDate = schedule->lastDate();
    const auto lastDayNumber = lastDate ? calendarDay(*lastDate, cal) : std::nullopt;
    const bool hasLastDay = lastDayNumber.has_value();
    const std::int64_t lastDay = lastDayNumber.value_or(0);

    // Each run lands on one day of its own; runs whose time does not read land on none.
    std::vector<std::pair<std::int64_t, FleetRunOutcome>> runDays;
    for (const auto& run : schedule->runs) {
        if (run.at.empty()) continue;
        const auto moment = parse(run.at);
        if (!moment) continue;
        if (const auto day = calendarDay(*moment, cal)) runDays.emplace_back(*day, run.outcome);
    }

    std::vector<Cell> cells;
    for (std::int64_t day = *today - 13; day <= *today; ++day) {
        bool anyRun = false;
        bool ranOk = false;
        for (const auto& [runDay, outcome] : runDays) {
            if (runDay != day) continue;
            anyRun = true;
            if (outcome == FleetRunOutcome::ok || outcome == FleetRunOutcome::running) ranOk = true;
        }
        if (anyRun) {
            cells.push_back(ranOk ? Cell::ran : Cell::missed);
        } else if (hasLastDay && day > lastDay) {
            cells.push_back(Cell::missed);
        } else if (hasLastDay && day == lastDay) {
            cells.push_back(Cell::ran);
        } else {
            cells.push_back(Cell::none);
        }
    }
    return cells;
}

std::vector<Agent> agents(const std::vector<FleetWorkstream>& workstreams, platform::TimePoint now,
                          const BoardCalendar& cal) {
    std::vector<Agent> cards;
    for (const auto& workstream : workstreams) cards.push_back(agent(workstream, now, cal));
    std::stable_sort(cards.begin(), cards.end(), [](const Agent& a, const Agent& b) { return a.state < b.state; });
    return cards;
}

AgentsSummary agentsSummary(const std::vector<Agent>& agents) {
    AgentsSummary summary;
    summary.count = std::to_string(agents.size());
    const auto inState = [&](AgentState state) {
        return static_cast<std::size_t>(
            std::count_if(agents.begin(), agents.end(), [&](const Agent& a) { return a.state == state; }));
    };
    const std::size_t stalled = inState(AgentState::stalled);
    const std::size_t waiting = inState(AgentState::waiting);
    if (stalled > 0) {
        summary.attention = std::to_string(stalled) + " stopped";
    } else if (waiting > 0) {
        summary.attention = waiting == 1 ? "1 needs your OK" : std::to_string(waiting) + " need your OK";
    } else if (!agents.empty()) {
        summary.quiet = "all on schedule";
    }
    return summary;
}

Strategy strategy(const FleetSubGoal& subgoal, platform::TimePoint now, const BoardCalendar& cal) {
    const auto cards = agents(subgoal.workstreams, now, cal);
    const auto firstIn = [&](AgentState state) -> const Agent* {
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const Agent& a) { return a.state == state; });
        return found == cards.end() ? nullptr : &*found;
    };

    Strategy card;
    card.id = subgoal.id;
    card.name = subgoal.name;
    if (const Agent* stalled = firstIn(AgentState::stalled)) {
        card.attention = Attention{stalled->name + " " + (stalled->lead ? withFirstLowercased(*stalled->lead) : "stopped"),
                                   "Run now", stalled->id};
    } else if (const Agent* waiting = firstIn(AgentState::waiting)) {
        card.attention = Attention{waiting->name + " needs your OK", "Review", waiting->id};
    }

    for (const auto& point : subgoal.series) card.spark.push_back(point.value);
    if (!subgoal.metrics.empty() && subgoal.metrics.front().series.size() >= 2) {
        card.spark.clear();
        for (const auto& point : subgoal.metrics.front().series) card.spark.push_back(point.value);
    }
    if (subgoal.trend && subgoal.trend->series.size() >= 2) card.spark = subgoal.trend->series;
    if (card.spark.size() < 2) card.spark.clear();

    card.number = subgoal.series.empty() ? "—" : FleetFormat::amount(subgoal.series.back().value, subgoal.goal.unit);
    card.unit = unitWord(subgoal.goal);
    card.trend = subgoal.trend;
    card.stalled = firstIn(AgentState::stalled) != nullptr;
    return card;
}

std::string unitWord(const FleetGoal& goal) {
    const std::string name = metricName(goal);
    if (!name.empty() && name != "Goal") return name;
    return goal.unit.value_or("");
}

std::string strategiesSummary(const std::vector<Strategy>& strategies) {
    std::vector<std::string> parts{std::to_string(strategies.size())};
    const auto falling = std::count_if(strategies.begin(), strategies.end(), [](const Strategy& s) {
        return s.trend && s.trend->dir == FleetTrendDir::down;
    });
    const auto stalled = std::count_if(strategies.begin(), strategies.end(), [](const Strategy& s) { return s.stalled; });
    if (falling > 0) parts.push_back(std::to_string(falling) + " falling");
    if (stalled > 0) parts.push_back(std::to_string(stalled) + " stalled");
    return *joined(parts);
}

std::vector<RunRow> history(const std::vector<FleetWorkstream>& workstreams, platform::TimePoint now,
                            const BoardCalendar& cal) {
    struct Entry {
        const FleetWorkstream* workstream;
        std::size_t index;
        const FleetRun* run;
        std::optional<platform::TimePoint> moment;
    };
    std::vector<Entry> entries;
    for (const auto& workstream : workstreams) {
        if (!workstream.schedule) continue;
        const auto& runs = workstream.schedule->runs;
        for (std::size_t i = 0; i < runs.size(); ++i) entries.push_back({&workstream, i, &runs[i], parse(runs[i].at)});
    }
    // A run whose time does not read counts as the most distant past.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (!b.moment) return a.moment.has_value();
        return a.moment && *a.moment > *b.moment;
    });

    std::vector<RunRow> rows;
    for (const auto& entry : entries) {
        RunRow row;
        row.id = entry.workstream->id + "#" + std::to_string(entry.index);
        row.when = entry.moment ? agoText(*entry.moment, now, cal) : entry.run->at;
        row.agent = entry.workstream->name;
        row.text = entry.run->note.value_or(outcomeWord(entry.run->outcome));
        row.outcome = entry.run->outcome;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace OstrelCore::GoalCockpit
