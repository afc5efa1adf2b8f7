#include "OstrelCore/GoalChatFlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

GoalLevelKey key(const std::string& encoded) { return *GoalLevelKey::fromEncoded(encoded); }

TEST(GoalChatFlow, KindsHeadersAndPlaceholders) {
    struct Case {
        std::string key;
        std::vector<std::string> names;
        GoalLevelKind kind;
        std::string title;
        std::optional<std::string> breadcrumb;
        std::string levelName;
    };
    const std::vector<Case> cases = {
        {"r", {"Goal A"}, GoalLevelKind::goal, "Manager · Goal A", std::nullopt, "goal"},
        {"r", {"Goal A", "Extra"}, GoalLevelKind::goal, "Manager · Extra", std::nullopt, "goal"},
        {"r/s", {"Goal A", "Growth"}, GoalLevelKind::subgoal, "Manager · Growth", "Goal A › Growth", "Growth"},
        {"r/s", {"Growth"}, GoalLevelKind::subgoal, "Manager · Growth", std::nullopt, "Growth"},
        {"r/s/w", {"Goal A", "Growth", "Signups agent"}, GoalLevelKind::agent, "Manager · Signups agent",
         "Goal A › Growth › Signups agent", "Signups agent"},
        {"r//w", {"Goal A", "Outreach"}, GoalLevelKind::agent, "Manager · Outreach", "Goal A › Outreach", "Outreach"},
        {"r/s", {}, GoalLevelKind::subgoal, "Manager · ", std::nullopt, "goal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto k = key(c.key);
        EXPECT_EQ(GoalChatFlow::kind(k), c.kind);
        EXPECT_EQ(GoalChatFlow::header(k, c.names), (GoalChatHeader{c.title, c.kind, c.breadcrumb, c.names}));
        EXPECT_EQ(GoalChatFlow::levelName(k, c.names), c.levelName);
        EXPECT_EQ(GoalChatFlow::composerPlaceholder(k, c.names), "Write to the " + c.levelName + " manager…");
        EXPECT_EQ(GoalChatFlow::startPlaceholder(k, c.names),
                  "Start the conversation with the " + c.levelName + " manager…");
        EXPECT_EQ(GoalChatFlow::reopenPlaceholder(k, c.names), "Chat with the " + c.levelName + " manager…");
    }
    EXPECT_EQ(GoalChatFlow::sendFailed, "Couldn’t send");
    EXPECT_EQ(label(GoalLevelKind::subgoal), "Sub-goal");
    EXPECT_EQ(goalLevelKind("agent"), GoalLevelKind::agent);
    EXPECT_FALSE(goalLevelKind("Agent"));
}

TEST(GoalChatFlow, HeaderFromTheFleet) {
    const auto fleet = FleetState::fromJson(Json::parse(
        R"({"roles": [{"id": "r", "name": "Goal A", "subgoals": [{"id": "s", "name": "Growth"}]}]})"));
    ASSERT_TRUE(fleet);
    EXPECT_EQ(GoalChatFlow::header(key("r/s"), &*fleet)->breadcrumb, "Goal A › Growth");
    EXPECT_FALSE(GoalChatFlow::header(key("x"), &*fleet));
    EXPECT_FALSE(GoalChatFlow::header(key("r"), nullptr));
}

TEST(GoalChatFlow, PanelChoice) {
    struct Case {
        std::string what;
        std::optional<std::string> level;
        std::optional<std::string> topic;
        std::optional<std::string> closed;
        GoalChatPanel panel;
    };
    const std::vector<Case> cases = {
        {"no level, closed goal set", std::nullopt, "t", "r", GoalChatPanel::none()},
        {"closed goal's level with a topic", "r/s", "t", "r", GoalChatPanel::closed()},
        {"another goal closed", "q", "t", "r", GoalChatPanel::topic("t")},
        {"empty topic id", "r", "", std::nullopt, GoalChatPanel::empty()},
        {"no topic", "r", std::nullopt, std::nullopt, GoalChatPanel::empty()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto level = c.level ? std::optional(key(*c.level)) : std::nullopt;
        EXPECT_EQ(GoalChatFlow::panel(level, c.topic, c.closed), c.panel);
    }
}

TEST(GoalChatFlow, ClosedGoalFollowsTheMoves) {
    const std::optional<std::string> none;
    auto closed = GoalChatFlow::closedGoalAfterClosing(key("r/s"), none);
    EXPECT_EQ(closed, "r");
    EXPECT_EQ(GoalChatFlow::closedGoalAfterClosing(std::nullopt, closed), "r");
    EXPECT_EQ(GoalChatFlow::closedGoalAfterNavigating(key("r//w"), closed), "r");
    EXPECT_EQ(GoalChatFlow::closedGoalAfterNavigating(key("q"), closed), none);
    EXPECT_EQ(GoalChatFlow::closedGoalAfterNavigating(std::nullopt, closed), none);
    EXPECT_EQ(GoalChatFlow::closedGoalAfterAsking(key("r/s/w"), closed), none);
    EXPECT_EQ(GoalChatFlow::closedGoalAfterAsking(key("q"), closed), "r");
    EXPECT_EQ(GoalChatFlow::closedGoalAfterAsking(key("q"), none), none);
}

TEST(GoalChatFlow, UnreadCountsPerLevel) {
    // Goal "r" chats in "g", and so does its own workstream "w2"; sub-goal "s" in "t-s"; its
    // workstream "w1" has no topic of its own but a remembered one. Goal "q" has no topic.
    const auto fleet = FleetState::fromJson(Json::parse(R"({"roles": [
      {"id": "r", "name": "R", "topic": "g",
       "subgoals": [{"id": "s", "name": "S", "topic": "t-s", "workstreams": [{"id": "w1", "name": "W1"}]}],
       "workstreams": [{"id": "w2", "name": "W2", "topic": "g"}]},
      {"id": "q", "name": "Q"}]})"));
    ASSERT_TRUE(fleet);
    const GoalLevels::Remembered remembered = {{key("r/s/w1"), "t-w1"}};
    const std::unordered_map<std::string, int> unread = {{"g", 2}, {"t-s", 0}, {"t-w1", 4}};
    std::vector<std::string> asked;
    const auto count = [&](const std::string& topic) {
        asked.push_back(topic);
        const auto found = unread.find(topic);
        return found == unread.end() ? 0 : found->second;
    };

    auto counts = GoalChatFlow::unreadCounts(&*fleet, remembered, std::nullopt, count);
    EXPECT_EQ(asked, (std::vector<std::string>{"g", "t-s", "t-w1", "g"}));
    EXPECT_EQ(counts, (GoalChatFlow::Counts{{key("r"), 2}, {key("r/s/w1"), 4}, {key("r//w2"), 2}}));

    asked.clear();
    counts = GoalChatFlow::unreadCounts(&*fleet, remembered, "g", count);
    EXPECT_EQ(asked, (std::vector<std::string>{"t-s", "t-w1"}));
    EXPECT_EQ(counts, (GoalChatFlow::Counts{{key("r/s/w1"), 4}}));
    EXPECT_TRUE(GoalChatFlow::goalHasUnread("r", counts));
    EXPECT_FALSE(GoalChatFlow::goalHasUnread("q", counts));

    EXPECT_TRUE(GoalChatFlow::unreadCounts(nullptr, remembered, std::nullopt, count).empty());
}

TEST(GoalChatFlow, UnreadLabel) {
    EXPECT_EQ(GoalChatFlow::unreadLabel(0), "1 new");
    EXPECT_EQ(GoalChatFlow::unreadLabel(1), "1 new");
    EXPECT_EQ(GoalChatFlow::unreadLabel(12), "12 new");
}

}  // namespace
}  // namespace OstrelCore
