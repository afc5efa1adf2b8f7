#include "ApprovalCore/WorkModeAllow.h"

#include "ApprovalCore/WorkModeHashing.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>

namespace ApprovalCore::WorkModeAllow {

namespace {

const char* const shellQuoting = "The command uses shell quoting or special characters. It needs your touch.";
const char* const noRepository = "This Mac can’t check the repository this command acts on. It needs your touch.";

const std::vector<std::string> interpreterSwitches = {
    "-e", "-c", "--eval", "-p", "--print", "--exec", "--require", "-r", "--import", "--loader",
};
const std::vector<std::string> createSwitches = {"--fill", "--fill-first", "--fill-verbose", "--draft"};
const std::vector<std::string> createValueSwitches = {"--base", "--head", "--label", "--reviewer", "--assignee"};
const std::vector<std::string> mergeSwitches = {"--squash", "--merge", "--rebase", "--delete-branch"};

bool isOneOf(const std::string& word, const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A folder word of a command: absolute or under the home, no "..", a plain token, no leading "-".
bool isFolderWord(const std::string& word) {
    return (platform::startsWith(word, "/") || platform::startsWith(word, "~/")) && !platform::contains(word, "..") &&
           matchesToken(word) && !platform::startsWith(word, "-");
}

// A whole number as a pull-request number is written: an optional sign, then digits.
bool isWholeNumber(const std::string& word) {
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') return false;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

std::vector<std::string> wordsOf(const std::string& command) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= command.size()) {
        const auto space = command.find(' ', start);
        const std::string word = command.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!word.empty()) words.push_back(word);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return words;
}

// The path without its last component, as a file URL would give it.
std::string parentFolder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return platform::lowercased(a) == platform::lowercased(b);
}

struct Request {
    const std::string& text;
    const std::vector<WorkModeAllowRule>& allow;
    const PathHash& hash;
    const PathHash& treeHash;
    const WorkModePolicy& policy;
    const std::optional<WorkModeRepoContext>& repo;
    bool checkContext;
    std::optional<std::string> folder;  // of a "cd <folder> && " prefix
    std::vector<std::string> words;
    std::string home;

    std::string expand(const std::string& path) const {
        if (platform::startsWith(path, "~/")) return home + "/" + path.substr(2);
        return path;
    }
};

std::optional<std::string> scriptReason(const Request& in, const WorkModeAllowRule& rule, size_t scriptIndex) {
    if (in.folder || !rule.treeSHA256) return std::string(generalRefusal);
    for (const std::string& entry : in.policy.touchOnlyPaths) {
        const std::string expandedEntry = in.expand(entry);
        if (platform::startsWith(rule.path, entry) || WorkMode::isUnder(in.expand(rule.path), expandedEntry) ||
            WorkMode::isUnder(rule.file, expandedEntry)) {
            return "Scripts under " + entry + " always need your touch.";
        }
    }
    for (size_t i = scriptIndex + 1; i < in.words.size(); ++i) {
        if (isOneOf(in.words[i], interpreterSwitches)) return std::string(generalRefusal);
    }
    if (!in.hash) return std::nullopt;
    const auto fileHash = in.hash(rule.file);
    if (!fileHash || *fileHash != rule.sha256) {
        return "The script " + rule.path + " changed since it was allowed. It needs your touch.";
    }
    const std::string folder = parentFolder(rule.file);
    const auto treeHash = in.treeHash ? in.treeHash(folder) : WorkMode::treeSHA256(folder);
    if (!treeHash || *treeHash != *rule.treeSHA256) {
        return "A file next to " + rule.path + " changed since it was allowed. It needs your touch.";
    }
    if (WorkMode::treeMentionsParent(folder)) {
        return "The script " + rule.path + " uses files outside its folder (../), which Work mode can’t pin. It needs your touch.";
    }
    return std::nullopt;
}

std::optional<std::string> pushReason(const Request& in) {
    const auto& w = in.words;
    if (in.folder || w.size() != 8) return std::string(generalRefusal);
    const std::string& folder = w[2];
    const std::string& remote = w[6];
    if (!isFolderWord(folder) || w[3] != "-c" || w[4] != hooksOff || w[5] != "push") return std::string(generalRefusal);
    if (!remoteName(remote)) return std::string(generalRefusal);
    const auto branch = explicitRefspec(w[7]);
    if (!branch) return std::string(generalRefusal);

    if (!in.checkContext) return std::nullopt;
    if (!in.repo) return std::string(noRepository);
    const RemoteRepo target = remoteRepo(folder, remote, in.policy, *in.repo);
    if (target.problem) return "Work mode won’t push there: " + *target.problem + ". It needs your touch.";
    if (auto problem = branchProblem(folder, remote, *branch, *in.repo)) {
        return "Work mode won’t push " + *branch + ": " + *problem + ". It needs your touch.";
    }
    return std::nullopt;
}

std::optional<std::string> createReason(const Request& in) {
    if (!in.folder) return std::string(generalRefusal);
    const auto& w = in.words;
    bool fills = false;
    for (size_t i = 3; i < w.size(); ++i) {
        if (platform::startsWith(w[i], "--fill")) fills = true;
        if (isOneOf(w[i], createSwitches)) continue;
        if (!isOneOf(w[i], createValueSwitches) || i + 1 >= w.size()) return std::string(generalRefusal);
        const std::string& value = w[++i];
        if (!matchesToken(value) || platform::startsWith(value, "-") || platform::contains(value, ":")) {
            return std::string(generalRefusal);
        }
    }
    if (!fills) return std::string(generalRefusal);

    if (!in.checkContext) return std::nullopt;
    if (!in.repo) return std::string(noRepository);
    const RemoteRepo target = remoteRepo(*in.folder, "origin", in.policy, *in.repo);
    if (target.problem) return "Work mode won’t open that PR: " + *target.problem + ". It needs your touch.";
    return std::nullopt;
}

std::optional<std::string> mergeReason(const Request& in) {
    const auto& w = in.words;
    if (in.folder || w.size() < 4 || !isWholeNumber(w[3])) return std::string(generalRefusal);
    std::optional<std::string> repo;
    for (size_t i = 4; i < w.size(); ++i) {
        if (isOneOf(w[i], mergeSwitches)) continue;
        if ((w[i] == "--repo" || w[i] == "-R") && !repo && i + 1 < w.size() && isOwnerRepo(w[i + 1])) {
            repo = w[++i];
            continue;
        }
        return std::string(generalRefusal);
    }
    if (!repo) return std::string(generalRefusal);
    const std::string owner = repo->substr(0, repo->find('/'));
    if (std::none_of(in.policy.owners.begin(), in.policy.owners.end(),
                     [&](const std::string& listed) { return equalsIgnoringCase(listed, owner); })) {
        return std::string(generalRefusal);
    }
    if (in.policy.isTouchOnly(*repo)) return "Merging " + *repo + " always needs your touch.";
    if (in.policy.mayMerge(*repo)) return std::nullopt;
    return "Work mode merges only the repos you listed (work-policy merge-repo add). Merging " + *repo +
           " needs your touch.";
}

std::optional<std::string> deployReason(const Request& in) {
    const auto& w = in.words;
    if (in.folder) return std::string(generalRefusal);
    const bool production = w.size() == 4 && w[3] == "--prod";
    if (w.size() != 3 && !production) return std::string(generalRefusal);
    const std::string& folder = w[2];
    if (!isFolderWord(folder)) return std::string(generalRefusal);

    const auto listed = std::find_if(in.policy.vercelProjects.begin(), in.policy.vercelProjects.end(),
                                     [&](const std::string& entry) {
                                         return entry == folder || in.expand(entry) == in.expand(folder);
                                     });
    if (listed == in.policy.vercelProjects.end()) {
        return "Only folders you listed can be deployed by Work mode. This one needs your touch.";
    }

    if (!in.checkContext) return std::nullopt;
    if (!in.repo) return std::string(noRepository);
    const auto& links = in.policy.vercelLinks;
    if (!links || !links->count(*listed)) {
        return folder + " was listed without its Vercel project (list it again with its <orgId>/<projectId>). It needs your touch.";
    }
    const std::string& link = links->at(*listed);
    const auto actual = in.repo->vercelLink(in.expand(folder));
    if (!actual || *actual != link) {
        return folder + " isn’t linked to the Vercel project you listed (or its link can’t be read safely). It needs your touch.";
    }
    if (!production) return std::nullopt;

    const auto& touchOnly = in.policy.touchOnlyVercelProjects;
    if (!touchOnly) {
        return folder + " was listed before production deploys were classified (list it again). Deploying it to "
                        "production needs your touch.";
    }
    if (std::any_of(touchOnly->begin(), touchOnly->end(),
                    [&](const std::string& project) { return equalsIgnoringCase(project, link); })) {
        return link + " was listed as a touch-only Vercel project. Deploying it to production always needs your touch.";
    }
    if (auto problem = vercelOriginProblem(folder, in.policy, *in.repo)) {
        return "Work mode can’t vouch for " + folder + " in production: " + *problem + ". It needs your touch.";
    }
    return std::nullopt;
}

}  // namespace

bool isSafe(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view(" ._/:=@+,%~-").find(c) != std::string_view::npos;
    });
}

std::optional<std::string> reason(const std::string& text, const std::vector<WorkModeAllowRule>& allow,
                                  const PathHash& hash, const PathHash& treeHash, const WorkModePolicy& policy,
                                  const std::optional<WorkModeRepoContext>& repo, std::optional<bool> context) {
    const bool checkContext = context.value_or(static_cast<bool>(hash));
    if (platform::startsWith(text, std::string(browserActTag) + "\n")) {
        return browserQuestionReason(text, policy, checkContext);
    }
    if (isGmailUnlock(text)) return gmailUnlockReason(text);

    Request in{text, allow, hash, treeHash, policy, repo, checkContext, std::nullopt, {}, {}};
    std::string command = text;
    if (platform::startsWith(text, "cd ")) {
        const auto joiner = text.find(" && ", 3);
        if (joiner != std::string::npos) {
            const std::string folder = text.substr(3, joiner - 3);
            if (!isFolderWord(folder)) return std::string(generalRefusal);
            in.folder = folder;
            command = text.substr(joiner + 4);
        }
    }
    if (command.empty() || !isSafe(command)) return std::string(shellQuoting);
    in.words = wordsOf(command);
    if (in.words.empty()) return "Empty command.";
    in.home = repo ? repo->home : platform::userHome().string();

    const auto& w = in.words;
    for (const WorkModeAllowRule& rule : allow) {
        if (rule.interpreter) {
            if (w.size() >= 2 && w[0] == *rule.interpreter && w[1] == rule.path) return scriptReason(in, rule, 1);
        } else if (w[0] == rule.path) {
            return scriptReason(in, rule, 0);
        }
    }

    const std::string kind = w.size() == 1 ? w[0] : w[0] + " " + w[1];
    if (kind == "git -C") return pushReason(in);
    if (kind == "gh pr") {
        if (w.size() < 3) return std::string(generalRefusal);
        if (w[2] == "create") return createReason(in);
        if (w[2] == "merge") return mergeReason(in);
        return std::string(generalRefusal);
    }
    if (kind == "vercel deploy") return deployReason(in);
    return std::string(generalRefusal);
}

}  // namespace ApprovalCore::WorkModeAllow
