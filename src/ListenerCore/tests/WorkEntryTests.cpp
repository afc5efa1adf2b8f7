#include "ListenerCore/WorkEntry.h"
#include "ListenerCore/WorkFile.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

std::string ago(double seconds) { return platform::stampMillis(platform::addSeconds(kNow, -seconds)); }

WorkEntry entry(const std::string& topic, const std::string& who, const std::string& line, std::string updatedAt) {
    return WorkEntry{.topicId = topic, .who = who, .line = line, .updatedAt = std::move(updatedAt)};
}

std::vector<WorkEntry> parseEntries(const std::string& entriesJson) {
    return WorkFile::parse(R"({"entries": )" + entriesJson + "}");
}

std::optional<WorkEntry> parseOne(const std::string& entryJson) {
    const auto entries = parseEntries(R"({"k": )" + entryJson + "}");
    if (entries.size() != 1) return std::nullopt;
    return entries.front();
}

TEST(WorkFileTest, DateNeedsFullDateTimeAndZone) {
    EXPECT_EQ(WorkFile::date("2026-03-10T12:00:00.250Z"), platform::addSeconds(kNow, 0.25));
    EXPECT_EQ(WorkFile::date("2026-03-10T12:00:00Z"), kNow);
    EXPECT_EQ(WorkFile::date("2026-03-10T14:00:00+02:00"), kNow);
    for (const char* bad : {"2026-03-10T12:00:00", "2026-03-10", "12:00:00Z", "", "yesterday"}) {
        EXPECT_EQ(WorkFile::date(bad), std::nullopt) << bad;
    }
}

TEST(WorkFileTest, ParseReadsEntriesAndSkipsBadOnes) {
    const auto entries = parseEntries(R"({
        "s1": {"topicId": "b", "doing": "  Running tests \n", "updatedAt": "x", "since": "2026-03-10T11:00:00Z",
               "ttlMin": 5, "progressAt": "p", "kind": "activity"},
        "s2": {"topicId": "a", "who": "auto", "doing": "Thinking", "updatedAt": "u"},
        "blankDoing": {"topicId": "c", "doing": " \n\t ", "updatedAt": "u"},
        "emptyTopic": {"topicId": "", "doing": "x", "updatedAt": "u"},
        "numberUpdate": {"topicId": "c", "doing": "x", "updatedAt": 5},
        "noDoing": {"topicId": "c", "updatedAt": "u"},
        "notObject": "text",
        "badOptionals": {"topicId": "a", "who": 7, "doing": "y", "updatedAt": "u", "since": 3, "ttlMin": "5",
                         "progressAt": false, "progress": [1]}
    })");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], entry("a", "auto", "Thinking", "u")) << "an explicit who wins over the key";
    EXPECT_EQ(entries[1], entry("a", "badOptionals", "y", "u")) << "mistyped optionals are only absent";
    auto expected = entry("b", "s1", "Running tests", "x");
    expected.since = "2026-03-10T11:00:00Z";
    expected.ttlMin = 5;
    expected.progressAt = "p";
    EXPECT_EQ(entries[2], expected);
}

TEST(WorkFileTest, ParseOfUnreadableDataIsEmpty) {
    for (const char* data : {"", "not json", "[]", R"({"entries": []})", R"({"other": {}})", "{\"entries\": 3}"}) {
        EXPECT_TRUE(WorkFile::parse(data).empty()) << data;
    }
}

TEST(WorkFileTest, ParseSortsByTopicThenWho) {
    const auto entries = parseEntries(R"({
        "z": {"topicId": "t2", "doing": "x", "updatedAt": "u"},
        "m": {"topicId": "t1", "doing": "x", "updatedAt": "u"},
        "a": {"topicId": "t1", "who": "zed", "doing": "x", "updatedAt": "u"}
    })");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].who, "m");
    EXPECT_EQ(entries[1].who, "zed");
    EXPECT_EQ(entries[2].topicId, "t2");
}

TEST(WorkFileTest, Progress) {
    const struct {
        const char* progress;
        std::optional<std::int64_t> done;
        std::optional<std::int64_t> total;
        std::optional<double> pct;
    } cases[] = {
        {R"({"done": 3, "total": 8})", 3, 8, std::nullopt},
        {R"({"done": 7, "total": 5})", 5, 5, std::nullopt},
        {R"({"done": 2.9, "total": 4.7, "pct": 10})", 2, 4, std::nullopt},
        {R"({"done": -1, "total": 5, "pct": 40})", std::nullopt, std::nullopt, 40},
        {R"({"done": 2, "total": 0, "pct": 150})", std::nullopt, std::nullopt, 100},
        {R"({"done": 2, "total": 0.9, "pct": 50})", std::nullopt, std::nullopt, 50},
        {R"({"pct": -3})", std::nullopt, std::nullopt, 0},
        {R"({"done": 2, "pct": 12.5})", std::nullopt, std::nullopt, 12.5},
        {R"({"done": "2", "total": 4})", std::nullopt, std::nullopt, std::nullopt},
        {R"({"pct": "50"})", std::nullopt, std::nullopt, std::nullopt},
        {R"("3/8")", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        const std::string member = R"({"topicId": "t", "doing": "x", "updatedAt": "u", "progress": )";
        const auto read = parseOne(member + c.progress + "}");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->done, c.done);
        EXPECT_EQ(read->total, c.total);
        EXPECT_EQ(read->pct, c.pct);
    }
}

TEST(WorkFileTest, BooleanTimeToLiveCountsAsNumber) {
    const auto read = parseOne(R"({"topicId": "t", "doing": "x", "updatedAt": "u", "ttlMin": true})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ttlMin, 1.0);
}

TEST(WorkEntryTest, FractionAndProgressText) {
    const struct {
        std::optional<std::int64_t> done;
        std::optional<std::int64_t> total;
        std::optional<double> pct;
        std::optional<double> fraction;
        std::optional<std::string> text;
    } cases[] = {
        {3, 8, std::nullopt, 0.375, "3/8"},
        {0, 4, std::nullopt, 0.0, "0/4"},
        {9, 4, std::nullopt, 1.0, "9/4"},
        {1, 0, 50, 0.5, "50%"},
        {std::nullopt, std::nullopt, 99.5, 0.995, "100%"},
        {std::nullopt, std::nullopt, 33.5, 0.335, "34%"},
        {std::nullopt, std::nullopt, 33.4, 0.334, "33%"},
        {std::nullopt, std::nullopt, 250, 1.0, "250%"},
        {std::nullopt, std::nullopt, -20, 0.0, "-20%"},
        {std::nullopt, std::nullopt, 1e30, 1.0, "9223372036854775807%"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto work = entry("t", "s", "Running tests", "u");
        work.done = c.done;
        work.total = c.total;
        work.pct = c.pct;
        SCOPED_TRACE(c.text.value_or("none"));
        ASSERT_EQ(work.fraction().has_value(), c.fraction.has_value());
        if (c.fraction) {
            EXPECT_NEAR(*work.fraction(), *c.fraction, 1e-12);
        }
        EXPECT_EQ(work.progressText(), c.text);
        EXPECT_EQ(work.detail(), c.text ? "Running tests \u00B7 " + *c.text : "Running tests");
    }
}

TEST(WorkEntryTest, CompactingNeedsAutoAndTheLineInAnyCase) {
    const struct {
        const char* who;
        const char* line;
        bool compacting;
    } cases[] = {
        {"auto", "restarting context\u2026", true},
        {"auto", "Restarting Context\u2026", true},
        {"auto", "restarting context...", false},
        {"main", "restarting context\u2026", false},
        {"Auto", "restarting context\u2026", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.line);
        auto work = entry("t", c.who, c.line, "u");
        work.done = 1;
        work.total = 2;
        EXPECT_EQ(work.isCompacting(), c.compacting);
        EXPECT_EQ(work.detail(), c.compacting ? "Restarting context\u2026" : std::string(c.line) + " \u00B7 1/2");
    }
}

TEST(WorkEntryTest, StaleAfterTimeToLive) {
    const struct {
        std::optional<double> ttlMin;
        double age;
        bool stale;
    } cases[] = {
        {2, 120, false},      {2, 120.5, true},         {0, 1800, false},     {0, 1801, true},
        {-5, 1800, false},    {std::nullopt, 1800, false}, {std::nullopt, 1800.5, true}, {std::nullopt, -9999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        auto work = entry("t", "s", "x", ago(c.age));
        work.ttlMin = c.ttlMin;
        EXPECT_EQ(work.isStale(kNow), c.stale);
    }
    EXPECT_TRUE(entry("t", "s", "x", "not a date").isStale(kNow));
}

TEST(WorkEntryTest, QuietNoteOfRunLines) {
    const struct {
        const char* who;
        std::optional<std::string> progressAt;
        std::optional<std::string> since;
        std::optional<std::string> note;
    } cases[] = {
        {"run-1", ago(299), std::nullopt, std::nullopt},
        {"run-1", ago(300), std::nullopt, "last update 5 min ago"},
        {"cmd-build", ago(3599), std::nullopt, "last update 59 min ago"},
        {"run-1", ago(3600), std::nullopt, "last update 1 h ago"},
        {"run-1", ago(3900), std::nullopt, "last update 1 h 05 ago"},
        {"run-1", ago(7200 + 1500), std::nullopt, "last update 2 h 25 ago"},
        {"run-1", "garbage", ago(600), "last update 10 min ago"},
        {"run-1", ago(60), ago(6000), std::nullopt},
        {"run-1", std::nullopt, std::nullopt, std::nullopt},
        {"main", ago(900), ago(900), std::nullopt},
        {"Run-1", ago(900), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " " + c.progressAt.value_or("-") + " " + c.since.value_or("-"));
        auto work = entry("t", c.who, "x", ago(0));
        work.progressAt = c.progressAt;
        work.since = c.since;
        EXPECT_EQ(work.quietNote(kNow), c.note);
    }
}

TEST(WorkEntryTest, JsonFormRoundTripsAndIsStrict) {
    auto full = entry("t", "s", "Line", "u");
    full.done = 2;
    full.total = 4;
    full.since = "s0";
    full.ttlMin = 2.5;
    full.progressAt = "p";
    EXPECT_EQ(WorkEntry::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson()["line"], "Line");
    EXPECT_FALSE(full.toJson().contains("doing"));
    const auto bare = entry("t", "s", "Line", "u");
    EXPECT_EQ(bare.toJson().size(), 4u) << "absent fields are not written";

    const auto parsed = [](const char* text) { return WorkEntry::fromJson(*platform::parseJson(text)); };
    EXPECT_EQ(parsed(R"({"topicId": "t", "who": "s", "line": "Line", "updatedAt": "u", "pct": null})"), bare);
    for (const char* bad : {R"({"who": "s", "line": "Line", "updatedAt": "u"})",
                            R"({"topicId": "t", "who": "s", "doing": "Line", "updatedAt": "u"})",
                            R"({"topicId": "t", "who": 1, "line": "Line", "updatedAt": "u"})",
                            R"({"topicId": "t", "who": "s", "line": "Line", "updatedAt": "u", "done": 1.5})",
                            R"({"topicId": "t", "who": "s", "line": "Line", "updatedAt": "u", "since": 3})",
                            R"([1])"}) {
        EXPECT_EQ(parsed(bad), std::nullopt) << bad;
    }
}

TEST(WorkFileTest, ByTopicKeepsFreshEntriesOnly) {
    auto shortLived = entry("a", "s", "x", ago(121));
    shortLived.ttlMin = 2;
    auto justInTime = entry("b", "s", "x", ago(120));
    justInTime.ttlMin = 2;
    const auto shown = WorkFile::byTopic(
        {shortLived, justInTime, entry("c", "s", "x", "no date"), entry("d", "s", "x", ago(1801))}, kNow);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.at("b"), justInTime);
}

TEST(WorkFileTest, ByTopicRanksReports) {
    const auto compacting = [](const std::string& updatedAt) {
        return entry("t", "auto", "Restarting context\u2026", updatedAt);
    };
    const struct {
        const char* name;
        std::vector<WorkEntry> entries;
        size_t winner;
    } cases[] = {
        {"later named report wins", {entry("t", "a", "x", ago(60)), entry("t", "b", "x", ago(30))}, 1},
        {"earlier named report loses", {entry("t", "a", "x", ago(30)), entry("t", "b", "x", ago(60))}, 0},
        {"tie keeps the first", {entry("t", "a", "x", ago(30)), entry("t", "b", "x", ago(30))}, 0},
        {"named outranks a later automatic", {entry("t", "s", "x", ago(60)), entry("t", "auto", "x", ago(1))}, 0},
        {"named replaces an automatic", {entry("t", "auto", "x", ago(1)), entry("t", "s", "x", ago(60))}, 1},
        {"restart outranks a later named", {compacting(ago(60)), entry("t", "s", "x", ago(1))}, 0},
        {"restart replaces a named", {entry("t", "s", "x", ago(1)), compacting(ago(60))}, 1},
        {"later restart replaces", {compacting(ago(60)), compacting(ago(30))}, 1},
        {"earlier restart does not", {compacting(ago(30)), compacting(ago(60))}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkFile::byTopic(c.entries, kNow).at("t"), c.entries[c.winner]);
    }
}

TEST(WorkFileTest, ByTopicTieOfNamedSessionsGoesToTheWhoThatSortsFirst) {
    const auto stamp = ago(10);
    const auto entries = parseEntries(R"({
        "k1": {"topicId": "t", "who": "zeta", "doing": "z", "updatedAt": ")" + stamp + R"("},
        "k2": {"topicId": "t", "who": "alpha", "doing": "a", "updatedAt": ")" + stamp + R"("}
    })");
    EXPECT_EQ(WorkFile::byTopic(entries, kNow).at("t").who, "alpha");
}

}  // namespace
}  // namespace ListenerCore
