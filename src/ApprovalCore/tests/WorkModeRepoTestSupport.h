#pragma once
// Real git repositories in a test's own folder, and a repository context that answers from a
// script, for the tests of Work mode's repository checks.
#include "ApprovalCore/WorkModeRepoContext.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ApprovalCore::testing {

// Runs git in a folder with a private home, so that nothing of the real home is read or written.
inline void git(const std::filesystem::path& home, const std::filesystem::path& folder,
                const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                        "GIT_CONFIG_NOSYSTEM=1", "/usr/bin/git", "-C", folder.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto result = TestSupport::run(command);
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// A repository whose origin is the URL given (none when empty), in a private home.
struct TestRepo {
    TestSupport::TempDir temp;
    std::filesystem::path home = temp / "home";
    std::filesystem::path dir = home / "repo";  // "~/repo" to the context

    explicit TestRepo(const std::string& origin = "git@github.com:Kestrow/tools.git") {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(dir);
        git(home, dir, {"init", "-q"});
        if (!origin.empty()) git(home, dir, {"remote", "add", "origin", origin});
    }
    void config(const std::vector<std::string>& arguments) {
        std::vector<std::string> full = {"config"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        git(home, dir, full);
    }
    void globalConfig(const std::string& key, const std::string& value) {
        git(home, dir, {"config", "--global", key, value});
    }
    WorkModeRepoContext context() const { return WorkModeRepoContext::forHome(home.string()); }
};

// A context that answers from fixed tables; a question not in them answers nothing.
struct ScriptedRepo {
    std::map<std::vector<std::string>, std::optional<std::string>> config;  // arguments → answer
    std::map<std::vector<std::string>, std::optional<GitRun>> runs;
    std::map<std::string, std::string> links;
    std::vector<std::vector<std::string>> asked;  // every question, folder first

    WorkModeRepoContext context(const std::string& home = "/home/a") {
        auto gitConfig = [this](const std::string& folder, const std::vector<std::string>& arguments) {
            std::vector<std::string> question = {folder};
            question.insert(question.end(), arguments.begin(), arguments.end());
            asked.push_back(question);
            const auto found = config.find(arguments);
            return found == config.end() ? std::optional<std::string>() : found->second;
        };
        auto git = [this](const std::string& folder, const std::vector<std::string>& arguments) {
            std::vector<std::string> question = {folder};
            question.insert(question.end(), arguments.begin(), arguments.end());
            asked.push_back(question);
            const auto found = runs.find(arguments);
            return found == runs.end() ? std::optional<GitRun>(GitRun{1, ""}) : found->second;
        };
        auto vercelLink = [this](const std::string& folder) {
            const auto found = links.find(folder);
            return found == links.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
        };
        return WorkModeRepoContext(home, gitConfig, WorkModeRepoContext::Git(git), vercelLink);
    }
};

}  // namespace ApprovalCore::testing
