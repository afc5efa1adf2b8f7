#include "ApprovalCore/WorkModeGitChecks.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace ApprovalCore::WorkModeAllow {

namespace {

// Compiled once, on first use, and shared by every thread.
const platform::Pattern& tokenPattern() {
    static const platform::Pattern compiled(token);
    return compiled;
}
const platform::Pattern& remoteNamePattern() {
    static const platform::Pattern compiled(remoteNameRE);
    return compiled;
}
const platform::Pattern& ownerRepoPattern() {
    static const platform::Pattern compiled(ownerRepo);
    return compiled;
}
const platform::Pattern& githubURLPattern() {
    static const platform::Pattern compiled(githubURL);
    return compiled;
}

const char* const unreadableConfig = "its git config couldn’t be read";

std::vector<std::string> linesOf(const std::string& text) { return platform::splitAtLineFeeds(text); }

std::string joined(const std::vector<std::string>& list, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += separator;
        out += list[i];
    }
    return out;
}

bool containsIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    const std::string wanted = platform::lowercased(text);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return platform::lowercased(entry) == wanted; });
}

bool startsWithAny(const std::string& text, std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char* prefix) { return platform::startsWith(text, prefix); });
}

}  // namespace

bool matchesToken(const std::string& word) {
    return tokenPattern().matchesWhole(word);
}

bool isOwnerRepo(const std::string& text) {
    return ownerRepoPattern().matchesWhole(text);
}

bool isProtectedBranch(const std::string& name) {
    static const std::vector<std::string> protectedBranches = {
        "main", "master", "head", "production", "prod", "release", "live", "stable", "gh-pages", "trunk", "develop",
    };
    const std::string lower = platform::lowercased(name);
    return std::find(protectedBranches.begin(), protectedBranches.end(), lower) != protectedBranches.end();
}

bool remoteName(const std::string& name) {
    return remoteNamePattern().matchesWhole(name) && !platform::contains(name, "..");
}

std::optional<std::string> githubRepo(const std::string& url) {
    const auto groups = githubURLPattern().wholeGroups(url);
    if (!groups || !(*groups)[1] || !(*groups)[2]) return std::nullopt;
    return *(*groups)[1] + "/" + *(*groups)[2];
}

bool featureBranch(const std::string& name) {
    if (!matchesToken(name)) return false;
    if (startsWithAny(name, {"-", "@", "+", "."})) return false;
    for (const char* part : {":", "..", "//", "@{"}) {
        if (platform::contains(name, part)) return false;
    }
    if (platform::endsWith(name, ".lock") || platform::endsWith(name, "/")) return false;
    const std::string lower = platform::lowercased(name);
    if (startsWithAny(lower, {"refs/", "heads/", "remotes/", "tags/"})) return false;
    if (isProtectedBranch(lower)) return false;
    return !startsWithAny(lower, {"release/", "release-", "hotfix/"});
}

std::optional<std::string> explicitRefspec(const std::string& refspec) {
    const auto colon = refspec.find(':');
    if (colon == std::string::npos || refspec.find(':', colon + 1) != std::string::npos) return std::nullopt;
    const std::string source = refspec.substr(0, colon);
    const std::string target = refspec.substr(colon + 1);
    const std::string heads = "refs/heads/";
    if (source != target || !platform::startsWith(source, heads)) return std::nullopt;
    const std::string branch = source.substr(heads.size());
    if (!featureBranch(branch)) return std::nullopt;
    return branch;
}

std::optional<std::string> credentialProblem(const std::string& dir, const WorkModeRepoContext& repo) {
    const auto answer = repo.gitConfig(repo.expand(dir), {"--show-scope", "--get-regexp", "^credential\\."});
    if (!answer) return std::nullopt;
    if (*answer == WorkModeRepoContext::failed) return std::string(unreadableConfig);
    for (const std::string& line : linesOf(*answer)) {
        const auto tab = line.find('\t');
        std::string scope = tab == std::string::npos ? line : line.substr(0, tab);
        if (tab != std::string::npos && (scope == "global" || scope == "system")) continue;
        if (scope.empty()) scope = "unknown";
        return "the repo sets its own credential helper (" + scope + " scope)";
    }
    return std::nullopt;
}

RemoteRepo remoteRepo(const std::string& dir, const std::string& remote, const WorkModePolicy& policy,
                      const WorkModeRepoContext& repo) {
    const auto refuse = [](std::string problem) { return RemoteRepo{std::nullopt, std::move(problem)}; };
    if (!remoteName(remote)) return refuse("the remote must be a plain name");
    const std::string folder = repo.expand(dir);

    // Anything that could send the push elsewhere, or run something on the way.
    const std::pair<std::vector<std::string>, std::string> probes[] = {
        {{"--get-regexp",
          "^(include\\.|includeif\\.|url\\.|protocol\\.|push\\.(default|recursesubmodules|followtags|pushoption|gpgsign)$|"
          "submodule\\.recurse$|core\\.(sshcommand|hookspath|gitproxy|askpass|fsmonitor)$|"
          "http\\..*(proxy|sslverify|sslcainfo|sslcapath|curloptresolve)$)"},
         "its git config has an include, a url rewrite, or a push / ssh / hooks / protocol / proxy setting"},
        {{"--get-regexp", "^remote\\." + remote + "\\.(pushurl|push)$"}, remote + " has a pushurl or push refspec"},
        {{"--get", "push.default"}, "push.default is overridden"},
        {{"--get-regexp", "^url\\..*\\.(insteadof|pushinsteadof)$"}, "a url rewrite (insteadOf) is configured"},
    };
    for (const auto& [arguments, problem] : probes) {
        const auto answer = repo.gitConfig(folder, arguments);
        if (!answer) continue;
        if (*answer == WorkModeRepoContext::failed) return refuse(unreadableConfig);
        return refuse(problem);
    }

    if (auto problem = credentialProblem(dir, repo)) return refuse(*problem);

    const auto urls = repo.gitConfig(folder, {"--get-all", "remote." + remote + ".url"});
    if (!urls) return refuse(remote + " is not a configured remote of " + dir);
    if (*urls == WorkModeRepoContext::failed) return refuse(unreadableConfig);
    if (linesOf(*urls).size() > 1) return refuse(remote + " has more than one url (git pushes to all of them)");

    std::string escaped;
    for (char c : remote) {
        if (c == '.') escaped += '\\';
        escaped += c;
    }
    const auto settings = repo.gitConfig(folder, {"--get-regexp", "^remote\\." + escaped + "\\."});
    if (settings && *settings == WorkModeRepoContext::failed) return refuse(unreadableConfig);
    if (settings) {
        const std::string prefix = "remote." + remote + ".";
        for (const std::string& line : linesOf(*settings)) {
            const std::string key = line.substr(0, line.find(' '));
            if (!platform::startsWith(key, prefix)) return refuse(remote + " has settings other than url and fetch");
            const std::string part = key.substr(prefix.size());
            // remote.<this>.<more>.<key> belongs to a remote whose name extends this one.
            if (platform::contains(part, ".")) continue;
            if (part != "url" && part != "fetch") return refuse(remote + " sets " + part + " (only url and fetch are allowed)");
        }
    }

    if (githubURLPattern().matchesWhole(*urls)) {
        if (const auto found = githubRepo(*urls)) {
            const std::string owner = found->substr(0, found->find('/'));
            if (containsIgnoringCase(policy.owners, owner)) return RemoteRepo{*found, std::nullopt};
        }
    }
    return refuse(remote + " is not a GitHub repo of " + joined(policy.owners, " or "));
}

std::optional<std::string> branchProblem(const std::string& dir, const std::string& remote, const std::string& branch,
                                         const WorkModeRepoContext& repo) {
    if (!repo.git) return "this Mac can’t check the branch";
    const std::string folder = repo.expand(dir);

    const auto own = (*repo.git)(folder, {"symbolic-ref", "-q", "refs/heads/" + branch});
    if (!own) return "git didn’t answer";
    if (own->status == 0) return "it is a symbolic ref to " + own->out;
    if (own->status != 1) return "git couldn’t read it";

    const auto head = (*repo.git)(folder, {"symbolic-ref", "-q", "refs/remotes/" + remote + "/HEAD"});
    if (!head) return "git didn’t answer";
    if (head->status == 1) return std::nullopt;
    if (head->status != 0) return "git couldn’t read " + remote + "’s default branch";
    std::string defaultBranch = head->out;
    const std::string remotePrefix = "refs/remotes/" + remote + "/";
    if (platform::startsWith(defaultBranch, remotePrefix)) defaultBranch = defaultBranch.substr(remotePrefix.size());
    if (platform::lowercased(defaultBranch) == platform::lowercased(branch)) return "it is " + remote + "’s default branch";
    return std::nullopt;
}

std::optional<std::string> vercelOriginProblem(const std::string& dir, const WorkModePolicy& policy,
                                               const WorkModeRepoContext& repo) {
    const std::string folder = repo.expand(dir);
    const auto redirects = repo.gitConfig(folder, {"--get-regexp", "^(include\\.|includeif\\.|url\\.)"});
    if (redirects && *redirects == WorkModeRepoContext::failed) return std::string(unreadableConfig);
    if (redirects) return "its git config has an include or a url rewrite";

    const auto urls = repo.gitConfig(folder, {"--get-all", "remote.origin.url"});
    if (!urls) return "it has no origin";
    if (*urls == WorkModeRepoContext::failed) return std::string(unreadableConfig);
    if (linesOf(*urls).size() > 1) return "its origin has more than one url";
    const auto found = githubRepo(*urls);
    if (!found) return "its origin isn’t a GitHub repo";
    if (policy.isTouchOnly(*found)) return "it is " + *found + ", which always needs your touch";
    return std::nullopt;
}

}  // namespace ApprovalCore::WorkModeAllow
