#include "ApprovalCore/RemoteScriptJobs.h"
#include "ApprovalCore/RemoteSignature.h"

#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;
using RemoteScriptJobs::Environment;

std::string scriptRequest(const std::string& script) {
    return std::get<std::string>(RemoteScriptText::canonicalText("/bin/bash", "/tmp", 30, script));
}

// The pid of a process that has already ended and been reaped.
int deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class RemoteScriptJobsTest : public ::testing::Test {
protected:
    void SetUp() override { folders.writeApprovers({phone.record("Phone")}); }

    // A task whose version-3 request carries the action, signed by the phone half a minute ago.
    platform::Json signedTask(const std::string& id, const std::string& action, const std::string& nonce) {
        auto request = SignedApprovalRequest::make(3, action, std::nullopt, nonce, stampAt(-60), stampAt(600));
        ApprovalSignature signature;
        signature.decision = "approve";
        signature.deviceId = phone.deviceId();
        signature.signedAt = stampAt(-30);
        signature.signature = platform::base64Encode(phone.signature(*RemoteSignature::payload(id, request, signature)));
        return taskWith(id, request, signature);
    }

    void addTasks(const std::vector<platform::Json>& list) {
        platform::Json tasks = platform::Json::array();
        for (const auto& task : list) tasks.push_back(task);
        folders.writeTasks(tasks);
    }

    std::vector<std::string> tick(bool released = true) {
        return RemoteScriptJobs::tick(folders.files, writer, runner, publish, fixtureNow, released);
    }

    // A claimed request whose last audit line says it is running, with the given run file.
    void leaveRunning(const std::string& id, const std::optional<std::string>& runFile) {
        ASSERT_TRUE(RemoteApply::claim(id, folders.files));
        RemoteAuditEntry running;
        running.id = id;
        running.kind = "script";
        running.result = "running";
        running.at = stampAt(-10);
        running.scriptSha256 = std::string(64, 'a');
        running.signature = "c2ln";
        running.payload = "cGF5";
        RemoteApply::append(running, folders.files);
        if (runFile) {
            fs::create_directories(RemoteApply::dir(folders.files) / "runs");
            TestSupport::writeText(RemoteApply::dir(folders.files) / "runs" / (id + ".json"), *runFile);
        }
    }

    std::vector<RemoteAuditEntry> log() const { return RemoteApply::readLog(folders.files); }

    ApprovalFolders folders;
    TestSigner phone;
    RemoteRuleWriter writer{folders.temp / "home", folders.files.supportDir};
    std::vector<std::string> ran;
    std::vector<std::string> published;
    RemoteScriptOutcome outcome{"ran", 0, 12, "hi\n", std::nullopt, std::nullopt, std::nullopt};
    RemoteScriptJobs::Runner runner = [this](const std::string& id, const std::string&, const RemoteScriptText::Parsed&) {
        ran.push_back(id);
        return outcome;
    };
    RemoteScriptJobs::Publish publish = [this](const std::string& id) { published.push_back(id); };
};

TEST(RemoteScriptJobsEnvironmentTest, KeepsOnlyTheRunnersVariables) {
    EXPECT_EQ(RemoteScriptJobs::environment({{"HOME", "/home/ada"}, {"USER", ""}, {"OSTREL_HOME", "/tmp/t"},
                                             {"ZDOTDIR", "/x"}, {"PATH", "/opt/bin"}, {"TMPDIR", "/tmp"}}),
              (Environment{{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
                           {"LANG", "en_US.UTF-8"},
                           {"HOME", "/home/ada"},
                           {"OSTREL_HOME", "/tmp/t"},
                           {"TMPDIR", "/tmp"}}));
    EXPECT_EQ(RemoteScriptJobs::environment({{"LANG", ""}, {"LOGNAME", "ada"}}),
              (Environment{{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}, {"LANG", ""}, {"LOGNAME", "ada"}}));
    EXPECT_EQ(RemoteScriptJobs::runArguments("s-1"), (std::vector<std::string>{"remote-script-run", "--id", "s-1"}));
    EXPECT_EQ(RemoteScriptJobs::publishArguments("s-1"), (std::vector<std::string>{"remote-publish", "--id", "s-1"}));
}

TEST_F(RemoteScriptJobsTest, DueTakesOnlySignedScriptRequestsWithoutRemoteKey) {
    const std::string script = scriptRequest("echo hi\n");
    auto withRemote = signedTask("t-remote", script, "n-0000000001");
    withRemote["remote"] = platform::Json::object();
    auto v2 = signedTask("t-v2", script, "n-0000000002");
    v2["approval"]["signed"]["v"] = 2;
    auto denied = signedTask("t-deny", script, "n-0000000003");
    denied["approval"]["signature"]["decision"] = "deny";
    auto pending = signedTask("t-pending", script, "n-0000000004");
    pending["approval"]["state"] = "pending";
    auto noId = signedTask("t-noid", script, "n-0000000005");
    noId.erase("id");
    auto textV = signedTask("t-textv", script, "n-0000000006");
    textV["approval"]["signed"]["v"] = "3";
    addTasks({signedTask("t-1", script, "n-0000000007"), withRemote, v2, denied, pending, noId, textV,
              signedTask("t-rule", "Quellit rule v1\nx", "n-0000000008"), signedTask("t-2", script, "n-0000000009")});
    EXPECT_EQ(RemoteScriptJobs::due(folders.files), (std::vector<std::string>{"t-1", "t-2"}));

    folders.writeTasks(platform::Json::array({signedTask("t-1", script, "n-1"), 5}));
    EXPECT_TRUE(RemoteScriptJobs::due(folders.files).empty());
    TestSupport::writeText(folders.files.tasksURL(), "{not json");
    EXPECT_TRUE(RemoteScriptJobs::due(folders.files).empty());
    fs::remove(folders.files.tasksURL());
    EXPECT_TRUE(RemoteScriptJobs::due(folders.files).empty());
}

TEST_F(RemoteScriptJobsTest, TickRunsOnceRecordsAndPublishes) {
    const std::string text = scriptRequest("echo hi\n");
    addTasks({signedTask("s-1", text, "n-0000000010")});
    EXPECT_EQ(tick(), std::vector<std::string>{"s-1"});
    EXPECT_EQ(ran, std::vector<std::string>{"s-1"});
    EXPECT_EQ(published, std::vector<std::string>{"s-1"});
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].result, "running");
    EXPECT_EQ(entries[0].scriptSha256, std::get<RemoteScriptText::Parsed>(RemoteScriptText::parse(text)).sha256);
    EXPECT_EQ(entries[0].signature, std::nullopt);
    EXPECT_EQ(entries[1].result, "ran");
    EXPECT_EQ(entries[1].exit, 0);
    EXPECT_EQ(entries[1].output, "hi\n");
    EXPECT_EQ(entries[1].outputSha256, SignedApproval::sha256Hex("hi\n"));

    // Still due in tasks.json, but claimed: it never runs again, and nothing is published.
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(published.size(), 1u);
    EXPECT_EQ(log().size(), 2u);
}

TEST_F(RemoteScriptJobsTest, TickWithTheSwitchOffDoesNothing) {
    addTasks({signedTask("s-1", scriptRequest("echo hi\n"), "n-0000000011")});
    leaveRunning("s-old", std::nullopt);
    EXPECT_TRUE(tick(false).empty());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(log().size(), 1u);  // not even reconciled
}

TEST_F(RemoteScriptJobsTest, ARedScriptIsRefusedAndNeverRun) {
    addTasks({signedTask("s-red", scriptRequest("sudo ls\n"), "n-0000000012")});
    EXPECT_EQ(tick(), std::vector<std::string>{"s-red"});
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(published, std::vector<std::string>{"s-red"});
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].result, "refused");
    EXPECT_EQ(log()[0].why, "request s-red is a script Quellit can't read in full; it is never run");
}

TEST_F(RemoteScriptJobsTest, TickAlsoSettlesAnInterruptedRun) {
    leaveRunning("s-old", R"({"state":"running","pid":)" + std::to_string(deadPid()) + "}");
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(published, std::vector<std::string>{"s-old"});
    EXPECT_EQ(log().back().result, "interrupted");
}

TEST_F(RemoteScriptJobsTest, ReconcileSettlesRunsLeftRunning) {
    struct Case {
        const char* name;
        std::optional<std::string> runFile;
        bool alive;
        std::optional<RemoteAuditEntry> expected;  // absent: nothing written
    };
    RemoteAuditEntry base;
    base.kind = "script";
    base.at = SignedApproval::stamp(fixtureNow);
    base.scriptSha256 = std::string(64, 'a');
    auto interrupted = base;
    interrupted.result = "interrupted";
    interrupted.why = "Quellit stopped before it saw the script end";
    auto finished = base;
    finished.result = "failed";
    finished.exit = 3;
    finished.durationMs = 40;
    finished.output = "boom\n";
    finished.outputSha256 = SignedApproval::sha256Hex("boom\n");
    finished.hidden = 1;
    auto unknownState = base;
    unknownState.result = "interrupted";
    const std::vector<Case> cases = {
        {"dead runner", R"({"state":"running","pid":4242})", false, interrupted},
        {"living runner", R"({"state":"running","pid":4242})", true, std::nullopt},
        {"claimed, living", R"({"state":"claimed","pid":4242})", true, std::nullopt},
        {"no run file", std::nullopt, true, interrupted},
        {"run file without pid", R"({"state":"running"})", true, interrupted},
        {"run file not an object", "[1]", true, interrupted},
        {"pid too large", R"({"state":"running","pid":4294967296})", true, interrupted},
        {"finished run", R"({"state":"failed","exitCode":3,"durationMs":40,"output":"boom\n","hidden":1,"pid":1})", true,
         finished},
        {"already-handled state", R"({"state":"already-handled"})", true, unknownState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalFolders own;
        folders.files = own.files;
        published.clear();
        const std::string id = "r-1";
        leaveRunning(id, c.runFile);
        const auto settled = RemoteScriptJobs::reconcile(folders.files, {}, publish, fixtureNow,
                                                         [&](int pid) { return pid == 4242 && c.alive; });
        const auto entries = log();
        if (!c.expected) {
            EXPECT_TRUE(settled.empty());
            EXPECT_TRUE(published.empty());
            EXPECT_EQ(entries.size(), 1u);
            continue;
        }
        EXPECT_EQ(settled, std::vector<std::string>{id});
        EXPECT_EQ(published, std::vector<std::string>{id});
        ASSERT_EQ(entries.size(), 2u);
        auto expected = *c.expected;
        expected.id = id;
        EXPECT_EQ(entries[1], expected);
        // The final line is written once: a second pass finds nothing to settle.
        EXPECT_TRUE(RemoteScriptJobs::reconcile(folders.files, {}, publish, fixtureNow, [](int) { return false; }).empty());
        EXPECT_EQ(log().size(), 2u);
    }
}

TEST_F(RemoteScriptJobsTest, ReconcileSkipsNamesItMustNotTouch) {
    leaveRunning("in-flight", std::nullopt);
    leaveRunning(std::string(81, 'a'), std::nullopt);
    leaveRunning(".DS_Store", std::nullopt);
    ASSERT_TRUE(RemoteApply::claim("no-log", folders.files));
    const auto settled = RemoteScriptJobs::reconcile(folders.files, {"in-flight"}, publish, fixtureNow);
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(log().size(), 3u);
    // Without a claims folder there is nothing to do.
    ApprovalFolders empty;
    EXPECT_TRUE(RemoteScriptJobs::reconcile(empty.files, {}, publish, fixtureNow).empty());
}

TEST(RemoteScriptJobsLivenessTest, SignalZeroTellsLivingFromGone) {
    EXPECT_TRUE(RemoteScriptJobs::processAlive(static_cast<int>(::getpid())));
    EXPECT_FALSE(RemoteScriptJobs::processAlive(deadPid()));
    EXPECT_FALSE(RemoteScriptJobs::processAlive(0));
    EXPECT_FALSE(RemoteScriptJobs::processAlive(-1));
}

// A stand-in for the helper program: records its calls, standard input and environment, and
// answers a run with some noise, the outcome line and an empty line.
fs::path writeHelper(const fs::path& folder, const std::string& outcomeLine) {
    const fs::path helper = folder / "helper.sh";
    TestSupport::writeText(helper, "#!/bin/sh\n"
                                   "dir=\"$(dirname \"$0\")\"\n"
                                   "echo \"$1 $2 $3 $#\" >> \"$dir/calls.txt\"\n"
                                   "if [ \"$1\" = remote-script-run ]; then\n"
                                   "  cat > \"$dir/stdin.txt\"\n"
                                   "  env > \"$dir/env.txt\"\n"
                                   "  echo starting\n"
                                   "  echo '" + outcomeLine + "'\n"
                                   "  echo\n"
                                   "fi\n");
    fs::permissions(helper, fs::perms::owner_all);
    return helper;
}

TEST_F(RemoteScriptJobsTest, StandardRunnerPublishesThenRunsTheHelper) {
    const fs::path helper = writeHelper(folders.temp.path(), R"({"state":"timeout","durationMs":30000,"output":"x"})");
    const std::string text = scriptRequest("echo hi\n");
    const auto parsed = std::get<RemoteScriptText::Parsed>(RemoteScriptText::parse(text));
    const Environment env = {{"PATH", "/usr/bin:/bin"}, {"MARK", "yes"}};
    const auto result = RemoteScriptJobs::runner(helper, env)("s-9", text, parsed);
    EXPECT_EQ(result, (RemoteScriptOutcome{"timeout", std::nullopt, 30000, "x", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(TestSupport::readText(folders.temp / "calls.txt"), "remote-publish --id s-9 3\nremote-script-run --id s-9 3\n");
    EXPECT_EQ(TestSupport::readText(folders.temp / "stdin.txt"), text);
    const std::string env_ = TestSupport::readText(folders.temp / "env.txt");
    EXPECT_NE(env_.find("MARK=yes\n"), std::string::npos);
    EXPECT_EQ(env_.find("HOME="), std::string::npos);
    EXPECT_TRUE(RemoteScriptJobs::publish(helper, "s-9", env));
}

TEST_F(RemoteScriptJobsTest, RunnerOutputWithoutAnOutcomeIsInterrupted) {
    const fs::path helper = writeHelper(folders.temp.path(), "not json");
    const std::string text = scriptRequest("echo hi\n");
    const auto parsed = std::get<RemoteScriptText::Parsed>(RemoteScriptText::parse(text));
    const auto result = RemoteScriptJobs::runner(helper, {})("s-9", text, parsed);
    EXPECT_EQ(result.result, "interrupted");
    EXPECT_EQ(result.why, "Quellit could not read how the script ended");
}

TEST_F(RemoteScriptJobsTest, AMissingHelperIsRefusedRecordedAndPublished) {
    const fs::path missing = folders.temp / "no-such-helper";
    EXPECT_FALSE(RemoteScriptJobs::publish(missing, "s-1", {}));
    runner = RemoteScriptJobs::runner(missing, {});
    addTasks({signedTask("s-1", scriptRequest("echo hi\n"), "n-0000000013")});
    EXPECT_EQ(tick(), std::vector<std::string>{"s-1"});
    EXPECT_EQ(published, std::vector<std::string>{"s-1"});
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].result, "refused");
    EXPECT_EQ(entries[1].why, "Quellit could not start its runner");
}

}  // namespace
}  // namespace ApprovalCore
