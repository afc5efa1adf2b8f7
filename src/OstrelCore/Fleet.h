#pragma once
// The person's goals as board.json keeps them under "fleet": goals (roles in the data) with
// their numeric goal, measured series, sub-goals, workstreams, metrics, markers, table, blocks
// and saved context, and at most one proposed goal. The tree is only read here; whoever changes
// goals edits the board's raw JSON, so keys this reading does not know survive every write.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetRuns.h"
#include "OstrelCore/FleetWorkstream.h"
#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace OstrelCore {

struct Board;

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

    static std::optional<FleetSubGoal> fromJson(const platform::Json& json);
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

    static std::optional<FleetRole> fromJson(const platform::Json& json);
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

    // Absent only when the value is not a JSON object.
    static std::optional<FleetState> fromJson(const platform::Json& json);
    // The board's fleet, absent when the board has none or its "fleet" is not an object.
    static std::optional<FleetState> ofBoard(const Board& board);

    auto fields() const { return std::tie(v, roles, updatedAt, proposal); }
    bool operator==(const FleetState& other) const { return FleetEqual::same(fields(), other.fields()); }
};

}  // namespace OstrelCore
