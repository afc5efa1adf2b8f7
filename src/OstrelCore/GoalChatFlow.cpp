#include "OstrelCore/GoalChatFlow.h"

#include <algorithm>

namespace OstrelCore {

std::string toString(GoalLevelKind kind) {
    switch (kind) {
    case GoalLevelKind::goal: return "goal";
    case GoalLevelKind::subgoal: return "subgoal";
    case GoalLevelKind::agent: return "agent";
    }
    return "goal";
}

std::string label(GoalLevelKind kind) {
    switch (kind) {
    case GoalLevelKind::goal: return "Goal";
    case GoalLevelKind::subgoal: return "Sub-goal";
    case GoalLevelKind::agent: return "Agent";
    }
    return "Goal";
}

std::optional<GoalLevelKind> goalLevelKind(std::string_view raw) {
    if (raw == "goal") return GoalLevelKind::goal;
    if (raw == "subgoal") return GoalLevelKind::subgoal;
    if (raw == "agent") return GoalLevelKind::agent;
    return std::nullopt;
}

namespace GoalChatFlow {

GoalLevelKind kind(const GoalLevelKey& key) {
    if (key.ws) return GoalLevelKind::agent;
    if (key.sub) return GoalLevelKind::subgoal;
    return GoalLevelKind::goal;
}

GoalChatHeader header(const GoalLevelKey& key, const std::vector<std::string>& names) {
    GoalChatHeader header;
    header.title = "Manager · " + (names.empty() ? std::string() : names.back());
    header.kind = kind(key);
    if (header.kind != GoalLevelKind::goal && names.size() >= 2) {
        std::string path;
        for (std::size_t i = 0; i < names.size(); ++i) path += (i ? " › " : "") + names[i];
        header.breadcrumb = std::move(path);
    }
    header.names = names;
    return header;
}

std::optional<GoalChatHeader> header(const GoalLevelKey& key, const FleetState* fleet) {
    const auto names = GoalLevels::names(key, fleet);
    if (!names) return std::nullopt;
    return header(key, *names);
}

std::string levelName(const GoalLevelKey& key, const std::vector<std::string>& names) {
    if ((key.sub || key.ws) && !names.empty()) return names.back();
    return "goal";
}

std::string composerPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names) {
    return "Write to the " + levelName(key, names) + " manager…";
}

std::string startPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names) {
    return "Start the conversation with the " + levelName(key, names) + " manager…";
}

std::string reopenPlaceholder(const GoalLevelKey& key, const std::vector<std::string>& names) {
    return "Chat with the " + levelName(key, names) + " manager…";
}

GoalChatPanel panel(const std::optional<GoalLevelKey>& level, const std::optional<std::string>& topic,
                    const std::optional<std::string>& closedGoal) {
    if (!level) return GoalChatPanel::none();
    if (closedGoal && *closedGoal == level->role) return GoalChatPanel::closed();
    if (topic && !topic->empty()) return GoalChatPanel::topic(*topic);
    return GoalChatPanel::empty();
}

std::optional<std::string> closedGoalAfterClosing(const std::optional<GoalLevelKey>& level,
                                                  const std::optional<std::string>& current) {
    return level ? std::optional(level->role) : current;
}

std::optional<std::string> closedGoalAfterNavigating(const std::optional<GoalLevelKey>& level,
                                                     const std::optional<std::string>& current) {
    if (level && current && level->role == *current) return current;
    return std::nullopt;
}

std::optional<std::string> closedGoalAfterAsking(const GoalLevelKey& level, const std::optional<std::string>& current) {
    if (current && *current == level.role) return std::nullopt;
    return current;
}

Counts unreadCounts(const FleetState* fleet, const GoalLevels::Remembered& remembered,
                    const std::optional<std::string>& visibleTopic, const std::function<int(const std::string&)>& unread) {
    Counts counts;
    if (!fleet || !unread) return counts;
    const auto visit = [&](const GoalLevelKey& key) {
        const auto topic = GoalLevels::topic(key, fleet, remembered);
        if (!topic || topic == visibleTopic) return;
        if (const int count = unread(*topic); count >= 1) counts[key] = count;
    };
    for (const auto& role : fleet->roles) {
        visit({role.id, std::nullopt, std::nullopt});
        for (const auto& sub : role.subgoals) {
            visit({role.id, sub.id, std::nullopt});
            for (const auto& ws : sub.workstreams) visit({role.id, sub.id, ws.id});
        }
        for (const auto& ws : role.workstreams) visit({role.id, std::nullopt, ws.id});
    }
    return counts;
}

std::string unreadLabel(int count) { return std::to_string(std::max(count, 1)) + " new"; }

bool goalHasUnread(std::string_view roleId, const Counts& counts) {
    return std::any_of(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first.role == roleId; });
}

}  // namespace GoalChatFlow

}  // namespace OstrelCore
