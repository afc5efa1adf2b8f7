#pragma once
// The checks of the folders that Work mode's pushes, pull requests and deploys act on: the
// remote must lead to exactly one GitHub repository of the person's owners with nothing in the
// folder's git configuration that could redirect it, the branch must be a feature branch that
// is not secretly another one, the repository may not bring its own credential helper, and a
// folder that deploys to production must have a clean origin. Each check answers with a
// problem (a lower-case phrase without a final full stop, set into a sentence by its caller)
// or nothing, and never throws. Facts come only from the repository context.
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"

#include <optional>
#include <string>
#include <utility>

namespace ApprovalCore::WorkModeAllow {

// A plain word of a command.
inline constexpr const char* token = "^[A-Za-z0-9._/@+,%:=~-]+$";
// A git remote's name.
inline constexpr const char* remoteNameRE = "^[A-Za-z0-9_][A-Za-z0-9._-]*$";
// A GitHub repository as owner/repo.
inline constexpr const char* ownerRepo = "^([A-Za-z0-9-]+)/([A-Za-z0-9._-]+)$";
// A GitHub remote URL over HTTPS or SSH; group 1 the owner, group 2 the repository.
inline constexpr const char* githubURL =
    R"(^(?:https://github\.com/|git@github\.com:|ssh://git@github\.com/)([A-Za-z0-9-]+)/([A-Za-z0-9._-]+?)(?:\.git)?/?$)";

// Whether a word matches one of the patterns above as a whole.
bool matchesToken(const std::string& word);
bool isOwnerRepo(const std::string& text);

// Branch names that are never feature branches (compared in lower case).
bool isProtectedBranch(const std::string& name);

bool remoteName(const std::string& name);
// owner/repo of a GitHub remote URL, or nothing.
std::optional<std::string> githubRepo(const std::string& url);
bool featureBranch(const std::string& name);
// The feature branch of a refspec that names it on both sides ("refs/heads/b:refs/heads/b").
std::optional<std::string> explicitRefspec(const std::string& refspec);

// A credential setting that comes from the repository's own configuration.
std::optional<std::string> credentialProblem(const std::string& dir, const WorkModeRepoContext& repo);

// Where a push to the remote goes: exactly one of the repository (owner/repo) and the problem.
struct RemoteRepo {
    std::optional<std::string> repo;
    std::optional<std::string> problem;

    bool operator==(const RemoteRepo&) const = default;
};
RemoteRepo remoteRepo(const std::string& dir, const std::string& remote, const WorkModePolicy& policy,
                      const WorkModeRepoContext& repo);

// A branch that is a symbolic reference, or the remote's default branch.
std::optional<std::string> branchProblem(const std::string& dir, const std::string& remote, const std::string& branch,
                                         const WorkModeRepoContext& repo);

// The git origin of a folder that deploys to production.
std::optional<std::string> vercelOriginProblem(const std::string& dir, const WorkModePolicy& policy,
                                               const WorkModeRepoContext& repo);

}  // namespace ApprovalCore::WorkModeAllow
