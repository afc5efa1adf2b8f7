#pragma once
// Naming and finding the levels of the goal tree: the names along a level key, the chat topic
// of a level and the level of a topic, and the titles and placeholders of goal chats. The walks
// over a goal's sub-goals and workstreams, and the roll-up of sub-goal numbers, are members of
// FleetRole and FleetSubGoal (Fleet.h), computed in GoalLevels.cpp.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalLevelKey.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OstrelCore {

// Where a chat topic belongs: its level and the display names along it, goal first.
struct GoalOrigin {
    GoalLevelKey key;
    std::vector<std::string> names;

    // The names joined with " › ".
    std::string text() const;
    // "Goal · " and the text.
    std::string headerText() const;
    bool isGoal() const { return !key.sub && !key.ws; }
    // A goal-level origin whose name the chat's title already carries, compared without regard
    // to case.
    bool repeats(std::string_view title) const;
    // The origin to show beside a chat titled `title`: none when it only repeats the title.
    static std::optional<GoalOrigin> shown(const std::optional<GoalOrigin>& origin, std::string_view title);

    bool operator==(const GoalOrigin&) const = default;
};

// Who a new level chat talks to: the level's manager or its agent.
enum class ChatWith { manager, agent };

namespace GoalLevels {

// The topic id the person last used for each level, kept by the caller.
using Remembered = std::unordered_map<GoalLevelKey, std::string>;

// The goal's, sub-goal's and workstream's names along the key; none when any level along it is
// missing. Only the first goal with the key's id counts.
std::optional<std::vector<std::string>> names(const GoalLevelKey& key, const FleetState* fleet);
// The level's own topic field, else the remembered topic of the level.
std::optional<std::string> topic(const GoalLevelKey& key, const FleetState* fleet, const Remembered& remembered);
// The level whose topic field names the topic, else a remembered level that still resolves.
std::optional<GoalOrigin> origin(std::string_view topicId, const FleetState* fleet, const Remembered& remembered);
// "Scout chat", "Outbound manager", "Goal · Revenue".
std::string managerTopicTitle(const std::vector<std::string>& names, ChatWith with);
// "Chat with Scout…", "Chat with the Outbound manager…", "Chat with the goal manager…".
std::string chatPlaceholder(const GoalOrigin& origin);
std::string composerPlaceholder(const std::optional<std::string>& subgoal);
std::string agentPlaceholder(std::string_view name);

}  // namespace GoalLevels

}  // namespace OstrelCore
