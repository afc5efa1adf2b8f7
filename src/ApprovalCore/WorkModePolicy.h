#pragma once
// What Work mode may do beyond scripts (the policy) and the scripts it may run (allow rules).
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

// One allowed script, pinned by the hash of its bytes and of the folder around it.
struct WorkModeAllowRule {
    std::string path;
    std::string file;
    std::string sha256;
    std::optional<std::string> note;
    std::optional<std::string> interpreter;
    std::optional<std::string> treeSHA256;

    // Stores the hashes in lower case; decoding keeps the stored text as it is.
    static WorkModeAllowRule make(std::string path, std::string file, std::string sha256,
                                  std::optional<std::string> note = std::nullopt,
                                  std::optional<std::string> interpreter = std::nullopt,
                                  std::optional<std::string> treeSHA256 = std::nullopt);

    platform::Json toJson() const;
    static std::optional<WorkModeAllowRule> fromJson(const platform::Json& json);

    bool operator==(const WorkModeAllowRule&) const = default;
};

struct WorkModeRepoContext;

struct WorkModePolicy {
    std::vector<std::string> touchOnlyRepos;
    std::vector<std::string> touchOnlyPaths;
    std::vector<std::string> vercelProjects;
    std::vector<std::string> owners;
    std::optional<std::vector<std::string>> mergeRepos;
    std::optional<std::map<std::string, std::string>> vercelLinks;
    std::optional<std::vector<std::string>> touchOnlyVercelProjects;
    std::optional<std::vector<std::string>> aiChatSites;

    // The built-in policy that stands in when the policy file is missing or does not decode.
    static const WorkModePolicy& standard();
    static const std::vector<std::string>& defaultMergeRepos();

    platform::Json toJson() const;
    // The first four lists are required; the others are read only when present.
    static std::optional<WorkModePolicy> fromJson(const platform::Json& json);

    // Whether the repository (owner/repo) always needs a touch; letter case does not matter.
    bool isTouchOnly(const std::string& repo) const;
    // Whether Work mode may merge pull requests of the repository: never a touch-only one,
    // otherwise only one of mergeRepos (or of the default list when mergeRepos is absent).
    bool mayMerge(const std::string& repo) const;

    // Lists a deploy folder with its Vercel project (orgId/projectId) and classifies the project
    // for production deploys. Never refuses: the answer is why the project became touch-only
    // for production (its folder's git origin does not check out, or `repo` is absent), or
    // nothing when production deploys may go ahead. A project once touch-only stays so.
    std::optional<std::string> addVercelProject(const std::string& folder, const std::string& link,
                                                const std::optional<WorkModeRepoContext>& repo);

    bool operator==(const WorkModePolicy&) const = default;
};

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::WorkModeAllowRule> {
    std::size_t operator()(const ApprovalCore::WorkModeAllowRule& rule) const noexcept;
};

template <>
struct std::hash<ApprovalCore::WorkModePolicy> {
    std::size_t operator()(const ApprovalCore::WorkModePolicy& policy) const noexcept;
};
