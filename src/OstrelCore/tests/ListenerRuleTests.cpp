#include "OstrelCore/ListenerRule.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace OstrelCore {
namespace {

using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

TimePoint ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

// Processes 100 to 199 live; every other id is dead.
bool alive(int32_t pid) { return pid >= 100 && pid < 200; }

struct Beat {
    int32_t pid = 100;
    std::optional<TimePoint> startedAt = std::nullopt;
    std::optional<TimePoint> beatAt = std::nullopt;
    std::optional<TimePoint> exitedAt = std::nullopt;
    std::optional<std::string> cwd = std::nullopt;
    int64_t handed = 0;
    std::optional<int32_t> sessionPid = std::nullopt;

    operator WatcherBeat() const { return {pid, startedAt, beatAt, cwd, exitedAt, handed, sessionPid, std::nullopt}; }
};

ListenerStatus status(ListenerState state, std::optional<TimePoint> since, std::optional<std::string> cwd,
                      int64_t handed = 0) {
    return {state, since, std::move(cwd), handed, false, std::nullopt};
}

TEST(ListenerStateTest, RawValuesAreExact) {
    for (const auto state : {ListenerState::listening, ListenerState::answering, ListenerState::notListening}) {
        EXPECT_EQ(listenerStateFromString(toString(state)), state);
    }
    EXPECT_EQ(toString(ListenerState::notListening), "notListening");
    for (const char* raw : {"Listening", "notlistening", "ANSWERING", "", "not_listening"}) {
        EXPECT_EQ(listenerStateFromString(raw), std::nullopt) << raw;
    }
}

TEST(ListenerRuleTest, LiveBeats) {
    const struct {
        const char* name;
        Beat beat;
        bool live;
    } cases[] = {
        {"beaten 44 s ago, alive", {.beatAt = ago(44)}, true},
        {"beaten 45 s ago", {.beatAt = ago(45)}, false},
        {"beat in the future", {.beatAt = ago(-30)}, true},
        {"fresh but dead", {.pid = 5, .beatAt = ago(1)}, false},
        {"fresh but exited", {.beatAt = ago(1), .exitedAt = ago(100)}, false},
        {"no beat time", {.startedAt = ago(1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerRule::isLive(c.beat, kNow, alive), c.live);
    }
}

TEST(ListenerRuleTest, LivenessIsAskedOnlyForOtherwiseLiveBeats) {
    std::set<int32_t> asked;
    const PidAlive recording = [&](int32_t pid) {
        asked.insert(pid);
        return true;
    };
    const std::vector<WatcherBeat> beats = {Beat{.pid = 1, .beatAt = ago(50)},
                                            Beat{.pid = 2, .beatAt = ago(1), .exitedAt = ago(1)},
                                            Beat{.pid = 3},
                                            Beat{.pid = 4, .beatAt = ago(10)}};
    for (const auto& beat : beats) ListenerRule::isLive(beat, kNow, recording);
    EXPECT_EQ(asked, (std::set<int32_t>{4}));
}

TEST(ListenerRuleTest, StatusTable) {
    const auto handOff = [](double exitedAgo, std::optional<int32_t> sessionPid) {
        return Beat{.pid = 100,
                    .startedAt = ago(exitedAgo),
                    .beatAt = ago(exitedAgo),
                    .exitedAt = ago(exitedAgo),
                    .cwd = "/run",
                    .handed = 3,
                    .sessionPid = sessionPid};
    };
    const struct {
        const char* name;
        std::vector<Beat> beats;
        ListenerStatus expected;
    } cases[] = {
        {"no beats", {}, status(ListenerState::notListening, std::nullopt, std::nullopt)},
        {"one live beat 44 s old",
         {{.startedAt = ago(600), .beatAt = ago(44), .cwd = "/a"}},
         status(ListenerState::listening, ago(600), "/a")},
        {"the same beat 45 s old",
         {{.startedAt = ago(600), .beatAt = ago(45), .cwd = "/a"}},
         status(ListenerState::notListening, ago(45), "/a")},
        {"a fresh beat whose process is dead",
         {{.pid = 7, .startedAt = ago(600), .beatAt = ago(5), .cwd = "/a"}},
         status(ListenerState::notListening, ago(5), "/a")},
        {"a fresh beat that exited long ago",
         {{.startedAt = ago(600), .beatAt = ago(1), .exitedAt = ago(300), .cwd = "/a"}},
         status(ListenerState::notListening, ago(300), "/a")},
        {"hand-off 30 s ago, run alive",
         {handOff(30, 150)},
         status(ListenerState::answering, ago(30), "/run", 3)},
        {"hand-off 60 s ago", {handOff(60, 150)}, status(ListenerState::notListening, ago(60), "/run")},
        {"hand-off with a dead run", {handOff(30, 5)}, status(ListenerState::notListening, ago(30), "/run")},
        {"hand-off without a run named", {handOff(30, std::nullopt)},
         status(ListenerState::answering, ago(30), "/run", 3)},
        {"a session started after the exit",
         {{.startedAt = ago(40), .beatAt = ago(20), .exitedAt = ago(20), .cwd = "/run", .handed = 2},
          {.pid = 7, .startedAt = ago(10), .beatAt = ago(9), .cwd = "/later"}},
         status(ListenerState::notListening, ago(9), "/later")},
        {"a session started at the exit does not block",
         {{.startedAt = ago(40), .beatAt = ago(20), .exitedAt = ago(20), .cwd = "/run", .handed = 2},
          {.pid = 7, .startedAt = ago(20), .cwd = "/later"}},
         status(ListenerState::answering, ago(20), "/run", 2)},
        {"the latest exit decides answering",
         {{.startedAt = ago(900), .exitedAt = ago(500), .cwd = "/old", .handed = 9},
          {.startedAt = ago(50), .exitedAt = ago(10), .cwd = "/new", .handed = 1, .sessionPid = 120}},
         status(ListenerState::answering, ago(10), "/new", 1)},
        {"not listening takes the latest end, exit or beat",
         {{.startedAt = ago(900), .beatAt = ago(100), .exitedAt = ago(700), .cwd = "/exited"},
          {.pid = 7, .startedAt = ago(900), .beatAt = ago(200), .cwd = "/beaten"}},
         status(ListenerState::notListening, ago(200), "/beaten")},
        {"beats without any time",
         {{.pid = 7, .cwd = "/nowhere"}},
         status(ListenerState::notListening, std::nullopt, std::nullopt)},
        {"two live beats: the later start names the folder, the earlier start the since",
         {{.startedAt = ago(900), .beatAt = ago(5), .cwd = "/first"},
          {.pid = 101, .startedAt = ago(300), .beatAt = ago(5), .cwd = "/second"}},
         status(ListenerState::listening, ago(900), "/second")},
        {"the earliest live start begins the walk, past a gap that would stop it",
         {{.startedAt = ago(300), .beatAt = ago(5), .cwd = "/newest"},
          {.pid = 7, .startedAt = ago(500), .exitedAt = ago(490)},
          {.pid = 101, .startedAt = ago(900), .beatAt = ago(5), .cwd = "/oldest"}},
         status(ListenerState::listening, ago(900), "/newest")},
        {"equal starts: the first listed wins",
         {{.startedAt = ago(300), .beatAt = ago(5), .cwd = "/first"},
          {.pid = 101, .startedAt = ago(300), .beatAt = ago(5), .cwd = "/second"}},
         status(ListenerState::listening, ago(300), "/first")},
        {"a live beat without a start",
         {{.beatAt = ago(5), .cwd = "/a"}},
         status(ListenerState::listening, std::nullopt, "/a")},
        {"a live beat beats a recent hand-off",
         {handOff(10, 150), {.pid = 101, .startedAt = ago(5), .beatAt = ago(1), .cwd = "/live"}},
         status(ListenerState::listening, ago(10), "/live")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WatcherBeat> beats(c.beats.begin(), c.beats.end());
        EXPECT_EQ(ListenerRule::state(beats, kNow, alive, ListenerRule::answeringWindow), c.expected);
    }
}

TEST(ListenerRuleTest, TheWindowIsTheCallers) {
    const std::vector<WatcherBeat> beats = {Beat{.startedAt = ago(100), .exitedAt = ago(90), .handed = 1}};
    EXPECT_EQ(ListenerRule::state(beats, kNow, alive, 60).state, ListenerState::notListening);
    EXPECT_EQ(ListenerRule::state(beats, kNow, alive, 90.5).state, ListenerState::answering);
}

TEST(ListenerRuleTest, ChainOfSessions) {
    const auto liveAt = [](const char* start) {
        return Beat{.startedAt = at(start), .beatAt = at("2026-03-10T11:59:59Z"), .cwd = "/live"};
    };
    const struct {
        const char* name;
        std::vector<Beat> earlier;
        std::optional<TimePoint> since;
    } cases[] = {
        {"a pause of 120 s joins",
         {{.pid = 7, .startedAt = at("2026-03-10T09:00:00Z"), .exitedAt = at("2026-03-10T10:00:00Z")}},
         at("2026-03-10T09:00:00Z")},
        {"a pause of 180 s joins",
         {{.pid = 7, .startedAt = at("2026-03-10T09:00:00Z"), .exitedAt = at("2026-03-10T09:59:00Z")}},
         at("2026-03-10T09:00:00Z")},
        {"a pause of 181 s breaks",
         {{.pid = 7, .startedAt = at("2026-03-10T09:00:00Z"), .exitedAt = at("2026-03-10T09:58:59Z")}},
         at("2026-03-10T10:02:00Z")},
        {"the last beat stands in for a missing exit",
         {{.pid = 7, .startedAt = at("2026-03-10T09:00:00Z"), .beatAt = at("2026-03-10T10:01:00Z")}},
         at("2026-03-10T09:00:00Z")},
        {"a session without any end time is skipped",
         {{.pid = 7, .startedAt = at("2026-03-10T09:50:00Z")},
          {.pid = 8, .startedAt = at("2026-03-10T09:00:00Z"), .exitedAt = at("2026-03-10T10:00:00Z")}},
         at("2026-03-10T09:00:00Z")},
        {"an overlapping session joins",
         {{.pid = 7, .startedAt = at("2026-03-10T08:00:00Z"), .exitedAt = at("2026-03-10T10:30:00Z")}},
         at("2026-03-10T08:00:00Z")},
        {"links walk back session by session",
         {{.pid = 7, .startedAt = at("2026-03-10T09:00:00Z"), .exitedAt = at("2026-03-10T10:00:00Z")},
          {.pid = 8, .startedAt = at("2026-03-10T08:00:00Z"), .exitedAt = at("2026-03-10T08:59:00Z")},
          {.pid = 9, .startedAt = at("2026-03-10T06:00:00Z"), .exitedAt = at("2026-03-10T07:00:00Z")}},
         at("2026-03-10T08:00:00Z")},
        {"the walk stops at the first long pause even if an older session would link",
         {{.pid = 7, .startedAt = at("2026-03-10T09:30:00Z"), .exitedAt = at("2026-03-10T09:40:00Z")},
          {.pid = 8, .startedAt = at("2026-03-10T08:00:00Z"), .exitedAt = at("2026-03-10T10:01:00Z")}},
         at("2026-03-10T10:02:00Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WatcherBeat> beats = {liveAt("2026-03-10T10:02:00Z")};
        beats.insert(beats.end(), c.earlier.begin(), c.earlier.end());
        EXPECT_EQ(ListenerRule::state(beats, kNow, alive, 60).since, c.since);
    }

    const std::vector<WatcherBeat> beats = {liveAt("2026-03-10T10:02:00Z")};
    EXPECT_EQ(ListenerRule::chainStart(Beat{.beatAt = kNow}, beats, beats), std::nullopt);
}

TEST(ListenerRuleTest, SessionEnded) {
    const Beat deadRun{.startedAt = ago(100), .exitedAt = ago(50), .sessionPid = 5};
    const Beat liveRun{.startedAt = ago(100), .exitedAt = ago(50), .sessionPid = 150};
    const Beat noRun{.startedAt = ago(100), .exitedAt = ago(40)};
    const Beat laterBeat{.pid = 7, .startedAt = ago(100), .beatAt = ago(10)};
    const Beat timeless{.pid = 7, .sessionPid = 5};
    const struct {
        const char* name;
        std::vector<Beat> beats;
        std::optional<int32_t> endedSession;  // sessionPid of the result
    } cases[] = {
        {"no beats", {}, std::nullopt},
        {"its run is gone", {deadRun}, 5},
        {"its run lives", {liveRun}, std::nullopt},
        {"no run named", {noRun}, std::nullopt},
        {"a later end of another beat decides", {deadRun, laterBeat}, std::nullopt},
        {"the latest end is the dead run", {noRun, laterBeat, Beat{.exitedAt = ago(1), .sessionPid = 6}}, 6},
        {"a beat without times counts as the distant past", {timeless}, 5},
        {"and loses to any time", {timeless, noRun}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<WatcherBeat> beats(c.beats.begin(), c.beats.end());
        const auto ended = ListenerRule::sessionEnded(beats, alive);
        ASSERT_EQ(ended.has_value(), c.endedSession.has_value());
        if (ended) {
            EXPECT_EQ(ended->sessionPid, c.endedSession);
        }
    }
}

TEST(ListenerRuleTest, EvaluateFlagsALowDisk) {
    const std::vector<WatcherBeat> listening = {Beat{.startedAt = ago(60), .beatAt = ago(1)}};
    const struct {
        std::optional<int64_t> freeBytes;
        bool diskLow;
    } cases[] = {{1'999'999'999, true}, {2'000'000'000, false}, {std::nullopt, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeBytes.value_or(-1));
        const auto status = ListenerRule::evaluate(listening, kNow, alive, c.freeBytes);
        EXPECT_EQ(status.state, ListenerState::listening);
        EXPECT_EQ(status.diskLow, c.diskLow);
        EXPECT_EQ(status.wantsBanner(), c.diskLow);
    }
    // The answering window of evaluate is 60 seconds.
    const std::vector<WatcherBeat> handOff = {Beat{.startedAt = ago(70), .exitedAt = ago(59)}};
    EXPECT_EQ(ListenerRule::evaluate(handOff, kNow, alive, std::nullopt).state, ListenerState::answering);
    EXPECT_EQ(ListenerRule::evaluate(handOff, platform::addSeconds(kNow, 1), alive, std::nullopt).state,
              ListenerState::notListening);
    EXPECT_TRUE(ListenerRule::evaluate({}, kNow, alive, std::nullopt).wantsBanner());
}

}  // namespace
}  // namespace OstrelCore
