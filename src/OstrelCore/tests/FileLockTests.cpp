#include "OstrelCore/FileLock.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace OstrelCore {
namespace {

using TestSupport::TempDir;
using Steady = std::chrono::steady_clock;

// Whether somebody else (a new open of the lock file) could take the lock right now.
bool freeElsewhere(const std::filesystem::path& target) {
    bool free = false;
    std::thread([&] { free = FileLock::acquire(target, 0) != nullptr; }).join();
    return free;
}

TEST(FileLockTest, LockFileSitsBesideTheTarget) {
    EXPECT_EQ(FileLock::lockURL("/a/b/board.json"), std::filesystem::path("/a/b/board.json.lock"));
    EXPECT_EQ(FileLock::lockURL("/a/b/tasks.json"), std::filesystem::path("/a/b/tasks.json.lock"));
}

TEST(FileLockTest, FreeLockWithZeroWaitRunsTheBody) {
    TempDir dir;
    const auto value = FileLock::with(dir / "board.json", 0, [] { return 42; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 42);
    EXPECT_TRUE(std::filesystem::exists(dir / "board.json.lock"));
    EXPECT_FALSE(std::filesystem::exists(dir / "board.json")) << "the target need not exist";
}

TEST(FileLockTest, HeldLockWithZeroWaitAnswersNoneWithoutRunningTheBody) {
    TempDir dir;
    auto elsewhere = FileLock::acquire(dir / "board.json", 0);
    ASSERT_TRUE(elsewhere);
    bool ran = false;
    const auto start = Steady::now();
    EXPECT_FALSE(FileLock::with(dir / "board.json", 0, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(100));
    FileLock::release(std::move(elsewhere));
    EXPECT_TRUE(FileLock::with(dir / "board.json", 0, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(FileLockTest, BusyLockIsWaitedForUntilTheDeadline) {
    TempDir dir;
    auto elsewhere = FileLock::acquire(dir / "board.json", 0);
    const auto start = Steady::now();
    EXPECT_FALSE(FileLock::with(dir / "board.json", 0.2, [] { return 1; }));
    const auto waited = Steady::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::milliseconds(400)) << "the wait overshoots by at most one pause";
}

TEST(FileLockTest, NestedHoldsOnOneTargetCountAndKeepTheLock) {
    TempDir dir;
    const auto target = dir / "board.json";
    std::vector<int> counts;
    const bool ran = FileLock::with(target, 0, [&] {
        counts.push_back(FileLock::holdCount(target));
        const auto start = Steady::now();
        EXPECT_TRUE(FileLock::with(target, 0, [&] { counts.push_back(FileLock::holdCount(target)); }));
        EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(50)) << "a nested hold never waits";
        counts.push_back(FileLock::holdCount(target));
        EXPECT_FALSE(freeElsewhere(target)) << "the outer hold keeps the lock";
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(FileLock::holdCount(target), 0);
    EXPECT_TRUE(freeElsewhere(target));
}

TEST(FileLockTest, NestedHoldOnAnotherTargetTakesThatLock) {
    TempDir dir;
    const auto board = dir / "board.json";
    const auto tasks = dir / "tasks.json";
    FileLock::with(board, 0, [&] {
        FileLock::with(tasks, 0, [&] {
            EXPECT_EQ(FileLock::holdCount(tasks), 1);
            EXPECT_FALSE(freeElsewhere(tasks));
        });
        EXPECT_TRUE(freeElsewhere(tasks));
        EXPECT_FALSE(freeElsewhere(board));
    });
}

TEST(FileLockTest, TwoTargetsOfOneFolderDoNotExcludeEachOther) {
    TempDir dir;
    auto board = FileLock::acquire(dir / "board.json", 0);
    ASSERT_TRUE(board);
    EXPECT_TRUE(FileLock::with(dir / "tasks.json", 0, [] {}));
}

TEST(FileLockTest, ABodyThatThrowsLeavesNoHoldBehind) {
    TempDir dir;
    const auto target = dir / "board.json";
    EXPECT_THROW(FileLock::with(target, 0,
                                [&]() -> int {
                                    FileLock::with(target, 0, [] { throw std::runtime_error("inner"); });
                                    return 1;
                                }),
                 std::runtime_error);
    EXPECT_EQ(FileLock::holdCount(target), 0);
    EXPECT_TRUE(freeElsewhere(target));
}

TEST(FileLockTest, AnotherThreadOfTheProcessWaits) {
    TempDir dir;
    const auto target = dir / "board.json";
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        FileLock::with(target, 0, [&] {
            holding = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(FileLock::with(target, 0.05, [] {})) << "re-entrance is per thread, not per process";
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    EXPECT_TRUE(FileLock::with(target, 2, [] {}));
    releaser.join();
    holder.join();
}

TEST(FileLockTest, MissingFolderAnswersNoneAtOnce) {
    TempDir dir;
    bool ran = false;
    const auto start = Steady::now();
    EXPECT_FALSE(FileLock::with(dir / "missing" / "board.json", 5, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(FileLock::acquire(dir / "missing" / "board.json", 5));
}

TEST(FileLockTest, SerialisesProcesses) {
    TempDir dir;
    const auto counter = dir / "counter";
    TestSupport::writeText(counter, "0");
    const auto statuses = TestSupport::inChildren(6, [&](int) {
        for (int i = 0; i < 30; ++i) {
            const bool ran = FileLock::with(counter, 10, [&] {
                // Nested in the same thread, as locked operations that call each other do.
                FileLock::with(counter, 0, [&] {
                    const int value = std::stoi(TestSupport::readText(counter));
                    TestSupport::writeText(counter, std::to_string(value + 1));
                });
            });
            if (!ran) return 1;
        }
        return 0;
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(TestSupport::readText(counter), "180");
}

}  // namespace
}  // namespace OstrelCore

namespace OstrelCore {
namespace {

TEST(FileLockTest, ARelativeNameOfAHeldTargetNestsToo) {
    TempDir dir;
    const auto absolute = dir / "board.json";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto start = Steady::now();
    const bool ran = FileLock::with(absolute, 0, [&] {
        EXPECT_TRUE(FileLock::with("board.json", 0, [&] { EXPECT_EQ(FileLock::holdCount(absolute), 2); }));
    });
    std::filesystem::current_path(previous);
    EXPECT_TRUE(ran);
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace OstrelCore
