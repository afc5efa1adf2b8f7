#include "OstrelCore/AgentChat.h"
#include "OstrelCore/BoardItem.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

BoardItem topic(const std::string& id, std::optional<std::string> kind = std::nullopt) {
    BoardItem item;
    item.id = id;
    item.kind = std::move(kind);
    return item;
}

}  // namespace

TEST(AgentChatTest, TopicIdAndAgentIdRoundTrip) {
    EXPECT_EQ(AgentChat::topicId("scout"), "agent-chat-scout");
    EXPECT_EQ(AgentChat::topicId(AgentChat::claudeP), "agent-chat-claude-p");
    EXPECT_EQ(AgentChat::agentId(AgentChat::topicId("scout")), "scout");

    struct Case {
        std::string topicId;
        std::optional<std::string> agentId;
    };
    const std::vector<Case> cases{
        {"agent-chat-", std::nullopt},
        {"agent-chat-x", "x"},
        {"agent-chat-agent-chat-", "agent-chat-"},
        {"Agent-chat-x", std::nullopt},
        {"xagent-chat-x", std::nullopt},
        {"agent-chat", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentChat::agentId(c.topicId), c.agentId) << c.topicId;
}

TEST(AgentChatTest, RecognisedByKindOrByIdWhateverTheOtherSays) {
    struct Case {
        BoardItem item;
        bool chat;
    };
    const std::vector<Case> cases{
        {topic("agent-chat-"), false},
        {topic("agent-chat-", "agent-chat"), true},
        {topic("t1", "agent-chat"), true},
        {topic("agent-chat-scout", "goal"), true},
        {topic("agent-chat-scout"), true},
        {topic("t1", "Agent-chat"), false},
        {topic("t1"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentChat::isChat(c.item), c.chat) << c.item.id;
}

TEST(AgentChatTest, ListedLeavesChatsOutAndKeepsOrder) {
    EXPECT_TRUE(AgentChat::listed({topic("agent-chat-a"), topic("b", "agent-chat")}).empty());
    const auto listed = AgentChat::listed({topic("z"), topic("agent-chat-a"), topic("a"), topic("m", "agent-chat"), topic("m")});
    std::vector<std::string> ids;
    for (const auto& item : listed) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"z", "a", "m"}));
}

TEST(AgentChatTest, TitleAndEmptyLine) {
    EXPECT_EQ(AgentChat::title("Scout"), "Chat \u00B7 Scout");
    EXPECT_EQ(AgentChat::emptyLine("Scout"), "Ask Scout for a change, or about how it works.");
}
