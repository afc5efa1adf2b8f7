#pragma once
// Agent rules chats: topics in which the person talks with one background agent (or the
// orchestrator session) about that agent's standing rules. The turn, Today, ask, read-mark and
// widget-wait rules leave these topics out.
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardItem;

namespace AgentChat {

inline constexpr const char* kind = "agent-chat";
inline constexpr const char* topicPrefix = "agent-chat-";
inline constexpr const char* claudeP = "claude-p";  // the orchestrator session's agent id

// "agent-chat-" followed by the agent's id.
std::string topicId(const std::string& agentId);
// The id after the prefix; absent for any other id, and for the prefix alone.
std::optional<std::string> agentId(const std::string& topicId);
// The topic's kind is exactly "agent-chat", or its id names an agent.
bool isChat(const BoardItem& item);
// The topics that are not rules chats, in their order.
std::vector<BoardItem> listed(const std::vector<BoardItem>& items);
// "Chat · " and the agent's name.
std::string title(const std::string& name);
// The line shown while the chat has no message.
std::string emptyLine(const std::string& name);

}  // namespace AgentChat

}  // namespace OstrelCore
