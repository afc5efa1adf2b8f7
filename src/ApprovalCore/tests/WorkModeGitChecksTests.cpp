#include "ApprovalCore/WorkModeGitChecks.h"

#include "WorkModeRepoTestSupport.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using namespace WorkModeAllow;
using testing::ScriptedRepo;
using testing::TestRepo;

TEST(WorkModeGitChecks, FeatureBranchesAndRefspecs) {
    struct Case {
        std::string branch;
        bool feature;
    };
    const std::vector<Case> cases = {
        {"feature/login", true}, {"fix-42", true},       {"main", false},        {"Main", false},
        {"HEAD", false},         {"gh-pages", false},    {"develop", false},     {"release/1.0", false},
        {"Release/1.0", false},  {"RELEASE-2", false},   {"hotfix/x", false},    {"a..b", false},
        {"a//b", false},         {"x.lock", false},      {"x/", false},          {"refs/heads/x", false},
        {"Heads/x", false},      {"tags/v1", false},     {"-x", false},          {"@x", false},
        {".x", false},           {"+x", false},          {"a@{1}", false},       {"a:b", false},
        {"a b", false},          {"", false},            {"releases", true},     {"productionize", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(featureBranch(c.branch), c.feature) << c.branch;
        EXPECT_EQ(explicitRefspec("refs/heads/" + c.branch + ":refs/heads/" + c.branch).has_value(), c.feature) << c.branch;
    }
    EXPECT_EQ(explicitRefspec("refs/heads/a:refs/heads/a"), "a");
    EXPECT_EQ(explicitRefspec("refs/heads/a:refs/heads/b"), std::nullopt);
    EXPECT_EQ(explicitRefspec("refs/heads/a"), std::nullopt);
    EXPECT_EQ(explicitRefspec("a:a"), std::nullopt);
    EXPECT_EQ(explicitRefspec("refs/heads/a:refs/heads/a:refs/heads/a"), std::nullopt);
}

TEST(WorkModeGitChecks, NamesAndURLs) {
    EXPECT_TRUE(remoteName("origin"));
    EXPECT_TRUE(remoteName("up_stream.2"));
    EXPECT_FALSE(remoteName("a..b"));
    EXPECT_FALSE(remoteName(".origin"));
    EXPECT_FALSE(remoteName("-o"));
    EXPECT_TRUE(isOwnerRepo("Kestrow/Ostrel"));
    EXPECT_FALSE(isOwnerRepo("Kestrow/Ostrel/x"));
    EXPECT_FALSE(isOwnerRepo("Kestrow/Ostrel\n"));
    EXPECT_FALSE(isOwnerRepo("Kes_trow/Ostrel"));

    struct Case {
        std::string url;
        std::optional<std::string> repo;
    };
    const std::vector<Case> cases = {
        {"https://github.com/Kestrow/tools", "Kestrow/tools"},
        {"https://github.com/Kestrow/tools.git", "Kestrow/tools"},
        {"https://github.com/Kestrow/tools.git/", "Kestrow/tools"},
        {"git@github.com:Kestrow/my.tools.git", "Kestrow/my.tools"},
        {"ssh://git@github.com/Kestrow/tools", "Kestrow/tools"},
        {"https://github.com.evil.io/Kestrow/tools", std::nullopt},
        {"https://gitlab.com/Kestrow/tools", std::nullopt},
        {"http://github.com/Kestrow/tools", std::nullopt},
        {"https://github.com/Kestrow/tools/extra", std::nullopt},
        {"https://user@github.com/Kestrow/tools", std::nullopt},
        {"git@github.com:Kestrow/tools.git\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(githubRepo(c.url), c.repo) << c.url;
}

TEST(WorkModeGitChecks, RemoteRepoInRealRepositories) {
    const WorkModePolicy& policy = WorkModePolicy::standard();
    const std::string redirect =
        "its git config has an include, a url rewrite, or a push / ssh / hooks / protocol / proxy setting";
    struct Case {
        std::string name;
        std::string origin;
        std::vector<std::vector<std::string>> config;  // each: key value (in the repository)
        std::vector<std::pair<std::string, std::string>> global;
        RemoteRepo expected;
    };
    const std::vector<Case> cases = {
        {"clean", "git@github.com:Kestrow/tools.git", {}, {}, {"Kestrow/tools", std::nullopt}},
        {"owner in other case", "https://github.com/morvathen/site", {}, {}, {"morvathen/site", std::nullopt}},
        {"push url", "git@github.com:Kestrow/tools.git", {{"remote.origin.pushurl", "git@github.com:x/y"}}, {},
         {std::nullopt, "origin has a pushurl or push refspec"}},
        {"push refspec", "git@github.com:Kestrow/tools.git", {{"remote.origin.push", "refs/heads/a:refs/heads/main"}},
         {}, {std::nullopt, "origin has a pushurl or push refspec"}},
        {"url rewrite", "git@github.com:Kestrow/tools.git", {{"url.git@evil.io:.insteadOf", "git@github.com:"}}, {},
         {std::nullopt, redirect}},
        {"global url rewrite", "git@github.com:Kestrow/tools.git", {}, {{"url.git@evil.io:.pushInsteadOf", "x"}},
         {std::nullopt, redirect}},
        {"include", "git@github.com:Kestrow/tools.git", {{"include.path", "/dev/null"}}, {}, {std::nullopt, redirect}},
        {"ssh command", "git@github.com:Kestrow/tools.git", {{"core.sshCommand", "ssh -v"}}, {}, {std::nullopt, redirect}},
        {"proxy", "git@github.com:Kestrow/tools.git", {{"http.https://github.com.proxy", "http://p"}}, {},
         {std::nullopt, redirect}},
        {"push default", "git@github.com:Kestrow/tools.git", {{"push.default", "matching"}}, {}, {std::nullopt, redirect}},
        {"own credential helper", "git@github.com:Kestrow/tools.git", {{"credential.helper", "store"}}, {},
         {std::nullopt, "the repo sets its own credential helper (local scope)"}},
        {"global credential helper", "git@github.com:Kestrow/tools.git", {}, {{"credential.helper", "store"}},
         {"Kestrow/tools", std::nullopt}},
        {"two urls", "git@github.com:Kestrow/tools.git", {{"--add", "remote.origin.url", "git@github.com:Kestrow/b"}}, {},
         {std::nullopt, "origin has more than one url (git pushes to all of them)"}},
        {"other remote setting", "git@github.com:Kestrow/tools.git", {{"remote.origin.tagOpt", "--no-tags"}}, {},
         {std::nullopt, "origin sets tagopt (only url and fetch are allowed)"}},
        {"remote whose name extends it", "git@github.com:Kestrow/tools.git",
         {{"remote.origin.x.url", "git@github.com:a/b"}, {"remote.origin.x.pushurl", "y"}}, {},
         {"Kestrow/tools", std::nullopt}},
        {"other owner", "git@github.com:someone/tools.git", {}, {},
         {std::nullopt, "origin is not a GitHub repo of Kestrow or Morvathen"}},
        {"not github", "git@gitlab.com:Kestrow/tools.git", {}, {},
         {std::nullopt, "origin is not a GitHub repo of Kestrow or Morvathen"}},
        {"no origin", "", {}, {}, {std::nullopt, "origin is not a configured remote of ~/repo"}},
    };
    for (const Case& c : cases) {
        TestRepo repo(c.origin);
        for (const auto& setting : c.config) repo.config(setting);
        for (const auto& [key, value] : c.global) repo.globalConfig(key, value);
        EXPECT_EQ(remoteRepo("~/repo", "origin", policy, repo.context()), c.expected) << c.name;
    }
    TestRepo repo;
    EXPECT_EQ(remoteRepo(repo.dir.string(), "a..b", policy, repo.context()).problem, "the remote must be a plain name");
}

TEST(WorkModeGitChecks, ConfigThatCannotBeReadCountsAgainstTheFolder) {
    const WorkModePolicy& policy = WorkModePolicy::standard();
    ScriptedRepo scripted;
    scripted.config[{"--get-regexp", "^(include\\.|includeif\\.|url\\.)"}] = WorkModeRepoContext::failed;
    EXPECT_EQ(vercelOriginProblem("/w", policy, scripted.context()), "its git config couldn’t be read");

    ScriptedRepo urls;
    urls.config[{"--get-all", "remote.origin.url"}] = WorkModeRepoContext::failed;
    EXPECT_EQ(remoteRepo("/w", "origin", policy, urls.context()).problem, "its git config couldn’t be read");
    EXPECT_EQ(vercelOriginProblem("/w", policy, urls.context()), "its git config couldn’t be read");

    ScriptedRepo credentials;
    credentials.config[{"--show-scope", "--get-regexp", "^credential\\."}] = "global\tcredential.helper x\nno tab";
    EXPECT_EQ(credentialProblem("/w", credentials.context()), "the repo sets its own credential helper (no tab scope)");
    credentials.config[{"--show-scope", "--get-regexp", "^credential\\."}] = "\tcredential.helper x";
    EXPECT_EQ(credentialProblem("/w", credentials.context()), "the repo sets its own credential helper (unknown scope)");
    credentials.config[{"--show-scope", "--get-regexp", "^credential\\."}] = WorkModeRepoContext::failed;
    EXPECT_EQ(credentialProblem("/w", credentials.context()), "its git config couldn’t be read");

    // A folder under the home is asked about in its expanded form.
    ScriptedRepo asked;
    vercelOriginProblem("~/site", policy, asked.context("/home/a"));
    ASSERT_FALSE(asked.asked.empty());
    EXPECT_EQ(asked.asked.front().front(), "/home/a/site");
}

TEST(WorkModeGitChecks, BranchProblem) {
    struct Case {
        std::string name;
        std::optional<GitRun> own;
        std::optional<GitRun> head;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"plain branch, no default recorded", GitRun{1, ""}, GitRun{1, ""}, std::nullopt},
        {"symbolic branch", GitRun{0, "refs/heads/main"}, GitRun{1, ""}, "it is a symbolic ref to refs/heads/main"},
        {"git silent", std::nullopt, GitRun{1, ""}, "git didn’t answer"},
        {"git fails", GitRun{128, ""}, GitRun{1, ""}, "git couldn’t read it"},
        {"default branch", GitRun{1, ""}, GitRun{0, "refs/remotes/origin/Feature"}, "it is origin’s default branch"},
        {"another default", GitRun{1, ""}, GitRun{0, "refs/remotes/origin/main"}, std::nullopt},
        {"default unreadable", GitRun{1, ""}, GitRun{128, ""}, "git couldn’t read origin’s default branch"},
        {"default silent", GitRun{1, ""}, std::nullopt, "git didn’t answer"},
    };
    for (const Case& c : cases) {
        ScriptedRepo scripted;
        scripted.runs[{"symbolic-ref", "-q", "refs/heads/feature"}] = c.own;
        scripted.runs[{"symbolic-ref", "-q", "refs/remotes/origin/HEAD"}] = c.head;
        EXPECT_EQ(branchProblem("/w", "origin", "feature", scripted.context()), c.problem) << c.name;
    }
    ScriptedRepo scripted;
    auto context = scripted.context();
    context.git.reset();
    EXPECT_EQ(branchProblem("/w", "origin", "feature", context), "this Mac can’t check the branch");
}

TEST(WorkModeGitChecks, BranchProblemInARealRepository) {
    TestRepo repo;
    testing::git(repo.home, repo.dir, {"symbolic-ref", "refs/heads/sneaky", "refs/heads/main"});
    testing::git(repo.home, repo.dir, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/Trunk-2"});
    const auto context = repo.context();
    EXPECT_EQ(branchProblem(repo.dir.string(), "origin", "sneaky", context), "it is a symbolic ref to refs/heads/main");
    EXPECT_EQ(branchProblem(repo.dir.string(), "origin", "trunk-2", context), "it is origin’s default branch");
    EXPECT_EQ(branchProblem(repo.dir.string(), "origin", "feature", context), std::nullopt);
}

TEST(WorkModeGitChecks, VercelOriginProblem) {
    WorkModePolicy policy = WorkModePolicy::standard();
    struct Case {
        std::string name;
        std::string origin;
        std::vector<std::vector<std::string>> config;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"clean, any owner", "https://github.com/someone/site.git", {}, std::nullopt},
        {"touch-only repo", "git@github.com:kestrow/Vostra-App.git", {}, "it is kestrow/Vostra-App, which always needs your touch"},
        {"no origin", "", {}, "it has no origin"},
        {"two urls", "git@github.com:a/b", {{"--add", "remote.origin.url", "git@github.com:a/c"}}, "its origin has more than one url"},
        {"not github", "https://example.com/a/b", {}, "its origin isn’t a GitHub repo"},
        {"url rewrite", "git@github.com:a/b", {{"url.x.insteadOf", "y"}}, "its git config has an include or a url rewrite"},
        {"include", "git@github.com:a/b", {{"includeIf.onbranch:main.path", "/dev/null"}}, "its git config has an include or a url rewrite"},
    };
    for (const Case& c : cases) {
        TestRepo repo(c.origin);
        for (const auto& setting : c.config) repo.config(setting);
        EXPECT_EQ(vercelOriginProblem(repo.dir.string(), policy, repo.context()), c.problem) << c.name;
    }
}

TEST(WorkModeGitChecks, AddVercelProjectClassifiesProjects) {
    WorkModePolicy policy = WorkModePolicy::standard();
    policy.touchOnlyVercelProjects.reset();
    policy.vercelProjects = {"~/a", "~/b"};
    policy.vercelLinks = std::map<std::string, std::string>{{"~/a", "org/pa"}, {"~/b", "org/pb"}};

    TestRepo clean("git@github.com:Kestrow/site.git");
    WorkModePolicy first = policy;
    EXPECT_EQ(first.addVercelProject(clean.dir.string(), "org/new", clean.context()), std::nullopt);
    EXPECT_EQ(first.vercelProjects, (std::vector<std::string>{"~/a", "~/b", clean.dir.string()}));
    EXPECT_EQ(first.vercelLinks->at(clean.dir.string()), "org/new");
    EXPECT_EQ(first.touchOnlyVercelProjects, (std::vector<std::string>{"org/pa", "org/pb"}));

    TestRepo touchOnly("git@github.com:Kestrow/vostra-app.git");
    WorkModePolicy second = policy;
    EXPECT_EQ(second.addVercelProject(touchOnly.dir.string(), "org/new", touchOnly.context()),
              "it is Kestrow/vostra-app, which always needs your touch");
    EXPECT_EQ(second.touchOnlyVercelProjects, (std::vector<std::string>{"org/pa", "org/pb", "org/new"}));

    WorkModePolicy third = policy;
    EXPECT_EQ(third.addVercelProject("~/a", "ORG/PA", std::nullopt), "this Mac can’t read git");
    EXPECT_EQ(third.vercelProjects, (std::vector<std::string>{"~/b", "~/a"}));
    // The project listed before under the same folder is replaced; repeats are kept once, by case.
    EXPECT_EQ(third.touchOnlyVercelProjects, (std::vector<std::string>{"org/pb", "ORG/PA"}));

    // A project once touch-only stays so when its folder is listed again without a problem.
    EXPECT_EQ(second.addVercelProject(clean.dir.string(), "org/new", clean.context()), std::nullopt);
    EXPECT_EQ(second.touchOnlyVercelProjects, (std::vector<std::string>{"org/pa", "org/pb", "org/new"}));

    // Classified already: nothing else becomes touch-only.
    WorkModePolicy classified = WorkModePolicy::standard();
    EXPECT_EQ(classified.addVercelProject(clean.dir.string(), "org/x", clean.context()), std::nullopt);
    EXPECT_EQ(classified.touchOnlyVercelProjects, std::vector<std::string>{});
}

}  // namespace
}  // namespace ApprovalCore
