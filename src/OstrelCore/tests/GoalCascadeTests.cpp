#include "OstrelCore/GoalCascade.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

FleetSubGoal subgoal(const std::string& json) {
    const auto read = FleetSubGoal::fromJson(Json::parse(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(FleetSubGoal{});
}

FleetMetric metric(const std::string& json) {
    const auto read = FleetMetric::fromJson(Json::parse(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(FleetMetric{});
}

std::vector<std::string> ids(const std::vector<GoalCascade::Chartable>& charts) {
    std::vector<std::string> out;
    for (const auto& chart : charts) out.push_back(chart.id);
    return out;
}

class MemorySettings final : public GoalCascade::Settings {
public:
    std::map<std::string, Json> values;
    std::optional<Json> value(const std::string& key) const override {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(const std::string& key, Json value) override { values[key] = std::move(value); }
    void remove(const std::string& key) override { values.erase(key); }
};

TEST(GoalCascade, ChartTitles) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"weekly signups", "Weekly signups"},
        {"  weekly signups\t", "Weekly signups"},
        {"Revenue", "Revenue"},
        {"MRR", "MRR"},
        {"", "Progress"},
        {" \t ", "Progress"},
        {"élan", "Élan"},
        {"\nnew line", "\nnew line"},  // line breaks are not trimmed
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(GoalCascade::label(text), expected) << text;
}

TEST(GoalCascade, ChartOfAMetric) {
    struct Case {
        std::string points;
        std::string value;
        std::string delta;
        std::string from;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"[]", "—", "", "", ""},
        {R"([["2025-03-07", 5]])", "5", "", "Mar 7", "Mar 7"},
        {R"([["2025-03-01", 3], ["2025-03-07", 5]])", "5", "+2 vs last", "Mar 1", "Mar 7"},
        {R"([["2025-03-01", 9], ["2025-03-07", 5]])", "5", "−4 vs last", "Mar 1", "Mar 7"},
        {R"([["2025-02-01", 1], ["2025-03-01", 4], ["2025-03-07", 4]])", "4", "Flat vs last", "Feb 1", "Mar 7"},
        {R"([["2025-02-01", 10], ["2025-03-01", 4], ["2025-03-07", 5]])", "5", "+1 vs last", "Feb 1", "Mar 7"},
    };
    for (const auto& c : cases) {
        const auto m = metric(R"({"id": "m1", "name": "weekly signups", "unit": "signups", "series": )" + c.points + "}");
        const auto chart = GoalCascade::chartable(m);
        EXPECT_EQ(chart.id, "m1");
        EXPECT_EQ(chart.label, "weekly signups");  // a metric's own name is used as it is
        EXPECT_EQ(chart.unit, std::optional<std::string>("signups"));
        EXPECT_EQ(chart.value, c.value) << c.points;
        EXPECT_EQ(chart.delta, c.delta) << c.points;
        EXPECT_EQ(chart.from, c.from) << c.points;
        EXPECT_EQ(chart.to, c.to) << c.points;
        std::vector<double> series;
        for (const auto& p : m.series) series.push_back(p.value);
        EXPECT_EQ(chart.series, series);
    }
}

TEST(GoalCascade, ChartsOfASubGoal) {
    const auto sub = subgoal(R"({"id": "s", "name": "Growth",
        "goal": {"metric": "weekly signups", "unit": "signups", "target": 100},
        "series": [["2025-03-01", 10], ["2025-03-08", 14]],
        "metrics": [{"id": "m1", "name": "Visits", "series": [["2025-03-01", 1]]},
                    {"id": "empty", "name": "Nothing yet"},
                    {"id": "_progress", "name": "Impostor", "series": [["2025-03-01", 7]]},
                    {"id": "m2", "name": "Replies", "series": [["2025-03-01", 2]]}]})");
    const auto charts = GoalCascade::chartables(sub);
    EXPECT_EQ(ids(charts), (std::vector<std::string>{"_progress", "m1", "m2"}));
    ASSERT_FALSE(charts.empty());
    const auto& progress = charts.front();
    EXPECT_EQ(progress.label, "Weekly signups");
    EXPECT_EQ(progress.unit, std::optional<std::string>("signups"));
    EXPECT_EQ(progress.series, (std::vector<double>{10, 14}));
    EXPECT_EQ(progress.value, "14");
    EXPECT_EQ(progress.delta, "+4 vs last");

    // Without a series there is no progress chart, and a metric with the progress id does not stand in.
    const auto withoutSeries = subgoal(R"({"id": "s", "name": "Growth",
        "metrics": [{"id": "_progress", "name": "Impostor", "series": [["2025-03-01", 7]]},
                    {"id": "m1", "name": "Visits", "series": [["2025-03-01", 1]]}]})");
    EXPECT_EQ(ids(GoalCascade::chartables(withoutSeries)), (std::vector<std::string>{"m1"}));
    // A blank goal metric titles the progress chart "Progress".
    const auto blank = subgoal(R"({"id": "s", "goal": {"metric": "  "}, "series": [["2025-03-01", 1]]})");
    ASSERT_EQ(GoalCascade::chartables(blank).size(), 1u);
    EXPECT_EQ(GoalCascade::chartables(blank).front().label, "Progress");
}

TEST(GoalCascade, PinnedAndAddableCharts) {
    const auto sub = subgoal(R"({"id": "s", "metrics": [
        {"id": "a", "series": [["2025-03-01", 1]]},
        {"id": "b", "series": [["2025-03-01", 2]]},
        {"id": "c", "series": [["2025-03-01", 3]]}]})");
    struct Case {
        std::vector<std::string> pins;
        std::vector<std::string> pinned;
        std::vector<std::string> addable;
    };
    const std::vector<Case> cases = {
        {{"b", "a", "x"}, {"b", "a"}, {"c"}},
        {{}, {}, {"a", "b", "c"}},
        {{"x"}, {}, {"a", "b", "c"}},
        {{"c", "b", "a"}, {"c", "b", "a"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(GoalCascade::pinned(c.pins, sub)), c.pinned);
        EXPECT_EQ(ids(GoalCascade::addable(c.pins, sub)), c.addable);
    }
    const auto pinned = GoalCascade::pinned({"b"}, sub);
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned.front().value, "2");
}

TEST(GoalCascade, PinStorage) {
    EXPECT_EQ(GoalCascade::pinsKey("g1", "s1"), "goalCascade.charts.v1.g1.s1");

    MemorySettings settings;
    EXPECT_TRUE(GoalCascade::loadPins("g1", "s1", settings).empty());

    GoalCascade::savePins({"b", "a", "b"}, "g1", "s1", settings);
    EXPECT_EQ(settings.values.at("goalCascade.charts.v1.g1.s1"), Json::parse(R"(["b", "a"])"));
    EXPECT_EQ(GoalCascade::loadPins("g1", "s1", settings), (std::vector<std::string>{"b", "a"}));

    // Each goal and sub-goal keeps its own pins; a new save replaces the old list.
    GoalCascade::savePins({"c"}, "g1", "s2", settings);
    GoalCascade::savePins({"a"}, "g1", "s1", settings);
    EXPECT_EQ(GoalCascade::loadPins("g1", "s1", settings), (std::vector<std::string>{"a"}));
    EXPECT_EQ(GoalCascade::loadPins("g1", "s2", settings), (std::vector<std::string>{"c"}));

    GoalCascade::savePins({}, "g1", "s1", settings);
    EXPECT_FALSE(settings.values.contains("goalCascade.charts.v1.g1.s1"));
    EXPECT_TRUE(GoalCascade::loadPins("g1", "s1", settings).empty());
    EXPECT_EQ(GoalCascade::loadPins("g1", "s2", settings), (std::vector<std::string>{"c"}));

    for (const auto* stored : {R"("a")", R"(["a", 1])", R"({"a": 1})", "null"}) {
        settings.values["goalCascade.charts.v1.g2.s"] = Json::parse(stored);
        EXPECT_TRUE(GoalCascade::loadPins("g2", "s", settings).empty()) << stored;
    }
}

TEST(GoalCascade, StrategyRowTexts) {
    struct Case {
        std::string json;
        std::string agentName;
        std::string subline;
    };
    const std::vector<Case> cases = {
        {R"({"name": "Growth"})", "Growth agent", "Growth agent"},
        {R"({"name": "Growth", "workstreams": [{"id": "w1", "name": "Scout", "cadence": "daily"}]})", "Scout",
         "Scout · daily"},
        // The first workstream's schedule has no cadence; the second one's is never consulted.
        {R"({"name": "Growth", "workstreams": [
              {"id": "w1", "name": "Scout", "lastRun": "2025-03-01T09:00:00Z"},
              {"id": "w2", "name": "Miner", "cadence": "weekly"}]})",
         "Scout", "Scout"},
        {R"({"name": "Growth", "workstreams": [{"id": "w1", "name": "Scout"}]})", "Scout", "Scout"},
    };
    for (const auto& c : cases) {
        const auto sub = subgoal(c.json);
        EXPECT_EQ(GoalCascade::agentName(sub), c.agentName) << c.json;
        EXPECT_EQ(GoalCascade::subline(sub), c.subline) << c.json;
    }

    const std::vector<std::tuple<std::string, std::string, std::string>> lines = {
        {"42 signups", "On plan", "42 signups · On plan"},
        {"", "On plan", "On plan"},
        {"42 signups", "", "42 signups"},
        {"", "", ""},
    };
    for (const auto& [value, status, expected] : lines) EXPECT_EQ(GoalCascade::goalLine(value, status), expected);
}

TEST(GoalCascade, NeedsYouFollowsTheStrategyCard) {
    const auto now = at("2025-03-20T15:00:00Z");
    const auto cal = BoardCalendar::utc();
    EXPECT_TRUE(GoalCascade::needsYou(
        subgoal(R"({"name": "Growth", "workstreams": [{"id": "w1", "name": "Scout", "status": "waiting"}]})"), now, cal));
    EXPECT_FALSE(GoalCascade::needsYou(
        subgoal(R"({"name": "Growth", "workstreams": [{"id": "w1", "name": "Scout", "status": "idle"}]})"), now, cal));
    EXPECT_FALSE(GoalCascade::needsYou(subgoal(R"({"name": "Growth"})"), now, cal));
}

TEST(GoalCascade, UpdatedIsTheLatestReadableTime) {
    struct Case {
        std::string json;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {R"({"updatedAt": "2025-03-01T10:00:00Z", "workstreams": [
              {"id": "w1", "updatedAt": "2025-03-02T09:00:00.500Z"},
              {"id": "w2", "updatedAt": "not a time"},
              {"id": "w3"}]})",
         "2025-03-02T09:00:00.500Z"},
        {R"({"updatedAt": "2025-03-05T10:00:00Z", "workstreams": [{"id": "w1", "updatedAt": "2025-03-02T09:00:00Z"}]})",
         "2025-03-05T10:00:00Z"},
        {R"({"updatedAt": "garbage", "workstreams": [{"id": "w1", "updatedAt": "2025-03-02T09:00:00Z"}]})",
         "2025-03-02T09:00:00Z"},
        {R"({"updatedAt": "garbage", "workstreams": [{"id": "w1"}]})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto expected = c.expected ? std::optional<platform::TimePoint>(at(*c.expected)) : std::nullopt;
        EXPECT_EQ(GoalCascade::updated(subgoal(c.json)), expected) << c.json;
    }
}

GoalThreadEntry entry(std::string id, std::string topic, std::string from, std::vector<std::string> answers = {}) {
    GoalThreadEntry e;
    e.id = std::move(id);
    e.topicId = std::move(topic);
    e.isVelmo = from == "velmo";
    e.isClaude = from != "velmo" && from != "nelka";
    e.answers = std::move(answers);
    return e;
}

TEST(GoalCascade, RepliesInheritTheirParts) {
    const GoalPart growth{"r/s", "Growth"};
    const GoalPart scout{"r/s/w1", "Scout"};
    const GoalPart retention{"r/s2", "Retention"};
    const std::vector<GoalThreadEntry> entries = {
        entry("v1", "A", "velmo"),
        entry("c1", "A", "claude"),                     // the person's latest part in A
        entry("c2", "A", "claude", {"none", "v1"}),     // the first answered id with a part
        entry("own", "A", "claude", {"v1"}),            // keeps its own part
        entry("n1", "A", "nelka"),                      // neither: left alone, clears nothing
        entry("c3", "A", "agent-7"),
        entry("v2", "B", "velmo"),                      // no part: B has none
        entry("c4", "B", "claude", {"zz"}),
        entry("c5", "B", "claude", {"v1"}),             // answers a message of another topic
        entry("c6", "B", "claude", {"c1"}),             // c1's part was only inherited
        entry("v3", "A", "velmo"),                      // clears A's latest part
        entry("c7", "A", "claude"),
        entry("v4", "C", "velmo"),
        entry("c8", "C", "claude", {"v1", "v4"}),
    };
    const std::map<std::string, GoalPart> parts = {
        {"v1", growth}, {"own", retention}, {"n1", scout}, {"v4", scout}};
    const std::map<std::string, GoalPart> expected = {
        {"v1", growth}, {"c1", growth}, {"c2", growth}, {"own", retention}, {"n1", scout}, {"c3", growth},
        {"c5", growth}, {"v4", scout}, {"c8", growth}};
    EXPECT_EQ(GoalCascade::effectiveParts(entries, parts), expected);
    EXPECT_TRUE(GoalCascade::effectiveParts({}, {}).empty());
}

BoardItem item(const std::string& json) {
    const auto read = BoardItem::fromJson(Json::parse(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(BoardItem{});
}

std::vector<std::string> messageIds(const std::vector<BoardMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.id);
    return out;
}

TEST(GoalCascade, StrategyThreadKeepsTheStrategyAndItsAgents) {
    const auto role = FleetRole::fromJson(Json::parse(R"({"id": "r", "name": "Revenue",
        "subgoals": [{"id": "s", "name": "Growth", "topic": "t-s",
                      "workstreams": [{"id": "w1", "name": "Scout", "topic": "t-w1"}]},
                     {"id": "s2", "name": "Retention", "topic": "t-s2"}]})"));
    ASSERT_TRUE(role);
    const auto goalTopic = item(R"({"id": "g", "text": "Revenue", "thread": [
        {"id": "m1", "from": "velmo", "text": "How is growth?", "at": "2025-03-01T10:00:00Z",
         "quotes": [{"text": "", "src": "about:r/s"}]},
        {"id": "m2", "from": "claude", "text": "Up 4.", "at": "2025-03-01T10:01:00Z", "replyTo": "m1"},
        {"id": "m3", "from": "claude", "text": "**Retention** · churn is flat", "at": "2025-03-01T10:05:00Z"},
        {"id": "m4", "from": "velmo", "text": "Thanks", "at": "2025-03-01T10:06:00Z"}]})");
    const std::vector<BoardItem> items = {
        goalTopic,
        item(R"({"id": "t-s2", "text": "Retention", "thread": [
            {"id": "x1", "from": "claude", "text": "Cohorts in", "at": "2025-03-01T10:03:00Z"}]})"),
        item(R"({"id": "t-w1", "text": "Scout", "thread": [
            {"id": "w1m", "from": "claude", "text": "Scout ran", "at": "2025-03-01T10:02:00Z"}]})"),
        item(R"({"id": "t-other", "goal": "r/s", "parent": "g", "text": "A sub-to-do", "thread": [
            {"id": "sub1", "from": "claude", "text": "Not in the goal's thread", "at": "2025-03-01T10:04:00Z"}]})"),
    };
    EXPECT_EQ(messageIds(GoalCascade::strategyThread(goalTopic, items, *role, "s")),
              (std::vector<std::string>{"m1", "m2", "w1m"}));
    EXPECT_EQ(messageIds(GoalCascade::strategyThread(goalTopic, items, *role, "s2")),
              (std::vector<std::string>{"x1", "m3"}));
    EXPECT_TRUE(GoalCascade::strategyThread(goalTopic, items, *role, "gone").empty());

    const auto thread = GoalCascade::strategyThread(goalTopic, items, *role, "s");
    ASSERT_EQ(thread.size(), 3u);
    EXPECT_EQ(thread[1].text, "Up 4.");
}

TEST(GoalCascade, DisplayTextDropsTheStrategyLabel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Growth · signups up", "signups up"},
        {"**Growth** · signups up", "signups up"},
        {"**Growth ·** signups up", "signups up"},
        {"Growth ·  two spaces kept", " two spaces kept"},
        {"Growth · ", "Growth · "},
        {"Growth · \t  ", "Growth · \t  "},
        {"**Growth** · ", "**Growth** · "},
        {"Growth: signups up", "Growth: signups up"},
        {"Growthy · signups up", "Growthy · signups up"},
        {"Retention · churn", "Retention · churn"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(GoalCascade::displayText(text, "Growth"), expected) << text;
}

TEST(GoalCascade, RedundantAboutQuotes) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false},
        {"about:", false},
        {"about:r/s", true},
        {"about:r/s/ws1", true},
        {"about:r/s2", false},
        {"about:r", false},
        {"r/s", false},
        {"line", false},
    };
    for (const auto& [src, expected] : cases) {
        EXPECT_EQ(GoalCascade::isRedundantAbout(src, "r/s"), expected) << src.value_or("(none)");
    }
}

}  // namespace
}  // namespace OstrelCore
