#pragma once
// What Work mode may do beyond scripts (the policy) and the scripts it may run (allow rules).
#include "platform/Json.h"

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

    bool operator==(const WorkModePolicy&) const = default;
};

}  // namespace ApprovalCore
