#include "OstrelCore/WatcherBeat.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

TEST(WatcherBeatTest, ReadsEveryKeyOfAFullBeat) {
    const auto beat = WatcherBeat::read(R"({"pid": 4711, "startedAt": "2025-03-01T09:00:00.000Z",
        "beatAt": "2025-03-01T09:30:00.250Z", "cwd": "/home/anna/work", "exitedAt": "2025-03-01T09:31:00Z",
        "handed": ["m1", "m2", "m3"], "sessionPid": 5000, "scope": "builder", "kind": "own-claude", "by": "x",
        "handedAt": "2025-03-01T09:31:00Z"})");
    ASSERT_TRUE(beat);
    const WatcherBeat expected{4711,
                               at("2025-03-01T09:00:00Z"),
                               at("2025-03-01T09:30:00.250Z"),
                               "/home/anna/work",
                               at("2025-03-01T09:31:00Z"),
                               3,
                               5000,
                               "builder"};
    EXPECT_EQ(*beat, expected);
}

TEST(WatcherBeatTest, ProcessIdForms) {
    const struct {
        const char* pid;  // the JSON value of "pid"
        std::optional<int32_t> read;
    } cases[] = {
        {"4711", 4711},
        {"\"4711\"", 4711},
        {"\"+42\"", 42},
        {"\"-7\"", -7},
        {"12.9", 12},
        {"-3.5", -3},
        {"true", 1},
        {"false", 0},
        {"\"47 11\"", std::nullopt},
        {"\"4711a\"", std::nullopt},
        {"\" 4711\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"\"4711.0\"", std::nullopt},
        {"\"2147483648\"", std::nullopt},
        {"\"-2147483648\"", -2147483647 - 1},
        {"4294967296", std::nullopt},
        {"null", std::nullopt},
        {"[4711]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        const auto beat = WatcherBeat::read(std::string(R"({"beatAt": "2025-03-01T09:30:00Z", "pid": )") + c.pid + "}");
        ASSERT_EQ(beat.has_value(), c.read.has_value());
        if (beat) {
            EXPECT_EQ(beat->pid, *c.read);
        }
    }
    EXPECT_FALSE(WatcherBeat::read(R"({"beatAt": "2025-03-01T09:30:00Z"})"));
}

TEST(WatcherBeatTest, WholeFileRefusals) {
    for (const char* bytes : {"", "   ", "{", "[{\"pid\": 1}]", "1", "\"pid\"", "null", "{\"pid\": 1} x"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(WatcherBeat::read(bytes));
    }
}

TEST(WatcherBeatTest, MalformedOptionalFieldsLeaveOnlyThemselvesEmpty) {
    const auto beat = WatcherBeat::read(R"({"pid": 9, "startedAt": 1740821400, "beatAt": "", "cwd": 5,
        "exitedAt": "yesterday", "handed": 3, "sessionPid": "5000", "scope": ["builder"]})");
    ASSERT_TRUE(beat);
    EXPECT_EQ(*beat, (WatcherBeat{9, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt,
                                  std::nullopt}));

    const auto bare = WatcherBeat::read(R"({"pid": 9})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->handedCount, 0);
    EXPECT_EQ(WatcherBeat::read(R"({"pid": 9, "handed": []})")->handedCount, 0);
    EXPECT_EQ(WatcherBeat::read(R"({"pid": 9, "sessionPid": 77.8})")->sessionPid, 77);
}

TEST(WatcherBeatTest, TimeReader) {
    const struct {
        Json value;
        std::optional<platform::TimePoint> time;
    } cases[] = {
        {"2025-03-01T09:30:00Z", at("2025-03-01T09:30:00Z")},
        {"2025-03-01T09:30:00.250Z", at("2025-03-01T09:30:00.250Z")},
        {"2025-03-01T11:30:00+02:00", at("2025-03-01T09:30:00Z")},
        {"2025-03-01T09:00:00.5-00:30", at("2025-03-01T09:30:00.500Z")},
        {"", std::nullopt},
        {"2025-03-01", std::nullopt},
        {"2025-03-01T09:30:00", std::nullopt},
        {"2025-03-01 09:30:00Z", std::nullopt},
        {1740821400, std::nullopt},
        {true, std::nullopt},
        {Json(), std::nullopt},
        {Json::array({"2025-03-01T09:30:00Z"}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(WatcherBeat::date(c.value), c.time);
    }
}

TEST(WatcherBeatTest, EndedAtPrefersTheExit) {
    WatcherBeat beat{1, std::nullopt, at("2025-03-01T09:30:00Z"), std::nullopt, at("2025-03-01T09:31:00Z"), 0,
                     std::nullopt, std::nullopt};
    EXPECT_EQ(beat.endedAt(), at("2025-03-01T09:31:00Z"));
    beat.exitedAt.reset();
    EXPECT_EQ(beat.endedAt(), at("2025-03-01T09:30:00Z"));
    beat.beatAt.reset();
    EXPECT_EQ(beat.endedAt(), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
