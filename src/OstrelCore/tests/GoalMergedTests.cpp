#include "OstrelCore/GoalMerged.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

// Goal "r" (chat topic "t-goal"): sub-goal "s" (Growth, chat "t-s") with workstream "w1" (Scout,
// chat "t-w1", mission "m-w1"), sub-goal "s2" (Retention) and its own workstream "w2" (Outreach,
// chat "t-w2"). Goal "q" names no topic; its chat topic is found by its goal field. Goal "solo"
// has a chat topic and nothing else.
FleetState fleet() {
    const auto read = FleetState::fromJson(Json::parse(R"({"roles": [
      {"id": "r", "name": "Revenue", "topic": "t-goal",
       "subgoals": [{"id": "s", "name": "Growth", "topic": "t-s",
                     "workstreams": [{"id": "w1", "name": "Scout", "topic": "t-w1", "missionId": "m-w1"}]},
                    {"id": "s2", "name": "Retention"}],
       "workstreams": [{"id": "w2", "name": "Outreach", "topic": "t-w2"}]},
      {"id": "q", "name": "Quality"},
      {"id": "solo", "name": "Solo", "topic": "t-solo"}]})"));
    EXPECT_TRUE(read);
    EXPECT_EQ(read ? read->roles.size() : 0u, 3u);
    return read.value_or(FleetState{});
}

struct Msg {
    std::string id;
    std::string from;
    std::string text;
    std::optional<std::string> time;  // "HH:MM" on one day
    std::optional<std::string> job = std::nullopt;
    std::optional<std::string> about = std::nullopt;
};

BoardItem topic(std::string id, std::optional<std::string> goal, std::vector<Msg> messages,
                std::optional<std::string> parent = std::nullopt) {
    BoardItem item;
    item.id = std::move(id);
    item.text = "Title of " + item.id;
    item.goal = std::move(goal);
    item.parent = std::move(parent);
    for (const auto& m : messages) {
        BoardMessage message;
        message.id = m.id;
        message.from = m.from;
        message.text = m.text;
        if (m.time) message.at = "2025-03-04T" + *m.time + ":00Z";
        message.job = m.job;
        if (m.about) {
            BoardQuote quote;
            quote.text = "Growth";
            quote.src = "about:" + *m.about;
            message.quotes.push_back(quote);
        }
        item.thread.push_back(std::move(message));
    }
    return item;
}

BoardItem goalTopic() {
    return topic("t-goal", std::nullopt,
                 {{"g1", "velmo", "How are we doing?", "09:00"},
                  {"g2", "claude", "**Scout** · found leads", "09:30"},
                  {"g3", "claude", "done", "10:30", "w2"},
                  {"g4", "velmo", "More on signups", "11:30", std::nullopt, "r/s"},
                  {"g5", "claude", "Overall fine", "12:00"},
                  {"g6", "claude", "Zed · ran", "12:30", "zeta"},
                  {"g7", "claude", "Alpha · ran", "12:45", "alpha"}});
}

std::vector<BoardItem> board() {
    return {goalTopic(),
            topic("t-s", std::nullopt, {{"s1", "claude", "Growth check", "09:15"}, {"s2", "velmo", "ok", "10:00"}}),
            topic("t-w1", std::nullopt, {{"w1a", "claude", "Scouting", "09:45"}}),
            topic("m-w1", std::nullopt, {{"m1", "claude", "Mission step", "11:00"}}),
            topic("t-w2", std::nullopt, {{"o1", "claude", "Sent emails", "10:15"}}),
            topic("sub", "r/s", {{"x1", "velmo", "sub-to-do", "09:05"}}, "t-goal"),
            topic("tagged", "r/s2", {}),
            topic("moved", "", {{"x2", "velmo", "moved out", "09:06"}}),
            topic("loose", std::nullopt, {{"x3", "velmo", "no goal", "09:07"}}),
            topic("q-chat", "q", {}),
            topic("q-sub", "q/x", {}),
            topic("t-solo", std::nullopt, {{"z1", "velmo", "alone", "09:00"}})};
}

std::vector<std::string> ids(const std::vector<BoardMessage>& thread) {
    std::vector<std::string> out;
    for (const auto& m : thread) out.push_back(m.id);
    return out;
}

const GoalPart growth{"r/s", "Growth"};
const GoalPart scout{"r/s/w1", "Scout"};
const GoalPart outreach{"r//w2", "Outreach"};

TEST(GoalMergedTest, MergesAllSourcesInTimeOrderWithTheirParts) {
    const auto state = fleet();
    const auto result = GoalThread::merged(goalTopic(), board(), &state, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sources, (std::vector<std::string>{"t-goal", "t-s", "t-w1", "m-w1", "t-w2", "tagged"}));
    EXPECT_EQ(ids(result->item.thread), (std::vector<std::string>{"g1", "s1", "g2", "w1a", "s2", "o1", "g3", "m1",
                                                                  "g4", "g5", "g6", "g7"}));
    EXPECT_EQ(result->item.id, "t-goal");
    EXPECT_EQ(result->item.text, "Title of t-goal");

    const std::map<std::string, GoalPart> parts = {
        {"g2", scout},  {"g3", outreach}, {"g4", growth}, {"g6", {"job:zeta", "Zed"}}, {"g7", {"job:alpha", "Alpha"}},
        {"s1", growth}, {"s2", growth},   {"w1a", scout}, {"m1", scout},               {"o1", outreach}};
    EXPECT_EQ(result->parts, parts);
    // The role's known parts in its order, then parts made from jobs in key order.
    EXPECT_EQ(result->filters, (std::vector<GoalPart>{growth, scout, outreach, {"job:alpha", "Alpha"},
                                                      {"job:zeta", "Zed"}}));
}

TEST(GoalMergedTest, FilterKeepsTheLevelAndTheLevelsBelowIt) {
    const auto state = fleet();
    struct Case {
        std::string filter;
        std::vector<std::string> thread;
    };
    const std::vector<Case> cases = {
        {"r/s", {"s1", "g2", "w1a", "s2", "m1", "g4"}},
        {"r/s/w1", {"g2", "w1a", "m1"}},
        {"r//w2", {"o1", "g3"}},
        {"job:zeta", {"g6"}},
        {"r/s2", {}},
    };
    for (const auto& c : cases) {
        const auto result = GoalThread::merged(goalTopic(), board(), &state, c.filter);
        ASSERT_TRUE(result) << c.filter;
        EXPECT_EQ(ids(result->item.thread), c.thread) << c.filter;
        // Parts and filters describe the whole conversation, not the filtered one.
        EXPECT_EQ(result->parts.size(), 10u) << c.filter;
        EXPECT_EQ(result->filters.size(), 5u) << c.filter;
    }
}

TEST(GoalMergedTest, GoalFieldNamingTheRoleMakesAChatTopic) {
    const auto state = fleet();
    const auto other = topic("t-alt", "r", {{"a1", "velmo", "from the other chat", "08:00"}});
    auto items = board();
    items.push_back(other);
    const auto result = GoalThread::merged(other, items, &state, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sources.front(), "t-alt");
    EXPECT_EQ(result->item.thread.front().id, "a1");
    // The role's named chat topic is now an ordinary item and not a source.
    EXPECT_EQ(std::count(result->sources.begin(), result->sources.end(), "t-goal"), 0);
}

TEST(GoalMergedTest, GoalTopicMissingFromItemsStillGivesItsMessages) {
    const auto state = fleet();
    auto items = board();
    items.erase(items.begin());
    const auto result = GoalThread::merged(goalTopic(), items, &state, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->item.thread.front().id, "g1");
    EXPECT_EQ(result->item.thread.size(), 12u);
}

TEST(GoalMergedTest, NoneWhenThereIsNoGoalOrASingleSource) {
    const auto state = fleet();
    FleetState empty;
    const auto items = board();
    struct Case {
        std::string name;
        BoardItem topic;
        const FleetState* fleet;
    };
    const std::vector<Case> cases = {
        {"no fleet", goalTopic(), nullptr},
        {"no roles", goalTopic(), &empty},
        {"not a chat topic", items[1], &state},
        {"goal field is a sub-goal key", topic("t-x", "r/s", {}), &state},
        {"goal field with spaces", topic("t-x", " r", {}), &state},
        {"only the chat topic", items.back(), &state},
    };
    for (const auto& c : cases) EXPECT_FALSE(GoalThread::merged(c.topic, items, c.fleet, std::nullopt)) << c.name;
}

TEST(GoalMergedTest, ConversationOfATopic) {
    const auto state = fleet();
    const auto items = board();
    struct Case {
        std::string id;
        std::string shownIn;
    };
    const std::vector<Case> cases = {
        {"t-s", "t-goal"},     {"t-w1", "t-goal"},   {"t-w2", "t-goal"}, {"tagged", "t-goal"},
        {"q-sub", "q-chat"},   {"t-goal", "t-goal"}, {"sub", "sub"},     {"m-w1", "m-w1"},
        {"loose", "loose"},    {"moved", "moved"},   {"q-chat", "q-chat"}, {"unknown", "unknown"},
        {"t-solo", "t-solo"},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalThread::conversation(c.id, items, &state), c.shownIn) << c.id;
    EXPECT_EQ(GoalThread::conversation("t-s", items, nullptr), "t-s");
    EXPECT_EQ(GoalThread::conversation("t-s", {}, &state), "t-s");
}

}  // namespace
}  // namespace OstrelCore
