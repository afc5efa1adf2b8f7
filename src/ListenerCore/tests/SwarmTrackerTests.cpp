#include "ListenerCore/SwarmTracker.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kStart = at("2026-03-10T12:00:00Z");

platform::TimePoint plus(platform::TimePoint time, double seconds) { return platform::addSeconds(time, seconds); }

SwarmInput input(const std::string& id, SwarmState state = SwarmState::running) {
    return SwarmInput{.id = id, .state = state};
}

SwarmInput startedAgo(const std::string& id, double seconds, platform::TimePoint now) {
    auto made = input(id);
    made.startedAt = plus(now, -seconds);
    return made;
}

const SwarmAgent& agentNamed(const SwarmTracker& tracker, const std::string& id) {
    for (const auto& agent : tracker.agents())
        if (agent.id == id) return agent;
    throw std::runtime_error("no agent " + id);
}

std::vector<std::string> idsOf(const SwarmTracker& tracker) {
    std::vector<std::string> ids;
    for (const auto& agent : tracker.agents()) ids.push_back(agent.id);
    return ids;
}

TEST(SwarmTrackerTest, OldWorkSettlesAndLaterArrivalsSpawn) {
    SwarmTracker tracker;
    tracker.update({startedAgo("a", 300, kStart), startedAgo("b", 300, kStart), input("c")}, kStart);
    for (const auto& agent : tracker.agents()) {
        SCOPED_TRACE(agent.id);
        EXPECT_EQ(agent.since, plus(kStart, -60));
        EXPECT_FALSE(agent.spawn);
        EXPECT_EQ(agent.prev, std::nullopt);
    }

    const auto later = plus(kStart, 5);
    tracker.update({startedAgo("a", 300, kStart), startedAgo("b", 300, kStart), input("c"),
                    startedAgo("d", 3600, later)},
                   later);
    EXPECT_EQ(idsOf(tracker), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(agentNamed(tracker, "a").since, plus(kStart, -60));
    EXPECT_TRUE(agentNamed(tracker, "d").spawn);
    EXPECT_EQ(agentNamed(tracker, "d").since, later);
}

TEST(SwarmTrackerTest, FreshStartsSpawnOnTheFirstUpdate) {
    const struct {
        const char* name;
        std::optional<double> startedAgo;
        bool spawns;
    } cases[] = {{"started moments ago", 3, true},
                 {"started just under the limit", 9.9, true},
                 {"started at the limit", 10, false},
                 {"start in the future", -30, true},
                 {"no start", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwarmInput running = input("a");
        if (c.startedAgo) running.startedAt = plus(kStart, -*c.startedAgo);
        SwarmTracker tracker;
        tracker.update({running}, kStart);
        EXPECT_EQ(tracker.agents().at(0).spawn, c.spawns);
        EXPECT_EQ(tracker.agents().at(0).since, c.spawns ? kStart : plus(kStart, -60));
    }
}

TEST(SwarmTrackerTest, OnlyRunningNewcomersSpawn) {
    SwarmTracker tracker;
    tracker.update({input("old")}, kStart);
    const auto later = plus(kStart, 1);
    tracker.update({input("old"), input("ask", SwarmState::needsYou), input("wait", SwarmState::queued),
                    input("new")},
                   later);
    EXPECT_FALSE(agentNamed(tracker, "ask").spawn);
    EXPECT_EQ(agentNamed(tracker, "ask").since, plus(later, -60));
    EXPECT_EQ(agentNamed(tracker, "wait").since, plus(later, -60));
    // The only one that joins takes the first slot of the stagger.
    EXPECT_EQ(agentNamed(tracker, "new").since, later);
}

TEST(SwarmTrackerTest, AgentsEnteringTogetherAreStaggeredInInputOrder) {
    SwarmTracker tracker;
    tracker.update({input("first")}, kStart);
    const auto later = plus(kStart, 20);
    tracker.update({input("first"), input("z"), input("m"), input("a")}, later);
    EXPECT_EQ(agentNamed(tracker, "z").since, later);
    EXPECT_EQ(agentNamed(tracker, "m").since, plus(later, 0.3));
    EXPECT_EQ(agentNamed(tracker, "a").since, plus(later, 0.6));
    for (const char* id : {"z", "m", "a"}) EXPECT_TRUE(agentNamed(tracker, id).spawn) << id;
}

TEST(SwarmTrackerTest, LastFinishersRipple) {
    const auto later = plus(kStart, 30);
    {
        SCOPED_TRACE("nothing remains active");
        SwarmTracker tracker;
        tracker.update({input("a"), input("b")}, kStart);
        tracker.update({input("a", SwarmState::done), input("b", SwarmState::done)}, later);
        EXPECT_EQ(agentNamed(tracker, "a").since, later);
        EXPECT_EQ(agentNamed(tracker, "b").since, plus(later, 0.18));
        EXPECT_EQ(agentNamed(tracker, "b").prev, SwarmState::running);
        EXPECT_FALSE(agentNamed(tracker, "b").spawn);
        EXPECT_EQ(tracker.allDoneAt(), plus(later, 0.18));
    }
    {
        SCOPED_TRACE("another still runs");
        SwarmTracker tracker;
        tracker.update({input("a"), input("b"), input("c")}, kStart);
        tracker.update({input("a", SwarmState::done), input("b", SwarmState::failed), input("c")}, later);
        EXPECT_EQ(agentNamed(tracker, "a").since, later);
        EXPECT_EQ(agentNamed(tracker, "b").since, later);
        EXPECT_EQ(tracker.allDoneAt(), std::nullopt);
    }
    {
        SCOPED_TRACE("a change between finished states does not ripple");
        SwarmTracker tracker;
        tracker.update({input("a", SwarmState::done), input("b")}, kStart);
        tracker.update({input("a", SwarmState::failed), input("b", SwarmState::done)}, later);
        EXPECT_EQ(agentNamed(tracker, "a").since, later);
        EXPECT_EQ(agentNamed(tracker, "b").since, later);
    }
}

TEST(SwarmTrackerTest, StateChangesRestartTiming) {
    SwarmTracker tracker;
    tracker.update({input("a"), input("b", SwarmState::done)}, kStart);
    tracker.update({input("a"), input("b", SwarmState::done), input("c")}, plus(kStart, 1));
    const auto before = tracker.agents();

    const auto later = plus(kStart, 10);
    tracker.update({input("a"), input("b"), input("c")}, later);
    EXPECT_EQ(agentNamed(tracker, "a"), before.at(0));  // running → running changes nothing
    EXPECT_EQ(agentNamed(tracker, "c").since, plus(kStart, 1));
    EXPECT_TRUE(agentNamed(tracker, "c").spawn);

    const auto& revived = agentNamed(tracker, "b");
    EXPECT_EQ(revived.prev, SwarmState::done);
    EXPECT_EQ(revived.since, later);
    EXPECT_TRUE(revived.spawn);

    tracker.update({input("a", SwarmState::needsYou), input("b"), input("c")}, plus(later, 1));
    EXPECT_EQ(agentNamed(tracker, "a").prev, SwarmState::running);
    EXPECT_EQ(agentNamed(tracker, "a").since, plus(later, 1));
    EXPECT_FALSE(agentNamed(tracker, "a").spawn);
}

TEST(SwarmTrackerTest, NewFinishedAgentsPlayTheirFinishOnlyWhenJustEnded) {
    const struct {
        const char* name;
        std::optional<double> endedAgo;
        std::optional<double> updatedAgo;
        std::optional<double> sinceFromNow;
    } cases[] = {
        {"ended 0.3 s ago", 0.3, std::nullopt, -0.3},
        {"ended 5 s ago", 5, std::nullopt, -60},
        {"ended at the beat", 0.65, std::nullopt, -60},
        {"updated recently, no end", std::nullopt, 0.2, -0.2},
        {"the end decides over the update", 5, 0.2, -60},
        {"no times", std::nullopt, std::nullopt, -60},
    };
    for (auto state : {SwarmState::done, SwarmState::failed, SwarmState::stopped}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(toString(state) + ", " + c.name);
            SwarmInput finished = input("a", state);
            if (c.endedAgo) finished.endedAt = plus(kStart, -*c.endedAgo);
            if (c.updatedAgo) finished.updatedAt = plus(kStart, -*c.updatedAgo);
            SwarmTracker tracker;
            tracker.update({finished}, kStart);
            EXPECT_EQ(tracker.agents().at(0).since, plus(kStart, *c.sinceFromNow));
            EXPECT_FALSE(tracker.agents().at(0).spawn);
        }
    }
}

TEST(SwarmTrackerTest, RepeatedIdsCountOnce) {
    SwarmTracker tracker;
    tracker.update({input("a"), input("b", SwarmState::done), input("a", SwarmState::failed)}, kStart);
    ASSERT_EQ(idsOf(tracker), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tracker.agents().at(0).state, SwarmState::running);
    // The running agent keeps the strip working: the duplicate's finish does not count.
    EXPECT_EQ(tracker.allDoneAt(), std::nullopt);
}

TEST(SwarmTrackerTest, RhythmFollowsThePosition) {
    SwarmTracker tracker;
    tracker.update({input("a"), input("b"), input("c"), input("d")}, kStart);
    const struct {
        double phase;
        double period;
    } expected[] = {{0, 2.3}, {2.399, 2.697}, {4.798, 3.094}, {7.197 - 6.283, 2.591}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tracker.agents()[i].phase, expected[i].phase, 1e-12);
        EXPECT_NEAR(tracker.agents()[i].period, expected[i].period, 1e-12);
    }

    tracker.update({input("b"), input("c"), input("d")}, plus(kStart, 1));
    EXPECT_DOUBLE_EQ(agentNamed(tracker, "b").phase, 0);
    EXPECT_DOUBLE_EQ(agentNamed(tracker, "b").period, 2.3);
    EXPECT_DOUBLE_EQ(agentNamed(tracker, "c").phase, 2.399);
    EXPECT_NEAR(agentNamed(tracker, "c").period, 2.697, 1e-12);
}

TEST(SwarmTrackerTest, MissingAgentsDisappearAtOnce) {
    SwarmTracker tracker;
    tracker.update({input("a"), input("b")}, kStart);
    tracker.update({input("b")}, plus(kStart, 1));
    EXPECT_EQ(idsOf(tracker), std::vector<std::string>{"b"});
    // Back again, "a" is a newcomer and enters animated.
    tracker.update({input("b"), input("a")}, plus(kStart, 2));
    EXPECT_TRUE(agentNamed(tracker, "a").spawn);
    EXPECT_EQ(agentNamed(tracker, "a").since, plus(kStart, 2));
}

TEST(SwarmTrackerTest, LongFinishedStripIsGoneAtOnce) {
    SwarmTracker tracker;
    SwarmInput a = input("a", SwarmState::done);
    a.endedAt = plus(kStart, -3600);
    tracker.update({a, input("b", SwarmState::stopped)}, kStart);
    EXPECT_EQ(tracker.allDoneAt(), plus(kStart, -60));
    EXPECT_EQ(tracker.opacity(kStart), 0);
    EXPECT_FALSE(tracker.needsClock(kStart, ReduceMotion::no, Stale::no));
}

TEST(SwarmTrackerTest, FadeAfterAllWorkEnds) {
    SwarmTracker tracker;
    tracker.update({input("a")}, kStart);
    const auto end = plus(kStart, 100);
    tracker.update({input("a", SwarmState::done)}, end);
    ASSERT_EQ(tracker.allDoneAt(), end);
    const std::pair<double, double> cases[] = {{-1, 1}, {0, 1}, {2.15, 1}, {2.25, 0.75}, {2.35, 0.5}, {2.55, 0}, {30, 0}};
    for (const auto& [after, opacity] : cases) {
        SCOPED_TRACE(after);
        EXPECT_NEAR(tracker.opacity(plus(end, after)), opacity, 1e-6);
    }

    tracker.update({input("a")}, plus(end, 2.3));
    EXPECT_EQ(tracker.allDoneAt(), std::nullopt);
    EXPECT_EQ(tracker.opacity(plus(end, 2.4)), 1);
}

TEST(SwarmTrackerTest, EmptyInputClearsTheStripButRemembersItWasSeen) {
    SwarmTracker tracker;
    tracker.update({input("a", SwarmState::done)}, kStart);
    ASSERT_TRUE(tracker.allDoneAt());
    tracker.update({}, plus(kStart, 1));
    EXPECT_TRUE(tracker.agents().empty());
    EXPECT_EQ(tracker.allDoneAt(), std::nullopt);
    EXPECT_EQ(tracker.opacity(plus(kStart, 1)), 1);
    EXPECT_FALSE(tracker.needsClock(plus(kStart, 1), ReduceMotion::no, Stale::no));

    // Seen before, so an old running agent now enters animated.
    tracker.update({startedAgo("b", 3600, plus(kStart, 2))}, plus(kStart, 2));
    EXPECT_TRUE(tracker.agents().at(0).spawn);

    SwarmTracker neverSeen;
    neverSeen.update({}, kStart);
    neverSeen.update({startedAgo("b", 3600, kStart)}, kStart);
    EXPECT_FALSE(neverSeen.agents().at(0).spawn);
}

TEST(SwarmTrackerTest, ClockDuringTheFinale) {
    SwarmTracker tracker;
    tracker.update({input("a"), input("b")}, kStart);
    const auto end = plus(kStart, 100);
    tracker.update({input("a", SwarmState::done), input("b", SwarmState::done)}, end);
    const auto allDone = plus(end, 0.18);
    ASSERT_EQ(tracker.allDoneAt(), allDone);

    const struct {
        double afterAllDone;
        ReduceMotion reduce;
        bool needsClock;
    } cases[] = {
        {-0.18, ReduceMotion::no, true},   {2.5, ReduceMotion::no, true},    {2.56, ReduceMotion::no, false},
        {-0.18, ReduceMotion::yes, true},  {0.1, ReduceMotion::yes, true},   {0.21, ReduceMotion::yes, false},
        {2.5, ReduceMotion::yes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterAllDone);
        EXPECT_EQ(tracker.needsClock(plus(allDone, c.afterAllDone), c.reduce, Stale::no), c.needsClock);
    }
}

TEST(SwarmTrackerTest, ClockWhileWorking) {
    SwarmTracker tracker;
    tracker.update({input("a")}, kStart);
    const auto now = plus(kStart, 60);
    EXPECT_TRUE(tracker.needsClock(now, ReduceMotion::no, Stale::no));
    EXPECT_FALSE(tracker.needsClock(now, ReduceMotion::no, Stale::yes));
    EXPECT_FALSE(tracker.needsClock(now, ReduceMotion::yes, Stale::no));

    tracker.update({input("a", SwarmState::queued), input("b", SwarmState::done)}, now);
    EXPECT_TRUE(tracker.needsClock(plus(now, 0.25), ReduceMotion::no, Stale::no));  // the blend to idle
    EXPECT_FALSE(tracker.needsClock(plus(now, 0.3), ReduceMotion::no, Stale::no));
}

TEST(SwarmPolicyTest, ClockRules) {
    EXPECT_EQ(SwarmPolicy::framesPerSecond, 20);
    const struct {
        bool windowVisible, appActive;
        int animating;
        bool runs;
    } cases[] = {{true, true, 1, true},  {true, true, 3, true},   {true, true, 0, false},
                 {false, true, 1, false}, {true, false, 1, false}, {true, true, -1, false}};
    for (const auto& c : cases) EXPECT_EQ(SwarmPolicy::shouldRun(c.windowVisible, c.appActive, c.animating), c.runs);

    EXPECT_TRUE(SwarmPolicy::strip(true, true));
    EXPECT_FALSE(SwarmPolicy::strip(true, false));
    EXPECT_FALSE(SwarmPolicy::strip(false, true));
}

}  // namespace
}  // namespace ListenerCore
