#include "OstrelApprove/WorkModeCommands.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeBrowserMailChecks.h"
#include "ApprovalCore/WorkModeGitChecks.h"
#include "ApprovalCore/WorkModeHashing.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "platform/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace OstrelApprove {

using ApprovalCore::ApprovalFiles;
using ApprovalCore::WorkModeAllowRule;
using ApprovalCore::WorkModePolicy;
namespace WorkMode = ApprovalCore::WorkMode;

namespace {

// "~/rest" at the home of the password database; any other text as it is.
std::string atHome(const std::string& path) {
    if (!platform::startsWith(path, "~/")) return path;
    return ApprovalFiles::userHome().string() + "/" + path.substr(2);
}

std::string joinedByCommas(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

// The absolute file for a path as commands name it.
std::string fileOf(const ApproveCommand& command, const std::string& path) {
    const std::string file = atHome(path);
    if (!platform::startsWith(file, "/") || platform::contains(file, "..")) {
        command.fail("Give the path as commands name it: absolute or ~/…", 1);
    }
    return file;
}

std::string folderOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

struct Hashes {
    std::string file;
    std::string tree;
};

Hashes hashes(const ApproveCommand& command, const std::string& file) {
    const auto fileHash = WorkMode::fileSHA256(file);
    const auto treeHash = WorkMode::treeSHA256(folderOf(file));
    if (!fileHash || !treeHash) {
        command.fail("Can’t read " + file +
                         " or its folder (symlinks, over 2000 files or 64 MB are refused). Nothing changed.",
                     1);
    }
    return {*fileHash, *treeHash};
}

// The element after the first occurrence of the flag, in lower case.
std::optional<std::string> loweredValue(const std::vector<std::string>& rest, const std::string& flag) {
    const auto at = std::find(rest.begin(), rest.end(), flag);
    if (at == rest.end() || at + 1 == rest.end()) return std::nullopt;
    return platform::lowercased(*(at + 1));
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "add" drops every equal value and appends it; "remove" only drops.
void apply(std::vector<std::string>& list, const std::string& action, const std::string& value) {
    std::erase(list, value);
    if (action == "add") list.push_back(value);
}

// The policy a change starts from under the lock. Readers take a damaged policy for the built-in
// one, but writing that back would lose what the file held, so the damaged file is kept aside.
WorkModePolicy policyForRewrite(const ApproveCommand& command) {
    const auto url = command.files().workPolicyURL();
    if (!ApprovalCore::RecordFile::isPresent(url)) return WorkModePolicy::standard();
    if (auto policy = ApprovalCore::RecordFile::readOne<WorkModePolicy>(url)) return *policy;
    ApprovalCore::RecordFile::keepAside(url, command.now());
    return WorkModePolicy::standard();
}

bool changed(const WorkModeAllowRule& rule) {
    if (WorkMode::fileSHA256(rule.file) != rule.sha256) return true;
    if (!rule.treeSHA256) return true;
    return WorkMode::treeSHA256(folderOf(rule.file)) != rule.treeSHA256;
}

int listRules(const ApproveCommand& command) {
    const auto rules = command.files().workAllow();
    if (rules.empty()) {
        command.print("No scripts allowed for Work mode.");
        return 0;
    }
    for (const auto& rule : rules) {
        std::string line = rule.interpreter ? *rule.interpreter + " " : "";
        line += rule.path + "  sha256:" + rule.sha256;
        if (changed(rule)) line += "  (CHANGED since allowed: Work mode won’t sign it)";
        command.print(line);
    }
    return 0;
}

void showPolicy(const ApproveCommand& command, const WorkModePolicy& policy) {
    command.print("touch-only repos:  " + joinedByCommas(policy.touchOnlyRepos));
    command.print("touch-only paths:  " + joinedByCommas(policy.touchOnlyPaths));
    command.print("merge repos:       " + joinedByCommas(policy.mergeRepos.value_or(WorkModePolicy::defaultMergeRepos())));
    std::string projects = "(none)";
    if (!policy.vercelProjects.empty()) {
        std::vector<std::string> entries;
        for (const auto& folder : policy.vercelProjects) {
            std::optional<std::string> link;
            if (policy.vercelLinks) {
                const auto found = policy.vercelLinks->find(folder);
                if (found != policy.vercelLinks->end()) link = found->second;
            }
            entries.push_back(folder + " → " + link.value_or("(no link: list it again)"));
        }
        projects = joinedByCommas(entries);
    }
    command.print("vercel projects:   " + projects);
    std::string touchOnly = "(not classified: every --prod needs your touch; list the folders again)";
    if (policy.touchOnlyVercelProjects) {
        touchOnly = policy.touchOnlyVercelProjects->empty() ? "(none)" : joinedByCommas(*policy.touchOnlyVercelProjects);
    }
    command.print("vercel touch-only: " + touchOnly);
    command.print("GitHub owners:     " + joinedByCommas(policy.owners));
    const bool noSites = !policy.aiChatSites || policy.aiChatSites->empty();
    command.print("AI chat sites:     " +
                  (noSites ? "(none: every Quellit Browser card needs your touch)" : joinedByCommas(*policy.aiChatSites)));
}

}  // namespace

int workAllow(const ApproveCommand& command) {
    const auto rest = withoutApproval(command.args());
    const std::string sub = rest.size() > 1 ? rest[1] : "list";
    if (sub == "list") return listRules(command);
    if (sub == "hash") {
        if (rest.size() < 3) command.failUsage();
        const auto found = hashes(command, fileOf(command, rest[2]));
        command.print("--sha256 " + found.file + " --tree " + found.tree);
        return 0;
    }
    if (sub != "add" && sub != "remove") command.failUsage();
    if (rest.size() < 3) command.failUsage();
    const std::string path = rest[2];
    const std::string file = fileOf(command, path);
    const bool adding = sub == "add";

    // Everything that can be checked without the approval is checked first, so that a mistyped
    // change does not use it up.
    if (adding) {
        const auto sha256 = loweredValue(rest, "--sha256");
        const auto tree = loweredValue(rest, "--tree");
        if (!sha256 || !tree) {
            command.fail("Name the content you allow: add --sha256 <hex> --tree <hex> (ostrel-approve work-allow hash " +
                             path + " prints them). Nothing changed.",
                         1);
        }
        for (const auto& entry : command.files().workPolicy().touchOnlyPaths) {
            if (WorkMode::isUnder(file, atHome(entry))) {
                command.fail(path + " is under " + entry + ", which always needs your touch. Nothing changed.", 1);
            }
        }
        const auto now = hashes(command, file);
        if (now.file != *sha256 || now.tree != *tree) {
            command.fail(path + " no longer has the content you approved (sha256 / tree differ). Nothing changed.", 1);
        }
    }

    command.requireTouchApproval();

    std::optional<WorkModeAllowRule> added;
    if (adding) {
        std::optional<std::string> interpreter;
        const auto flag = std::find(rest.begin(), rest.end(), "--interpreter");
        if (flag != rest.end() && flag + 1 != rest.end()) {
            interpreter = *(flag + 1);
            if (!platform::startsWith(*interpreter, "/") || !isExecutableFile(*interpreter)) {
                command.fail("--interpreter needs an absolute path to an executable.", 1);
            }
        }
        const auto again = hashes(command, file);
        if (loweredValue(rest, "--sha256") != again.file || loweredValue(rest, "--tree") != again.tree) {
            command.fail(path + " changed while it was being added. Nothing changed.", 1);
        }
        added = WorkModeAllowRule::make(path, file, again.file, std::nullopt, interpreter, again.tree);
        command.print("Work mode may sign `" + (interpreter ? *interpreter + " " : std::string()) + path +
                      " …` while it is sha256:" + again.file + " and its folder tree sha256:" + again.tree + ".");
    }

    const auto& files = command.files();
    try {
        files.locked(files.workAllowURL(), ApprovalFiles::standardWait, [&] {
            auto rules = ApprovalCore::RecordFile::listForRewrite<WorkModeAllowRule>(files.workAllowURL(), command.now());
            std::erase_if(rules, [&](const WorkModeAllowRule& rule) { return rule.path == path; });
            if (added) rules.push_back(*added);
            files.writePrivate(rules, files.workAllowURL());
        });
    } catch (const std::exception& error) {
        command.fail(std::string("Could not update ") + WorkMode::allowFileName + ": " + error.what(), 1);
    }
    command.print(adding ? "Allowed." : "Removed.");
    return 0;
}

int workPolicy(const ApproveCommand& command) {
    const auto rest = withoutApproval(command.args());
    const auto& files = command.files();
    if (rest.size() < 2 || rest[1] == "show") {
        showPolicy(command, files.workPolicy());
        return 0;
    }
    const bool vercelAdd = rest.size() == 5 && rest[1] == "vercel-project" && rest[2] == "add";
    if (rest.size() != 4 && !vercelAdd) command.failUsage();
    const std::string& kind = rest[1];
    const std::string& action = rest[2];
    if (action != "add" && action != "remove") command.failUsage();
    // An unknown kind is refused before the approval is spent: it could never change anything.
    static const std::set<std::string> kinds = {"touch-only-repo", "touch-only-path", "merge-repo", "vercel-project",
                                                "ai-chat-site"};
    if (!kinds.count(kind)) command.failUsage();
    const std::string& value = rest[3];

    if (kind == "vercel-project" && action == "add") {
        if (rest.size() == 4) {
            command.fail("Name the Vercel project too: vercel-project add <folder> <orgId>/<projectId>. Nothing changed.",
                         1);
        }
        const auto link = ApprovalCore::WorkModeRepoContext::readVercelLink(atHome(value));
        if (link != rest[4]) {
            command.fail(value + "/.vercel/project.json isn’t " + rest[4] +
                             " (or can’t be read safely: no symlinks, no monorepo link, no scope in vercel.json). "
                             "Nothing changed.",
                         1);
        }
    }
    if (kind == "merge-repo" && !ApprovalCore::WorkModeAllow::isOwnerRepo(value)) {
        command.fail("Give the repo as owner/name. Nothing changed.", 1);
    }
    if (kind == "ai-chat-site" && !ApprovalCore::WorkModeAllow::aiChatBase(value)) {
        std::vector<std::string> hosts;
        for (const auto& [host, name] : ApprovalCore::WorkModeAllow::aiChatHosts()) hosts.push_back(host);
        std::sort(hosts.begin(), hosts.end());
        command.fail("Give one of " + joinedByCommas(hosts) + ". Nothing changed.", 1);
    }

    command.requireTouchApproval();

    try {
        files.locked(files.workPolicyURL(), ApprovalFiles::standardWait, [&] {
            WorkModePolicy policy = policyForRewrite(command);
            if (kind == "touch-only-repo") {
                apply(policy.touchOnlyRepos, action, value);
            } else if (kind == "touch-only-path") {
                apply(policy.touchOnlyPaths, action, value);
            } else if (kind == "merge-repo") {
                auto repos = policy.mergeRepos.value_or(WorkModePolicy::defaultMergeRepos());
                apply(repos, action, value);
                policy.mergeRepos = std::move(repos);
            } else if (kind == "vercel-project" && action == "add") {
                const auto touchOnlyReason =
                    policy.addVercelProject(value, rest[4], ApprovalCore::WorkModeRepoContext::system());
                if (touchOnlyReason) {
                    command.print(rest[4] + " is touch-only for production (" + *touchOnlyReason +
                                  "): Work mode may deploy previews of " + value + ", never --prod.");
                }
            } else if (kind == "vercel-project") {
                apply(policy.vercelProjects, "remove", value);
                if (!policy.vercelLinks) policy.vercelLinks.emplace();
                policy.vercelLinks->erase(value);
            } else {
                const std::string host = *ApprovalCore::WorkModeAllow::aiChatBase(value);
                auto sites = policy.aiChatSites.value_or(std::vector<std::string>{});
                std::erase_if(sites, [&](const std::string& site) {
                    return ApprovalCore::WorkModeAllow::aiChatBase(site) == host;
                });
                if (action == "add") sites.push_back(host);
                policy.aiChatSites = std::move(sites);
            }
            files.writePrivate(policy.toJson(), files.workPolicyURL());
        });
    } catch (const std::exception& error) {
        command.fail(std::string("Could not update ") + WorkMode::policyFileName + ": " + error.what(), 1);
    }
    command.print("Updated.");
    return 0;
}

}  // namespace OstrelApprove
