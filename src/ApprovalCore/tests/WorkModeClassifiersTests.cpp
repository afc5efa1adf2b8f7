#include "ApprovalCore/WorkModeClassifiers.h"

#include "ApprovalCore/SignedApproval.h"
#include "WorkModeRepoTestSupport.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using testing::ScriptedRepo;

// Clears the process-wide classifiers when the test ends, whatever it installed.
struct Uninstall {
    ~Uninstall() { WorkModeVerify::installClassifiers(std::nullopt); }
};

WorkModeVerify::Inputs accepted(const std::string& action) {
    WorkModeVerify::Inputs in;
    in.request = SignedApprovalRequest::make(1, action, std::nullopt, "n1", "2026-01-01T00:00:00.000Z",
                                             "2026-01-01T00:10:00.000Z");
    in.risk = WorkModeRisk{1, std::nullopt, {}};
    in.released = true;
    in.gateAccepted = true;
    return in;
}

TEST(WorkModeClassifiers, TheRealScreensDecideTheVerifiersRules) {
    Uninstall uninstall;
    ScriptedRepo repo;
    repo.config[{"--get-all", "remote.origin.url"}] = "https://github.com/Kestrow/tools";
    WorkModeVerify::installClassifiers(WorkModeClassifiers::make(repo.context()));

    EXPECT_EQ(WorkModeVerify::problem(accepted("gh pr merge 4 --repo Kestrow/Ostrel")), std::nullopt);
    EXPECT_EQ(WorkModeVerify::problem(accepted("cd ~/tools && gh pr create --fill")), std::nullopt);
    EXPECT_EQ(repo.asked.front().front(), "/home/a/tools");
    EXPECT_EQ(WorkModeVerify::problem(accepted("rm -rf ~/tools")),
              "signed by Work mode: Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or "
              "deploy of an allowed repo, listed scripts). This one needs your touch.");
    EXPECT_EQ(WorkModeVerify::problem(accepted("gh pr merge 4 --repo Kestrow/refunds")),
              "signed by Work mode: Money always needs your touch.");
    auto unscreened = accepted("gh pr merge 4 --repo Kestrow/Ostrel");
    unscreened.risk.reset();
    EXPECT_EQ(WorkModeVerify::problem(unscreened),
              "signed by Work mode: This request has no risk check (asked by an older Quellit). It needs your touch.");

    // Scripts are checked against Work mode's own file hash unless the caller gives one.
    auto script = accepted("/nowhere/run.sh");
    script.allow = {WorkModeAllowRule::make("/nowhere/run.sh", "/nowhere/run.sh", "aa", std::nullopt, std::nullopt, "bb")};
    EXPECT_EQ(WorkModeVerify::problem(script),
              "signed by Work mode: The script /nowhere/run.sh changed since it was allowed. It needs your touch.");

    const auto classifiers = WorkModeClassifiers::make(std::nullopt);
    EXPECT_EQ(classifiers.gmailUnlockWindow("Unlock gmail-morvath for 10 minutes: read it"), 10);
    EXPECT_EQ(classifiers.gmailUnlockWindow("Unlock gmail-morvath for 11 minutes: read it"), std::nullopt);
    EXPECT_EQ(classifiers.allowReason("cd ~/tools && gh pr create --fill", {}, nullptr, WorkModePolicy::standard()),
              "This Mac can’t check the repository this command acts on. It needs your touch.");
}

TEST(WorkModeClassifiers, InstallSystemFillsEveryHook) {
    Uninstall uninstall;
    WorkModeClassifiers::installSystem();
    EXPECT_EQ(WorkModeVerify::problem(accepted("gh pr merge 4 --repo Kestrow/Ostrel")), std::nullopt);
    EXPECT_NE(WorkModeVerify::problem(accepted("make test")), std::nullopt);
}

}  // namespace
}  // namespace ApprovalCore
