#include "OstrelCore/BoardHistory.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::at;
using TestSupport::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fills the folder with `count` snapshots of one origin, one second apart from a start.
void fill(const fs::path& folder, int count, const std::string& origin) {
    fs::create_directories(folder);
    const auto start = at("2025-01-01T00:00:00Z");
    for (int i = 0; i < count; ++i) {
        const auto stamp = BoardHistory::stampFor(start + std::chrono::seconds(i));
        TestSupport::writeText(folder / BoardHistory::nameFor(stamp, origin), "{}");
    }
}

TEST(BoardHistoryTest, StampDropsTheSeparatorsOfTheMillisecondStamp) {
    EXPECT_EQ(BoardHistory::stampFor(at("2025-01-31T09:05:07.250Z")), "20250131T090507250Z");
    EXPECT_EQ(BoardHistory::stampFor(at("2025-01-31T09:05:07Z")), "20250131T090507000Z");
    EXPECT_EQ(BoardHistory::nameFor("20250131T090507250Z", "iphone"), "20250131T090507250Z-iphone.json");
}

TEST(BoardHistoryTest, WritesTheExactBytesPrivately) {
    TempDir dir;
    const auto folder = dir / "board" / "board-history";
    MacHistory::snapshot("{\n  \"sections\" : []\n}", folder, "20250131T090507250Z", 50);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"20250131T090507250Z-app.json"}));
    EXPECT_EQ(TestSupport::readText(folder / "20250131T090507250Z-app.json"), "{\n  \"sections\" : []\n}");
    EXPECT_EQ(TestSupport::modeOf(folder / "20250131T090507250Z-app.json"), 0600u);
    EXPECT_EQ(TestSupport::modeOf(folder), 0700u);
}

struct PruneCase {
    std::string name;
    int present;
    std::string presentOrigin;
    std::size_t keep;
    std::size_t remaining;
    bool oldestGone;
};

TEST(BoardHistoryTest, PruningKeepsTheNewestOfEveryOriginTogether) {
    const std::vector<PruneCase> cases = {
        {"fifty plus one drops the oldest", 50, "iphone", 50, 50, true},
        {"forty-nine plus one drops nothing", 49, "iphone", 50, 50, false},
        {"origins share the places", 50, "app", 50, 50, true},
        {"keep zero empties the folder", 10, "app", 0, 0, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto folder = dir / "board-history";
        fill(folder, c.present, c.presentOrigin);
        const auto oldest = namesIn(folder).front();
        TestSupport::writeText(folder / "notes.txt", "not a snapshot");
        BoardHistory::write("{}", folder, "20260101T000000000Z", "iphone");
        BoardHistory::prune(folder, c.keep);
        auto names = namesIn(folder);
        EXPECT_TRUE(std::find(names.begin(), names.end(), "notes.txt") != names.end()) << c.name;
        std::erase(names, "notes.txt");
        EXPECT_EQ(names.size(), c.remaining) << c.name;
        EXPECT_EQ(std::find(names.begin(), names.end(), oldest) == names.end(), c.oldestGone) << c.name;
        if (c.remaining > 0) {
            EXPECT_EQ(names.back(), "20260101T000000000Z-iphone.json") << c.name;
        }
    }
}

TEST(BoardHistoryTest, SnapshotsOfOneMillisecondAreAllKeptInOrder) {
    TempDir dir;
    const auto folder = dir / "board-history";
    const auto stamp = BoardHistory::stampFor(at("2025-01-31T09:05:07.250Z"));
    BoardHistory::write("first", folder, stamp, "iphone");
    BoardHistory::write("second", folder, stamp, "iphone");
    BoardHistory::write("third", folder, stamp, "iphone");
    BoardHistory::write("app", folder, stamp, "app");
    const auto names = namesIn(folder);
    EXPECT_EQ(names, (std::vector<std::string>{"20250131T090507250Z-app.json", "20250131T090507250Z-iphone.json",
                                               "20250131T090507251Z-iphone.json",
                                               "20250131T090507252Z-iphone.json"}));
    EXPECT_EQ(TestSupport::readText(folder / "20250131T090507250Z-iphone.json"), "first");
    EXPECT_EQ(TestSupport::readText(folder / "20250131T090507252Z-iphone.json"), "third")
        << "the newest bytes sort last";
}

TEST(BoardHistoryTest, ConcurrentWritersOfOneMillisecondLoseNothing) {
    TempDir dir;
    const auto folder = dir / "board-history";
    fs::create_directories(folder);
    const auto statuses = TestSupport::inChildren(6, [&](int index) {
        for (int i = 0; i < 10; ++i) {
            BoardHistory::write(std::to_string(index) + ":" + std::to_string(i), folder, "20250131T090507250Z",
                                "iphone");
        }
        return 0;
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    std::set<std::string> contents;
    for (const auto& name : namesIn(folder)) contents.insert(TestSupport::readText(folder / name));
    EXPECT_EQ(contents.size(), 60u);
}

TEST(BoardHistoryTest, AFolderThatCannotBeMadeIsPassedOverQuietly) {
    TempDir dir;
    TestSupport::writeText(dir / "file", "x");
    EXPECT_NO_THROW(BoardHistory::write("{}", dir / "file" / "board-history", "20250131T090507250Z", "iphone"));
    EXPECT_NO_THROW(BoardHistory::prune(dir / "file" / "board-history", 50));
    EXPECT_NO_THROW(MacHistory::snapshot("{}", dir / "file" / "board-history", "20250131T090507250Z", 50));
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(BoardHistoryTest, ALinkedSnapshotKeepsTheReplacedFile) {
    struct Case {
        std::string name;
        fs::perms mode;
        bool open;      // the file is handed over open
        bool sameFile;  // the first snapshot is the file itself rather than a copy
    };
    const fs::perms privateMode = fs::perms::owner_read | fs::perms::owner_write;
    const std::vector<Case> cases = {
        {"private file", privateMode, true, true},
        {"file others may read", privateMode | fs::perms::others_read, true, false},
        {"no open file", privateMode, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto board = dir / "board.json";
        const auto folder = dir / "board-history";
        TestSupport::writeText(board, "old board");
        fs::permissions(board, c.mode);
        const ino_t original = inodeOf(board);
        const int file = c.open ? ::open(board.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        BoardHistory::writeLinked(file, "old board", folder, "20250131T090507250Z", "iphone");
        // The name of that millisecond is taken: the next one is used. The file now has a
        // second name, so it is copied.
        BoardHistory::writeLinked(file, "old board", folder, "20250131T090507250Z", "iphone");
        if (file >= 0) ::close(file);
        TestSupport::writeText(dir / "next", "new board");
        fs::rename(dir / "next", board);

        const auto first = folder / "20250131T090507250Z-iphone.json";
        const auto second = folder / "20250131T090507251Z-iphone.json";
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{first.filename(), second.filename()})) << c.name;
        for (const auto& snapshot : {first, second}) {
            EXPECT_EQ(TestSupport::readText(snapshot), "old board") << c.name;
            EXPECT_EQ(TestSupport::modeOf(snapshot), 0600u) << c.name;
        }
        EXPECT_EQ(inodeOf(first) == original, c.sameFile) << c.name;
        EXPECT_NE(inodeOf(second), original) << c.name;
    }
}

TEST(BoardHistoryTest, SnapshotThenPruneWritesAtOnceAndPrunesByDrain) {
    TempDir dir;
    const auto folder = dir / "board-history";
    fill(folder, 60, "app");
    for (int i = 0; i < 5; ++i) {
        const auto stamp = BoardHistory::stampFor(at("2026-01-01T00:00:00Z") + std::chrono::seconds(i));
        MacHistory::snapshotThenPrune("{}", folder, stamp, 50);
        EXPECT_TRUE(fs::exists(folder / BoardHistory::nameFor(stamp, "app")));
    }
    MacHistory::drain();
    const auto names = namesIn(folder);
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(names.back(), "20260101T000004000Z-app.json");
}

}  // namespace
}  // namespace OstrelCore
