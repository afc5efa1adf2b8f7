#include "ApprovalCore/RemoteApply.h"
#include "ApprovalCore/RemoteSignature.h"

#include "ApprovalCore/PassApply.h"
#include "ApprovalFilesFixture.h"
#include "PassFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;
using Kind = RemoteApply::Result::Kind;

class RemoteApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home / ".claude");
        folders.writeApprovers({phone.record("Phone")});
    }

    // A version-3 request for the rule text, signed by the phone half a minute ago.
    void addSigned(const std::string& id, const std::string& action, const std::string& nonce,
                   const std::string& decision = "approve", const std::string& expiresAt = stampAt(600)) {
        auto request = SignedApprovalRequest::make(3, action, std::nullopt, nonce, stampAt(-60), expiresAt);
        ApprovalSignature signature;
        signature.decision = decision;
        signature.deviceId = phone.deviceId();
        signature.signedAt = stampAt(-30);
        signature.signature = platform::base64Encode(phone.signature(*RemoteSignature::payload(id, request, signature)));
        tasks.push_back(taskWith(id, request, signature));
        folders.writeTasks(tasks);
    }

    RemoteApply::Result process(const std::string& id, platform::TimePoint now = fixtureNow) {
        return RemoteApply::process(id, folders.files, writer, {}, now, true, nullptr, false);
    }

    static std::string ruleText(const std::string& rule) {
        return RemoteRuleText{"~/.claude/settings.json", "permissions.allow", rule}.text();
    }

    std::vector<RemoteAuditEntry> log() const { return RemoteApply::readLog(folders.files); }

    ApprovalFolders folders;
    TestSigner phone;
    fs::path home = folders.temp / "home";
    RemoteRuleWriter writer{home, folders.files.supportDir};
    platform::Json tasks = platform::Json::array();
};

TEST_F(RemoteApplyTest, AppliesASignedRuleOnceWithItsAuditLine) {
    TestSupport::writeText(home / ".claude/settings.json", "{}");
    addSigned("req-1", ruleText("Bash(npm test)"), "nonce-rule-0001");
    const auto result = process("req-1");
    ASSERT_EQ(result.kind, Kind::applied) << result.reason;
    EXPECT_EQ(TestSupport::readText(home / ".claude/settings.json"), "{\"permissions\": {\"allow\": [\"Bash(npm test)\"]}}");
    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], *result.entry);
    EXPECT_EQ(entries[0].result, "applied");
    EXPECT_EQ(entries[0].deviceName, "Phone");
    EXPECT_EQ(entries[0].title, "Run it?");
    EXPECT_EQ(entries[0].broadSecondWarning, std::nullopt);
    EXPECT_TRUE(RemoteApply::reverify(entries[0], {phone.record("Phone")}));
    EXPECT_FALSE(RemoteApply::reverify(entries[0], {}));
    EXPECT_EQ(TestSupport::modeOf(RemoteApply::logURL(folders.files)), 0600u);
    EXPECT_EQ(folders.book().back().id, "remote:req-1");
    EXPECT_EQ(RemoteApply::resultLine(result),
              "Rule added to ~/.claude/settings.json › permissions.allow: Bash(npm test). Applies to new Claude "
              "sessions.");

    // The marker keeps a second run away, and the log keeps one line for the id.
    EXPECT_EQ(process("req-1").kind, Kind::alreadyHandled);
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(RemoteApplyTest, StopsBeforeTheClaimWithoutALine) {
    addSigned("req-decline", ruleText("Bash(ls)"), "nonce-decline-01", "decline");
    auto v1 = requestFor(ruleText("Bash(ls)"), "nonce-v1-000001");
    tasks.push_back(taskWith("req-v1", v1, signatureOf(phone, "req-v1", v1)));
    folders.writeTasks(tasks);
    EXPECT_EQ(RemoteApply::process("bad id", folders.files, writer, {}, fixtureNow, false, nullptr, false).kind,
              Kind::off);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bad_id", "the request id is not plain"},
        {std::string(81, 'a'), "the request id is not plain"},
        {"caf\xC3\xA9", "the request id is not plain"},
        {"missing", "not signed"},
        {"req-decline", "not signed"},
        {"req-v1", "not signed"},
    };
    for (const auto& [id, reason] : cases) EXPECT_EQ(process(id), RemoteApply::Result::refused(reason)) << id;
    EXPECT_EQ(process(std::string(80, 'a')), RemoteApply::Result::refused("not signed"));
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(fs::exists(RemoteApply::dir(folders.files) / "claims"));
}

TEST_F(RemoteApplyTest, ScriptWithoutRunnerIsNotHereAndStaysUnclaimed) {
    addSigned("req-script", "Quellit script v1\nshell: /bin/bash", "nonce-script-001");
    EXPECT_EQ(process("req-script").kind, Kind::notHere);
    EXPECT_FALSE(fs::exists(RemoteApply::dir(folders.files) / "claims" / "req-script"));
}

TEST_F(RemoteApplyTest, SignedScriptRunsOnceThroughTheRunner) {
    const RemoteScriptText::Fields fields{"/bin/bash", "/srv/app", 60, "make test\necho done\n"};
    const std::string action = RemoteScriptText::build(fields);
    addSigned("req-run", action, "nonce-script-002");
    std::vector<std::string> calls;
    std::optional<RemoteScriptText::Parsed> handed;
    const RemoteApply::ScriptRunner runner = [&](const std::string& id, const std::string& text,
                                                 const RemoteScriptText::Parsed& parsed) {
        calls.push_back(id);
        EXPECT_EQ(text, action);
        // The nonce is spent before anything runs.
        EXPECT_EQ(folders.book().size(), 1u);
        handed = parsed;
        RemoteScriptOutcome outcome;
        outcome.result = "ran";
        outcome.exit = 0;
        outcome.durationMs = 1234;
        outcome.output = "done\n";
        outcome.hidden = 1;
        return outcome;
    };
    const auto result = RemoteApply::process("req-run", folders.files, writer, {}, fixtureNow, true, runner, false);
    ASSERT_EQ(result.kind, Kind::script) << result.reason;
    ASSERT_EQ(calls, std::vector<std::string>{"req-run"});
    EXPECT_EQ(handed->fields, fields);
    EXPECT_EQ(handed->lines, 2);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    const RemoteAuditEntry& entry = entries[0];
    EXPECT_EQ(entry, *result.entry);
    EXPECT_EQ(entry.kind, "script");
    EXPECT_EQ(entry.result, "ran");
    EXPECT_EQ(entry.exit, 0);
    EXPECT_EQ(entry.durationMs, 1234);
    EXPECT_EQ(entry.output, "done\n");
    EXPECT_EQ(entry.outputSha256, SignedApproval::sha256Hex("done\n"));
    EXPECT_EQ(entry.hidden, 1);
    EXPECT_EQ(entry.dropped, std::nullopt);
    EXPECT_EQ(entry.why, std::nullopt);
    EXPECT_EQ(entry.scriptSha256, SignedApproval::sha256Hex(fields.script));
    EXPECT_EQ(entry.bytes, 20);
    EXPECT_EQ(entry.lines, 2);
    EXPECT_EQ(entry.shell, "/bin/bash");
    EXPECT_EQ(entry.folder, "/srv/app");
    EXPECT_EQ(entry.file, std::nullopt);
    EXPECT_EQ(entry.deviceName, "Phone");
    EXPECT_TRUE(RemoteApply::reverify(entry, {phone.record("Phone")}));
    const auto at = SignedApproval::date(entry.at);
    ASSERT_TRUE(at);
    EXPECT_GE(*at, platform::addSeconds(fixtureNow, -0.001));
    EXPECT_LT(*at, platform::addSeconds(fixtureNow, 5));
    EXPECT_EQ(folders.book().back().id, "remote:req-run");
    EXPECT_NE(RemoteApply::resultLine(result)->find("Ran the script you signed, once (exit 0"), std::string::npos);

    EXPECT_EQ(RemoteApply::process("req-run", folders.files, writer, {}, fixtureNow, true, runner, false).kind,
              Kind::alreadyHandled);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(RemoteApplyTest, ScriptOutcomeWithoutOutputKeepsNoOutputHash) {
    addSigned("req-fail", RemoteScriptText::build({"/bin/zsh", "/tmp", 120, "false"}), "nonce-script-003");
    const RemoteApply::ScriptRunner runner = [](const std::string&, const std::string&,
                                                const RemoteScriptText::Parsed&) {
        RemoteScriptOutcome outcome;
        outcome.result = "interrupted";
        outcome.why = "Quellit could not read how the script ended";
        return outcome;
    };
    const auto result = RemoteApply::process("req-fail", folders.files, writer, {}, fixtureNow, true, runner, false);
    ASSERT_EQ(result.kind, Kind::script);
    EXPECT_EQ(result.entry->result, "interrupted");
    EXPECT_EQ(result.entry->why, "Quellit could not read how the script ended");
    EXPECT_EQ(result.entry->output, std::nullopt);
    EXPECT_EQ(result.entry->outputSha256, std::nullopt);
    EXPECT_EQ(log().at(0), *result.entry);
}

TEST_F(RemoteApplyTest, ScriptTextNotInItsExactFormNeverRuns) {
    const std::string canonical = RemoteScriptText::build({"/bin/bash", "/tmp", 60, "echo hi\n"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"req-short", "Quellit script v1\nshell: /bin/bash"},
        {"req-extra", canonical.substr(0, canonical.find("--- script ---")) + "extra: 1\n--- script ---\necho hi\n"},
        {"req-added", canonical + "rm -rf ~\n"},
        {"req-crlf", "Quellit script v1\r\n" + canonical.substr(canonical.find('\n') + 1)},
    };
    bool ran = false;
    const RemoteApply::ScriptRunner runner = [&](const std::string&, const std::string&,
                                                 const RemoteScriptText::Parsed&) {
        ran = true;
        return RemoteScriptOutcome{"ran", 0, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    };
    int nonce = 10;
    for (const auto& [id, action] : cases) addSigned(id, action, "nonce-script-0" + std::to_string(nonce++));
    for (const auto& [id, action] : cases) {
        const auto result = RemoteApply::process(id, folders.files, writer, {}, fixtureNow, true, runner, false);
        if (id == "req-crlf") {
            // A first line with a carriage return names no kind, so it reads as a rule request.
            EXPECT_EQ(result, RemoteApply::Result::refused("request req-crlf is of a kind this Quellit can't apply"));
            continue;
        }
        EXPECT_EQ(result, RemoteApply::Result::refused("request " + id + " is not a script request in its exact form"))
            << id;
        EXPECT_EQ(log().back().kind, "script");
        EXPECT_EQ(log().back().result, "refused");
        EXPECT_EQ(log().back().scriptSha256, std::nullopt);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(log().size(), cases.size());
    EXPECT_TRUE(folders.book().empty());
}

TEST_F(RemoteApplyTest, ASignedPassIsTurnedOnOnce) {
    const std::string text = workbenchPass().text();
    addSigned("req-pass", text, "nonce-pass-00001");
    EXPECT_EQ(process("req-pass").kind, Kind::off);
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(fs::exists(RemoteApply::dir(folders.files) / "claims" / "req-pass"));

    const auto processPass = [&](const std::string& id) {
        return RemoteApply::process(id, folders.files, writer, {}, fixtureNow, true, nullptr, true);
    };
    const auto result = processPass("req-pass");
    ASSERT_EQ(result.kind, Kind::passOn) << result.reason;
    const RemoteAuditEntry& entry = *result.entry;
    EXPECT_EQ(entry.kind, "pass");
    EXPECT_EQ(entry.result, "applied");
    EXPECT_EQ(entry.why, std::nullopt);
    EXPECT_EQ(entry.title, "Workbench for app");
    EXPECT_EQ(entry.topic, "T7x2");
    EXPECT_EQ(entry.templateName, "workbench@1");
    EXPECT_EQ(entry.until, passUntil);
    EXPECT_EQ(entry.ruleSha256, SignedApproval::sha256Hex(text));
    EXPECT_EQ(entry.deviceName, "Phone");
    EXPECT_EQ(log(), std::vector<RemoteAuditEntry>{entry});
    EXPECT_TRUE(RemoteApply::reverify(entry, {phone.record("Phone")}));
    EXPECT_EQ(folders.book().back().id, "remote:req-pass");

    const PassStore store(folders.files);
    const auto records = store.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "req-pass");
    EXPECT_EQ(records[0].payload, entry.payload);
    EXPECT_EQ(store.active(fixtureNow, std::vector<ApproverRecord>{phone.record("Phone")}).size(), 1u);
    EXPECT_EQ(RemoteApply::resultLine(result),
              "Pass on: Workbench for app, until " +
                  PassApply::time(RemotePassText::date(passUntil), PassApply::currentZone()) +
                  ". You can now run the steps it lists without asking.");

    EXPECT_EQ(processPass("req-pass").kind, Kind::alreadyHandled);
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(log().size(), 1u);

    // Without its claim marker the request is still spent: its nonce is in the book.
    fs::remove(RemoteApply::dir(folders.files) / "claims" / "req-pass");
    EXPECT_EQ(processPass("req-pass"), RemoteApply::Result::refused("request req-pass was already used"));
    EXPECT_EQ(store.records().size(), 1u);
    ASSERT_EQ(log().size(), 2u);
    EXPECT_EQ(log().back().result, "refused");
}

TEST_F(RemoteApplyTest, ADamagedBookOfUsedApprovalsTurnsNoPassOn) {
    addSigned("req-pass", workbenchPass().text(), "nonce-pass-00005");
    fs::create_directories(folders.files.configDir);
    const std::string damaged = "[{\"nonce\":\"nonce-pass-00005\",";
    TestSupport::writeText(folders.files.usedURL(), damaged);
    const auto result = RemoteApply::process("req-pass", folders.files, writer, {}, fixtureNow, true, nullptr, true);
    EXPECT_EQ(result, RemoteApply::Result::refused(
                          "the book of used approvals (approvals-used.json) is damaged, so nothing was approved"));
    EXPECT_TRUE(PassStore(folders.files).records().empty());
    EXPECT_EQ(TestSupport::readText(folders.files.usedURL()), damaged);
}

TEST_F(RemoteApplyTest, APassThatCannotBeTurnedOnIsRecordedAsRefused) {
    addSigned("req-web", workbenchPass({.repo = "/home/ana/src/web"}).text(), "nonce-pass-00002");
    addSigned("req-app", workbenchPass().text(), "nonce-pass-00003");
    addSigned("req-bad", workbenchPass().text() + "\nwrite /", "nonce-pass-00004");
    // The board's topic of the task labels the entry before the pass's own.
    tasks[1]["approval"]["topicId"] = "T-board";
    folders.writeTasks(tasks);
    const auto processPass = [&](const std::string& id) {
        return RemoteApply::process(id, folders.files, writer, {}, fixtureNow, true, nullptr, true);
    };
    ASSERT_EQ(processPass("req-web").entry->result, "applied");
    const auto blocked = processPass("req-app");
    ASSERT_EQ(blocked.kind, Kind::passOn);
    EXPECT_EQ(blocked.entry->result, "refused");
    EXPECT_EQ(blocked.entry->why, "this topic already has a pass");
    EXPECT_EQ(blocked.entry->topic, "T-board");
    EXPECT_EQ(blocked.entry->title, "Workbench for app");
    EXPECT_EQ(RemoteApply::resultLine(blocked), "Pass not turned on: this topic already has a pass. Nothing changed.");
    // The nonce is spent although nothing was turned on: the request is used up.
    EXPECT_EQ(folders.book().back().id, "remote:req-app");

    // A text the template would not build never gets past verification.
    const auto bad = processPass("req-bad");
    EXPECT_EQ(bad, RemoteApply::Result::refused(
                       "request req-bad is not a pass Quellit would ask: Quellit refuses this pass: the list doesn't "
                       "match the template. Don't sign it."));
    EXPECT_EQ(log().back().kind, "pass");
    EXPECT_EQ(PassStore(folders.files).records().size(), 1u);
}

TEST_F(RemoteApplyTest, ReverifyNeedsThePayloadOfTheSameId) {
    TestSupport::writeText(home / ".claude/settings.json", "{}");
    addSigned("req-6", ruleText("Bash(npm test)"), "nonce-rule-0006");
    ASSERT_EQ(process("req-6").kind, Kind::applied);
    RemoteAuditEntry entry = log().at(0);
    EXPECT_TRUE(RemoteApply::reverify(entry, {phone.record("Phone")}));
    entry.id = "req-7";
    EXPECT_FALSE(RemoteApply::reverify(entry, {phone.record("Phone")}));
    entry = log().at(0);
    entry.payload.reset();
    EXPECT_FALSE(RemoteApply::reverify(entry, {phone.record("Phone")}));
}

TEST_F(RemoteApplyTest, ExpiredRequestIsLoggedAsExpiredAndStaysClaimed) {
    addSigned("req-old", ruleText("Bash(ls)"), "nonce-old-000001");
    const auto result = process("req-old", platform::addSeconds(fixtureNow, 3600));
    ASSERT_EQ(result.kind, Kind::refused);
    EXPECT_NE(result.reason.find("expired"), std::string::npos);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].result, "expired");
    EXPECT_EQ(log()[0].why, result.reason);
    EXPECT_EQ(process("req-old").kind, Kind::alreadyHandled);
    EXPECT_EQ(RemoteApply::resultLine(result), "Rule not added: " + result.reason + ". Nothing changed.");
}

TEST_F(RemoteApplyTest, DamagedBookOfUsedApprovalsRefusesAndIsKept) {
    TestSupport::writeText(home / ".claude/settings.json", "{}");
    addSigned("req-2", ruleText("Bash(npm test)"), "nonce-rule-0002");
    TestSupport::writeText(folders.files.usedURL(), "[{\"nonce\": ");
    const auto result = process("req-2");
    EXPECT_EQ(result, RemoteApply::Result::refused(
                          "the book of used approvals (approvals-used.json) is damaged, so nothing was approved"));
    EXPECT_EQ(TestSupport::readText(folders.files.usedURL()), "[{\"nonce\": ");
    EXPECT_EQ(TestSupport::readText(home / ".claude/settings.json"), "{}");
}

TEST_F(RemoteApplyTest, AlreadyPresentBroadRuleAndUndo) {
    TestSupport::writeText(home / ".claude/settings.json", "{\"permissions\": {\"allow\": [\"Bash(git:*)\"]}}");
    addSigned("req-3", ruleText("Bash(git:*)"), "nonce-rule-0003");
    const auto already = process("req-3");
    ASSERT_EQ(already.kind, Kind::already);
    EXPECT_EQ(already.entry->result, "refused");
    EXPECT_EQ(already.entry->why, "already in the file");
    EXPECT_EQ(already.entry->broadSecondWarning, true);

    const std::string before = "{\n  \"model\": \"x\"\n}\n";
    TestSupport::writeText(home / ".claude/settings.json", before);
    addSigned("req-4", ruleText("Bash(npm test)"), "nonce-rule-0004");
    ASSERT_EQ(process("req-4").kind, Kind::applied);
    const auto undone = RemoteApply::undo("req-4", folders.files, writer, {}, fixtureNow, true);
    EXPECT_EQ(undone.kind, RemoteRuleWriter::UndoOutcome::Kind::restored);
    EXPECT_EQ(TestSupport::readText(home / ".claude/settings.json"), before);
    const auto entries = log();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].result, "undone");
    EXPECT_EQ(entries[2].why, "restored");
    EXPECT_EQ(entries[2].beforeSha256, entries[1].afterSha256);
    EXPECT_EQ(entries[2].signature, std::nullopt);
    EXPECT_FALSE(RemoteApply::reverify(entries[2], {phone.record("Phone")}));

    // The "undone" line does not hide the "applied" one: the writer decides again.
    EXPECT_EQ(RemoteApply::undo("req-4", folders.files, writer, {}, fixtureNow, true),
              RemoteRuleWriter::UndoOutcome::nothingToUndo("The rule is no longer in the file. Nothing to undo."));
    EXPECT_EQ(RemoteApply::undo("req-none", folders.files, writer, {}, fixtureNow, true),
              RemoteRuleWriter::UndoOutcome::nothingToUndo("Nothing to undo."));
    EXPECT_EQ(RemoteApply::undo("req-4", folders.files, writer, {}, fixtureNow, false),
              RemoteRuleWriter::UndoOutcome::refused("remote approvals are off"));
}

TEST_F(RemoteApplyTest, TwoRunsForOneIdApplyOnce) {
    TestSupport::writeText(home / ".claude/settings.json", "{}");
    addSigned("req-5", ruleText("Bash(npm test)"), "nonce-rule-0005");
    const auto statuses = TestSupport::inChildren(4, [&](int) {
        const auto result = process("req-5");
        return result.kind == Kind::applied ? 10 : result.kind == Kind::alreadyHandled ? 11 : 12;
    });
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 10), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 11), 3);
    EXPECT_EQ(log().size(), 1u);
}

}  // namespace
}  // namespace ApprovalCore
