#include "ApprovalCore/WorkModeAllow.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModeHashing.h"
#include "WorkModeRepoTestSupport.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedRepo;
using TestSupport::TempDir;
using TestSupport::writeText;

const std::string general =
    "Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or deploy of an allowed repo, "
    "listed scripts). This one needs your touch.";
const std::string quoting = "The command uses shell quoting or special characters. It needs your touch.";
const std::string noRepo = "This Mac can’t check the repository this command acts on. It needs your touch.";
const std::optional<std::string> allowed;

// A repository context whose folders all have a clean GitHub origin of Kestrow and a Vercel link.
ScriptedRepo cleanRepo() {
    ScriptedRepo repo;
    repo.config[{"--get-all", "remote.origin.url"}] = "git@github.com:Kestrow/tools.git";
    repo.links["/home/a/site"] = "team/prj";
    return repo;
}

WorkModePolicy testPolicy() {
    WorkModePolicy policy = WorkModePolicy::standard();
    policy.vercelProjects = {"~/site", "/home/a/unlinked"};
    policy.vercelLinks = std::map<std::string, std::string>{{"~/site", "team/prj"}};
    policy.mergeRepos = std::vector<std::string>{"Kestrow/tools", "Kestrow/vostra-app"};
    return policy;
}

const WorkModeAllowRule listedRule = WorkModeAllowRule::make("~/bin/run.sh", "/home/a/bin/run.sh", "aa", std::nullopt,
                                                             std::nullopt, "bb");

struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> reason;
};

// Judged by shape and the policy alone, as the attestation signer does without a hash.
TEST(WorkModeAllow, ShapesWithoutContext) {
    const std::vector<WorkModeAllowRule> allow = {
        listedRule,
        WorkModeAllowRule::make("~/bin/two words.sh", "/home/a/bin/x", "aa", std::nullopt, std::nullopt, "bb"),
        WorkModeAllowRule::make("~/bin/py.py", "/home/a/bin/py.py", "aa", std::nullopt, "python3", "bb"),
        WorkModeAllowRule::make("~/bin/old.sh", "/home/a/bin/old.sh", "aa"),
        WorkModeAllowRule::make("~/bin/old.sh", "/home/a/bin/old.sh", "aa", std::nullopt, std::nullopt, "bb"),
        WorkModeAllowRule::make("~/.config/tolvane/x.sh", "/home/a/.config/tolvane/x.sh", "aa", std::nullopt,
                                std::nullopt, "bb"),
        WorkModeAllowRule::make("/opt/y.sh", "/home/a/.config/Tolvane/y.sh", "aa", std::nullopt, std::nullopt, "bb"),
    };
    const std::vector<Case> cases = {
        {"listed script", "~/bin/run.sh", allowed},
        {"listed script with arguments", "~/bin/run.sh  --fast  now", allowed},
        {"listed script with a quote", "~/bin/run.sh 'x'", quoting},
        {"semicolon", "~/bin/run.sh;", quoting},
        {"pipe", "~/bin/run.sh | cat", quoting},
        {"dollar", "~/bin/run.sh $HOME", quoting},
        {"tab", "~/bin/run.sh\tx", quoting},
        {"only spaces", "   ", "Empty command."},
        {"empty", "", quoting},
        {"empty after the prefix", "cd /w && ", quoting},
        {"listed script behind a prefix", "cd /home/a && ~/bin/run.sh", general},
        {"prefix with ..", "cd /w/../x && gh pr create --fill", general},
        {"relative prefix", "cd w && gh pr create --fill", general},
        {"rule with a space never matches", "~/bin/two words.sh", general},
        {"first matching rule decides", "~/bin/old.sh", general},
        {"interpreter and script", "python3 ~/bin/py.py --days 3", allowed},
        {"script without its interpreter", "~/bin/py.py", general},
        {"interpreter switch after the script", "python3 ~/bin/py.py -c x", general},
        {"loader switch after the script", "python3 ~/bin/py.py --loader x", general},
        {"interpreter switch after a plain script", "~/bin/run.sh --require x", general},
        {"touch-only folder as written", "~/.config/tolvane/x.sh", "Scripts under ~/.config/tolvane/ always need your touch."},
        {"touch-only folder by file", "/opt/y.sh", "Scripts under ~/.config/tolvane/ always need your touch."},
        {"unknown command", "rm -rf /home/a/x", general},
        {"pull request needs a prefix", "gh pr create --fill", general},
        {"pull request", "cd ~/w/tools && gh pr create --fill --base main --draft", allowed},
        {"pull request, fill-first", "cd /w && gh pr create --fill-first", allowed},
        {"pull request without fill", "cd /w && gh pr create --draft", general},
        {"pull request with a title", "cd /w && gh pr create --fill --title x", general},
        {"value switch at the end", "cd /w && gh pr create --fill --base", general},
        {"value that looks like a switch", "cd /w && gh pr create --fill --base -x", general},
        {"value with a colon", "cd /w && gh pr create --fill --head a:b", general},
        {"other pr command", "cd /w && gh pr close 3", general},
        {"gh pr alone", "gh pr", general},
        {"push without context", "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/f",
         allowed},
        {"push of main", "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/main:refs/heads/main",
         general},
        {"push of a release branch",
         "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/Release/2:refs/heads/Release/2", general},
        {"push to another branch", "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/g",
         general},
        {"push with hooks on", "git -C ~/w/tools -c core.hooksPath=/tmp push origin refs/heads/f:refs/heads/f", general},
        {"push with a word more",
         "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/f --force", general},
        {"push with a bad remote", "git -C ~/w/tools -c core.hooksPath=/dev/null push a..b refs/heads/f:refs/heads/f",
         general},
        {"push from a relative folder", "git -C w -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/f",
         general},
        {"push behind a prefix",
         "cd /w && git -C /w -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/f", general},
        {"merge", "gh pr merge 12 --squash --repo Kestrow/tools", allowed},
        {"merge with -R", "gh pr merge 12 -R kestrow/TOOLS --delete-branch", allowed},
        {"merge of an unlisted repo", "gh pr merge 12 --repo Kestrow/other",
         "Work mode merges only the repos you listed (work-policy merge-repo add). Merging Kestrow/other needs your touch."},
        {"merge of a touch-only repo", "gh pr merge 12 --repo Kestrow/vostra-app",
         "Merging Kestrow/vostra-app always needs your touch."},
        {"merge of another owner", "gh pr merge 12 --repo someone/tools", general},
        {"merge without a number", "gh pr merge --repo Kestrow/tools", general},
        {"merge with two repos", "gh pr merge 12 -R Kestrow/tools -R Kestrow/tools", general},
        {"merge without a repo", "gh pr merge 12 --squash", general},
        {"merge with a bad repo", "gh pr merge 12 --repo Kestrow", general},
        {"merge behind a prefix", "cd /w && gh pr merge 12 --repo Kestrow/tools", general},
        {"merge with another switch", "gh pr merge 12 --admin --repo Kestrow/tools", general},
        {"preview deploy without context", "vercel deploy ~/site", allowed},
        {"deploy of a listed folder by its full path", "vercel deploy /home/a/site", allowed},
        {"deploy of a listed folder by a longer path", "vercel deploy /home/a/site/", "Only folders you listed can be deployed by Work mode. This one needs your touch."},
        {"deploy of an unlisted folder", "vercel deploy ~/other",
         "Only folders you listed can be deployed by Work mode. This one needs your touch."},
        {"deploy with another switch", "vercel deploy ~/site --prebuilt", general},
        {"deploy with two more words", "vercel deploy ~/site --prod now", general},
        {"deploy behind a prefix", "cd /w && vercel deploy ~/site", general},
    };
    const WorkModePolicy policy = testPolicy();
    const std::optional<WorkModeRepoContext> repo = cleanRepo().context();
    for (const Case& c : cases) EXPECT_EQ(WorkModeAllow::reason(c.text, allow, nullptr, nullptr, policy, repo), c.reason) << c.name;
}

TEST(WorkModeAllow, RepositoryChecksInContext) {
    const WorkModePolicy policy = testPolicy();
    const std::string push = "git -C ~/w/tools -c core.hooksPath=/dev/null push origin refs/heads/f:refs/heads/f";
    const auto judge = [&](const std::string& text, std::optional<WorkModeRepoContext> repo) {
        return WorkModeAllow::reason(text, {}, nullptr, nullptr, policy, std::move(repo), true);
    };

    ScriptedRepo clean = cleanRepo();
    EXPECT_EQ(judge(push, clean.context()), allowed);
    EXPECT_EQ(judge(push, std::nullopt), noRepo);
    ScriptedRepo rewritten = cleanRepo();
    rewritten.config[{"--get-regexp", "^url\\..*\\.(insteadof|pushinsteadof)$"}] = "url.x.insteadof y";
    EXPECT_EQ(judge(push, rewritten.context()),
              "Work mode won’t push there: a url rewrite (insteadOf) is configured. It needs your touch.");
    ScriptedRepo defaultBranch = cleanRepo();
    defaultBranch.runs[{"symbolic-ref", "-q", "refs/remotes/origin/HEAD"}] = GitRun{0, "refs/remotes/origin/F"};
    EXPECT_EQ(judge(push, defaultBranch.context()),
              "Work mode won’t push f: it is origin’s default branch. It needs your touch.");
    ScriptedRepo pushed = cleanRepo();
    judge(push, pushed.context());
    EXPECT_EQ(pushed.asked.front().front(), "/home/a/w/tools");

    const std::string create = "cd ~/w/tools && gh pr create --fill";
    EXPECT_EQ(judge(create, clean.context()), allowed);
    EXPECT_EQ(judge(create, std::nullopt), noRepo);
    ScriptedRepo foreign;
    foreign.config[{"--get-all", "remote.origin.url"}] = "https://github.com/someone/tools";
    EXPECT_EQ(judge(create, foreign.context()),
              "Work mode won’t open that PR: origin is not a GitHub repo of Kestrow or Morvathen. It needs your touch.");

    // Merges never consult the repository context.
    EXPECT_EQ(judge("gh pr merge 3 --repo Kestrow/tools", std::nullopt), allowed);

    // A browser step consults the approved sites only in context.
    const std::string step =
        "browser-act v1\nsite: claude.ai\ntab: 1\ndo: key · ask\neffect: asks Claude a question (an AI chat, not a "
        "public post)\ncounts as: an AI chat question, not a post\ntext: 5 chars · sha256 0123456789abcdef (shown in "
        "full below)\nafter reading: claude.ai\ngravik: no concerns\nsession: ses_1\nelement: fp 1\nrequest: p_01234567";
    EXPECT_EQ(WorkModeAllow::reason(step, {}, nullptr, nullptr, policy, std::nullopt), allowed);
    EXPECT_NE(judge(step, std::nullopt), allowed);
    EXPECT_EQ(judge("Unlock gmail-quomo for 5 minutes: check mail", std::nullopt), allowed);
    EXPECT_NE(judge("Unlock gmail-quomo for 6 minutes: check mail", std::nullopt), allowed);
}

TEST(WorkModeAllow, DeploysInContext) {
    const std::string unlinked = "~/site isn’t linked to the Vercel project you listed (or its link can’t be read safely). It needs your touch.";
    struct DeployCase {
        std::string name;
        std::string text;
        std::function<void(WorkModePolicy&, ScriptedRepo&)> change;
        std::optional<std::string> reason;
    };
    const std::vector<DeployCase> cases = {
        {"preview", "vercel deploy ~/site", [](auto&, auto&) {}, allowed},
        {"production", "vercel deploy ~/site --prod", [](auto&, auto&) {}, allowed},
        {"listed without a project", "vercel deploy /home/a/unlinked", [](auto&, auto&) {},
         "/home/a/unlinked was listed without its Vercel project (list it again with its <orgId>/<projectId>). It needs your touch."},
        {"links absent", "vercel deploy ~/site", [](auto& p, auto&) { p.vercelLinks.reset(); },
         "~/site was listed without its Vercel project (list it again with its <orgId>/<projectId>). It needs your touch."},
        {"linked elsewhere", "vercel deploy ~/site", [](auto&, auto& r) { r.links["/home/a/site"] = "team/other"; }, unlinked},
        {"link unreadable", "vercel deploy ~/site", [](auto&, auto& r) { r.links.clear(); }, unlinked},
        {"production before classification", "vercel deploy ~/site --prod",
         [](auto& p, auto&) { p.touchOnlyVercelProjects.reset(); },
         "~/site was listed before production deploys were classified (list it again). Deploying it to production needs your touch."},
        {"preview before classification", "vercel deploy ~/site", [](auto& p, auto&) { p.touchOnlyVercelProjects.reset(); },
         allowed},
        {"touch-only project", "vercel deploy ~/site --prod",
         [](auto& p, auto&) { p.touchOnlyVercelProjects = std::vector<std::string>{"TEAM/PRJ"}; },
         "team/prj was listed as a touch-only Vercel project. Deploying it to production always needs your touch."},
        {"origin problem", "vercel deploy ~/site --prod",
         [](auto&, auto& r) { r.config[{"--get-all", "remote.origin.url"}] = "git@github.com:Kestrow/vostra-app"; },
         "Work mode can’t vouch for ~/site in production: it is Kestrow/vostra-app, which always needs your touch. It needs your touch."},
    };
    for (const DeployCase& c : cases) {
        WorkModePolicy policy = testPolicy();
        ScriptedRepo repo = cleanRepo();
        c.change(policy, repo);
        EXPECT_EQ(WorkModeAllow::reason(c.text, {}, nullptr, nullptr, policy, repo.context(), true), c.reason) << c.name;
    }
    EXPECT_EQ(WorkModeAllow::reason("vercel deploy ~/site", {}, nullptr, nullptr, testPolicy(), std::nullopt, true), noRepo);
}

TEST(WorkModeAllow, ListedScriptsArePinnedByContent) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    const fs::path script = dir / "bin/run.sh";
    writeText(script, "#!/bin/sh\necho ok\n");
    const std::string path = script.string();
    const auto fileHash = *WorkMode::fileSHA256(path);
    const auto treeHash = *WorkMode::treeSHA256((dir / "bin").string());
    const WorkModePolicy policy = WorkModePolicy::standard();
    const WorkModeAllow::PathHash hash = &WorkMode::fileSHA256;

    const auto judge = [&](const WorkModeAllowRule& rule) {
        return WorkModeAllow::reason(path, {rule}, hash, nullptr, policy, std::nullopt);
    };
    const auto made = WorkModeAllowRule::make(path, path, platform::uppercased(fileHash), std::nullopt, std::nullopt,
                                              platform::uppercased(treeHash));
    EXPECT_EQ(judge(made), allowed);
    // Read from the file as written, an upper-case hash never matches.
    const auto decoded = WorkModeAllowRule::fromJson(platform::Json{
        {"path", path}, {"file", path}, {"sha256", platform::uppercased(fileHash)}, {"treeSHA256", treeHash}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(judge(*decoded), "The script " + path + " changed since it was allowed. It needs your touch.");
    // Without a hash function the file is not read at all.
    const auto stale = WorkModeAllowRule::make(path, "/nowhere/run.sh", "00", std::nullopt, std::nullopt, "00");
    EXPECT_EQ(WorkModeAllow::reason(path, {stale}, nullptr, nullptr, policy, std::nullopt), allowed);

    writeText(dir / "bin/helper.sh", "echo ./x\n");
    EXPECT_EQ(judge(made), "A file next to " + path + " changed since it was allowed. It needs your touch.");
    const auto withHelper = WorkModeAllowRule::make(path, path, fileHash, std::nullopt, std::nullopt,
                                                    *WorkMode::treeSHA256((dir / "bin").string()));
    EXPECT_EQ(judge(withHelper), allowed);
    // The tree hash passed in stands in for the computed one.
    EXPECT_EQ(WorkModeAllow::reason(path, {withHelper}, hash, [](const std::string&) { return std::optional<std::string>("x"); },
                                    policy, std::nullopt),
              "A file next to " + path + " changed since it was allowed. It needs your touch.");

    writeText(dir / "bin/helper.sh", "cat ../secret\n");
    const auto mentioning = WorkModeAllowRule::make(path, path, fileHash, std::nullopt, std::nullopt,
                                                    *WorkMode::treeSHA256((dir / "bin").string()));
    EXPECT_EQ(judge(mentioning),
              "The script " + path + " uses files outside its folder (../), which Work mode can’t pin. It needs your touch.");

    writeText(script, "#!/bin/sh\necho ok!\n");
    EXPECT_EQ(judge(mentioning), "The script " + path + " changed since it was allowed. It needs your touch.");
}

}  // namespace
}  // namespace ApprovalCore
