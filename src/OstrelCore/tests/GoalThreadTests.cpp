#include "OstrelCore/GoalThread.h"

#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

// Goal "r": sub-goal "s" (Growth, chat topic "t-s") with workstream "w1" (Scout, chat "t-w1",
// mission "t-s" as well as "m-w1"), sub-goal "s2" (Retention) and the goal's own workstream
// "w2" (Outreach, chat "t-w2").
FleetRole role() {
    const auto read = FleetRole::fromJson(Json::parse(R"({"id": "r", "name": "Revenue",
      "subgoals": [{"id": "s", "name": "Growth", "topic": "t-s",
                    "workstreams": [{"id": "w1", "name": "Scout", "topic": "t-w1", "missionId": "m-w1"},
                                    {"id": "w3", "name": "Miner", "missionId": "t-s"}]},
                   {"id": "s2", "name": "Retention"}],
      "workstreams": [{"id": "w2", "name": "Outreach", "topic": "t-w2"}]})"));
    EXPECT_TRUE(read);
    return read.value_or(FleetRole{});
}

GoalLevelKey key(const std::string& encoded) { return *GoalLevelKey::fromEncoded(encoded); }

std::vector<std::pair<std::string, std::string>> listed(const std::vector<GoalThreadSource>& sources) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : sources) out.emplace_back(s.topicId, s.level.encoded());
    return out;
}

GoalThreadEntry entry(std::string id, std::optional<std::string> stamp = std::nullopt) {
    GoalThreadEntry e;
    e.id = std::move(id);
    if (stamp) e.date = ISO8601::date(*stamp);
    return e;
}

GoalThreadEntry claude(std::string text, std::optional<std::string> job = std::nullopt) {
    auto e = entry("c");
    e.isClaude = true;
    e.text = std::move(text);
    e.job = std::move(job);
    return e;
}

TEST(GoalThread, SourcesStartWithTheGoalTopicThenTaggedAndNamedTopics) {
    const std::vector<GoalThreadTopic> topics = {
        {"t-x", "r/s", std::nullopt},          // tagged, even though no fleet level names it
        {"g", std::nullopt, std::nullopt},     // the goal topic, already listed
        {"t-w1", std::nullopt, std::nullopt},  // named as a workstream's chat
        {"t-s", "  r  ", std::nullopt},        // role-level tag: comes in through the fleet
        {"t-w2", "", std::nullopt},            // moved out of Goals
        {"m-w1", std::nullopt, "parent"},      // a sub-to-do
        {"t-o", "other/s", std::nullopt},      // another goal's level
        {"t-y", "r/gone", std::nullopt},       // a sub-goal that no longer exists
        {"t-w1", "r/s2", std::nullopt},        // already taken
        {"t-p", "r//w2", ""},                  // an empty parent is no parent
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"g", "r"}, {"t-x", "r/s"}, {"t-w1", "r/s/w1"}, {"t-s", "r/s"}, {"t-y", "r/gone"}, {"t-p", "r//w2"}};
    EXPECT_EQ(listed(GoalThread::sources(role(), "g", topics)), expected);

    EXPECT_EQ(listed(GoalThread::sources(role(), "", {{"g", "r/s2", std::nullopt}, {"z", "r", std::nullopt}})),
              (std::vector<std::pair<std::string, std::string>>{{"g", "r/s2"}}));
    EXPECT_TRUE(GoalThread::sources(role(), std::nullopt, {}).empty());
}

TEST(GoalThread, PartsOfLevels) {
    struct Case {
        std::string key;
        std::optional<GoalPart> part;
    };
    const std::vector<Case> cases = {
        {"r", std::nullopt},
        {"other/s", std::nullopt},
        {"r/s", GoalPart{"r/s", "Growth"}},
        {"r/s/w1", GoalPart{"r/s/w1", "Scout"}},
        {"r//w1", GoalPart{"r//w1", "Scout"}},    // found among all the role's workstreams
        {"r/s2/w2", GoalPart{"r/s2/w2", "Outreach"}},
        {"r/s/gone", GoalPart{"r/s", "Growth"}},  // falls back to the sub-goal
        {"r/gone", GoalPart{"r/gone", "gone"}},
        {"r//gone", GoalPart{"r//gone", "gone"}},
        {"r/x/gone", GoalPart{"r/x/gone", "gone"}},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalThread::part(key(c.key), role()), c.part) << c.key;

    const std::vector<GoalPart> all = {{"r/s", "Growth"},         {"r/s/w1", "Scout"}, {"r/s/w3", "Miner"},
                                       {"r/s2", "Retention"},     {"r//w2", "Outreach"}};
    EXPECT_EQ(GoalThread::allParts(role()), all);
}

TEST(GoalThread, PrefixIsTheShortNameBeforeTheFirstDot) {
    const std::string forty(40, 'a');
    struct Case {
        std::string text;
        std::optional<std::string> prefix;
    };
    const std::vector<Case> cases = {
        {"**Growth** · signups up", "Growth"},
        {"\nGrowth · x", "Growth"},
        {"\r\n\r\n Growth  · x\nOther · y", "Growth"},
        {"\xE2\x80\xA8Ops · done", "Ops"},
        {"Growth: up", std::nullopt},
        {"Growth ·up", std::nullopt},
        {" · nothing before", std::nullopt},
        {"A · B · C", "A"},
        {"Growth\n · x", std::nullopt},
        {forty + " · x", forty},
        {forty + "a · x", std::nullopt},
        {"Ünïcödé · x", "Ünïcödé"},
        {"", std::nullopt},
        {"\n\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalThread::prefix(c.text), c.prefix) << c.text;
}

TEST(GoalThread, PartOfAnEntry) {
    const auto growth = GoalPart{"r/s", "Growth"};
    auto velmoAbout = entry("v");
    velmoAbout.isVelmo = true;
    velmoAbout.about = "r//w2";
    auto velmoAboutUnknown = velmoAbout;
    velmoAboutUnknown.about = "r";
    velmoAboutUnknown.text = "Growth · x";
    auto velmoPlain = velmoAbout;
    velmoPlain.about = std::nullopt;
    auto nelka = claude("Growth · x");
    nelka.isClaude = false;
    struct Case {
        const char* what;
        GoalThreadEntry entry;
        std::string source;
        std::optional<GoalPart> part;
    };
    const std::vector<Case> cases = {
        {"any message of a sub-goal topic", velmoPlain, "r/s", growth},
        {"person about a level", velmoAbout, "r", GoalPart{"r//w2", "Outreach"}},
        {"person about the goal itself", velmoAboutUnknown, "r", std::nullopt},
        {"person without about", velmoPlain, "r", std::nullopt},
        {"Claude's prefix, any case", claude("growth · up 4%"), "r", growth},
        {"Claude's prefix beats the job", claude("Retention · ok", "w1"), "r", GoalPart{"r/s2", "Retention"}},
        {"Claude's job", claude("done", "w1"), "r", GoalPart{"r/s/w1", "Scout"}},
        {"unknown job with a prefix", claude("Ops · done", "x"), "r", GoalPart{"job:x", "Ops"}},
        {"unknown job without a prefix", claude("done", "x"), "r", std::nullopt},
        {"prefix without a job", claude("Ops · done"), "r", std::nullopt},
        {"the second person", nelka, "r", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalThread::part(c.entry, key(c.source), role()), c.part) << c.what;
}

TEST(GoalThread, MergeOrdersByTimeCarryingUndatedEntriesForward) {
    const std::vector<std::vector<GoalThreadEntry>> lists = {
        {entry("A", "2026-01-01T10:00:00Z"), entry("B"), entry("C", "2026-01-01T09:00:00Z")},
        {entry("D", "2026-01-01T10:00:00.000Z")},
        {entry("E"), entry("F", "2026-01-01T08:00:00Z")},
    };
    std::vector<std::string> ids;
    for (const auto& e : GoalThread::merge(lists)) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"E", "F", "C", "A", "B", "D"}));

    std::vector<std::string> duplicated;
    for (const auto& e : GoalThread::merge({{entry("X")}, {entry("X")}})) duplicated.push_back(e.id);
    EXPECT_EQ(duplicated, (std::vector<std::string>{"X", "X"}));
    EXPECT_TRUE(GoalThread::merge({}).empty());
}

TEST(GoalThread, FiltersAndTheirLabels) {
    struct Case {
        std::optional<GoalPart> part;
        std::optional<std::string> filter;
        bool shows;
    };
    const std::vector<Case> cases = {
        {GoalPart{"r/s/w", "W"}, "r/s", true}, {GoalPart{"r/s", "S"}, "r/s", true},
        {GoalPart{"r/sx", "X"}, "r/s", false}, {std::nullopt, "r/s", false},
        {std::nullopt, std::nullopt, true},     {GoalPart{"r/sx", "X"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoalThread::shows(c.part, c.filter), c.shows) << (c.part ? c.part->key : "-") << c.filter.value_or("-");
    }

    const std::vector<GoalPart> present = {
        {"job:x", "Ops"}, {"r//w2", "Old name"}, {"r/s", "Growth"}, {"job:x", "Ops again"}, {"r/gone", "gone"}};
    const std::vector<GoalPart> offered = {
        {"r/s", "Growth"}, {"r//w2", "Outreach"}, {"job:x", "Ops"}, {"r/gone", "gone"}};
    EXPECT_EQ(GoalThread::filters(present, role()), offered);

    EXPECT_EQ(GoalThread::filterLabel(std::nullopt, offered), "All");
    EXPECT_EQ(GoalThread::filterLabel("r/nothing", offered), "All");
    EXPECT_EQ(GoalThread::filterLabel("job:x", offered), "Ops");
    EXPECT_EQ(GoalThread::filterLabel("r//w2", offered), "Outreach");
}

TEST(GoalThread, AboutMarkerRoundTrips) {
    EXPECT_EQ(GoalThread::aboutSrc(key("r//w2")), "about:r//w2");
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"about:r/s", "r/s"}, {"about:", std::nullopt}, {"metric", std::nullopt},
        {std::nullopt, std::nullopt}, {"About:r", std::nullopt}, {"about:r//w2", "r//w2"},
    };
    for (const auto& [src, read] : cases) EXPECT_EQ(GoalThread::aboutKey(src), read) << src.value_or("(none)");
}

TEST(GoalThread, AnsweredInGoalLooksAtClaudesMessagesAfterThePersonsLast) {
    const auto from = [](std::string id, bool velmo) {
        auto e = entry(std::move(id));
        e.isVelmo = velmo;
        e.isClaude = !velmo;
        return e;
    };
    auto answer = [&](std::vector<std::string> answers) {
        auto e = from("reply", true);
        e.answers = std::move(answers);
        return e;
    };
    auto claudeAnswer = from("bot", false);
    claudeAnswer.answers = {"c2"};
    const std::vector<GoalThreadEntry> open = {from("c1", false), from("v1", true), from("c2", false),
                                               from("c3", false)};
    struct Case {
        const char* what;
        std::vector<GoalThreadEntry> oldThread;
        std::vector<GoalThreadEntry> goalThread;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"answers a message after the person's last", open, {answer({"x", "c3"})}, true},
        {"answers only an earlier message", open, {answer({"c1"})}, false},
        {"Claude's answer does not count", open, {claudeAnswer}, false},
        {"no person's message: every Claude message is open", {from("c1", false)}, {answer({"c1"})}, true},
        {"ends with the person's own message", {from("c1", false), from("v1", true)}, {answer({"c1", "v1"})}, false},
        {"empty old thread", {}, {answer({"c1"})}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalThread::answeredInGoal(c.oldThread, c.goalThread), c.answered) << c.what;
}

}  // namespace
}  // namespace OstrelCore
