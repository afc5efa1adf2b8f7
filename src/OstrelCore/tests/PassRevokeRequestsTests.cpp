#include "OstrelCore/PassRevokeRequests.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::TempDir;

TEST(PassRevokeRequests, IdRule) {
    const std::string eighty(80, 'a');
    struct Case {
        std::string id;
        bool valid;
    };
    const std::vector<Case> cases = {
        {eighty, true},        {"Pass-7-x", true},  {eighty + "b", false}, {"", false},    {"a b", false},
        {"a_b", false},        {"a/b", false},      {"a.b", false},        {"caf\u00E9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PassRevokeRequests::validId(c.id), c.valid) << c.id;
}

TEST(PassRevokeRequests, AppendsOneLinePerRequestAndCreatesPrivately) {
    TempDir support;
    PassRevokeRequests::append("p-1", support.path(), TestSupport::at("2025-02-03T04:05:06.789Z"));
    PassRevokeRequests::append("p-2", support.path(), TestSupport::at("2025-02-03T04:05:07.000Z"));
    EXPECT_EQ(TestSupport::readText(PassRevokeRequests::fileURL(support.path())),
              "{\"at\":\"2025-02-03T04:05:06.789Z\",\"by\":\"user\",\"id\":\"p-1\"}\n"
              "{\"at\":\"2025-02-03T04:05:07.000Z\",\"by\":\"user\",\"id\":\"p-2\"}\n");
    EXPECT_EQ(TestSupport::modeOf(support / "passes"), 0700u);
    EXPECT_EQ(TestSupport::modeOf(PassRevokeRequests::fileURL(support.path())), 0600u);
}

TEST(PassRevokeRequests, NeverTruncatesAnExistingFile) {
    TempDir support;
    fs::create_directories(support / "passes");
    TestSupport::writeText(PassRevokeRequests::fileURL(support.path()), "{\"by\":\"claude\",\"id\":\"x\"}\n");
    PassRevokeRequests::append("y", support.path(), TestSupport::at("2025-02-03T04:05:06.789Z"));
    EXPECT_EQ(TestSupport::readText(PassRevokeRequests::fileURL(support.path())),
              "{\"by\":\"claude\",\"id\":\"x\"}\n{\"at\":\"2025-02-03T04:05:06.789Z\",\"by\":\"user\",\"id\":\"y\"}\n");
}

TEST(PassRevokeRequests, Refusals) {
    const auto now = TestSupport::at("2025-02-03T04:05:06.789Z");
    {
        TempDir support;
        try {
            PassRevokeRequests::append("no good", support.path(), now);
            FAIL() << "accepted a bad id";
        } catch (const PassRevokeRequests::Error& error) {
            EXPECT_EQ(error.failure, PassRevokeRequests::Failure::badId);
        }
        EXPECT_FALSE(fs::exists(support / "passes"));
    }
    {
        TempDir support;
        fs::create_directories(support / "elsewhere");
        fs::create_directory_symlink(support / "elsewhere", support / "passes");
        try {
            PassRevokeRequests::append("p", support.path(), now);
            FAIL() << "followed a linked passes folder";
        } catch (const PassRevokeRequests::Error& error) {
            EXPECT_EQ(error.failure, PassRevokeRequests::Failure::notAPlainFolder);
        }
        EXPECT_FALSE(fs::exists(support / "elsewhere" / "revoke-requests.jsonl"));
    }
    {
        TempDir support;
        fs::create_directories(support / "passes");
        fs::create_directories(PassRevokeRequests::fileURL(support.path()));  // a folder where the file goes
        EXPECT_THROW(PassRevokeRequests::append("p", support.path(), now), PassRevokeRequests::Error);
    }
}

}  // namespace
}  // namespace OstrelCore
