#pragma once
// The small choices of a goal level's chat panel: the header, the composer's placeholders, the
// panel to show, how a closed goal chat stays closed while the person moves between levels,
// and the unread messages per level. The unread trail of a level is in GoalRollup.h.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/GoalLevels.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OstrelCore {

enum class GoalLevelKind { goal, subgoal, agent };

std::string toString(GoalLevelKind kind);
// "Goal", "Sub-goal", "Agent".
std::string label(GoalLevelKind kind);
std::optional<GoalLevelKind> goalLevelKind(std::string_view raw);

struct GoalChatHeader {
    std::string title;
    GoalLevelKind kind = GoalLevelKind::goal;
    std::optional<std::string> breadcrumb;  // only below the goal, with at least two names
    std::vector<std::string> names;
    bool operator==(const GoalChatHeader&) const = default;
};

// What the chat panel shows for the selected level.
struct GoalChatPanel {
    enum class Kind { topic, none, empty, closed };
    Kind kind = Kind::none;
    std::string topicId;  // only for a topic

    static GoalChatPanel topic(std::string id) { return {Kind::topic, std::move(id)}; }
    static GoalChatPanel none() { return {Kind::none, {}}; }
    static GoalChatPanel empty() { return {Kind::empty, {}}; }
    static GoalChatPanel closed() { return {Kind::closed, {}}; }
    bool operator==(const GoalChatPanel&) const = default;
};

namespace GoalChatFlow {

inline constexpr std::string_view sendFailed = "Couldn’t send";

using Counts = std::unordered_map<GoalLevelKey, int>;

GoalLevelKind kind(const GoalLevelKey& key);
GoalChatHeader header(const GoalLevelKey& key, const std::vector<std::string>& names);
// None when the fleet does not know the level.
std::optional<GoalChatHeader> header(const GoalLevelKey& key, const FleetState* fleet);

// The sub-goal's or workstream's name, else "goal".
std::string levelName(const GoalLevelKey& key, const std::vector<std::string>& names);
std::string composerPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names);
std::string startPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names);
std::string reopenPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names);

// `topic` is the level's chat topic, `closedGoal` the goal whose chat the person closed.
GoalChatPanel panel(const std::optional<GoalLevelKey>& level, const std::optional<std::string>& topic,
                    const std::optional<std::string>& closedGoal);

// The closed goal after closing the chat at a level, after moving to a level, and after writing
// to a level.
std::optional<std::string> closedGoalAfterClosing(const std::optional<GoalLevelKey>& level,
                                                  const std::optional<std::string>& current);
std::optional<std::string> closedGoalAfterNavigating(const std::optional<GoalLevelKey>& level,
                                                     const std::optional<std::string>& current);
std::optional<std::string> closedGoalAfterAsking(const GoalLevelKey& level, const std::optional<std::string>& current);

// The unread messages of each level's chat topic, except the topic on screen; only levels with
// at least one. `unread` is called once per visited level with a topic, in fleet order.
Counts unreadCounts(const FleetState* fleet, const GoalLevels::Remembered& remembered,
                    const std::optional<std::string>& visibleTopic, const std::function<int(const std::string&)>& unread);

// "12 new"; below 1 reads as 1.
std::string unreadLabel(int count);
bool goalHasUnread(std::string_view roleId, const Counts& counts);

}  // namespace GoalChatFlow

}  // namespace OstrelCore
