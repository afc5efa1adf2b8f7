#include "OstrelCore/WatcherFolder.h"

#include "OstrelCore/BuilderLine.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

// Sets a file's modification time, to the nanosecond.
void touch(const fs::path& path, platform::TimePoint time) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const timespec stamp{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void writeBeat(const fs::path& path, int pid, platform::TimePoint modified = kNow) {
    TestSupport::writeText(path, R"({"pid": )" + std::to_string(pid) + R"(, "beatAt": "2026-03-10T11:59:50Z"})");
    touch(path, modified);
}

std::vector<int32_t> pidsOf(const std::vector<WatcherBeat>& beats) {
    std::vector<int32_t> pids;
    for (const auto& beat : beats) pids.push_back(beat.pid);
    std::sort(pids.begin(), pids.end());
    return pids;
}

TEST(WatcherFolderTest, ReadsOnlyVisibleLowerCaseJsonFiles) {
    TestSupport::TempDir dir;
    writeBeat(dir / "a.json", 1);
    writeBeat(dir / "b.JSON", 2);
    writeBeat(dir / ".c.json", 3);
    writeBeat(dir / "ostrel-agent.beat", 4);
    writeBeat(dir / "d.json.tmp", 5);
    writeBeat(dir / "e.json", 6);
    fs::create_directory(dir / "f.json");
    TestSupport::writeText(dir / "g.json", "not json");
    touch(dir / "g.json", kNow);

    WatcherFolder folder(dir.path());
    EXPECT_EQ(folder.url(), dir.path());
    EXPECT_EQ(folder.horizon(), 21600);
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{1, 6}));
}

TEST(WatcherFolderTest, DuplicatePidsAreKept) {
    TestSupport::TempDir dir;
    writeBeat(dir / "one.json", 7);
    writeBeat(dir / "two.json", 7);
    WatcherFolder folder(dir.path());
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{7, 7}));
}

TEST(WatcherFolderTest, HorizonIsStrictAndFutureTimesPass) {
    const struct {
        const char* name;
        double ageSeconds;  // of the file's modification time at `kNow`
        bool read;
    } cases[] = {
        {"just inside six hours", 21599.999, true},
        {"exactly six hours", 21600, false},
        {"older", 30000, false},
        {"in the future", -3600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        writeBeat(dir / "beat.json", 1, platform::addSeconds(kNow, -c.ageSeconds));
        WatcherFolder folder(dir.path());
        EXPECT_EQ(folder.beats(kNow).size(), c.read ? 1u : 0u);
    }

    TestSupport::TempDir dir;
    writeBeat(dir / "beat.json", 1, platform::addSeconds(kNow, -120));
    WatcherFolder folder(dir.path());
    folder.setHorizon(60);
    EXPECT_TRUE(folder.beats(kNow).empty());
}

TEST(WatcherFolderTest, UnchangedModificationTimeServesTheCachedReading) {
    TestSupport::TempDir dir;
    const auto path = dir / "beat.json";
    writeBeat(path, 1, at("2026-03-10T11:59:00Z"));
    WatcherFolder folder(dir.path());
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{1}));

    // New content, same time: the cached beat.
    writeBeat(path, 2, at("2026-03-10T11:59:00Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{1}));

    // Same content as now on disk, a new time: read again.
    touch(path, at("2026-03-10T11:59:00.001Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{2}));

    // A fresh instance has no cache.
    writeBeat(path, 3, at("2026-03-10T11:59:30Z"));
    touch(path, at("2026-03-10T11:59:30Z"));
    WatcherFolder fresh(dir.path());
    EXPECT_EQ(pidsOf(fresh.beats(kNow)), (std::vector<int32_t>{3}));
}

TEST(WatcherFolderTest, AMalformedFileIsRememberedUntilItChanges) {
    TestSupport::TempDir dir;
    const auto path = dir / "beat.json";
    TestSupport::writeText(path, "{\"pid\": ");
    touch(path, at("2026-03-10T11:59:00Z"));
    WatcherFolder folder(dir.path());
    EXPECT_TRUE(folder.beats(kNow).empty());

    writeBeat(path, 5, at("2026-03-10T11:59:00Z"));
    EXPECT_TRUE(folder.beats(kNow).empty());

    touch(path, at("2026-03-10T11:59:01Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{5}));
}

TEST(WatcherFolderTest, FilesThatTurnOldOrVanishLeaveTheCache) {
    TestSupport::TempDir dir;
    const auto path = dir / "beat.json";
    writeBeat(path, 1, at("2026-03-10T11:00:00Z"));
    WatcherFolder folder(dir.path());
    EXPECT_EQ(folder.beats(kNow).size(), 1u);

    // Too old at a later listing: dropped, so a changed file with the old time is read anew once
    // it is within the horizon again.
    EXPECT_TRUE(folder.beats(at("2026-03-10T18:00:00Z")).empty());
    writeBeat(path, 2, at("2026-03-10T11:00:00Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{2}));

    fs::remove(path);
    EXPECT_TRUE(folder.beats(kNow).empty());
    writeBeat(path, 3, at("2026-03-10T11:00:00Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{3}));
}

TEST(WatcherFolderTest, AFolderThatCannotBeListedEmptiesTheCache) {
    TestSupport::TempDir dir;
    const auto watchers = dir / "watchers";
    WatcherFolder missing(watchers);
    EXPECT_TRUE(missing.beats(kNow).empty());

    fs::create_directory(watchers);
    writeBeat(watchers / "beat.json", 1, at("2026-03-10T11:00:00Z"));
    WatcherFolder folder(watchers);
    EXPECT_EQ(folder.beats(kNow).size(), 1u);

    fs::rename(watchers, dir / "elsewhere");
    EXPECT_TRUE(folder.beats(kNow).empty());
    fs::rename(dir / "elsewhere", watchers);
    // The cache was emptied: new content under the same time is read.
    writeBeat(watchers / "beat.json", 2, at("2026-03-10T11:00:00Z"));
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{2}));
}

TEST(WatcherFolderTest, APipeNamedLikeABeatDoesNotStallTheListing) {
    TestSupport::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    touch(dir / "pipe.json", kNow);
    writeBeat(dir / "beat.json", 4);
    WatcherFolder folder(dir.path());
    EXPECT_EQ(pidsOf(folder.beats(kNow)), (std::vector<int32_t>{4}));
}

TEST(WatcherFolderTest, ProcessLiveness) {
    EXPECT_FALSE(WatcherFolder::pidAlive(0));
    EXPECT_FALSE(WatcherFolder::pidAlive(-1));
    EXPECT_TRUE(WatcherFolder::pidAlive(static_cast<int32_t>(::getpid())));
    // The first process of the system: another user's (EPERM) unless the tests run as root.
    EXPECT_TRUE(WatcherFolder::pidAlive(1));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WatcherFolder::pidAlive(static_cast<int32_t>(child)));
}

TEST(WatcherFolderTest, AProcessOfAnotherUserIsAlive) {
    if (::geteuid() != 0) {
        // Without privileges the first process of the system is another user's.
        EXPECT_TRUE(WatcherFolder::pidAlive(1));
        return;
    }
    // As root, ask from a child that has become an ordinary user about this process.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(WatcherFolder::pidAlive(static_cast<int32_t>(parent)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(WatcherFolderTest, TheFolderBeatsFeedTheBuilderLine) {
    TestSupport::TempDir support;
    TestSupport::writeText(support / "claude-builder.json", R"({"enabled": true, "topicId": "topic-9"})");
    TestSupport::writeText(support / "claude-mode.json", R"({"mode": "own"})");
    const auto watchers = support / "watchers";
    fs::create_directory(watchers);
    TestSupport::writeText(watchers / "builder.json", R"({"pid": 150, "scope": "builder", "beatAt": "2026-03-10T11:59:30Z"})");
    touch(watchers / "builder.json", kNow);

    WatcherFolder folder(watchers);
    const auto beats = folder.beats(kNow);
    const auto liveProcesses = [](int32_t pid) { return pid == 150; };
    EXPECT_EQ(BuilderLine::read(support.path(), beats, kNow, liveProcesses), (BuilderLine{"topic-9", true}));
    EXPECT_EQ(BuilderLine::read(support.path(), beats, kNow, [](int32_t) { return false; }),
              (BuilderLine{"topic-9", false}));
}

TEST(WatcherFolderTest, FreeBytesOfTheVolume) {
    TestSupport::TempDir dir;
    const auto free = WatcherFolder::freeBytes(dir.path());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    EXPECT_EQ(WatcherFolder::freeBytes(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
