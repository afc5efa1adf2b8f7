#include "TestSupport/TestSupport.h"
#include "platform/FileLock.h"
#include "platform/PrivateFile.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform {
namespace {

using TestSupport::TempDir;

TEST(PrivateFile, WritesAtomicallyWithMode0600AndNoLeftovers) {
    TempDir dir;
    const auto target = dir / "approvers.json";
    TestSupport::writeText(target, "old");
    ::chmod(target.c_str(), 0644);
    writeFileAtomically(target, "new content");
    EXPECT_EQ(TestSupport::readText(target), "new content");
    EXPECT_EQ(TestSupport::modeOf(target), 0600u);
    int entries = 0;
    for (auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

TEST(PrivateFile, MissingFolderGivesCouldNotWrite) {
    TempDir dir;
    try {
        writeFileAtomically(dir / "missing" / "file.json", "x");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "could not write file.json");
    }
}

TEST(PrivateFile, RenameOntoAFolderGivesCouldNotReplaceAndLeavesNoTemporary) {
    TempDir dir;
    fs::create_directories(dir / "target.json" / "inside");
    try {
        writeFileAtomically(dir / "target.json", "x");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "could not replace target.json");
    }
    int entries = 0;
    for (auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(PrivateFile, TemporaryNameSitsBesideTheTarget) {
    const auto temporary = temporaryPathFor("/x/y/tasks.json");
    EXPECT_EQ(temporary.parent_path(), fs::path("/x/y"));
    const std::string name = temporary.filename().string();
    EXPECT_EQ(name.rfind(".tasks.json." + std::to_string(::getpid()) + ".", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tmp"));
}

TEST(PrivateFile, EnsurePrivateDirectoryNarrowsAWideFolder) {
    TempDir dir;
    fs::create_directories(dir / "config");
    ::chmod((dir / "config").c_str(), 0755);
    ensurePrivateDirectory(dir / "config");
    EXPECT_EQ(TestSupport::modeOf(dir / "config"), 0700u);
    ensurePrivateDirectory(dir / "a" / "b");
    EXPECT_EQ(TestSupport::modeOf(dir / "a" / "b"), 0700u);
}

TEST(PrivateFile, ReadFileRespectsItsLimit) {
    TempDir dir;
    TestSupport::writeText(dir / "f", "12345");
    EXPECT_EQ(readFile(dir / "f"), "12345");
    EXPECT_FALSE(readFile(dir / "f", 4));
    EXPECT_FALSE(readFile(dir / "missing"));
    EXPECT_FALSE(readFile(dir.path())) << "a folder is not a file";
}

TEST(PrivateFile, DamagedFileIsKeptAsideUnderAFreeName) {
    TempDir dir;
    TestSupport::writeText(dir / "book.json", "{damaged");
    const auto first = keepDamagedAside(dir / "book.json", "20250304T091502Z");
    EXPECT_EQ(first.filename(), "book.json.damaged-20250304T091502Z");
    TestSupport::writeText(dir / "book.json", "{again");
    const auto second = keepDamagedAside(dir / "book.json", "20250304T091502Z");
    EXPECT_NE(first, second);
    EXPECT_EQ(TestSupport::readText(first), "{damaged");
    EXPECT_EQ(TestSupport::readText(second), "{again");
    EXPECT_FALSE(fs::exists(dir / "book.json"));
}

TEST(FileLockTest, SecondHolderIsRefusedAsBusyAfterItsWait) {
    TempDir dir;
    const auto target = dir / "approvers.json";
    FileLock held(target, std::chrono::milliseconds(0));
    EXPECT_EQ(TestSupport::modeOf(FileLock::lockPathFor(target)), 0600u);
    const auto start = std::chrono::steady_clock::now();
    try {
        FileLock second(target, std::chrono::milliseconds(200));
        FAIL() << "the lock was taken twice";
    } catch (const LockError& error) {
        EXPECT_EQ(error.kind, LockError::Kind::Busy);
        EXPECT_STREQ(error.what(), "approvers.json is busy; try again");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(FileLockTest, ReleasedLockCanBeTakenAgain) {
    TempDir dir;
    const auto target = dir / "f.json";
    { FileLock first(target, std::chrono::milliseconds(0), LockPolling::RandomBackoff); }
    FileLock second(target, std::chrono::milliseconds(0));
    EXPECT_TRUE(fs::exists(dir / "f.json.lock")) << "the lock file stays";
}

TEST(FileLockTest, UnopenableLockFileIsReported) {
    TempDir dir;
    try {
        FileLock lock(dir / "missing" / "f.json", std::chrono::milliseconds(0));
        FAIL();
    } catch (const LockError& error) {
        EXPECT_EQ(error.kind, LockError::Kind::CannotOpen);
        EXPECT_EQ(std::string(error.what()), "could not open " + (dir / "missing" / "f.json.lock").string());
    }
}

TEST(FileLockTest, SerialisesWritersInSeparateProcesses) {
    TempDir dir;
    const auto counter = dir / "counter";
    TestSupport::writeText(counter, "0");
    const auto statuses = TestSupport::inChildren(8, [&](int) {
        for (int i = 0; i < 25; ++i) {
            FileLock lock(counter, std::chrono::seconds(10), LockPolling::RandomBackoff);
            const int value = std::stoi(*readFile(counter));
            writeFileAtomically(counter, std::to_string(value + 1));
        }
        return 0;
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(TestSupport::readText(counter), "200") << "no increment was lost";
}

}  // namespace
}  // namespace platform
