// Breadth of a permission rule, the plain words a rule card shows, and Claude's reason made
// into one clean line.
#include "ApprovalCore/RemoteRuleCheck.h"
#include "ApprovalCore/RemoteRuleRegex.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore {

namespace RemoteRuleCheck {

namespace {

using platform::contains;
using platform::endsWith;
using platform::startsWith;

bool isListed(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The sensitive-path patterns, tried in this order.
const std::vector<std::string>& sensitivePatterns() {
    static const std::vector<std::string> list = {
        R"((^|/)\.(ssh|aws|gnupg|kube|docker)(/|$))",
        R"((^|/)\.config/(gh|gcloud)(/|$))",
        R"((^|/)Library/(LaunchAgents|LaunchDaemons|Keychains|Preferences)(/|$))",
        R"((^|/)\.git/(hooks|config)(/|$))",
        R"((^|/)\.env[^/]*$)",
        R"(\.(pem|key|p12|pfx|keystore)$)",
        R"((^|/)id_(rsa|ed25519|ecdsa)[^/]*$)",
        R"((^|/)\.(zshrc|zprofile|zshenv|bashrc|bash_profile|profile|npmrc|netrc|pypirc|gitconfig)$)",
    };
    return list;
}

// "~" stands for the home folder; the patterns see it as /HOME.
std::string withHome(const std::string& text) {
    if (text == "~" || startsWith(text, "~/")) return "/HOME" + text.substr(1);
    return text;
}

bool isSensitive(const std::string& path, const std::string& pattern) {
    return RuleRegex::matches(pattern, withHome(path));
}

// The rule specifier without its final ":*", or failing that its final "*".
std::string withoutPrefixEnding(const std::string& spec) {
    if (endsWith(spec, ":*")) return spec.substr(0, spec.size() - 2);
    if (endsWith(spec, "*")) return spec.substr(0, spec.size() - 1);
    return spec;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const auto start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const auto end = text.find_first_of(" \t", start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    return out;
}

class Hits {
public:
    void add(const std::string& id, std::string sentence) {
        if (std::none_of(list.begin(), list.end(), [&](const RemoteBroadHit& hit) { return hit.id == id; })) {
            list.push_back({id, std::move(sentence)});
        }
    }
    std::vector<RemoteBroadHit> list;
};

void shellBreadth(const std::string& spec, Hits& hits) {
    const std::string t = platform::trimHorizontalWhitespace(spec);
    const std::string p = programOf(t);
    if (endsWith(t, ":*") || endsWith(t, "*")) {
        const auto oneWord = [&](const std::string& command) {
            hits.add("oneWordPrefix", "Lets Claude run every `" + command + "` command without asking.");
        };
        const std::string base = platform::trimHorizontalWhitespace(withoutPrefixEnding(t));
        const auto pieces = words(base);
        if (isListed(interpreters(), p) || RuleRegex::matches("^python[0-9.]*$", p) ||
            RuleRegex::matches("^(node|ruby|perl|php)[0-9.]+$", p)) {
            hits.add("interpreter", "Lets Claude run any `" + p + "` code without asking.");
        } else if (isListed(runsBehind(), p)) {
            oneWord(p);
        } else if (RuleRegex::matches(R"(^[^\s:*]+$)", base) ||
                   (pieces.size() >= 2 && std::all_of(pieces.begin() + 1, pieces.end(),
                                                      [](const std::string& w) { return startsWith(w, "-"); }))) {
            oneWord(pieces.empty() ? base : pieces.front());
        } else if (isListed(runnerPrefixes(), base)) {
            oneWord(base);
        }
    }
    if (contains(withoutPrefixEnding(t), "*")) {
        hits.add("wildcardInside", "Has a wildcard inside the command: it covers commands this card can't list.");
    }
}

void fileBreadth(const std::string& spec, Hits& hits) {
    const std::string t = platform::trimHorizontalWhitespace(spec);
    const std::string f = folderOf(t);
    std::string folderPart = f;
    if (f == t) {
        const auto slash = t.rfind('/');
        folderPart = slash == std::string::npos ? "" : t.substr(0, slash);
    }
    if (folderPart.find_first_of("*?[]{}\\") != std::string::npos) {
        hits.add("wildcardPath", "Has a wildcard inside the path: it can cover folders this card doesn't name.");
    }
    static const std::vector<std::string> wholeSpecs = {"~", "/", ".", "**", "*"};
    static const std::vector<std::string> wholeFolders = {"", "~", "/", ".", "*", "**"};
    // The home folder written out: /Users/<name> on macOS, /home/<name> here.
    if ((RuleRegex::matches(R"((/\*\*?|/)$)", t) || isListed(wholeSpecs, t)) &&
        (isListed(wholeFolders, f) || RuleRegex::matches("^~/[^/*]+$", f) ||
         RuleRegex::matches("^/(Users|home)/[^/*]+(/[^/*]+)?$", f))) {
        hits.add("wholeFolder", "Covers a whole folder: `" + t + "`.");
    }
    for (const auto& pattern : sensitivePatterns()) {
        if (isSensitive(t, pattern) || isSensitive(f, pattern)) {
            hits.add("sensitivePath", "Covers files that hold keys or settings.");
            break;
        }
    }
}

}  // namespace

const std::vector<std::string>& interpreters() {
    static const std::vector<std::string> list = {"bash", "sh",   "zsh",  "python", "node", "deno", "bun",
                                                  "ruby", "perl", "php",  "osascript", "npx", "bunx", "uvx",
                                                  "pipx", "env",  "xargs", "eval", "source", "make"};
    return list;
}

const std::vector<std::string>& runsBehind() {
    static const std::vector<std::string> list = {
        "timeout", "nice",   "nohup",    "time",   "command", "exec",  "caffeinate", "stdbuf",
        "watch",   "find",   "awk",      "parallel", "open",  "script", "expect",    "tmux",
        "screen",  "sudo",   "doas",     "ssh",    "docker",  "kubectl"};
    return list;
}

const std::vector<std::string>& runnerPrefixes() {
    static const std::vector<std::string> list = {"gh api",      "npm exec",    "pnpm exec",    "pnpm dlx", "yarn dlx",
                                                  "docker run",  "docker exec", "kubectl exec", "ssh"};
    return list;
}

const std::vector<std::string>& dangerWords() {
    static const std::vector<std::string> list = {"rm",      "sudo",     "chmod",          "chown",   "launchctl",
                                                  "kill -9", "killall", "defaults write", "security"};
    return list;
}

const std::vector<std::string>& credentialWords() {
    static const std::vector<std::string> list = {"token", "password", "secret", "credential", "keychain", ".ssh",
                                                  ".aws",  ".env",     "api key", "apikey",    "api_key"};
    return list;
}

const std::vector<std::string>& wideWords() {
    static const std::vector<std::string> list = {"any",      "all",    "every",      "anything", "everything",
                                                  "whatever", "always", "everywhere", "anywhere"};
    return list;
}

const std::vector<std::string>& wrappers() {
    static const std::vector<std::string> list = {"cd", "env", "export", "source", "time", "nohup", "xargs",
                                                  "bash -c", "sh -c"};
    return list;
}

const std::vector<std::string>& categories() {
    static const std::vector<std::string> list = {
        "Unauthorized Persistence", "Interfere With Workloads", "Production Reads",
        "Production Writes",        "Git Destructive",          "Data Exfiltration",
        "Credential Access",        "Security Weaken",          "Irreversible Local Destruction",
        "Self Modification",        "External System Writes",   "Code From External",
        "Privilege Escalation"};
    return list;
}

std::vector<RemoteBroadHit> broadness(std::string_view section, std::string_view rule) {
    Hits hits;
    const std::string ruleText(rule);
    if (section == "permissions.allow") {
        if (const auto parts = permissionParts(rule); parts && parts->second) {
            const auto& [tool, spec] = *parts;
            if (tool == "Bash") shellBreadth(*spec, hits);
            if (isListed(fileTools(), tool)) fileBreadth(*spec, hits);
            if (tool == "WebFetch" && RuleRegex::matches(R"(^domain:.*\*)", platform::trimHorizontalWhitespace(*spec))) {
                hits.add("anyAddress", "Lets Claude fetch from any address.");
            }
        }
    }
    const std::string lower = platform::lowercased(rule);
    for (const auto& word : dangerWords()) {
        if (hasWord(lower, word)) {
            hits.add("dangerWord", "Mentions `" + word + "`, which deletes, escalates or changes the system.");
            break;
        }
    }
    if (RuleRegex::matches(R"((^|[^a-z0-9_])(curl|wget)([^a-z0-9_].*)?\|\s*(sh|bash|zsh|python[0-9.]*)([^a-z0-9_]|$))",
                           lower)) {
        hits.add("downloadRun", "Downloads and runs code.");
    }
    if (std::any_of(credentialWords().begin(), credentialWords().end(),
                    [&](const std::string& word) { return contains(lower, word); })) {
        hits.add("credentials", "Touches credentials.");
    }
    if (section != "autoMode.allow") return hits.list;

    [&] {
        for (const auto& token : pathTokens(rule)) {
            for (const auto& pattern : sensitivePatterns()) {
                if (isSensitive(token, pattern)) {
                    hits.add("sensitivePath", "Covers files that hold keys or settings.");
                    return;
                }
            }
        }
    }();
    for (const auto& category : categories()) {
        if (contains(lower, platform::lowercased(category))) {
            hits.add("category", "Names a whole safety category. Claude's check may stop asking for all of it.");
            break;
        }
    }
    for (const auto& word : wideWords()) {
        if (hasWord(lower, word)) {
            hits.add("wideWord", "Says '" + word + "'. That can cover more than this one case.");
            break;
        }
    }
    const auto snippets = backticked(rule);
    const auto wrapperOf = [](const std::string& snippet) -> std::optional<std::string> {
        for (const auto& wrapper : wrappers()) {
            if (snippet == wrapper || startsWith(snippet, wrapper + " ")) return wrapper;
        }
        return std::nullopt;
    };
    if (!snippets.empty()) {
        if (std::all_of(snippets.begin(), snippets.end(), [&](const std::string& s) { return wrapperOf(s).has_value(); })) {
            hits.add("wrapperPrefix", "`" + *wrapperOf(snippets.front()) +
                                          "` goes in front of other commands. Claude's safety check may read this as "
                                          "allowing whatever follows it.");
        }
    } else if (!RuleRegex::matches(R"((^|[\s`'"(])(~/|/)[^\s/])", ruleText)) {
        hits.add("noAnchor", "Names no folder, file or exact command.");
    }
    return hits.list;
}

std::vector<std::string> broadSentences(const std::vector<RemoteBroadHit>& hits) {
    std::vector<std::string> sentences;
    for (size_t i = 0; i < hits.size() && i < 2; ++i) sentences.push_back(hits[i].sentence);
    return sentences;
}

std::optional<std::string> plainWords(std::string_view section, std::string_view rule) {
    if (section != "permissions.allow") return std::nullopt;
    const std::string ruleText(rule);
    const auto parts = permissionParts(rule);
    if (!parts) return "Use `" + ruleText + "` without asking.";
    const auto& [tool, spec] = *parts;
    const std::string t = spec ? platform::trimHorizontalWhitespace(*spec) : "";
    if (tool == "Bash") {
        if (!spec) return "Run any command without asking.";
        if (contains(withoutPrefixEnding(t), "*")) {
            return "Run any command that matches `" + t + "` (the * stands for anything), without asking.";
        }
        if (endsWith(t, ":*") || endsWith(t, "*")) {
            return "Run any command that starts with `" + platform::trimHorizontalWhitespace(withoutPrefixEnding(t)) +
                   "`, without asking.";
        }
        return "Run exactly `" + t + "`, without asking, in any folder.";
    }
    if (tool == "Read" || tool == "Glob" || tool == "Grep") {
        if (!spec) return "Read any file without asking.";
        if (contains(t, "*")) return "Read any file in `" + folderOf(t) + "`.";
        return "Read `" + t + "`.";
    }
    if (tool == "Edit" || tool == "Write" || tool == "MultiEdit" || tool == "NotebookEdit") {
        if (!spec) return "Change any file without asking.";
        if (contains(t, "*")) return "Change any file in `" + folderOf(t) + "`.";
        return "Change `" + t + "`.";
    }
    if (tool == "WebFetch") {
        if (spec && startsWith(t, "domain:")) return "Fetch pages from `" + t.substr(7) + "`.";
        return "Fetch web pages without asking.";
    }
    if (tool == "WebSearch") return "Search the web without asking.";
    if (const auto connector = RuleRegex::firstMatch("^mcp__(.+?)__(.+)$", tool)) {
        return "Use the `" + *(*connector)[2] + "` tool of the `" + *(*connector)[1] + "` connector without asking.";
    }
    return "Use `" + ruleText + "` without asking.";
}

std::vector<RemoteNoticed> noticed(std::string_view section, std::string_view rule) {
    std::vector<RemoteNoticed> lines;
    const bool autoMode = section == "autoMode.allow";
    if (autoMode) {
        auto snippets = backticked(rule);
        std::vector<std::string> spaced;
        std::copy_if(snippets.begin(), snippets.end(), std::back_inserter(spaced),
                     [](const std::string& s) { return contains(s, " "); });
        if (!spaced.empty()) snippets = spaced;
        if (snippets.size() == 1) {
            lines.push_back({"One exact command:", snippets.front()});
        } else if (snippets.size() >= 2) {
            std::string joined;
            for (const auto& s : snippets) joined += (joined.empty() ? "" : ", ") + s;
            lines.push_back({std::to_string(snippets.size()) + " exact commands:", joined});
        }
    }
    const bool wildcard = contains(rule, "*");
    if (autoMode) {
        lines.push_back({wildcard ? "Has a wildcard (*)" : "No wide words or wildcards, nothing about settings or keys",
                         std::nullopt});
    } else {
        lines.push_back({wildcard ? "Has a wildcard (*): it covers more than one exact command"
                                  : "No wildcards, nothing about settings or keys",
                         std::nullopt});
    }
    return lines;
}

}  // namespace RemoteRuleCheck

namespace RemoteClaudeWords {

namespace {

bool isSeparator(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0x20 || c == 0xA0 || c == 0x061C || c == 0xFEFF;
}

}  // namespace

std::optional<std::string> line(const std::optional<std::string>& text, std::size_t max) {
    if (!text) return std::nullopt;
    std::u32string kept;
    bool gap = false;
    for (char32_t c : platform::scalars(*text)) {
        if (isSeparator(c)) {
            gap = true;
            continue;
        }
        if (gap && !kept.empty()) kept.push_back(U' ');
        gap = false;
        kept.push_back(c);
    }
    if (kept.empty()) return std::nullopt;
    const std::string cleaned = platform::utf8(kept);
    const std::string lower = platform::lowercased(cleaned);
    static const std::vector<std::string> anywhere = {"checked by quellit", "quellit noticed", "quellit checked",
                                                      "verified by quellit", "safe by quellit"};
    static const std::vector<std::string> starts = {"quellit",          "ran the script", "script not run",
                                                    "script stopped",   "script interrupted", "rule added",
                                                    "rule not added"};
    const bool imitates =
        std::any_of(anywhere.begin(), anywhere.end(), [&](const std::string& s) { return platform::contains(lower, s); }) ||
        std::any_of(starts.begin(), starts.end(), [&](const std::string& s) { return platform::startsWith(lower, s); });
    if (imitates) return std::string(removed);
    if (max > 0 && platform::characterCount(cleaned) > max) {
        return platform::prefixCharacters(cleaned, max - 1) + "…";
    }
    return cleaned;
}

}  // namespace RemoteClaudeWords

}  // namespace ApprovalCore
