#include "OstrelCore/ListenerPresence.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

TimePoint ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

Json presenceJson(Json extra = Json::object()) {
    Json object = {{"state", "listening"}, {"beatAt", "2026-03-10T11:59:00.000Z"}};
    object.update(extra);
    return object;
}

ListenerPresence presence(ListenerState state, TimePoint beatAt) {
    ListenerPresence value;
    value.state = state;
    value.beatAt = beatAt;
    return value;
}

ListenerUsage::Limit limit(double percent, const char* resetsAt) { return {percent, at(resetsAt)}; }

TEST(ListenerPresenceTest, WritesEveryFieldItHas) {
    ListenerPresence full{"dev-1",
                          "Anna’s Mac",
                          ListenerState::answering,
                          at("2026-03-10T11:58:00.250Z"),
                          at("2026-03-10T11:59:00Z"),
                          "/home/anna/work",
                          3,
                          false,
                          ListenerUsage{at("2026-03-10T11:55:00Z"), limit(42, "2026-03-10T15:00:00Z"), std::nullopt,
                                        {{"Opus", limit(12.5, "2026-03-14T00:00:00Z")}}},
                          BuilderLine{"topic-7", true}};
    EXPECT_EQ(full.toJson(), Json::parse(R"({"v": 1, "state": "answering", "beatAt": "2026-03-10T11:59:00.000Z",
        "deviceId": "dev-1", "deviceName": "Anna’s Mac", "since": "2026-03-10T11:58:00.250Z",
        "cwd": "/home/anna/work", "handed": 3, "autoResponder": false,
        "usage": {"at": "2026-03-10T11:55:00.000Z", "fiveHour": {"p": 42, "r": "2026-03-10T15:00:00.000Z"},
                  "models": [{"name": "Opus", "limit": {"p": 12.5, "r": "2026-03-14T00:00:00.000Z"}}]},
        "builder": {"topic": "topic-7", "listening": true}})"));
    // Whole percentages stay whole.
    EXPECT_EQ(platform::writeJson(full.toJson()["usage"]["fiveHour"], platform::JsonLayout::Compact),
              R"({"p":42,"r":"2026-03-10T15:00:00.000Z"})");

    const auto bare = presence(ListenerState::notListening, at("2026-03-10T11:59:00.123456Z"));
    EXPECT_EQ(bare.toJson(), Json::parse(R"({"v": 1, "state": "notListening", "beatAt": "2026-03-10T11:59:00.123Z"})"));
}

TEST(ListenerPresenceTest, RoundTrip) {
    ListenerPresence full{"dev-1",
                          "",
                          ListenerState::listening,
                          at("2026-03-10T11:00:00.125Z"),
                          at("2026-03-10T11:59:00.5Z"),
                          "",
                          2,
                          true,
                          ListenerUsage{at("2026-03-10T11:55:00Z"), std::nullopt, limit(250, "2026-03-14T00:00:00Z"),
                                        {{"Sonnet", limit(0, "2026-03-14T00:00:00Z")}}},
                          BuilderLine{"topic-7", false}};
    EXPECT_EQ(ListenerPresence::fromJson(full.toJson()), full);

    // What does not survive: precision below milliseconds, counts below 1, a usage without
    // limits, a builder line without a topic.
    ListenerPresence lossy = presence(ListenerState::answering, at("2026-03-10T11:59:00.123456Z"));
    lossy.handed = -4;
    lossy.usage = ListenerUsage{at("2026-03-10T11:55:00Z"), std::nullopt, std::nullopt,
                                {{"Opus", limit(1, "2026-03-14T00:00:00Z")}}};
    lossy.builder = BuilderLine{"", true};
    auto expected = presence(ListenerState::answering, at("2026-03-10T11:59:00.123Z"));
    EXPECT_EQ(ListenerPresence::fromJson(lossy.toJson()), expected);
}

TEST(ListenerPresenceTest, RefusedPresences) {
    const struct {
        const char* name;
        Json value;
    } cases[] = {
        {"not an object", Json::array({presenceJson()})},
        {"nothing", Json()},
        {"no beatAt", {{"state", "listening"}}},
        {"beatAt not a time", presenceJson({{"beatAt", "soon"}})},
        {"beatAt a number", presenceJson({{"beatAt", 1741600000}})},
        {"no state", {{"beatAt", "2026-03-10T11:59:00Z"}}},
        {"state a number", presenceJson({{"state", 1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerPresence::fromJson(c.value), std::nullopt);
    }
}

TEST(ListenerPresenceTest, LenientFields) {
    const struct {
        const char* name;
        Json extra;
        ListenerState state;
        int64_t handed;
    } cases[] = {
        {"listening", {{"state", "listening"}}, ListenerState::listening, 0},
        {"answering", {{"state", "answering"}}, ListenerState::answering, 0},
        {"notListening", {{"state", "notListening"}}, ListenerState::notListening, 0},
        {"another word", {{"state", "sleeping"}}, ListenerState::notListening, 0},
        {"capitals", {{"state", "Listening"}}, ListenerState::notListening, 0},
        {"handed 2.9", {{"handed", 2.9}}, ListenerState::listening, 2},
        {"handed 5", {{"handed", 5}}, ListenerState::listening, 5},
        {"handed as text", {{"handed", "5"}}, ListenerState::listening, 0},
        {"handed far too large", {{"handed", 1e300}}, ListenerState::listening, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ListenerPresence::fromJson(presenceJson(c.extra));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->state, c.state);
        EXPECT_EQ(read->handed, c.handed);
    }

    const auto odd = ListenerPresence::fromJson(presenceJson({{"deviceId", 5}, {"deviceName", ""}, {"cwd", false},
                                                              {"since", "later"}, {"autoResponder", "yes"},
                                                              {"usage", "full"}, {"builder", {{"topic", ""}}}}));
    ASSERT_TRUE(odd);
    auto expected = presence(ListenerState::listening, at("2026-03-10T11:59:00Z"));
    expected.deviceName = "";
    EXPECT_EQ(odd, expected);
}

TEST(ListenerPresenceTest, UsageReading) {
    const Json good = {{"p", 10}, {"r", "2026-03-10T15:00:00Z"}};
    const struct {
        const char* name;
        Json usage;
        bool read;
        size_t models;
    } cases[] = {
        {"five-hour only", {{"at", "2026-03-10T11:55:00Z"}, {"fiveHour", good}}, true, 0},
        {"seven-day only", {{"at", "2026-03-10T11:55:00Z"}, {"sevenDay", good}}, true, 0},
        {"models only", {{"at", "2026-03-10T11:55:00Z"}, {"models", {{{"name", "Opus"}, {"limit", good}}}}}, false, 0},
        {"no at", {{"fiveHour", good}}, false, 0},
        {"at not a time", {{"at", 5}, {"fiveHour", good}}, false, 0},
        {"two good models and a text",
         {{"at", "2026-03-10T11:55:00Z"},
          {"fiveHour", good},
          {"models", {{{"name", "Opus"}, {"limit", good}}, {{"name", "Sonnet"}, {"limit", good}}, "Haiku"}}},
         true,
         0},
        {"an empty name is skipped alone",
         {{"at", "2026-03-10T11:55:00Z"},
          {"fiveHour", good},
          {"models", {{{"name", ""}, {"limit", good}}, {{"name", " Opus "}, {"limit", good}}}}},
         true,
         1},
        {"a bad limit is skipped alone",
         {{"at", "2026-03-10T11:55:00Z"},
          {"fiveHour", good},
          {"models", {{{"name", "Opus"}, {"limit", {{"p", -1}, {"r", "2026-03-10T15:00:00Z"}}}},
                      {{"name", "Sonnet"}, {"limit", good}}}}},
         true,
         1},
        {"models not a list", {{"at", "2026-03-10T11:55:00Z"}, {"fiveHour", good}, {"models", {{"name", "Opus"}}}},
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto usage = ListenerUsage::fromJson(c.usage);
        ASSERT_EQ(usage.has_value(), c.read);
        if (usage) {
            EXPECT_EQ(usage->models.size(), c.models);
        }
    }

    const auto kept = ListenerUsage::fromJson(cases[6].usage);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->models.front().name, " Opus ");

    // A usage that does not read leaves the rest of the presence.
    const auto withoutUsage = ListenerPresence::fromJson(presenceJson({{"usage", cases[2].usage}, {"cwd", "/w"}}));
    ASSERT_TRUE(withoutUsage);
    EXPECT_EQ(withoutUsage->usage, std::nullopt);
    EXPECT_EQ(withoutUsage->cwd, "/w");
}

TEST(ListenerPresenceTest, LimitReading) {
    const struct {
        const char* name;
        Json value;
        std::optional<double> percent;
    } cases[] = {
        {"whole", {{"p", 10}, {"r", "2026-03-10T15:00:00Z"}}, 10},
        {"fraction", {{"p", 12.5}, {"r", "2026-03-10T15:00:00.250Z"}}, 12.5},
        {"beyond a hundred", {{"p", 250}, {"r", "2026-03-10T15:00:00Z"}}, 250},
        {"zero", {{"p", 0}, {"r", "2026-03-10T15:00:00Z"}}, 0},
        {"negative", {{"p", -1}, {"r", "2026-03-10T15:00:00Z"}}, std::nullopt},
        {"text", {{"p", "10"}, {"r", "2026-03-10T15:00:00Z"}}, std::nullopt},
        {"boolean", {{"p", true}, {"r", "2026-03-10T15:00:00Z"}}, std::nullopt},
        {"no r", {{"p", 10}}, std::nullopt},
        {"r not a time", {{"p", 10}, {"r", 1741600000}}, std::nullopt},
        {"not an object", Json::array({10, "2026-03-10T15:00:00Z"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = ListenerUsage::Limit::fromJson(c.value);
        ASSERT_EQ(read.has_value(), c.percent.has_value());
        if (read) {
            EXPECT_EQ(read->percent, *c.percent);
        }
    }
}

TEST(ListenerPresenceTest, Freshness) {
    const struct {
        const char* name;
        ListenerState state;
        double beatAgo;
        bool fresh;
    } cases[] = {
        {"listening, 299 s old", ListenerState::listening, 299, true},
        {"listening, exactly 300 s old", ListenerState::listening, 300, false},
        {"answering, 299 s ahead", ListenerState::answering, -299, true},
        {"listening, 300 s ahead", ListenerState::listening, -300, false},
        {"not listening, just now", ListenerState::notListening, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = presence(c.state, ago(c.beatAgo));
        EXPECT_EQ(value.isFresh(kNow), c.fresh);
        EXPECT_EQ(value.covers(), c.state != ListenerState::notListening);
    }

    const ListenerUsage usage{ago(599), limit(1, "2026-03-10T15:00:00Z"), std::nullopt, {}};
    EXPECT_TRUE(usage.isFresh(kNow));
    EXPECT_FALSE(usage.isFresh(platform::addSeconds(kNow, 1)));
    EXPECT_TRUE(usage.isFresh(platform::addSeconds(kNow, -1198)));
    EXPECT_FALSE(usage.isFresh(platform::addSeconds(kNow, -1199)));
}

TEST(ListenerPresenceTest, StatusAndDisplayName) {
    const struct {
        std::optional<std::string> deviceName;
        std::string shown;
    } names[] = {
        {"  Anna’s Mac\n", "Anna’s Mac"},
        {"Studio", "Studio"},
        {" \t \n", "another Mac"},
        {"", "another Mac"},
        {std::nullopt, "another Mac"},
    };
    for (const auto& c : names) EXPECT_EQ(ListenerPresence::name(c.deviceName), c.shown);

    auto value = presence(ListenerState::answering, ago(5));
    value.deviceName = " Studio ";
    value.since = ago(30);
    value.cwd = "/w";
    value.handed = 4;
    EXPECT_EQ(value.status(), (ListenerStatus{ListenerState::answering, ago(30), "/w", 4, false, "Studio"}));
}

TEST(ListenerPresenceTest, MadeFromAStatus) {
    const ListenerStatus status{ListenerState::listening, ago(600), "/w", 0, true, "Elsewhere"};
    const auto made = ListenerPresence::fromStatus(status, "dev-1", "Desk", kNow, true);
    EXPECT_EQ(made, (ListenerPresence{"dev-1", "Desk", ListenerState::listening, ago(600), kNow, "/w", 0, true,
                                      std::nullopt, std::nullopt}));
    EXPECT_EQ(std::string(ListenerPresence::sideKey), "listener");
}

TEST(ListenerPresenceTest, RemoteBuilderLine) {
    const struct {
        const char* name;
        ListenerState state;
        double beatAgo;
        std::optional<BuilderLine> carried;
        std::optional<BuilderLine> line;
    } cases[] = {
        {"listening builder, beat 300 s old", ListenerState::listening, 300, BuilderLine{"t", true},
         BuilderLine{"t", false}},
        {"listening builder, beat 299 s ahead", ListenerState::listening, -299, BuilderLine{"t", true},
         BuilderLine{"t", true}},
        {"no builder", ListenerState::listening, 10, std::nullopt, std::nullopt},
        {"off presence a minute ago, builder listens", ListenerState::notListening, 60, BuilderLine{"t", true},
         BuilderLine{"t", true}},
        {"builder not listening", ListenerState::listening, 10, BuilderLine{"t", false}, BuilderLine{"t", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = presence(c.state, ago(c.beatAgo));
        value.builder = c.carried;
        EXPECT_EQ(remoteBuilderLine(value, kNow), c.line);
    }
}

}  // namespace
}  // namespace OstrelCore
