#pragma once
// The cockpit's column of strategies (one per sub-goal), the agents of the chosen strategy (one
// per workstream) with their 14-day run strips, and the history of their scheduled runs. The
// moment and the calendar are passed in; the calendar's zone decides where days begin.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/Fleet.h"
#include "OstrelCore/FleetRuns.h"
#include "OstrelCore/FleetWorkstream.h"
#include "OstrelCore/GoalCockpit.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::GoalCockpit {

// Ordered by raw value: the cards that need the person most come first.
enum class AgentState { stalled = 0, waiting = 1, running = 2, idle = 3 };

// Absent for a raw value outside 0 to 3.
std::optional<AgentState> agentStateFromRaw(int raw);

// The card of one workstream's agent, identified by `id`.
struct Agent {
    std::string id;
    std::string name;
    AgentState state = AgentState::idle;
    std::optional<std::string> lead;    // "Needs your OK", "Stopped 3 d"
    std::optional<std::string> detail;  // the line under it
    std::optional<std::string> action;  // "Review", "Run now"
    std::vector<Cell> strip;            // 14 days, oldest first; only for a stalled agent

    // The lead and the detail that are present, joined with " · ".
    std::string line() const;
    bool operator==(const Agent&) const = default;
};

// What needs the person first on a strategy.
struct Attention {
    std::string text;
    std::string action;
    std::string agent;  // the agent's id; left out of the comparison

    bool operator==(const Attention& other) const { return text == other.text && action == other.action; }
};

// The card of one sub-goal, identified by `id`.
struct Strategy {
    std::string id;
    std::string name;
    std::string number;  // the latest value, or "—"
    std::string unit;
    std::optional<FleetTrend> trend;
    std::vector<double> spark;  // empty or at least two values
    std::optional<Attention> attention;
    bool stalled = false;

    bool operator==(const Strategy&) const = default;
};

// One scheduled run, identified by `id` ("<workstream id>#<position in its runs>").
struct RunRow {
    std::string id;
    std::string when;
    std::string agent;
    std::string text;
    FleetRunOutcome outcome = FleetRunOutcome::ok;

    bool operator==(const RunRow&) const = default;
};

struct AgentsSummary {
    std::string count;
    std::optional<std::string> attention;  // "2 stopped", "1 needs your OK"
    std::optional<std::string> quiet;      // "all on schedule"

    bool operator==(const AgentsSummary&) const = default;
};

AgentState state(const FleetWorkstream& workstream, platform::TimePoint now);
Agent agent(const FleetWorkstream& workstream, platform::TimePoint now, const BoardCalendar& cal);
std::vector<Cell> strip(const std::optional<FleetSchedule>& schedule, platform::TimePoint now,
                        const BoardCalendar& cal);
// The cards ordered by state; cards of one state keep the workstreams' order.
std::vector<Agent> agents(const std::vector<FleetWorkstream>& workstreams, platform::TimePoint now,
                          const BoardCalendar& cal);
AgentsSummary agentsSummary(const std::vector<Agent>& agents);

Strategy strategy(const FleetSubGoal& subgoal, platform::TimePoint now, const BoardCalendar& cal);
// The goal's metric name unless it is blank or "Goal", else its unit (or the empty text).
std::string unitWord(const FleetGoal& goal);
// "4 · 1 falling · 2 stalled".
std::string strategiesSummary(const std::vector<Strategy>& strategies);

// Every scheduled run of the workstreams, newest first; runs whose time does not read come last.
std::vector<RunRow> history(const std::vector<FleetWorkstream>& workstreams, platform::TimePoint now,
                            const BoardCalendar& cal);

}  // namespace OstrelCore::GoalCockpit
