#include "OstrelCore/AgentChat.h"

#include "OstrelCore/BoardItem.h"

#include <string_view>

namespace OstrelCore::AgentChat {

std::string topicId(const std::string& agentId) { return topicPrefix + agentId; }

std::optional<std::string> agentId(const std::string& topicId) {
    static constexpr std::string_view prefix = topicPrefix;
    if (!topicId.starts_with(prefix) || topicId.size() <= prefix.size()) return std::nullopt;
    return topicId.substr(prefix.size());
}

bool isChat(const BoardItem& item) {
    return item.kind == std::optional<std::string>(kind) || agentId(item.id).has_value();
}

std::vector<BoardItem> listed(const std::vector<BoardItem>& items) {
    std::vector<BoardItem> kept;
    for (const auto& item : items) {
        if (!isChat(item)) kept.push_back(item);
    }
    return kept;
}

std::string title(const std::string& name) { return "Chat \u00B7 " + name; }

std::string emptyLine(const std::string& name) { return "Ask " + name + " for a change, or about how it works."; }

}  // namespace OstrelCore::AgentChat
