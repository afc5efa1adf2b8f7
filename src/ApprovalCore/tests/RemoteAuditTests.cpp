#include "ApprovalCore/RemoteAudit.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;

TEST(RemoteAuditTest, MinimalEntryIsFourSortedKeys) {
    TestSupport::TempDir temp;
    const ApprovalFiles files(temp / "config", temp / "support");
    RemoteAuditEntry entry;
    entry.id = "req-1";
    entry.kind = "rule";
    entry.result = "refused";
    entry.at = "2025-01-02T03:04:05.000Z";
    RemoteApply::append(entry, files);
    entry.file = "/p/.claude/settings.json";
    RemoteApply::append(entry, files);
    EXPECT_EQ(TestSupport::readText(RemoteApply::logURL(files)),
              "{\"at\":\"2025-01-02T03:04:05.000Z\",\"id\":\"req-1\",\"kind\":\"rule\",\"result\":\"refused\"}\n"
              "{\"at\":\"2025-01-02T03:04:05.000Z\",\"file\":\"/p/.claude/settings.json\",\"id\":\"req-1\","
              "\"kind\":\"rule\",\"result\":\"refused\"}\n");
    EXPECT_EQ(TestSupport::modeOf(RemoteApply::dir(files)), 0700u);
}

TEST(RemoteAuditTest, ReadLogSkipsBrokenLines) {
    TestSupport::TempDir temp;
    const ApprovalFiles files(temp / "config", temp / "support");
    fs::create_directories(RemoteApply::dir(files));
    TestSupport::writeText(RemoteApply::logURL(files),
                           "{\"at\":\"a\",\"id\":\"1\",\"kind\":\"rule\",\"result\":\"applied\",\"bytes\":2}\n\n"
                           "not json\n{\"at\":\"a\",\"id\":\"2\",\"kind\":\"rule\"}\n"
                           "{\"at\":\"b\",\"id\":\"3\",\"kind\":\"x\",\"result\":\"new-word\",\"extra\":1}");
    const auto entries = RemoteApply::readLog(files);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "1");
    EXPECT_EQ(entries[0].bytes, 2);
    EXPECT_EQ(entries[1].result, "new-word");
    EXPECT_TRUE(RemoteApply::readLog(ApprovalFiles(temp / "none", temp / "none")).empty());
}

TEST(RemoteAuditTest, UnwritableLogLosesTheLineQuietly) {
    TestSupport::TempDir temp;
    TestSupport::writeText(temp / "support", "a file where the folder should be");
    const ApprovalFiles files(temp / "config", temp / "support");
    RemoteAuditEntry entry;
    entry.id = "id";
    entry.kind = "rule";
    entry.result = "refused";
    entry.at = "t";
    EXPECT_NO_THROW(RemoteApply::append(entry, files));
    EXPECT_TRUE(RemoteApply::readLog(files).empty());
}

TEST(RemoteAuditTest, RunnerReports) {
    const RemoteScriptOutcome unreadable{"interrupted", {}, {}, {}, {}, {}, "Quellit could not read how the script ended"};
    EXPECT_EQ(RemoteScriptOutcome::fromRunnerJSON("not json"), unreadable);
    EXPECT_EQ(RemoteScriptOutcome::fromRunnerJSON("[1]"), unreadable);
    EXPECT_EQ(RemoteScriptOutcome::fromRunnerJSON("{}"), unreadable);
    EXPECT_EQ(RemoteScriptOutcome::fromRunnerJSON(
                  R"({"state":"already-handled","exitCode":2,"durationMs":"5","output":"hi","why":"w","hidden":1})"),
              (RemoteScriptOutcome{"interrupted", 2, std::nullopt, "hi", std::nullopt, 1, "w"}));
    EXPECT_EQ(RemoteScriptOutcome::fromRunnerJSON(R"({"state":"ran","exitCode":0})").result, "ran");
}

TEST(RemoteAuditTest, KeepEndStartsAtAWholeCharacter) {
    EXPECT_EQ(RemoteApply::keepEnd("abc", 3), "abc");
    EXPECT_EQ(RemoteApply::keepEnd("abcd", 2), "cd");
    EXPECT_EQ(RemoteApply::keepEnd("a\xC3\xA9z", 2), "z");
    EXPECT_EQ(RemoteApply::keepEnd("a\xC3\xA9z", 3), "\xC3\xA9z");
}

}  // namespace
}  // namespace ApprovalCore
