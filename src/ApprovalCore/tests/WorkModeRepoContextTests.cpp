#include "ApprovalCore/WorkModeRepoContext.h"

#include "ApprovalCore/WorkModeAllow.h"
#include "WorkModeRepoTestSupport.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using testing::TestRepo;
using TestSupport::TempDir;
using TestSupport::writeText;

const std::optional<std::string> nothing;

TEST(WorkModeRepoContext, GitConfigAnswers) {
    TestRepo repo;
    repo.config({"work.word", "value"});
    repo.config({"work.empty", ""});
    const auto context = repo.context();
    const std::string dir = repo.dir.string();

    EXPECT_EQ(context.gitConfig(dir, {"--get", "work.word"}), "value");
    EXPECT_EQ(context.gitConfig(dir, {"--get", "work.unset"}), nothing);
    EXPECT_EQ(context.gitConfig(dir, {"--get", "work.empty"}), nothing);
    EXPECT_EQ(context.gitConfig(dir, {"--get-all", "remote.origin.url"}), "git@github.com:Kestrow/tools.git");
    EXPECT_EQ(context.gitConfig((repo.temp / "missing").string(), {"--get", "work.word"}), WorkModeRepoContext::failed);
    EXPECT_EQ(context.gitConfig(dir, {"--no-such-switch"}), WorkModeRepoContext::failed);
    EXPECT_EQ(WorkModeRepoContext::failed, std::string("\0git-failed", 11));
}

TEST(WorkModeRepoContext, GitConfigReadsTheGivenHomeOnly) {
    TestRepo repo;
    repo.globalConfig("credential.helper", "store");
    const auto answer = repo.context().gitConfig(repo.dir.string(), {"--show-scope", "--get-regexp", "^credential\\."});
    EXPECT_EQ(answer, "global\tcredential.helper store");
}

TEST(WorkModeRepoContext, GitRunsInTheFolderWithItsOutputTrimmed) {
    TestRepo repo;
    const auto context = repo.context();
    ASSERT_TRUE(context.git);
    const auto run = (*context.git)(repo.dir.string(), {"rev-parse", "--git-dir"});
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, (GitRun{0, ".git"}));
    const auto symbolic = (*context.git)(repo.dir.string(), {"symbolic-ref", "-q", "refs/heads/feature"});
    ASSERT_TRUE(symbolic);
    EXPECT_EQ(symbolic->status, 1);
}

TEST(WorkModeRepoContext, InvocationHasAFixedCommandLineAndEnvironment) {
    const auto config = WorkModeRepoContext::gitInvocation("/home/a", "/w/r", {"config", "--no-includes", "--get", "x"});
    EXPECT_EQ(config.executable, "/usr/bin/git");
    EXPECT_EQ(config.arguments,
              (std::vector<std::string>{"--no-pager", "-C", "/w/r", "config", "--no-includes", "--get", "x"}));
    const std::map<std::string, std::string> environment = {
        {"HOME", "/home/a"}, {"PATH", "/usr/bin:/bin"}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_TERMINAL_PROMPT", "0"}};
    EXPECT_EQ(config.environment, environment);

    // Other commands also switch off everything a repository could make git start.
    const auto other = WorkModeRepoContext::gitInvocation("/home/a", "/w/r", {"symbolic-ref", "-q", "HEAD"});
    for (const char* setting : {"core.fsmonitor=false", "core.hooksPath=/dev/null", "core.pager=cat", "diff.external="}) {
        const auto at = std::find(other.arguments.begin(), other.arguments.end(), setting);
        ASSERT_NE(at, other.arguments.end()) << setting;
        EXPECT_EQ(*(at - 1), "-c");
    }
    EXPECT_EQ(other.arguments.front(), "--no-pager");
    EXPECT_EQ(std::vector<std::string>(other.arguments.end() - 5, other.arguments.end()),
              (std::vector<std::string>{"-C", "/w/r", "symbolic-ref", "-q", "HEAD"}));
}

TEST(WorkModeRepoContext, ChildEnvironmentIsExactlyTheGivenOne) {
    ::setenv("QUELLIT_LEAK_CHECK", "leaked", 1);
    const auto invocation = WorkModeRepoContext::gitInvocation("/home/a", "/w", {"status"});
    const auto run = WorkModeRepoContext::run("/usr/bin/env", {}, invocation.environment, 2.0);
    ::unsetenv("QUELLIT_LEAK_CHECK");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->out, "GIT_CONFIG_NOSYSTEM=1\nGIT_TERMINAL_PROMPT=0\nHOME=/home/a\nPATH=/usr/bin:/bin");
}

TEST(WorkModeRepoContext, RunReportsStatusAndRepairsOutput) {
    const auto run = WorkModeRepoContext::run("/bin/sh", {"-c", "printf ' word\\n\\377\\n'; exit 3"}, {}, 2.0);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 3);
    EXPECT_EQ(run->out, "word\n\xEF\xBF\xBD");
    EXPECT_FALSE(WorkModeRepoContext::run("/no/such/program", {}, {}, 2.0));
}

TEST(WorkModeRepoContext, ASlowChildIsStoppedAtTheLimit) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(WorkModeRepoContext::run("/bin/sleep", {"5"}, {}, WorkModeRepoContext::timeout));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(3500));
}

TEST(WorkModeRepoContext, OutputHeldOpenByAnotherProcessIsStoppedAtTheLimit) {
    TempDir dir;
    const auto started = std::chrono::steady_clock::now();
    // The child exits at once, but what it started keeps the output open past the limit.
    const std::string marker = (dir / "still-running").string();
    EXPECT_FALSE(WorkModeRepoContext::run("/bin/sh", {"-c", "(sleep 1; touch " + marker + ") & echo hi"}, {}, 0.5));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    // Its whole process group was stopped, so the background part never finishes.
    ::usleep(1'500'000);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(WorkModeRepoContext, ARepositoryCannotMakeTheChecksRunAProgram) {
    TestRepo repo;
    const fs::path marker = repo.temp / "ran";
    const fs::path script = repo.temp / "monitor.sh";
    writeText(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    ::chmod(script.c_str(), 0700);
    writeText(repo.dir / "file.txt", "x");
    testing::git(repo.home, repo.dir, {"add", "file.txt"});
    testing::git(repo.home, repo.dir, {"-c", "user.name=n", "-c", "user.email=e@x", "commit", "-qm", "one"});
    repo.config({"core.fsmonitor", script.string()});
    repo.config({"core.hooksPath", repo.temp.path().string()});
    repo.config({"core.pager", script.string()});
    repo.config({"credential.helper", "!" + script.string()});
    writeText(repo.temp / "post-checkout", "#!/bin/sh\ntouch '" + marker.string() + "'\n");

    const auto context = repo.context();
    const std::string dir = repo.dir.string();
    const WorkModePolicy& policy = WorkModePolicy::standard();
    EXPECT_EQ(WorkModeAllow::remoteRepo(dir, "origin", policy, context).problem,
              "its git config has an include, a url rewrite, or a push / ssh / hooks / protocol / proxy setting");
    EXPECT_EQ(WorkModeAllow::credentialProblem(dir, context), "the repo sets its own credential helper (local scope)");
    EXPECT_EQ(WorkModeAllow::branchProblem(dir, "origin", "feature", context), std::nullopt);
    EXPECT_EQ(WorkModeAllow::vercelOriginProblem(dir, policy, context), std::nullopt);
    (*context.git)(dir, {"symbolic-ref", "-q", "HEAD"});
    EXPECT_FALSE(fs::exists(marker));

    // The same repository does start the monitor for an ordinary git command, so the check
    // above would have seen it run.
    testing::git(repo.home, repo.dir, {"status", "--short"});
    EXPECT_TRUE(fs::exists(marker));
}

TEST(WorkModeRepoContext, SystemContextUsesTheAccountHome) {
    const auto context = WorkModeRepoContext::system();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->home, platform::userHome().string());
    EXPECT_TRUE(context->git.has_value());
}

TEST(WorkModeRepoContext, Expand) {
    const WorkModeRepoContext context("/Users/a", [](const auto&, const auto&) { return std::optional<std::string>(); });
    EXPECT_EQ(context.expand("~/src"), "/Users/a/src");
    EXPECT_EQ(context.expand("~"), "~");
    EXPECT_EQ(context.expand("~b/src"), "~b/src");
    EXPECT_EQ(context.expand("/abs/~/x"), "/abs/~/x");
}

// A folder linked to team_a1/prj_b2, changed by each case.
struct VercelCase {
    std::string name;
    std::function<void(const fs::path& root, const fs::path& app)> change;
    std::optional<std::string> link;
};

TEST(WorkModeRepoContext, ReadVercelLink) {
    const std::string project = R"({"orgId":"team_a1","projectId":"prj_b2"})";
    const std::vector<VercelCase> cases = {
        {"plain link", [](const fs::path&, const fs::path&) {}, "team_a1/prj_b2"},
        {"vercel folder is a link",
         [&](const fs::path& root, const fs::path& app) {
             fs::rename(app / ".vercel", root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", app / ".vercel");
         },
         std::nullopt},
        {"project.json is a link",
         [&](const fs::path& root, const fs::path& app) {
             writeText(root / "p.json", project);
             fs::remove(app / ".vercel/project.json");
             fs::create_symlink(root / "p.json", app / ".vercel/project.json");
         },
         std::nullopt},
        {"project.json of 65,536 bytes",
         [&](const fs::path&, const fs::path& app) {
             writeText(app / ".vercel/project.json", project + std::string(65'536 - project.size(), ' '));
         },
         "team_a1/prj_b2"},
        {"project.json of 65,537 bytes",
         [&](const fs::path&, const fs::path& app) {
             writeText(app / ".vercel/project.json", project + std::string(65'537 - project.size(), ' '));
         },
         std::nullopt},
        {"org with a slash",
         [](const fs::path&, const fs::path& app) {
             writeText(app / ".vercel/project.json", R"({"orgId":"team/a1","projectId":"prj_b2"})");
         },
         std::nullopt},
        {"org with a space",
         [](const fs::path&, const fs::path& app) {
             writeText(app / ".vercel/project.json", R"({"orgId":"team a1","projectId":"prj_b2"})");
         },
         std::nullopt},
        {"project id not text",
         [](const fs::path&, const fs::path& app) {
             writeText(app / ".vercel/project.json", R"({"orgId":"team_a1","projectId":7})");
         },
         std::nullopt},
        {"not an object",
         [](const fs::path&, const fs::path& app) { writeText(app / ".vercel/project.json", R"(["team_a1"])"); },
         std::nullopt},
        {"invalid json",
         [](const fs::path&, const fs::path& app) { writeText(app / ".vercel/project.json", "{"); },
         std::nullopt},
        {"repo.json beside it",
         [](const fs::path&, const fs::path& app) { writeText(app / ".vercel/repo.json", "{}"); },
         std::nullopt},
        {"repo.json in a parent",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root / ".vercel");
             writeText(root / ".vercel/repo.json", "{}");
         },
         std::nullopt},
        {"vercel.json with a scope",
         [](const fs::path&, const fs::path& app) { writeText(app / "vercel.json", R"({"scope":"other"})"); },
         std::nullopt},
        {"vercel.json with a project",
         [](const fs::path&, const fs::path& app) { writeText(app / "now.json", R"({"projectId":"p"})"); },
         std::nullopt},
        {"vercel.json without those keys",
         [](const fs::path&, const fs::path& app) { writeText(app / "vercel.json", R"({"buildCommand":"x"})"); },
         "team_a1/prj_b2"},
        {"now.json is a folder",
         [](const fs::path&, const fs::path& app) { fs::create_directories(app / "now.json"); },
         std::nullopt},
        {"vercel.json not an object",
         [](const fs::path&, const fs::path& app) { writeText(app / "vercel.json", "[]"); },
         std::nullopt},
        {"no vercel folder",
         [](const fs::path&, const fs::path& app) { fs::remove_all(app / ".vercel"); },
         std::nullopt},
    };
    for (const VercelCase& c : cases) {
        TempDir dir;
        const fs::path root = dir / "root";
        const fs::path app = root / "app";
        fs::create_directories(app / ".vercel");
        writeText(app / ".vercel/project.json", project);
        c.change(root, app);
        EXPECT_EQ(WorkModeRepoContext::readVercelLink(app.string()), c.link) << c.name;
    }

    TempDir dir;
    fs::create_directories(dir / "app/.vercel");
    writeText(dir / "app/.vercel/project.json", project);
    EXPECT_EQ(WorkModeRepoContext::readVercelLink((dir / "app/../app").string()), "team_a1/prj_b2");
    fs::create_directory_symlink(dir / "app", dir / "alias");
    EXPECT_EQ(WorkModeRepoContext::readVercelLink((dir / "alias").string()), std::nullopt);
}

TEST(WorkModeRepoMemo, RecordsAndReplays) {
    int asked = 0;
    WorkModeRepoContext source(
        "/home/a",
        [&asked](const std::string& folder, const std::vector<std::string>& arguments) -> std::optional<std::string> {
            ++asked;
            if (arguments == std::vector<std::string>{"--get", "unset"}) return std::nullopt;
            return folder + ":" + arguments.back();
        },
        WorkModeRepoContext::Git([](const std::string&, const std::vector<std::string>& arguments) {
            return std::optional<GitRun>(GitRun{7, arguments.front()});
        }),
        [](const std::string& folder) { return std::optional<std::string>(folder == "/w" ? "o/p" : "x/y"); });

    WorkModeRepoMemo memo;
    const auto recording = memo.recording(source);
    EXPECT_EQ(recording.home, "/home/a");
    EXPECT_EQ(recording.gitConfig("/w", {"--get", "unset"}), std::nullopt);
    EXPECT_EQ(recording.gitConfig("/w", {"--get", "a.b"}), "/w:a.b");
    EXPECT_EQ(recording.gitConfig("/w", {"--get", "a.b"}), "/w:a.b");
    EXPECT_EQ(asked, 3);  // every call asks again
    EXPECT_EQ((*recording.git)("/w", {"symbolic-ref"}), (GitRun{7, "symbolic-ref"}));
    EXPECT_EQ(recording.vercelLink("/w"), "o/p");

    const auto replay = memo.replaying("/home/b");
    EXPECT_EQ(replay.home, "/home/b");
    EXPECT_EQ(replay.gitConfig("/w", {"--get", "unset"}), std::nullopt);
    EXPECT_EQ(replay.gitConfig("/w", {"--get", "a.b"}), "/w:a.b");
    EXPECT_EQ(replay.gitConfig("/w", {"--get", "a.c"}), WorkModeRepoContext::failed);
    // The key keeps folder and arguments apart.
    EXPECT_EQ(replay.gitConfig("/w", {"--get a.b"}), WorkModeRepoContext::failed);
    ASSERT_TRUE(replay.git);
    EXPECT_EQ((*replay.git)("/w", {"symbolic-ref"}), (GitRun{7, "symbolic-ref"}));
    EXPECT_EQ((*replay.git)("/w", {"status"}), std::nullopt);
    EXPECT_EQ(replay.vercelLink("/w"), "o/p");
    EXPECT_EQ(replay.vercelLink("/v"), std::nullopt);
    EXPECT_EQ(asked, 3);

    // A copy of the memo shares its record.
    const WorkModeRepoMemo copy = memo;
    EXPECT_EQ(copy.replaying("/h").vercelLink("/w"), "o/p");
}

TEST(WorkModeRepoMemo, RecordingAContextWithoutGit) {
    WorkModeRepoContext source("/home/a", [](const auto&, const auto&) { return std::optional<std::string>(); });
    source.git.reset();
    WorkModeRepoMemo memo;
    const auto recording = memo.recording(source);
    ASSERT_TRUE(recording.git);
    EXPECT_EQ((*recording.git)("/w", {"symbolic-ref"}), std::nullopt);
    EXPECT_EQ((*memo.replaying("/home/a").git)("/w", {"symbolic-ref"}), std::nullopt);
}

}  // namespace
}  // namespace ApprovalCore
