#include "ApprovalCore/WorkModePolicy.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace ApprovalCore {
namespace {

TEST(WorkModePolicyQueries, TouchOnlyAndMerge) {
    WorkModePolicy listed = WorkModePolicy::standard();
    listed.mergeRepos = std::vector<std::string>{"Kestrow/tools", "morvathen/vostra-app"};
    WorkModePolicy emptyList = WorkModePolicy::standard();
    emptyList.mergeRepos = std::vector<std::string>{};
    WorkModePolicy absent = WorkModePolicy::standard();
    absent.mergeRepos.reset();

    struct Case {
        std::string name;
        const WorkModePolicy& policy;
        std::string repo;
        bool touchOnly;
        bool mayMerge;
    };
    const std::vector<Case> cases = {
        {"listed", listed, "kestrow/TOOLS", false, true},
        {"touch-only though listed", listed, "Morvathen/Vostra-App", true, false},
        {"not listed", listed, "Kestrow/Ostrel", false, false},
        {"empty list merges nothing", emptyList, "Kestrow/Ostrel", false, false},
        {"absent list falls back", absent, "kestrow/ostrel", false, true},
        {"absent list, other repo", absent, "Kestrow/tools", false, false},
        {"standard", WorkModePolicy::standard(), "Kestrow/Ostrel", false, true},
        {"standard touch-only", WorkModePolicy::standard(), "KESTROW/VOSTRA-APP", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.policy.isTouchOnly(c.repo), c.touchOnly) << c.name;
        EXPECT_EQ(c.policy.mayMerge(c.repo), c.mayMerge) << c.name;
    }
}

TEST(WorkModePolicyQueries, HashesCoverEveryField) {
    const WorkModePolicy standard = WorkModePolicy::standard();
    std::vector<WorkModePolicy> policies(9, standard);
    policies[1].touchOnlyRepos.push_back("a/b");
    policies[2].touchOnlyPaths.push_back("~/x/");
    policies[3].vercelProjects.push_back("~/site");
    policies[4].owners.push_back("someone");
    policies[5].mergeRepos.reset();
    policies[6].vercelLinks->emplace("~/site", "o/p");
    policies[7].touchOnlyVercelProjects.reset();
    policies[8].aiChatSites = std::vector<std::string>{};
    std::unordered_set<WorkModePolicy> set(policies.begin(), policies.end());
    EXPECT_EQ(set.size(), policies.size());
    EXPECT_TRUE(set.count(WorkModePolicy::standard()));

    const auto rule = WorkModeAllowRule::make("~/a.sh", "/h/a.sh", "AA", std::nullopt, std::nullopt, "BB");
    std::vector<WorkModeAllowRule> rules(7, rule);
    rules[1].path = "~/b.sh";
    rules[2].file = "/h/b.sh";
    rules[3].sha256 = "ab";
    rules[4].note = "n";
    rules[5].interpreter = "bash";
    rules[6].treeSHA256.reset();
    std::unordered_set<WorkModeAllowRule> ruleSet(rules.begin(), rules.end());
    EXPECT_EQ(ruleSet.size(), rules.size());
    EXPECT_TRUE(ruleSet.count(WorkModeAllowRule::make("~/a.sh", "/h/a.sh", "aa", std::nullopt, std::nullopt, "bb")));
}

}  // namespace
}  // namespace ApprovalCore
