#include "OstrelCore/GoalRollup.h"

#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

GoalLevelKey key(const std::string& encoded) { return *GoalLevelKey::fromEncoded(encoded); }

GoalAsk ask(const std::string& id, const std::string& level, std::vector<std::string> names,
            GoalAskKind kind = GoalAskKind::decision, std::optional<std::string> stamp = std::nullopt,
            std::string question = "Which one?") {
    return GoalAsk{id, key(level), std::move(names), kind, std::move(question),
                   stamp ? ISO8601::date(*stamp) : std::nullopt};
}

std::vector<std::string> ids(const std::vector<GoalAsk>& asks) {
    std::vector<std::string> out;
    for (const auto& a : asks) out.push_back(a.id);
    return out;
}

// Goal "r" (Revenue): sub-goals "s" (Growth, workstreams w1 Signups and w3 Ads) and "s2"
// (Retention), own workstreams "w2" (Outreach) and "w4" (Press). Goal "q" (Quality).
FleetState fleet() {
    const auto read = FleetState::fromJson(Json::parse(R"({"roles": [
      {"id": "r", "name": "Revenue",
       "subgoals": [{"id": "s", "name": "Growth", "workstreams": [{"id": "w1", "name": "Signups"}, {"id": "w3", "name": "Ads"}]},
                    {"id": "s2", "name": "Retention"}],
       "workstreams": [{"id": "w2", "name": "Outreach"}, {"id": "w4", "name": "Press"}]},
      {"id": "q", "name": "Quality"}]})"));
    EXPECT_TRUE(read);
    return read.value_or(FleetState{});
}

TEST(GoalRollup, AskTexts) {
    const auto calendar = BoardCalendar::utc();
    const auto now = *ISO8601::date("2026-02-03T15:00:00.000Z");  // a Tuesday
    struct Case {
        GoalAsk ask;
        std::string line;
    };
    const std::vector<Case> cases = {
        {ask("a", "r/s/w1", {"Revenue", "Growth", "Signups"}, GoalAskKind::decision, "2026-02-03T09:05:00.000Z"),
         "Signups asks · 9:05 AM"},
        {ask("a", "r", {"Revenue"}, GoalAskKind::failure, "2026-02-02T00:00:00.000Z"), "Revenue failed · Yesterday"},
        {ask("a", "r", {"Revenue"}, GoalAskKind::approval, "2026-01-30T12:00:00.000Z"), "Revenue asks · Fri Jan 30"},
        {ask("a", "r", {"Revenue"}, GoalAskKind::approval), "Revenue asks"},
        {ask("a", "r", {}, GoalAskKind::failure), " failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.ask.askLine(calendar, now), c.line);
    }
    // The day is the calendar's: 03:00 UTC is the evening before in New York.
    const auto newYork = BoardCalendar::inZone("America/New_York");
    EXPECT_EQ(ask("a", "r", {"Revenue"}, GoalAskKind::decision, "2026-02-03T03:00:00.000Z").askLine(newYork, now),
              "Revenue asks · Yesterday");
    EXPECT_EQ(ask("a", "r", {"Revenue"}, GoalAskKind::decision, "2026-02-03T14:30:00.000Z").askLine(newYork, now),
              "Revenue asks · 9:30 AM");

    const auto deep = ask("a", "r/s/w1", {"Revenue", "Growth", "Signups"});
    EXPECT_EQ(deep.who(), "Signups");
    EXPECT_EQ(deep.breadcrumb(), "Revenue › Growth › Signups");
    EXPECT_EQ(ask("a", "r", {}).who(), "");
}

TEST(GoalRollup, NewestPutsDatedAsksFirst) {
    const std::vector<GoalAsk> asks = {ask("ten", "r", {"R"}, GoalAskKind::decision, "2026-02-01T10:00:00.000Z"),
                                       ask("u1", "r", {"R"}),
                                       ask("twelve", "r", {"R"}, GoalAskKind::decision, "2026-02-01T12:00:00.000Z"),
                                       ask("u2", "r", {"R"}),
                                       ask("ten-b", "r", {"R"}, GoalAskKind::decision, "2026-02-01T10:00:00.000Z")};
    EXPECT_EQ(ids(GoalTopics::newest(asks)), (std::vector<std::string>{"twelve", "ten", "ten-b", "u1", "u2"}));
}

TEST(GoalRollup, AsksUnderALevel) {
    const std::vector<GoalAsk> asks = {ask("goal", "r", {"R"}, GoalAskKind::decision, "2026-02-01T09:00:00.000Z"),
                                       ask("ws", "r/s/w1", {"R", "G", "S"}, GoalAskKind::decision, "2026-02-01T11:00:00.000Z"),
                                       ask("sub", "r/s", {"R", "G"}), ask("other", "q", {"Q"})};
    EXPECT_EQ(ids(GoalTopics::asks(key("r"), asks)), (std::vector<std::string>{"ws", "goal", "sub"}));
    EXPECT_EQ(ids(GoalTopics::asks(key("r/s"), asks)), (std::vector<std::string>{"ws", "sub"}));
    EXPECT_EQ(ids(GoalTopics::asks(key("r/s/w1"), asks)), (std::vector<std::string>{"ws"}));
    EXPECT_TRUE(GoalTopics::asks(key("x"), asks).empty());
}

TEST(GoalRollup, RollupsFollowTheFleet) {
    const auto f = fleet();
    const std::vector<GoalAsk> asks = {ask("q1", "q", {"Quality"}), ask("x1", "x", {"X"}),
                                       ask("r1", "r", {"Revenue"}),
                                       ask("r2", "r/s", {"Revenue", "Growth"}, GoalAskKind::failure, "2026-02-01T09:00:00.000Z")};
    const auto rollups = GoalTopics::rollups(asks, &f);
    ASSERT_EQ(rollups.size(), 2u);
    EXPECT_EQ(rollups[0].id, "r");
    EXPECT_EQ(rollups[0].name, "Revenue");
    EXPECT_EQ(ids(rollups[0].asks), (std::vector<std::string>{"r2", "r1"}));
    EXPECT_EQ(rollups[0].first()->id, "r2");
    EXPECT_EQ(rollups[0].chatTopicId(), "r2");
    EXPECT_EQ(rollups[1].id, "q");
    EXPECT_TRUE(GoalTopics::rollups(asks, nullptr).empty());
    EXPECT_TRUE(GoalTopics::todayRollups(asks, &f).empty());
    EXPECT_FALSE(GoalTopics::todayShowsGoalRows);
    const GoalRollup none{"r", "Revenue", {}};
    EXPECT_FALSE(none.first());
    EXPECT_FALSE(none.chatTopicId());
    EXPECT_EQ(none.summary(), "");
}

TEST(GoalRollup, CountsSummariesAndSpokenForms) {
    const std::string longQuestion = std::string(68, 'q') + " " + std::string(11, 'z');  // 80 characters
    const auto d = GoalAskKind::decision;
    const auto a = GoalAskKind::approval;
    const auto f = GoalAskKind::failure;
    struct Case {
        std::string what;
        std::vector<GoalAsk> asks;
        std::string count;
        std::string summary;
        std::string spoken;
    };
    const std::vector<Case> cases = {
        {"one long decision at a workstream",
         {ask("1", "r/s/w1", {"Revenue", "Growth", "Signups"}, d, std::nullopt, longQuestion)},
         "1 decision",
         "1 decision · Signups: " + std::string(68, 'q') + "…",
         "Revenue, 1 decision, Signups: " + std::string(68, 'q') + "…"},
        {"a question of exactly 70 characters stays whole",
         {ask("1", "r", {"Revenue"}, d, std::nullopt, std::string(70, 'q'))},
         "1 decision",
         "1 decision · " + std::string(70, 'q'),
         "Revenue, 1 decision, " + std::string(70, 'q')},
        {"one approval at goal level",
         {ask("1", "r", {"Revenue"}, a, std::nullopt, "Send the mail?")},
         "1 approval",
         "1 approval · Send the mail?",
         "Revenue, 1 approval, Send the mail?"},
        {"one ask without question or sub-level", {ask("1", "r", {"Revenue"}, d, std::nullopt, "")}, "1 decision",
         "1 decision", "Revenue, 1 decision"},
        {"one ask of a sub-goal without question", {ask("1", "r/s", {"Revenue", "Growth"}, f, std::nullopt, "")},
         "1 failed", "1 failed · Growth", "Revenue, 1 failed, Growth"},
        {"two failures", {ask("1", "r", {"Revenue", "A"}, f), ask("2", "r", {"Revenue", "B"}, f)}, "2 failed",
         "2 failed · A, B", "Revenue, 2 failed, A, B"},
        {"A, B, A",
         {ask("1", "r", {"R", "A"}, d), ask("2", "r", {"R", "B"}, d), ask("3", "r", {"R", "A"}, a)},
         "2 decisions, 1 approval",
         "2 decisions, 1 approval · A, B",
         "Revenue, 2 decisions, 1 approval, A, B"},
        {"A, B, A, C",
         {ask("1", "r", {"R", "A"}, f), ask("2", "r", {"R", "B"}, d), ask("3", "r", {"R", "A"}, a),
          ask("4", "r", {"R", "C"}, d)},
         "2 decisions, 1 approval, 1 failed",
         "2 decisions, 1 approval, 1 failed · A, B +1",
         "Revenue, 2 decisions, 1 approval, 1 failed, A, B +1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GoalRollup rollup{"r", "Revenue", c.asks};
        EXPECT_EQ(rollup.countText(), c.count);
        EXPECT_EQ(rollup.summary(), c.summary);
        EXPECT_EQ(rollup.spoken(), c.spoken);
    }
}

TEST(GoalRollup, TrailLabels) {
    struct Case {
        GoalUnreadTrail trail;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{0, {}}, "1 new"},
        {{-2, {}}, "1 new"},
        {{3, {"Growth"}}, "3 new · Growth"},
        {{5, {"Growth", "Ads"}}, "5 new · Growth, Ads"},
        {{7, {"Growth", "Ads", "Press", "Retention"}}, "7 new · Growth, Ads +2"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.trail.label(), c.label);
}

TEST(GoalRollup, TrailOfALevel) {
    const auto f = fleet();
    const std::unordered_map<GoalLevelKey, int> counts = {
        {key("r//w4"), 1}, {key("r/s/w3"), 2}, {key("r//w2"), 3}, {key("r/s2"), 1}, {key("q"), 9}, {key("r"), 4}};
    struct Case {
        std::string level;
        std::optional<GoalUnreadTrail> trail;
    };
    const std::vector<Case> cases = {
        {"r", GoalUnreadTrail{11, {"Growth", "Retention", "Outreach", "Press"}}},
        {"r/s", GoalUnreadTrail{2, {"Ads"}}},
        {"r/s/w3", GoalUnreadTrail{2, {}}},
        {"r/s/w1", std::nullopt},
        {"r/gone", std::nullopt},
        {"q", GoalUnreadTrail{9, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(GoalChatFlow::trail(key(c.level), counts, &f), c.trail);
    }
    // A sub-goal's workstream and a workstream of the goal: the sub-goal first.
    const std::unordered_map<GoalLevelKey, int> two = {{key("r//w2"), 1}, {key("r/s/w1"), 1}};
    EXPECT_EQ(GoalChatFlow::trail(key("r"), two, &f), (GoalUnreadTrail{2, {"Growth", "Outreach"}}));
    // Without the goal in the fleet only the count is known.
    EXPECT_EQ(GoalChatFlow::trail(key("r"), two, nullptr), (GoalUnreadTrail{2, {}}));
    // Counts that add up to nothing give no trail.
    EXPECT_FALSE(GoalChatFlow::trail(key("r"), {{key("r"), 0}}, &f));
    EXPECT_FALSE(GoalChatFlow::trail(key("r"), {{key("r"), 1}, {key("r/s"), -1}}, &f));
    // A sub-goal the fleet lacks names nothing.
    EXPECT_EQ(GoalChatFlow::trail(key("r/gone"), {{key("r/gone/w1"), 2}}, &f), (GoalUnreadTrail{2, {}}));
}

}  // namespace
}  // namespace OstrelCore
