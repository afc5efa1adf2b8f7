// verify, status and hash as a caller runs them: the verdict line, the channel and the status.
#include "IsolatedHome.h"

#include "OstrelApprove/ApproveCommand.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

using ApproveHarness::Outcome;
using ApproveHarness::Signing;

class VerifyCommand : public IsolatedHome {};

TEST_F(VerifyCommand, VerifiesOnceAndThenRefusesTheReplay) {
    const std::string action = "git push origin feature/login";
    const auto task = home.addSignedTask("req-1", action, *phone);

    const Outcome first = approve({"verify", "req-1", "--action", action});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "VERIFIED req-1 approved by Anna’s iPhone with Face ID at " + task.signedAt +
                             " for sha256:" + task.actionHash + "\n");
    EXPECT_EQ(first.err, "");
    const auto book = home.readJson(used());
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0]["nonce"], task.nonce);
    EXPECT_EQ(book[0]["id"], "req-1");

    const Outcome again = approve({"verify", "req-1", "--action", action});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out.rfind("NOT VERIFIED: request req-1 was already used", 0), 0u) << again.out;
    EXPECT_EQ(home.readJson(used()).size(), 1u);
}

TEST_F(VerifyCommand, RefusesWhatWasNotApprovedAndSpendsNothing) {
    const std::string action = "rm -rf build";
    home.addSignedTask("good", action, *phone);
    home.addSignedTask("declined", action, *phone, Signing{.decision = "decline"});
    home.addSignedTask("expired", action, *phone, Signing{.expiresIn = -60, .signedAgo = 120});
    ApproveHarness::OpenSslKey stranger(home.keyFolder("stranger"));
    home.addSignedTask("stranger", action, stranger);
    home.addPendingTask("waiting", action);

    struct Case {
        std::string id;
        std::string action;
        std::string reasonStart;
    };
    const std::vector<Case> cases = {
        {"good", "rm -rf build ", "the action does not match the one requested"},
        {"missing", action, "no approval request with id missing"},
        {"declined", action, "request declined was declined"},
        {"expired", action, "request expired expired at"},
        {"stranger", action, "signed by an unknown device (" + stranger.deviceId() + ")"},
        {"waiting", action, "request waiting has no signature"},
    };
    for (const auto& c : cases) {
        const Outcome result = approve({"verify", c.id, "--action", c.action});
        EXPECT_EQ(result.status, 1) << c.id;
        EXPECT_EQ(result.out.rfind("NOT VERIFIED: " + c.reasonStart, 0), 0u) << c.id << ": " << result.out;
        EXPECT_EQ(result.err, "") << c.id;
    }
    EXPECT_FALSE(std::filesystem::exists(used()));
}

TEST_F(VerifyCommand, AMalformedLineStillAnswersWithAVerdictLine) {
    const std::string usageReason = "NOT VERIFIED: usage: ostrel-approve verify <id> --action \"<exact text>\"\n";
    const std::string actionReason =
        "NOT VERIFIED: give the exact action with --action \"<text>\" or --action-file <path>\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"verify"}, usageReason},
        {{"verify", "--action", "x"}, usageReason},
        {{"verify", "req-1"}, actionReason},
        {{"verify", "req-1", "--action"}, actionReason},
        {{"verify", "req-1", "--action-file", (home.path() / "missing.txt").string()}, actionReason},
    };
    home.addSignedTask("req-1", "x", *phone);
    for (const auto& c : cases) {
        const Outcome result = approve(c.args);
        EXPECT_EQ(result.status, 1) << c.args.size();
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(used()));
}

TEST_F(VerifyCommand, AnActionFileKeepsItsFinalLineFeed) {
    const auto file = home.keyFolder("action.txt");
    TestSupport::writeText(file, "deploy\n");
    home.addSignedTask("with-lf", "deploy\n", *phone);

    const Outcome typed = approve({"verify", "with-lf", "--action", "deploy"});
    EXPECT_EQ(typed.status, 1);
    EXPECT_EQ(typed.out.rfind("NOT VERIFIED: the action does not match", 0), 0u) << typed.out;

    const Outcome fromFile = approve({"verify", "with-lf", "--action-file", file.string()});
    EXPECT_EQ(fromFile.status, 0) << fromFile.out;
    EXPECT_NE(fromFile.out.find("for sha256:" + ApproveHarness::sha256Hex("deploy\n")), std::string::npos);
}

TEST_F(VerifyCommand, TheFirstOfTwoActionsIsTheOneVerified) {
    home.addSignedTask("two", "second", *phone);
    EXPECT_EQ(approve({"verify", "two", "--action", "first", "--action", "second"}).status, 1);
    EXPECT_EQ(approve({"verify", "two", "--action", "second", "--action", "first"}).status, 0);
}

TEST_F(VerifyCommand, FollowsThePasswordDatabaseNotTheEnvironment) {
    // An approval that exists only under $HOME must not be found: the approval folders follow
    // the home of the password database.
    ApproveHarness::Home elsewhere;
    elsewhere.enroll(*phone, "Anna’s iPhone");
    elsewhere.addSignedTask("req-env", "ls", *phone);
    const Outcome result = approve({"verify", "req-env", "--action", "ls"}, {"", {{"HOME", elsewhere.path().string()}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT VERIFIED: no approval request with id req-env\n");
}

TEST_F(VerifyCommand, OneApprovalVerifiesOnceAcrossConcurrentRuns) {
    home.addSignedTask("race", "make release", *phone);
    const int runs = 8;
    TestSupport::TempDir outputs;
    const auto statuses = TestSupport::inChildren(runs, [&](int index) {
        const Outcome result = approve({"verify", "race", "--action", "make release"});
        std::ofstream(outputs / std::to_string(index)) << result.out;
        return result.status;
    });
    int verified = 0;
    for (int i = 0; i < runs; ++i) {
        const std::string out = TestSupport::readText(outputs / std::to_string(i));
        if (out.rfind("VERIFIED race approved by", 0) == 0) {
            ++verified;
            EXPECT_EQ(statuses[static_cast<size_t>(i)], 0);
        } else {
            EXPECT_EQ(out.rfind("NOT VERIFIED: ", 0), 0u) << out;
            EXPECT_EQ(statuses[static_cast<size_t>(i)], 1);
        }
    }
    EXPECT_EQ(verified, 1);
    EXPECT_EQ(home.readJson(used()).size(), 1u);
}

TEST_F(VerifyCommand, ABusyBookRefusesAfterTheWaitAndWritesNothing) {
    home.addSignedTask("busy", "deploy", *phone);
    const auto lockPath = home.configDir() / "approvals-used.json.lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Outcome result = approve({"verify", "busy", "--action", "deploy"});
    ::close(fd);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "NOT VERIFIED: approvals-used.json is busy; try again\n");
    EXPECT_FALSE(std::filesystem::exists(used()));
    // The approval was not spent: it verifies once the lock is free.
    EXPECT_EQ(approve({"verify", "busy", "--action", "deploy"}).status, 0);
}

TEST_F(VerifyCommand, ADamagedBookRefusesAndIsKept) {
    home.addSignedTask("req", "deploy", *phone);
    TestSupport::writeText(used(), "[{\"nonce\": ");
    const Outcome result = approve({"verify", "req", "--action", "deploy"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("damaged"), std::string::npos) << result.out;
    EXPECT_EQ(TestSupport::readText(used()), "[{\"nonce\": ");
}

class StatusCommand : public IsolatedHome {};

TEST_F(StatusCommand, ReportsWithoutSpendingAndDemandsAUsedTouchApproval) {
    const auto task = home.addSignedTask("req-s", "deploy", *phone);
    const std::string prefix = "STATUS approved \u00B7 request req-s \u00B7 expires ";

    const Outcome before = approve({"status", "req-s"});
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.out.rfind(prefix, 0), 0u) << before.out;
    EXPECT_EQ(approve({"status", "req-s", "--require-touch"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(used()));

    ASSERT_EQ(approve({"verify", "req-s", "--action", "deploy"}).status, 0);
    const Outcome after = approve({"status", "req-s", "--require-touch"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out.rfind("STATUS used \u00B7 request req-s", 0), 0u) << after.out;

    const Outcome missing = approve({"status", "nope"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "STATUS not-found \u00B7 request nope \u00B7 no approval request with that id\n");
    EXPECT_EQ(approve({"status", "nope", "--require-touch"}).status, 1);
}

class UsageAndHash : public IsolatedHome {};

TEST_F(UsageAndHash, BadUsageWritesTheUsageToStandardErrorWithStatusTwo) {
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"frobnicate"},
        {"VERIFY", "x", "--action", "y"},
        {"status"},
        {"status", "--require-touch"},
        {"hash"},
        {"hash", "--action"},
        {"work-allow", "hash"},
        {"work-allow", "frobnicate", "/x"},
        {"work-policy", "merge-repo", "add"},
        {"work-policy", "merge-repo", "toggle", "a/b", "--approval", "r"},
    };
    for (const auto& args : lines) {
        const Outcome result = approve(args);
        EXPECT_EQ(result.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, OstrelApprove::usageText() + "\n");
    }
}

TEST_F(UsageAndHash, HashPrintsTheSHA256OfTheExactText) {
    const Outcome abc = approve({"hash", "--action", "abc"});
    EXPECT_EQ(abc.status, 0);
    EXPECT_EQ(abc.out, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
    const auto file = home.keyFolder("a.txt");
    TestSupport::writeText(file, "abc\n");
    EXPECT_EQ(approve({"hash", "--action-file", file.string()}).out, "sha256:" + ApproveHarness::sha256Hex("abc\n") + "\n");
}

class OrderCommand : public IsolatedHome {};

TEST_F(OrderCommand, AMalformedOrderLineAnswersWithAVerdictLine) {
    const std::string usageLine =
        "NOT VERIFIED: usage: ostrel-approve verify --order <messageId> --topic <topicId> --action \"<exact text>\"\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"verify", "--order", "--topic", "t1", "--action", "x"}, usageLine},
        {{"verify", "--order", "m1", "--action", "x"}, usageLine},
        {{"verify", "--order", "m1", "--topic"}, usageLine},
        {{"verify", "--order", "m1", "--topic", "t1"},
         "NOT VERIFIED: give the exact action with --action \"<text>\" or --action-file <path>\n"},
    };
    for (const auto& c : cases) {
        const Outcome result = approve(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(OrderCommand, AnOrderThatIsNotOnTheBoardIsRejected) {
    const Outcome result = approve({"verify", "--order", "m1", "--topic", "t1", "--action", "deploy"},
                                   {"", {{"CLAUDE_CODE_SESSION_ID", std::nullopt}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.rfind("NOT VERIFIED: ", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

}  // namespace
