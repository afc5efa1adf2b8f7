#include "ApprovalCore/WorkModeHashing.h"

#include "ApprovalCore/SignedApproval.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::TempDir;
using TestSupport::writeText;

// A file of `size` bytes (zeros) without writing them, so that big trees stay quick.
void makeFileOfSize(const fs::path& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

std::string sha(const std::string& text) {
    return SignedApproval::sha256Hex(text);
}

TEST(WorkModeHashing, ReadRegularBounds) {
    TempDir dir;
    writeText(dir / "empty", "");
    writeText(dir / "one", "x");
    writeText(dir / "four", "abcd");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "four", dir / "link");

    struct Case {
        std::string name;
        std::int64_t max;
        bool followLinks;
        std::optional<std::string> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", 0, false, ""},
        {"one", 0, false, std::nullopt},
        {"one", -1, false, std::nullopt},
        {"four", 4, false, "abcd"},
        {"four", 3, false, std::nullopt},
        {"link", 4, true, "abcd"},
        {"link", 4, false, std::nullopt},
        {"missing", 10, true, std::nullopt},
        {".", 10, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = WorkMode::readRegular((dir / c.name).string(), c.max, c.followLinks);
        if (c.bytes) {
            ASSERT_TRUE(read) << c.name;
            EXPECT_EQ(std::string(read->begin(), read->end()), *c.bytes) << c.name;
        } else {
            EXPECT_FALSE(read) << c.name << " max " << c.max;
        }
    }
}

TEST(WorkModeHashing, ReadRegularReturnsAtOnceForANamedPipe) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(WorkMode::readRegular((dir / "pipe").string(), 100, true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(WorkModeHashing, FileHashFollowsALinkToItsTarget) {
    TempDir dir;
    writeText(dir / "script.sh", "echo hi\n");
    fs::create_symlink(dir / "script.sh", dir / "link.sh");
    EXPECT_EQ(WorkMode::fileSHA256((dir / "script.sh").string()), sha("echo hi\n"));
    EXPECT_EQ(WorkMode::fileSHA256((dir / "link.sh").string()), sha("echo hi\n"));
    EXPECT_FALSE(WorkMode::fileSHA256((dir / "missing.sh").string()));
    EXPECT_FALSE(WorkMode::fileSHA256(dir.path().string()));
}

TEST(WorkModeHashing, CanonicalPathResolvesTheExistingPrefix) {
    TempDir dir;
    const std::string real = fs::canonical(dir.path()).string();
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real", dir / "alias");

    EXPECT_EQ(WorkMode::canonicalPath((dir / "alias").string(), false), real + "/real");
    EXPECT_EQ(WorkMode::canonicalPath((dir / "alias/not/yet").string(), false), real + "/real/not/yet");
    EXPECT_EQ(WorkMode::canonicalPath((dir / "real/./x/../y").string(), false), real + "/real/y");
    EXPECT_EQ(WorkMode::canonicalPath((dir / "Alias/Ä").string(), true), WorkMode::canonicalPath(real, true) + "/alias/ä");
}

TEST(WorkModeHashing, IsUnder) {
    TempDir dir;
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "bc");
    writeText(dir / "b/file", "x");
    writeText(dir / "bc/file", "x");
    const std::string root = dir.path().string();

    struct Case {
        std::string path;
        std::string folder;
        bool under;
    };
    const std::vector<Case> cases = {
        {root + "/b/file", root + "/b", true},
        {root + "/b/file", root + "/B", true},
        {root + "/B/FILE", root + "/b/", true},
        {root + "/bc/file", root + "/b", false},
        {root + "/b", root + "/b/", true},
        {root + "/b/", root + "/b", true},
        {root + "/b/../bc/file", root + "/b", false},
        {root + "/b/new/later", root + "/b", true},
        {root, root + "/b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkMode::isUnder(c.path, c.folder), c.under) << c.path << " in " << c.folder;
}

TEST(WorkModeHashing, TreeHashIsOverRelativePathsAndContents) {
    TempDir dir;
    fs::create_directories(dir / "t/sub");
    writeText(dir / "t/a.txt", "A");
    writeText(dir / "t/sub/b.txt", "B");
    const std::string expected = sha("/a.txt\t" + sha("A") + "\n/sub/b.txt\t" + sha("B"));
    EXPECT_EQ(WorkMode::treeSHA256((dir / "t").string()), expected);
    EXPECT_EQ(WorkMode::treeSHA256((dir / "t/").string()), expected);

    // An empty folder changes nothing; the same files in another layout do.
    fs::create_directories(dir / "t/empty");
    EXPECT_EQ(WorkMode::treeSHA256((dir / "t").string()), expected);
    fs::create_directories(dir / "u");
    writeText(dir / "u/a.txt", "A");
    writeText(dir / "u/b.txt", "B");
    EXPECT_NE(WorkMode::treeSHA256((dir / "u").string()), expected);

    // Changing, adding or hiding a file changes the hash.
    writeText(dir / "t/sub/b.txt", "b");
    EXPECT_NE(WorkMode::treeSHA256((dir / "t").string()), expected);
    writeText(dir / "t/sub/b.txt", "B");
    writeText(dir / "t/.hidden", "");
    EXPECT_NE(WorkMode::treeSHA256((dir / "t").string()), expected);

    fs::create_directories(dir / "none");
    EXPECT_EQ(WorkMode::treeSHA256((dir / "none").string()), sha(""));
    EXPECT_FALSE(WorkMode::treeSHA256((dir / "missing").string()));
}

TEST(WorkModeHashing, TreeHashRefusesLinksAndSpecialFiles) {
    TempDir dir;
    fs::create_directories(dir / "t/sub");
    writeText(dir / "t/a.txt", "A");
    ASSERT_TRUE(WorkMode::treeSHA256((dir / "t").string()));
    fs::create_symlink(dir / "elsewhere", dir / "t/sub/dangling");
    EXPECT_FALSE(WorkMode::treeSHA256((dir / "t").string()));
    fs::remove(dir / "t/sub/dangling");
    ASSERT_EQ(::mkfifo((dir / "t/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(WorkMode::treeSHA256((dir / "t").string()));
}

TEST(WorkModeHashing, TreeBoundOfTwoThousandFiles) {
    TempDir dir;
    fs::create_directories(dir / "t");
    for (int i = 0; i < WorkMode::maxTreeFiles; ++i) writeText(dir / ("t/f" + std::to_string(i)), "x");
    EXPECT_TRUE(WorkMode::treeSHA256((dir / "t").string()));
    EXPECT_FALSE(WorkMode::treeMentionsParent((dir / "t").string()));
    writeText(dir / "t/one-more", "x");
    EXPECT_FALSE(WorkMode::treeSHA256((dir / "t").string()));
    EXPECT_TRUE(WorkMode::treeMentionsParent((dir / "t").string()));
}

TEST(WorkModeHashing, TreeBoundOfAllBytes) {
    TempDir dir;
    fs::create_directories(dir / "t/sub");
    makeFileOfSize(dir / "t/big", WorkMode::maxHashBytes - 10);
    makeFileOfSize(dir / "t/sub/rest", 10);
    EXPECT_TRUE(WorkMode::treeSHA256((dir / "t").string()));
    EXPECT_FALSE(WorkMode::treeMentionsParent((dir / "t").string()));
    makeFileOfSize(dir / "t/sub/rest", 11);
    EXPECT_FALSE(WorkMode::treeSHA256((dir / "t").string()));
    EXPECT_TRUE(WorkMode::treeMentionsParent((dir / "t").string()));
}

TEST(WorkModeHashing, TreeMentionsParent) {
    struct Case {
        std::string content;
        bool mentions;
    };
    const std::vector<Case> cases = {
        {"source ./lib.sh\n", false},
        {"cat ../secret\n", true},
        {"x=..\n", false},
        {"a/../b", true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "t/deep");
        writeText(dir / "t/script.sh", "echo\n");
        writeText(dir / "t/deep/lib.sh", c.content);
        EXPECT_EQ(WorkMode::treeMentionsParent((dir / "t").string()), c.mentions) << c.content;
    }

    // Links are not followed: a link to a file that mentions the parent is skipped.
    TempDir dir;
    fs::create_directories(dir / "t");
    writeText(dir / "outside", "../");
    fs::create_symlink(dir / "outside", dir / "t/link");
    EXPECT_FALSE(WorkMode::treeMentionsParent((dir / "t").string()));
    EXPECT_FALSE(WorkMode::treeMentionsParent((dir / "missing").string()));
}

}  // namespace
}  // namespace ApprovalCore
