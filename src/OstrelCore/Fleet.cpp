#include "OstrelCore/Fleet.h"

#include "OstrelCore/Board.h"

#include <algorithm>

namespace OstrelCore {

using platform::Json;

namespace {

std::optional<FleetTable> gatedTable(const FleetKeys& keys) {
    auto table = keys.nested<FleetTable>("table");
    if (table && (table->columns.empty() || table->rows.empty())) return std::nullopt;
    return table;
}

}  // namespace

std::optional<FleetSubGoal> FleetSubGoal::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetSubGoal sub;
    sub.name = keys.str("name").value_or("Sub-goal");
    sub.id = keys.str("id").value_or(sub.name);
    sub.goal = keys.nested<FleetGoal>("goal").value_or(FleetGoal{});
    sub.series = keys.list<FleetPoint>("series");
    sortByDay(sub.series);
    sub.signal = keys.str("signal");
    sub.topic = keys.str("topic");
    sub.optional = keys.flag("optional");
    sub.hint = keys.str("hint");
    sub.workstreams = keys.list<FleetWorkstream>("workstreams");
    sub.updatedAt = keys.str("updatedAt");
    sub.metrics = keys.list<FleetMetric>("metrics");
    sub.detail = keys.detail();
    sub.table = gatedTable(keys);
    sub.trend = keys.nested<FleetTrend>("trend");
    if (sub.trend && sub.trend->text.empty()) sub.trend.reset();
    return sub;
}

std::optional<FleetRole> FleetRole::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetRole role;
    role.name = keys.str("name").value_or("Role");
    role.id = keys.str("id").value_or(role.name);
    role.goal = keys.nested<FleetGoal>("goal").value_or(FleetGoal{});
    role.series = keys.list<FleetPoint>("series");
    sortByDay(role.series);
    role.sentence = keys.str("sentence");
    role.markers = keys.list<FleetMarker>("markers");
    role.decision = keys.nested<FleetDecision>("decision");
    if (role.decision && role.decision->text.empty()) role.decision.reset();
    role.workstreams = keys.list<FleetWorkstream>("workstreams");
    role.updatedAt = keys.str("updatedAt");
    role.topic = keys.str("topic");
    role.subgoals = keys.list<FleetSubGoal>("subgoals");
    role.existing = keys.number("existing");
    role.metrics = keys.list<FleetMetric>("metrics");
    role.detail = keys.detail();
    role.table = gatedTable(keys);
    role.context = keys.list<FleetContextItem>("context");
    std::erase_if(role.context, [](const FleetContextItem& item) { return item.text.empty(); });
    return role;
}

std::optional<FleetState> FleetState::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetState state;
    state.v = keys.whole("v").value_or(1);
    state.roles = keys.list<FleetRole>("roles");
    state.updatedAt = keys.str("updatedAt");
    auto proposal = keys.nested<FleetProposal>("proposal");
    if (proposal && proposal->isUsable() && !FleetProposal::owner(*proposal, state.roles))
        state.proposal = std::move(proposal);
    return state;
}

std::optional<FleetState> FleetState::ofBoard(const Board& board) {
    return board.fleet ? fromJson(*board.fleet) : std::nullopt;
}

}  // namespace OstrelCore
