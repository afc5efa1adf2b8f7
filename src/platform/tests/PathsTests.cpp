#include "TestSupport/TestSupport.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

TEST(Paths, FoldersOfAHome) {
    EXPECT_EQ(configDirectory("/home/ada"), fs::path("/home/ada/.config/ostrel"));
    EXPECT_EQ(supportDirectory("/home/ada"), fs::path("/home/ada/.local/share/Ostrel"));
}

TEST(Paths, UserHomeComesFromThePasswordDatabaseNotTheEnvironment) {
    const fs::path home = userHome();
    ::setenv("HOME", "/nowhere/else", 1);
    EXPECT_EQ(userHome(), home);
}

class TestHome : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("OSTREL_HOME"); }
};

TEST_F(TestHome, UnsetMeansNoTestRun) {
    ::unsetenv("OSTREL_HOME");
    EXPECT_FALSE(testHome());
    EXPECT_EQ(supportHome(), userHome());
}

TEST_F(TestHome, AFolderOfItsOwnIsATestRun) {
    TestSupport::TempDir dir;
    ::setenv("OSTREL_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(testHome(), dir.path());
    EXPECT_EQ(supportDirectory(supportHome()), dir.path() / ".local/share/Ostrel");
}

TEST_F(TestHome, EmptyOrTheRealHomeIsRefused) {
    ::setenv("OSTREL_HOME", "", 1);
    EXPECT_THROW(testHome(), TestHomeError);
    ::setenv("OSTREL_HOME", userHome().c_str(), 1);
    EXPECT_THROW(testHome(), TestHomeError);
    // The same folder through a symbolic link is still the real home.
    TestSupport::TempDir dir;
    fs::create_directory_symlink(userHome(), dir / "link");
    ::setenv("OSTREL_HOME", (dir / "link").c_str(), 1);
    EXPECT_THROW(testHome(), TestHomeError);
}

}  // namespace
}  // namespace platform
