// The shape and refusal checks of a permission rule, and the helpers the breadth checks share.
#include "ApprovalCore/RemoteRuleCheck.h"

#include "ApprovalCore/RemoteRequest.h"
#include "ApprovalCore/RemoteRuleRegex.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore::RemoteRuleCheck {

namespace {

using platform::contains;
using platform::endsWith;
using platform::startsWith;

const std::string_view globCharacters = "*?[]{}\\";

bool isListed(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string stripTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// home(p): the person's home folder written out becomes "~". Besides the macOS form
// /users/<name>, the Linux homes /home/<name> and /root are read the same way (rules are
// lower-cased before this).
std::string homeForm(const std::string& path) {
    for (std::string_view base : {std::string_view("/users/"), std::string_view("/home/")}) {
        if (!startsWith(path, base)) continue;
        const std::string rest = path.substr(base.size());
        const auto slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        if (name.empty()) return path;
        return slash == std::string::npos ? "~" : "~" + rest.substr(slash);
    }
    if (path == "/root") return "~";
    if (startsWith(path, "/root/")) return "~" + path.substr(5);
    return path;
}

bool reaches(const std::string& candidate, const std::string& target, bool pattern) {
    if (pattern) return startsWith(target, candidate) || startsWith(candidate, target);
    const std::string a = stripTrailingSlashes(candidate);
    const std::string b = stripTrailingSlashes(target);
    if (a.empty()) return false;
    return a == b || startsWith(target, a + "/") || startsWith(candidate, target);
}

// The tails of an own path, from each component that is neither empty nor "~" to the end.
std::vector<std::string> tailsOf(const std::string& member) {
    std::vector<std::string> components;
    size_t from = 0;
    while (true) {
        const auto slash = member.find('/', from);
        components.push_back(member.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    std::vector<std::string> tails;
    for (size_t k = 0; k < components.size(); ++k) {
        if (components[k].empty() || components[k] == "~") continue;
        std::string tail;
        for (size_t j = k; j < components.size(); ++j) tail += (j == k ? "" : "/") + components[j];
        tails.push_back(tail);
    }
    return tails;
}

}  // namespace

const std::vector<std::string>& protectedWords() {
    // The last two are the Linux support and resource folders of the product.
    static const std::vector<std::string> list = {
        ".claude",         "settings.json",       "settings.local.json",  "hooks",
        "ostrel-approve",  "approvers",           "approvals-used",       ".config/ostrel",
        ".config/quellit", "application support/ostrel", "application support/quellit", "quellit.app",
        "ostrel.app",      "ostrel-mcp",          "remote-approvals",     ".local/share/ostrel",
        ".local/share/quellit"};
    return list;
}

const std::vector<std::string>& totalWildcards() {
    static const std::vector<std::string> list = {"Bash", "Bash(*)",      "Bash(:*)", "Bash(**)", "Edit", "Write",
                                                  "MultiEdit", "NotebookEdit", "WebFetch", "Read", "Grep", "Glob"};
    return list;
}

const std::vector<std::string>& totalSpecs() {
    static const std::vector<std::string> list = {"*", "**", ":*", "/", "/*", "/**", "~", "~/", "~/*", "~/**",
                                                  "./**", "**/*"};
    return list;
}

const std::vector<std::string>& ownPaths() {
    // After the macOS places come their Linux counterparts: the support folder, the install
    // prefix's resources and the product's programs in ~/.local/bin (their names begin with
    // "ostrel" or "quellit", or are the browser host and the script launcher).
    static const std::vector<std::string> list = {
        "~/.claude/",
        "~/.claude.json",
        "~/.config/ostrel/",
        "~/.config/quellit/",
        "~/library/application support/ostrel/",
        "~/library/application support/quellit/",
        "~/library/launchagents/app.quellit",
        "/applications/quellit.app/",
        "~/applications/quellit.app/",
        "~/.local/share/ostrel/",
        "~/.local/share/quellit/",
        "~/.local/bin/ostrel",
        "~/.local/bin/quellit",
        "~/.local/bin/browserhost",
        "~/.local/bin/qvx-script-exec",
    };
    return list;
}

const std::vector<std::string>& fileTools() {
    static const std::vector<std::string> list = {"Read", "Edit", "Write", "MultiEdit", "NotebookEdit", "Glob", "Grep"};
    return list;
}

bool isPrintableASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
}

std::optional<std::string> textProblem(std::string_view rule) {
    if (rule.empty()) return "the rule is empty";
    if (platform::utf16Count(rule) > RemoteRuleText::ruleMax) {
        return "the rule is longer than " + std::to_string(RemoteRuleText::ruleMax) + " characters";
    }
    if (!isPrintableASCII(rule)) {
        return "the rule has characters other than plain printable text (line breaks, tabs, invisible or look-alike "
               "characters)";
    }
    if (platform::trimHorizontalWhitespace(rule) != rule) return "the rule starts or ends with a space";
    return std::nullopt;
}

std::optional<std::string> fileShapeProblem(std::string_view file) {
    const std::string localOrOther = "only settings.json can change (never settings.local.json or another file)";
    if (file == RemoteRuleText::globalFile) return std::nullopt;
    if (file.empty() || !isPrintableASCII(file)) return "the file name has characters other than plain printable text";
    if (endsWith(file, "settings.local.json")) return localOrOther;
    if (!startsWith(file, "/")) return "the file must be ~/.claude/settings.json or a project's .claude/settings.json";
    if (!endsWith(file, "/.claude/settings.json")) return localOrOther;
    if (contains(file, "//") || contains(file, "/./") || contains(file, "/../")) return "the file path is not a plain path";
    return std::nullopt;
}

std::optional<std::pair<std::string, std::optional<std::string>>> permissionParts(std::string_view rule) {
    const auto groups = RuleRegex::firstMatch(R"(^([A-Za-z][A-Za-z0-9_]*)(?:\((.*)\))?$)", rule);
    if (!groups || groups->size() < 3 || !(*groups)[1]) return std::nullopt;
    return std::make_pair(*(*groups)[1], (*groups)[2]);
}

std::optional<std::string> ownFilesReach(std::string_view rawPath) {
    std::string path = platform::lowercased(platform::trimHorizontalWhitespace(rawPath));
    bool pattern = false;
    const auto glob = path.find_first_of(globCharacters);
    if (glob != std::string::npos) {
        path = path.substr(0, glob);
        pattern = true;
    }
    std::vector<std::string> absolute;
    std::vector<std::string> relative;
    if (path == "~" || startsWith(path, "~/")) {
        absolute.push_back(path);
    } else if (startsWith(path, "//")) {
        absolute.push_back(homeForm(path.substr(1)));
    } else if (startsWith(path, "/")) {
        absolute.push_back(homeForm(path));
        relative.push_back(path.substr(1));
    } else {
        relative.push_back(startsWith(path, "./") ? path.substr(2) : path);
    }
    for (const auto& member : ownPaths()) {
        for (const auto& candidate : absolute) {
            if (reaches(candidate, member, pattern)) return member;
        }
        for (const auto& tail : tailsOf(member)) {
            for (const auto& candidate : relative) {
                if (reaches(candidate, tail, pattern)) return member;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> refusal(std::string_view section, std::string_view rule, std::string_view file) {
    if (auto problem = textProblem(rule)) return problem;
    if (auto problem = fileShapeProblem(file)) return problem;
    if (!isListed(RemoteRuleText::sections(), section)) return "only autoMode.allow or permissions.allow can get a rule";

    const std::string lower = platform::lowercased(rule);
    for (const auto& word : protectedWords()) {
        if (contains(lower, word)) {
            return "it would let Claude change its own rules, approvals or Quellit (it mentions " + quoted(word) + ")";
        }
    }
    const std::string wholeTool = quoted(rule) + " allows that whole tool, for everything";
    if (isListed(totalWildcards(), rule)) return wholeTool;
    const auto parts = permissionParts(rule);
    if (parts && parts->second && isListed(totalSpecs(), platform::trimHorizontalWhitespace(*parts->second))) {
        return wholeTool;
    }
    if (startsWith(rule, "mcp__")) {
        const std::string_view rest = rule.substr(5);
        const bool plainName = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
        if ((!contains(rest, "__") && plainName) || (endsWith(rule, "__*") && rest.size() >= 4)) {
            return quoted(rule) + " allows every tool of that connector";
        }
        if (contains(rule, "*")) return quoted(rule) + " has a wildcard: name the one tool";
    }
    if (parts && parts->first == "Bash" && parts->second) {
        const std::string spec = platform::trimHorizontalWhitespace(*parts->second);
        const std::string first = spec.substr(0, spec.find_first_of(" :\t"));
        if (startsWith(first, "*")) {
            return quoted(rule) + " allows any program (a wildcard stands where the program's name goes)";
        }
    }
    if (parts && parts->second && isListed(fileTools(), parts->first)) {
        if (auto own = ownFilesReach(*parts->second)) {
            return "it reaches Claude's or Quellit's own files (its path can cover " + quoted(*own) + ")";
        }
    }
    if (section == "autoMode.allow") {
        for (const auto& token : pathTokens(rule)) {
            if (auto own = ownFilesReach(token + "*")) {
                return "it reaches Claude's or Quellit's own files (the path " + quoted(token) + " can cover " +
                       quoted(*own) + ")";
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> pathTokens(std::string_view sentence) {
    std::vector<std::string> tokens;
    for (auto token : RuleRegex::allGroups(R"((?:^|[\s`'"(=])((?:~|/)[^\s`'"),;]*))", sentence, 1)) {
        while (!token.empty() && (token.back() == '.' || token.back() == ':')) token.pop_back();
        if (!token.empty() && !isListed(tokens, token)) tokens.push_back(token);
    }
    return tokens;
}

bool hasWord(std::string_view text, std::string_view word) {
    if (word.empty()) return false;
    const auto isWordByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startOK = at == 0 || !isWordByte(text[at - 1]);
        const size_t after = at + word.size();
        const bool endOK = after >= text.size() || !isWordByte(text[after]);
        if (startOK && endOK) return true;
    }
    return false;
}

std::vector<std::string> backticked(std::string_view text) {
    std::vector<std::string> snippets;
    for (const auto& snippet : RuleRegex::allGroups("`([^`]+)`", text, 1)) {
        auto trimmed = platform::trimHorizontalWhitespace(snippet);
        if (!trimmed.empty()) snippets.push_back(std::move(trimmed));
    }
    return snippets;
}

std::string programOf(std::string_view spec) {
    const std::string trimmed = platform::trimHorizontalWhitespace(spec);
    const auto start = trimmed.find_first_not_of(" :\t");
    if (start == std::string::npos) return "";
    const auto end = trimmed.find_first_of(" :\t", start);
    const std::string first = trimmed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

std::string folderOf(std::string_view spec) {
    std::string folder(spec);
    if (endsWith(folder, "/**")) {
        folder.resize(folder.size() - 3);
    } else if (endsWith(folder, "/*")) {
        folder.resize(folder.size() - 2);
    }
    if (endsWith(folder, "/")) folder.pop_back();
    return folder;
}

}  // namespace ApprovalCore::RemoteRuleCheck
