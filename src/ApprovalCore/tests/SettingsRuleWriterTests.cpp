#include "ApprovalCore/SettingsRuleWriter.h"

#include "TestSupport/TestSupport.h"
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::at;
using TestSupport::readText;
using TestSupport::TempDir;
using TestSupport::writeText;
using Outcome = RemoteRuleWriter::Outcome;
using UndoOutcome = RemoteRuleWriter::UndoOutcome;

const auto now = [] { return at("2025-01-02T03:04:05.000Z"); };

class SettingsRuleWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home());
        fs::create_directories(project());
    }
    fs::path home() const { return temp / "home"; }
    fs::path support() const { return temp / "support"; }
    fs::path project() const { return temp / "work" / "app"; }
    fs::path projectFile() const { return project() / ".claude" / "settings.json"; }
    fs::path globalFile() const { return home() / ".claude" / "settings.json"; }
    RemoteRuleText projectRule(const std::string& rule = "Bash(npm test)") const {
        return {projectFile().string(), "permissions.allow", rule};
    }
    RemoteRuleText globalRule(const std::string& rule = "Bash(npm test)") const {
        return {"~/.claude/settings.json", "permissions.allow", rule};
    }
    std::vector<fs::path> projects() const { return {project()}; }
    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        if (!fs::exists(writer.backupsDir())) return out;
        for (const auto& entry : fs::directory_iterator(writer.backupsDir())) out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir temp;
    RemoteRuleWriter writer{temp / "home", temp / "support"};
};

TEST_F(SettingsRuleWriterTest, CreatesAMissingProjectFileAndFolder) {
    const Outcome outcome = writer.add(projectRule("R"), "req-1", projects(), now());
    const std::string expected = "{\n  \"permissions\": {\"allow\": [\"R\"]}\n}\n";
    EXPECT_EQ(outcome, Outcome::applied(std::nullopt, platform::sha256Hex(expected), std::nullopt, true));
    EXPECT_EQ(readText(projectFile()), expected);
    EXPECT_EQ(TestSupport::modeOf(projectFile()), 0644u);
    EXPECT_EQ(TestSupport::modeOf(projectFile().parent_path()), 0755u);
    EXPECT_TRUE(backups().empty());
}

TEST_F(SettingsRuleWriterTest, AddsInPlaceWithABackupAndRestoresItOnUndo) {
    const std::string original = "{\r\n  \"model\": \"opus\",\r\n  \"permissions\": {\r\n    \"allow\": [\r\n"
                                 "      \"Bash(ls)\"\r\n    ]\r\n  }\r\n}\r\n";
    writeText(globalFile(), original);
    ::chmod(globalFile().c_str(), 0640);
    const Outcome outcome = writer.add(globalRule(), "req-2", {}, now());
    ASSERT_EQ(outcome.kind, Outcome::Kind::applied) << outcome.reason;
    const std::string changed = readText(globalFile());
    EXPECT_EQ(changed, "{\r\n  \"model\": \"opus\",\r\n  \"permissions\": {\r\n    \"allow\": [\r\n"
                       "      \"Bash(ls)\",\r\n      \"Bash(npm test)\"\r\n    ]\r\n  }\r\n}\r\n");
    EXPECT_EQ(TestSupport::modeOf(globalFile()), 0640u);
    EXPECT_EQ(outcome.beforeSha256, platform::sha256Hex(original));
    EXPECT_EQ(outcome.afterSha256, platform::sha256Hex(changed));
    ASSERT_TRUE(outcome.backup);
    EXPECT_EQ(fs::path(*outcome.backup), writer.backupsDir() / "req-2-20250102-030405.json");
    EXPECT_EQ(readText(*outcome.backup), original);
    EXPECT_EQ(TestSupport::modeOf(*outcome.backup), 0600u);
    EXPECT_EQ(TestSupport::modeOf(writer.backupsDir()), 0700u);
    EXPECT_EQ(TestSupport::modeOf(support() / "remote-approvals"), 0700u);

    const UndoOutcome undone =
        writer.undo(globalRule(), "req-2", {}, outcome.afterSha256, outcome.backup, now());
    EXPECT_EQ(undone, UndoOutcome::restored(platform::sha256Hex(original)));
    EXPECT_EQ(readText(globalFile()), original);
    EXPECT_TRUE(fs::exists(*outcome.backup));
    // Once taken out by hand (here: by the restore), there is nothing left to undo.
    EXPECT_EQ(writer.undo(globalRule(), "req-2", {}, outcome.afterSha256, outcome.backup, now()),
              UndoOutcome::nothingToUndo("The rule is no longer in the file. Nothing to undo."));
}

TEST_F(SettingsRuleWriterTest, BackupsOfOneSecondGetNumbered) {
    writeText(globalFile(), "{}");
    const auto first = writer.writeBackup("one", "req-3", now());
    const auto second = writer.writeBackup("two", "req-3", now());
    const auto third = writer.writeBackup("three", "req-3", now());
    EXPECT_EQ(first.filename(), "req-3-20250102-030405.json");
    EXPECT_EQ(second.filename(), "req-3-20250102-030405-2.json");
    EXPECT_EQ(third.filename(), "req-3-20250102-030405-3.json");
    EXPECT_EQ(readText(second), "two");
}

TEST_F(SettingsRuleWriterTest, UndoAfterOtherEditsRemovesOnlyTheRule) {
    writeText(globalFile(), "{\n  \"permissions\": {\"allow\": [\"A\"]}\n}\n");
    const Outcome outcome = writer.add(globalRule("R"), "req-4", {}, now());
    ASSERT_EQ(outcome.kind, Outcome::Kind::applied);
    const std::string edited = "{\n  \"permissions\": {\"allow\": [\"A\", \"R\", \"B\"]}\n}\n";
    writeText(globalFile(), edited);
    const UndoOutcome undone = writer.undo(globalRule("R"), "req-4", {}, outcome.afterSha256, outcome.backup, now());
    ASSERT_EQ(undone.kind, UndoOutcome::Kind::removedOnly) << undone.reason;
    const std::string after = "{\n  \"permissions\": {\"allow\": [\"A\", \"B\"]}\n}\n";
    EXPECT_EQ(readText(globalFile()), after);
    EXPECT_EQ(undone.afterSha256, platform::sha256Hex(after));
    ASSERT_TRUE(undone.backup);
    EXPECT_EQ(fs::path(*undone.backup).filename(), "req-4-undo-20250102-030405.json");
    EXPECT_EQ(readText(*undone.backup), edited);
}

TEST_F(SettingsRuleWriterTest, UndoOfACreatedFileLeavesAnEmptyList) {
    const Outcome outcome = writer.add(projectRule("R"), "req-5", projects(), now());
    ASSERT_EQ(outcome.kind, Outcome::Kind::applied);
    const UndoOutcome undone = writer.undo(projectRule("R"), "req-5", projects(), outcome.afterSha256, outcome.backup, now());
    EXPECT_EQ(undone.kind, UndoOutcome::Kind::removedOnly);
    EXPECT_EQ(readText(projectFile()), "{\n  \"permissions\": {\"allow\": []}\n}\n");
}

TEST_F(SettingsRuleWriterTest, AlreadyPresentWritesNothing) {
    const std::string original = "{\"permissions\": {\"allow\": [\"R\"]}}";
    writeText(globalFile(), original);
    EXPECT_EQ(writer.add(globalRule("R"), "req-6", {}, now()), Outcome::already());
    EXPECT_EQ(readText(globalFile()), original);
    EXPECT_TRUE(backups().empty());
}

TEST_F(SettingsRuleWriterTest, Refusals) {
    fs::create_directories(home() / ".claude");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        RemoteRuleText text;
        std::string id;
        std::string reason;
    };
    const fs::path big = temp / "big.json";
    const std::vector<Case> cases = {
        {"refused rule", [] {}, globalRule("Bash(*)"), "r", "Quellit refuses this rule"},
        {"id not plain", [] {}, globalRule(), "r_1", "the request id is not plain"},
        {"unknown project", [] {}, {"/elsewhere/.claude/settings.json", "permissions.allow", "R"}, "r",
         "that file is not ~/.claude/settings.json or a project Quellit knows"},
        {"home written out", [] {}, {(home() / ".claude/settings.json").string(), "permissions.allow", "R"}, "r",
         "that file is not ~/.claude/settings.json or a project Quellit knows"},
        {"duplicate key",
         [&] { writeText(globalFile(), "{\"a\":1,\"a\":2}"); }, globalRule(), "r",
         "Quellit can't read the file as plain JSON (duplicate key “a” at byte 7)"},
        {"settings file is a link",
         [&] {
             fs::remove(globalFile());
             writeText(temp / "elsewhere.json", "{}");
             fs::create_symlink(temp / "elsewhere.json", globalFile());
         },
         globalRule(), "r", "the settings file is a link"},
        {"too large",
         [&] {
             fs::remove(globalFile());
             writeText(globalFile(), "{\"a\": \"" + std::string(1000000, 'x') + "\"}");
         },
         globalRule(), "r", "the settings file is larger than 1 MB"},
        {"would grow too large",
         [&] {
             fs::remove(globalFile());
             writeText(globalFile(), "{\"a\": \"" + std::string(999990, 'x') + "\"}");
         },
         globalRule("Bash(npm run build)"), "r", "the file would be larger than 1 MB"},
    };
    for (const auto& c : cases) {
        c.prepare();
        const std::string before = fs::exists(globalFile()) ? readText(globalFile()) : "";
        EXPECT_EQ(writer.add(c.text, c.id, projects(), now()), Outcome::refused(c.reason)) << c.name;
        if (fs::exists(globalFile())) {
            EXPECT_EQ(readText(globalFile()), before) << c.name;
        }
    }
    EXPECT_TRUE(backups().empty());
}

TEST_F(SettingsRuleWriterTest, LinkedOrOddPlacesAreRefused) {
    fs::create_directories(temp / "real");
    fs::create_directory_symlink(temp / "real", project() / ".claude");
    EXPECT_EQ(writer.add(projectRule(), "r", projects(), now()),
              Outcome::refused("the .claude folder is a link or not a folder"));
    EXPECT_FALSE(fs::exists(temp / "real" / "settings.json"));

    fs::create_directories(globalFile());  // a folder where the file should be
    EXPECT_EQ(writer.add(globalRule(), "r", {}, now()), Outcome::refused("the settings file is not a plain file"));
    EXPECT_EQ(writer.undo(globalRule(), "r", {}, "x", std::nullopt, now()),
              UndoOutcome::nothingToUndo("The rule is no longer in the file. Nothing to undo."));
    EXPECT_EQ(writer.undo(globalRule(), "r.1", {}, "x", std::nullopt, now()),
              UndoOutcome::refused("that file is not one Quellit may change"));
}

TEST_F(SettingsRuleWriterTest, MissingOwnClaudeFolderIsNeverCreated) {
    EXPECT_EQ(writer.add(globalRule(), "r", {}, now()), Outcome::refused("~/.claude doesn't exist on this Mac"));
    EXPECT_FALSE(fs::exists(home() / ".claude"));
}

TEST_F(SettingsRuleWriterTest, FileChangedBeforeTheRenameIsLeftAsEdited) {
    writeText(globalFile(), "{}");
    writer.beforeRename = [&] { writeText(globalFile(), "{\"edited\": true}"); };
    EXPECT_EQ(writer.add(globalRule(), "r", {}, now()),
              Outcome::refused("the file changed while Quellit was writing; nothing changed"));
    EXPECT_EQ(readText(globalFile()), "{\"edited\": true}");
    for (const auto& entry : fs::directory_iterator(globalFile().parent_path())) {
        EXPECT_EQ(entry.path().filename(), "settings.json");
    }
}

TEST_F(SettingsRuleWriterTest, HookFailureStopsTheReplacement) {
    writeText(globalFile(), "{}");
    writer.beforeRename = [] { throw std::runtime_error("stop"); };
    EXPECT_EQ(writer.add(globalRule(), "r", {}, now()),
              Outcome::refused("Quellit stopped before replacing the file; nothing changed"));
    EXPECT_EQ(readText(globalFile()), "{}");
}

}  // namespace
}  // namespace ApprovalCore
