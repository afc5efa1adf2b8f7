#pragma once
// The open asks of goals as the pages show them: newest first, the asks at or under one level,
// one rollup per goal with a short and a spoken summary, and the unread messages waiting at a
// level and below it with the sub-levels they came through.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalAsk.h"
#include "OstrelCore/GoalLevelKey.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace OstrelCore {

// The open asks of one goal.
struct GoalRollup {
    std::string id;  // the goal's id
    std::string name;
    std::vector<GoalAsk> asks;  // newest first

    // The newest ask, and its topic as the one to open.
    std::optional<GoalAsk> first() const;
    std::optional<std::string> chatTopicId() const;
    // "2 decisions, 1 failed".
    std::string countText() const;
    // "1 decision · Signups agent: Which list first?", "3 approvals · Growth, Ads +1".
    std::string summary() const;
    // The goal's name and the summary, read aloud with commas.
    std::string spoken() const;

    bool operator==(const GoalRollup&) const = default;
};

// The unread messages at one goal level and below it.
struct GoalUnreadTrail {
    int count = 0;
    std::vector<std::string> via;  // the level's direct children holding unread messages, fleet order

    // "7 new · Growth, Ads +2"; a count below 1 reads as 1.
    std::string label() const;
    bool operator==(const GoalUnreadTrail&) const = default;
};

namespace GoalTopics {

// Goal rollup rows are not shown on Today.
inline constexpr bool todayShowsGoalRows = false;

// Dated asks first, later before earlier; equal times and undated asks keep their order.
std::vector<GoalAsk> newest(std::vector<GoalAsk> asks);
// The asks at or under the level, newest first.
std::vector<GoalAsk> asks(const GoalLevelKey& under, const std::vector<GoalAsk>& asks);
// One rollup per goal of the fleet that has asks, in fleet order; asks of unknown goals are dropped.
std::vector<GoalRollup> rollups(const std::vector<GoalAsk>& asks, const FleetState* fleet);
// What Today shows of the rollups: nothing.
std::vector<GoalRollup> todayRollups(const std::vector<GoalAsk>& asks, const FleetState* fleet);

}  // namespace GoalTopics

namespace GoalChatFlow {

// The unread messages at the level and below it, from the per-level counts; none when they add
// up to nothing.
std::optional<GoalUnreadTrail> trail(const GoalLevelKey& key, const std::unordered_map<GoalLevelKey, int>& counts,
                                     const FleetState* fleet);

}  // namespace GoalChatFlow

}  // namespace OstrelCore
