#include "ApprovalCore/RemoteApply.h"
#include "ApprovalCore/RemoteSignature.h"

#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(RemoteApplyTest, ScriptRequestsAreRefusedBeforeAnythingRuns) {
    addSigned("req-run", "Quellit script v1\nshell: /bin/bash", "nonce-script-002");
    bool ran = false;
    const RemoteApply::ScriptRunner runner = [&](const std::string&, const std::string&,
                                                 const RemoteScriptText::Parsed&) {
        ran = true;
        RemoteScriptOutcome outcome;
        outcome.result = "ran";
        return outcome;
    };
    const auto result = RemoteApply::process("req-run", folders.files, writer, {}, fixtureNow, true, runner, false);
    EXPECT_EQ(result, RemoteApply::Result::refused("request req-run is of a kind this Quellit can't apply"));
    EXPECT_FALSE(ran);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].kind, "script");
    EXPECT_TRUE(folders.book().empty());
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
