#pragma once
// The facts about a working folder that Work mode's classifiers ask for: answers of git
// config, of a few other read-only git commands, and the Vercel project the folder is linked
// to. The classifiers never run anything themselves; they ask a context, which the real one
// answers by running git with a fixed, minimal environment under a time limit, and which a
// memo can record and replay without running anything.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

// What one git run answered: its exit status and its output, trimmed at both ends.
struct GitRun {
    std::int32_t status = 0;
    std::string out;

    bool operator==(const GitRun&) const = default;
};

struct WorkModeRepoContext {
    // The answer of a git configuration query in a folder: the output, nothing when the key is
    // not set, or `failed` when git gave no usable answer.
    using GitConfig = std::function<std::optional<std::string>(const std::string& folder,
                                                              const std::vector<std::string>& arguments)>;
    // Runs git with the arguments in a folder; nothing when git could not be run or did not
    // finish in time.
    using Git = std::function<std::optional<GitRun>(const std::string& folder, const std::vector<std::string>& arguments)>;
    // The Vercel project (orgId/projectId) a folder is linked to, or nothing.
    using VercelLink = std::function<std::optional<std::string>(const std::string& folder)>;

    // The answer of gitConfig when git gave no usable answer: a NUL, then "git-failed".
    static const std::string failed;
    // The limit of one git run, from launch to exit, in seconds.
    static constexpr double timeout = 2.0;

    std::string home;  // given to git as HOME, and the base of expand
    GitConfig gitConfig;
    std::optional<Git> git;  // absent: this computer cannot run git
    VercelLink vercelLink;

    // An omitted `git` becomes gitRunner(home); an omitted `vercelLink` becomes readVercelLink.
    WorkModeRepoContext(std::string home, GitConfig gitConfig, std::optional<Git> git = std::nullopt,
                        VercelLink vercelLink = nullptr);

    // The real context: the home of this user from the password database, git run from
    // /usr/bin/git, the Vercel link read from the folder's files. Built anew at each call.
    static std::optional<WorkModeRepoContext> system();
    // The real context for another home (the same runner, configuration query and Vercel reader).
    static WorkModeRepoContext forHome(const std::string& home);

    // "~/rest" becomes home + "/rest"; any other path (a lone "~", "~user/...") stays as it is.
    std::string expand(const std::string& path) const;

    // The git operation for a home: /usr/bin/git with "--no-pager", "-C", the folder, then the
    // arguments, run with exactly HOME, PATH, GIT_CONFIG_NOSYSTEM and GIT_TERMINAL_PROMPT.
    static Git gitRunner(const std::string& home);
    // The configuration query of the real context: "config", "--no-includes", then the
    // arguments, through the runner, its result mapped to an answer, nothing or `failed`.
    static GitConfig gitConfigQuery(const Git& runner);

    // The executable, arguments and environment of one git run (the process the runner starts).
    struct Invocation {
        std::string executable;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
    };
    static Invocation gitInvocation(const std::string& home, const std::string& folder,
                                    const std::vector<std::string>& arguments);

    // Runs one program (no shell, no search of PATH) with exactly the environment given, its
    // input and errors on the null device, and gives its exit status and trimmed output; nothing
    // when it cannot be started, or when its output has not ended and it has not exited within
    // `timeout` seconds of the launch (it is then stopped). A child ended by a signal reports
    // 128 plus the signal's number.
    static std::optional<GitRun> run(const std::string& executable, const std::vector<std::string>& arguments,
                                     const std::map<std::string, std::string>& environment, double timeout);

    // The Vercel project a folder is linked to: .vercel/project.json's "orgId" and "projectId"
    // (plain names), with no monorepo link (.vercel/repo.json) in the folder or above it and no
    // scope or project set in vercel.json or now.json. Links are never followed.
    static std::optional<std::string> readVercelLink(const std::string& folder);
};

// Records every answer a context gives, and hands out contexts that replay exactly those
// answers without running anything. Copies share one record.
class WorkModeRepoMemo {
public:
    WorkModeRepoMemo();

    // A context with the same home that asks `context` every time and records each answer.
    WorkModeRepoContext recording(const WorkModeRepoContext& context) const;
    // A context with this home that answers only from the record: a question never recorded
    // answers as if git had failed (`failed`, or nothing).
    WorkModeRepoContext replaying(const std::string& home) const;

private:
    struct Record;
    std::shared_ptr<Record> record_;
};

}  // namespace ApprovalCore
