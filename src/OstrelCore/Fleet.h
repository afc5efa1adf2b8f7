#pragma once
// The person's goals as board.json keeps them under "fleet": goals (roles in the data) with
// their numeric goal, measured series, sub-goals, workstreams, metrics, markers, table, blocks
// and saved context, and at most one proposed goal. The tree is only read here; whoever changes
// goals edits the board's raw JSON, so keys this reading does not know survive every write.
// The walks over a goal's levels and the roll-up of sub-goal numbers are computed in
// GoalLevels.cpp, the judgements for today (phase, pace, what waits) in FleetPhase.cpp.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/FleetPhase.h"
#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetRuns.h"
#include "OstrelCore/FleetWorkstream.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace OstrelCore {

struct Board;
struct FleetRole;

// One sub-goal of a goal.
struct FleetSubGoal {
    std::string id = "Sub-goal";
    std::string name = "Sub-goal";
    FleetGoal goal;
    std::vector<FleetPoint> series;  // sorted by day
    std::optional<std::string> signal;
    std::optional<std::string> topic;
    bool optional = false;
    std::optional<std::string> hint;
    std::vector<FleetWorkstream> workstreams;
    std::optional<std::string> updatedAt;
    std::vector<FleetMetric> metrics;
    std::vector<BlockItem> detail;    // at most FleetDetail::maxBlocks
    std::optional<FleetTable> table;  // never without columns or rows
    std::optional<FleetTrend> trend;  // never with an empty text

    FleetSubGoal() = default;
    // Every field but the table and the trend, which start empty.
    FleetSubGoal(std::string id, std::string name, FleetGoal goal, std::vector<FleetPoint> series,
                 std::optional<std::string> signal, std::optional<std::string> topic, bool optional,
                 std::optional<std::string> hint, std::vector<FleetWorkstream> workstreams,
                 std::optional<std::string> updatedAt, std::vector<FleetMetric> metrics, std::vector<BlockItem> detail);

    static std::optional<FleetSubGoal> fromJson(const platform::Json& json);

    // The sum of the workstreams' contributed actual values; none when no workstream has a
    // contribution.
    std::optional<double> contributionSum() const;
    // The last point of the series.
    std::optional<FleetPoint> current() const;
    // The last value of the series, else the contribution sum.
    std::optional<double> currentValue() const;
    // The sub-goal shown as a goal of its own; without points, its contribution sum stands as
    // one point on `today`.
    FleetRole asRole(std::string_view today) const;
    // A workstream waits for the person or holds a pending draft.
    bool needsYou() const;

    auto fields() const {
        return std::tie(id, name, goal, series, signal, topic, optional, hint, workstreams, updatedAt, metrics, detail,
                        table, trend);
    }
    bool operator==(const FleetSubGoal& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// One goal.
struct FleetRole {
    std::string id = "Role";
    std::string name = "Role";
    FleetGoal goal;
    std::vector<FleetPoint> series;  // sorted by day
    std::optional<std::string> sentence;
    std::vector<FleetMarker> markers;
    std::optional<FleetDecision> decision;  // never with an empty text
    std::vector<FleetWorkstream> workstreams;
    std::optional<std::string> updatedAt;
    std::optional<std::string> topic;
    bool isSample = false;  // only the built-in sample goals; never read from JSON
    std::vector<FleetSubGoal> subgoals;
    std::optional<double> existing;
    std::vector<FleetMetric> metrics;
    std::vector<BlockItem> detail;            // at most FleetDetail::maxBlocks
    std::optional<FleetTable> table;          // never without columns or rows
    std::vector<FleetContextItem> context;    // never an item with an empty text

    FleetRole() = default;
    // Every field but the table and the saved context, which start empty.
    FleetRole(std::string id, std::string name, FleetGoal goal, std::vector<FleetPoint> series,
              std::optional<std::string> sentence, std::vector<FleetMarker> markers,
              std::optional<FleetDecision> decision, std::vector<FleetWorkstream> workstreams,
              std::optional<std::string> updatedAt, std::optional<std::string> topic, bool isSample,
              std::vector<FleetSubGoal> subgoals, std::optional<double> existing, std::vector<FleetMetric> metrics,
              std::vector<BlockItem> detail);

    static std::optional<FleetRole> fromJson(const platform::Json& json);

    // Walking the levels. Sub-goals' workstreams come first, in sub-goal order, then the goal's
    // own; first-match lookups depend on that order.
    std::vector<FleetWorkstream> allWorkstreams() const;
    // The sub-goals that are not optional.
    std::vector<FleetSubGoal> activeSubgoals() const;
    bool hasSubgoals() const { return !subgoals.empty(); }
    std::optional<FleetWorkstream> workstream(std::string_view id) const;
    std::vector<FleetWorkstream> runningNow(platform::TimePoint now) const;
    // The first sub-goal (optional ones included) with a workstream of that id.
    std::optional<FleetSubGoal> subgoalHolding(std::string_view workstreamId) const;
    // The goal's series summed from its active sub-goals day by day, each carried forward from
    // its last point, on top of `existing`. Empty when no active sub-goal has a number.
    std::vector<FleetPoint> rolledSeries(std::string_view today) const;
    // The goal with its series rolled up from its sub-goals, when they have numbers.
    FleetRole rolledUp(std::string_view today) const;
    // How the rolled-up figure adds up: "150 today = 100 existing + 20 + 30".
    std::optional<std::string> rollupLine(std::string_view today) const;

    // Judgements for today, a day text chosen by the caller.
    std::optional<FleetPoint> current() const;
    double planToday(std::string_view today) const;
    FleetStanding standing(std::string_view today) const;
    // How far the goal is under today's plan (negative when over it).
    std::optional<double> gap(std::string_view today) const;
    // Days to the goal day, 0 on the day itself; none once it has passed.
    std::optional<std::int64_t> daysLeft(std::string_view today) const;
    FleetPhase phase(std::string_view today) const;
    // "Needs +7 a week to hit 100".
    std::optional<std::string> pace(std::string_view today) const;
    // "3 pts below today’s plan", "$1.5K below today’s plan".
    std::optional<std::string> shortLine(std::string_view today) const;
    // "At the last two weeks’ pace: about 50 by Mar 7".
    std::optional<std::string> paceLine(std::string_view today) const;
    // "$10K by Mar 7, 2025 · started at $2K on Jan 1".
    std::string targetLine() const;
    // "by Mar 7".
    std::optional<std::string> byShort() const;
    std::optional<double> changeVsLastWeek() const;
    // "+3 vs last week", "−0.5 pts vs last week".
    std::optional<std::string> changeText() const;
    // The last two weeks' straight line carried on to the goal day.
    std::optional<double> projectedAtGoalDay() const;
    // "Outreach: Try shorter emails. Result on Mar 7."
    std::optional<std::string> runningExperimentLine() const;
    // Among the goal's own workstreams that are behind, the one furthest short of its plan.
    std::optional<FleetWorkstream> mostBehindWorkstream() const;
    // "2 of 5 workstreams behind"; none below two.
    std::optional<std::string> workstreamsBehindLine() const;
    // A decision, or any workstream waiting for the person or holding a pending draft.
    bool needsYou() const;
    std::size_t pendingDraftCount() const;
    // The workstream the decision names, else the first that needs the person.
    std::optional<FleetWorkstream> waitingWorkstream() const;
    // The goal card's one line about what waits: the decision, drafts to approve, or an OK.
    std::optional<std::string> stripText() const;

    // The chart's markers (FleetChart.cpp): those naming an experiment of the goal's own
    // workstreams, else all of them.
    std::vector<FleetMarker> chartMarkers() const;
    // "e1 · Outreach: Shorter emails" when exactly one own experiment is among the shown markers.
    std::optional<std::string> markerCaption() const;

    auto fields() const {
        return std::tie(id, name, goal, series, sentence, markers, decision, workstreams, updatedAt, topic, isSample,
                        subgoals, existing, metrics, detail, table, context);
    }
    bool operator==(const FleetRole& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// The whole fleet.
struct FleetState {
    std::int64_t v = 1;
    std::vector<FleetRole> roles;  // stored order
    std::optional<std::string> updatedAt;
    // Kept only when usable and no goal already stands for it.
    std::optional<FleetProposal> proposal;

    FleetState() = default;
    FleetState(std::int64_t v, std::vector<FleetRole> roles, std::optional<std::string> updatedAt,
               std::optional<FleetProposal> proposal);

    // Absent only when the value is not a JSON object.
    static std::optional<FleetState> fromJson(const platform::Json& json);
    // The board's fleet, absent when the board has none or its "fleet" is not an object.
    static std::optional<FleetState> ofBoard(const Board& board);

    bool isEmpty() const { return roles.empty(); }
    // The goals that need the person, and the proposal (set aside or not) as one more.
    std::size_t needsYouCount() const;

    auto fields() const { return std::tie(v, roles, updatedAt, proposal); }
    bool operator==(const FleetState& other) const { return FleetEqual::same(fields(), other.fields()); }
};

}  // namespace OstrelCore
