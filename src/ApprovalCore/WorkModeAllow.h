#pragma once
// Whether the action text of an approval request is one that Work mode may sign without the
// person's touch: a listed script whose file and folder are unchanged, a push of a feature
// branch to one of the person's GitHub repositories, a pull request, a merge of a listed
// repository, a deploy of a listed folder, a plain question to an approved AI chat, or a short
// Gmail unlock. Anything else needs a touch; every refusal is one plain sentence.
#include "ApprovalCore/WorkModeBrowserMailChecks.h"
#include "ApprovalCore/WorkModeGitChecks.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::WorkModeAllow {

// The content hash of a file, or the tree hash of a folder, by path; nothing when unreadable.
using PathHash = std::function<std::optional<std::string>(const std::string& path)>;

// The Vercel project ids a link is made of.
inline constexpr const char* plainName = "^[A-Za-z0-9._-]+$";
// The setting a push must pass with -c, so that no hook of the repository runs.
inline constexpr const char* hooksOff = "core.hooksPath=/dev/null";

inline constexpr const char* generalRefusal =
    "Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or deploy of an allowed repo, "
    "listed scripts). This one needs your touch.";

// Whether every character of the text is one a command may use: ASCII letters and digits, the
// space, and . _ / : = @ + , % ~ -.
bool isSafe(std::string_view text);

// Nothing when Work mode may sign the action, otherwise why not. `hash` gives a file's content
// hash (without it scripts are judged by shape alone); `treeHash` a folder's tree hash (without
// it WorkMode::treeSHA256). `context` says whether the checks that need this computer's
// repositories, the policy's links and its approved sites run; absent, it holds exactly when
// `hash` is given.
std::optional<std::string> reason(const std::string& text, const std::vector<WorkModeAllowRule>& allow,
                                  const PathHash& hash, const PathHash& treeHash, const WorkModePolicy& policy,
                                  const std::optional<WorkModeRepoContext>& repo,
                                  std::optional<bool> context = std::nullopt);

}  // namespace ApprovalCore::WorkModeAllow
