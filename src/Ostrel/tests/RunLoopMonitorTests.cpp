#include "Ostrel/RunLoopMonitor.h"

#include <gtest/gtest.h>

namespace Ostrel::Perf {
namespace {

// One pass of the loop: wake at `start`, about to wait at `end`.
void pass(RunLoopMonitor& monitor, double start, double end) {
    monitor.afterWaiting(start);
    monitor.beforeWaiting(end);
}

TEST(RunLoopMonitorTest, InstallsOnlyWhenOnAndOnlyOnce) {
    Recorder off(false);
    RunLoopMonitor idle(off);
    EXPECT_FALSE(idle.install());
    EXPECT_FALSE(idle.isInstalled());

    Recorder on(true);
    RunLoopMonitor monitor(on);
    EXPECT_TRUE(monitor.install());
    EXPECT_FALSE(monitor.install());
    EXPECT_TRUE(monitor.isInstalled());
}

TEST(RunLoopMonitorTest, RecordsNothingBeforeInstallation) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    pass(monitor, 1, 2);
    pass(monitor, 3, 4);
    EXPECT_TRUE(monitor.passes().empty());
}

TEST(RunLoopMonitorTest, PassesRunFromWakeOrLastWaitToTheNextWait) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    ASSERT_TRUE(monitor.install());
    monitor.beforeWaiting(1);  // the first call only marks a start
    EXPECT_TRUE(monitor.passes().empty());
    pass(monitor, 2, 3);
    monitor.beforeWaiting(5);  // no wake in between: the pass runs from the last wait
    monitor.afterWaiting(6);
    monitor.afterWaiting(7);   // a second wake restarts the pass
    monitor.beforeWaiting(9);
    EXPECT_EQ(monitor.passes(), (std::vector<Pass>{{2, 3}, {3, 5}, {7, 9}}));
}

TEST(RunLoopMonitorTest, FirstWakeAfterInstallationStartsAPass) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    monitor.afterWaiting(0.5);  // before installation: forgotten
    ASSERT_TRUE(monitor.install());
    monitor.beforeWaiting(1);
    EXPECT_TRUE(monitor.passes().empty());
}

TEST(RunLoopMonitorTest, LongRunsKeepTheNewestPasses) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    ASSERT_TRUE(monitor.install());
    for (int i = 0; i < 20000; ++i) pass(monitor, i, i + 0.5);
    EXPECT_EQ(monitor.passes().size(), 20000u);

    pass(monitor, 20000, 20000.5);
    ASSERT_EQ(monitor.passes().size(), 10001u);
    EXPECT_EQ(monitor.passes().front(), (Pass{10000, 10000.5}));
    EXPECT_EQ(monitor.passes().back(), (Pass{20000, 20000.5}));
}

TEST(RunLoopMonitorTest, Busy) {
    const std::vector<Pass> passes{{5, 12}, {12, 15}, {20, 25}, {19, 30}};
    const struct {
        const char* what;
        double from, to;
        Busy expected;
    } cases[] = {
        {"overlaps, a pass starting at the end left out", 10, 20, {6000, 3000, 3}},
        {"inside one pass", 21, 22, {2000, 1000, 2}},
        {"a pass ending at the start left out", 15, 16, {0, 0, 0}},
        {"before everything", 0, 5, {0, 0, 0}},
        {"everything", 0, 100, {7000 + 3000 + 5000 + 11000, 11000, 4}},
    };
    for (const auto& c : cases) {
        const Busy got = busy(passes, c.from, c.to);
        EXPECT_NEAR(got.total, c.expected.total, 1e-6) << c.what;
        EXPECT_NEAR(got.maxPass, c.expected.maxPass, 1e-6) << c.what;
        EXPECT_EQ(got.count, c.expected.count) << c.what;
    }
    EXPECT_EQ(busy({}, 0, 10), Busy{});
}

TEST(RunLoopMonitorTest, BusyReadsTheRecordedPasses) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    ASSERT_TRUE(monitor.install());
    pass(monitor, 5, 12);
    pass(monitor, 12, 15);
    const Busy got = monitor.busy(10, 20);
    EXPECT_NEAR(got.total, 5000, 1e-6);
    EXPECT_NEAR(got.maxPass, 3000, 1e-6);
    EXPECT_EQ(got.count, 2);
}

TEST(RunLoopMonitorTest, AfterCommitFiresOnceAtTheNextWaitBeforeThePassCloses) {
    Recorder recorder(true);
    RunLoopMonitor monitor(recorder);
    ASSERT_TRUE(monitor.install());
    std::vector<double> fired;
    std::size_t passesSeen = 99;
    monitor.afterCommit([&](double now) {
        fired.push_back(now);
        passesSeen = monitor.passes().size();
    });
    monitor.afterWaiting(1);
    EXPECT_TRUE(fired.empty());
    monitor.beforeWaiting(2);
    EXPECT_EQ(fired, std::vector<double>{2});
    EXPECT_EQ(passesSeen, 0u);  // ran before the pass (1, 2) was recorded
    pass(monitor, 3, 4);
    EXPECT_EQ(fired, std::vector<double>{2});
}

TEST(RunLoopMonitorTest, AfterCommitAskedForDuringAFiringWaitsForTheNextPass) {
    Recorder recorder(false);  // works without the monitor
    RunLoopMonitor monitor(recorder);
    std::vector<double> fired;
    monitor.afterCommit([&](double first) {
        fired.push_back(first);
        monitor.afterCommit([&](double second) { fired.push_back(second); });
    });
    pass(monitor, 1, 2);
    EXPECT_EQ(fired, std::vector<double>{2});
    pass(monitor, 3, 4);
    EXPECT_EQ(fired, (std::vector<double>{2, 4}));
    EXPECT_TRUE(monitor.passes().empty());
}

TEST(RunLoopMonitorTest, CursorChangesAreTimedOnceInstalled) {
    double now = 0;
    Recorder recorder(true, [&] { return now; });
    RunLoopMonitor monitor(recorder);
    int changes = 0;
    monitor.setCursor([&] {
        ++changes;
        now += 1;
    });
    EXPECT_TRUE(recorder.drain().empty());

    ASSERT_TRUE(monitor.install());
    monitor.setCursor([&] {
        ++changes;
        now += 0.003;
    });
    EXPECT_EQ(changes, 2);
    const Statistics got = recorder.drain();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got.at("NSCursor.set").size(), 1u);
    EXPECT_NEAR(got.at("NSCursor.set")[0], 3, 1e-9);
}

}  // namespace
}  // namespace Ostrel::Perf
