// The shell-command rules of copy boxes: a box is a command for a terminal when its label says
// so, or, with a neutral label, when its first meaningful line starts like a command.
#include "OstrelCore/CopyBoxes.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <set>

namespace OstrelCore::CopyBoxes {
namespace {

using Words = std::set<std::string, std::less<>>;

const Words& shellLabels() {
    static const Words words = {"terminal", "shell",   "bash",         "zsh",           "sh",           "console",
                                "command",  "commands", "command line", "shell-session", "shellsession", "cli"};
    return words;
}

const Words& shellLabelWords() {
    static const Words words = {"terminal", "shell", "bash", "zsh"};
    return words;
}

const Words& proseLabelWords() {
    static const Words words = {"email", "e-mail",   "mail",     "reply",    "message", "letter",    "subject",
                                "dm",    "slack",    "text",     "sms",      "whatsapp", "note",     "notes",
                                "post",  "tweet",    "linkedin", "draft",    "comment", "answer",    "response",
                                "body",  "signature", "address", "bio",      "caption"};
    return words;
}

const Words& commandWords() {
    static const Words words = {
        "cd",       "ls",        "pwd",      "git",      "gh",         "npm",        "npx",          "pnpm",
        "yarn",     "bun",       "node",     "deno",     "python",     "python3",    "pip",          "pip3",
        "uv",       "ruby",      "swift",    "swiftc",   "xcrun",      "xcodebuild", "xcode-select", "brew",
        "curl",     "wget",      "open",     "cat",      "less",       "head",       "tail",         "grep",
        "rg",       "find",      "mkdir",    "cp",       "mv",         "rm",         "touch",        "chmod",
        "chown",    "ln",        "echo",     "printf",   "export",     "source",     "sudo",         "ssh",
        "scp",      "rsync",     "docker",   "kubectl",  "make",       "cargo",      "supabase",     "vercel",
        "defaults", "launchctl", "security", "codesign", "spctl",      "xattr",      "killall",      "pkill",
        "kill",     "ps",        "lsof",     "osascript", "plutil",    "ditto",      "tar",          "unzip",
        "zip",      "env",       "bash",     "zsh",      "sh",         "claude",     "jq",           "sed",
        "awk",      "diff",      "sqlite3",  "psql",     "tccutil",    "pmset",      "networksetup", "softwareupdate",
        "sw_vers",  "mdfind",    "code",     "cursor",   "agvtool",    "pod",        "fastlane",     "tsx",
        "ollama"};
    return words;
}

// The prefixes of a first word that name a path, in the order they are tried.
constexpr std::array<std::string_view, 10> kPathPrefixes = {"/",  "~/",  "./",       "../",   "\"/",
                                                            "\"~/", "'/", "'~/", "\"$HOME/", "$HOME/"};

bool isLetter(char32_t c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool joinsWord(char32_t c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || c == '-' || c == '_'; }

// A label's words: letters, numbers, "-" and "_" hold together; everything else separates.
std::vector<std::string> labelWords(std::string_view label) {
    std::vector<std::string> words;
    std::u32string word;
    for (char32_t c : platform::scalars(label)) {
        if (joinsWord(c)) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(platform::utf8(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(platform::utf8(word));
    return words;
}

std::vector<std::string> splitAtSpacesAndTabs(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto end = std::min(line.find_first_of(" \t", start), line.size());
        if (end > start) words.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

bool isShellCommand(std::string_view label, std::string_view body) {
    const std::string text = platform::lowercased(platform::trimHorizontalWhitespace(label));
    const auto words = labelWords(text);
    const auto any = [&](const Words& list) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return list.count(w) > 0; });
    };
    if (any(proseLabelWords())) return false;
    if (shellLabels().count(text) || any(shellLabelWords())) return !platform::trimWhitespaceAndNewlines(body).empty();
    if (isCodeLanguage(text)) return false;
    for (const auto& line : lines(body)) {
        const auto trimmed = platform::trimHorizontalWhitespace(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        return startsLikeACommand(trimmed);
    }
    return false;
}

bool startsLikeACommand(std::string_view line) {
    const auto words = splitAtSpacesAndTabs(line);
    if (words.empty()) return false;
    if (words.size() >= 4) {
        // Four words or more ending in ".", "?" or "!" right after a letter read as a sentence.
        const auto characters = platform::characters(line);
        if (characters.size() >= 2) {
            const auto& last = characters.back();
            const auto before = platform::scalars(characters[characters.size() - 2]);
            if ((last == "." || last == "?" || last == "!") && !before.empty() && isLetter(before.front())) return false;
        }
    }
    const std::string& first = words.front();
    for (const auto prefix : kPathPrefixes) {
        if (first.size() > prefix.size() && platform::startsWith(first, prefix)) return true;
    }
    static const platform::Pattern assignment(R"(^[A-Za-z_][A-Za-z0-9_]*=\S*$)");
    if (assignment.matchesWhole(first)) return true;
    return commandWords().count(first) > 0;
}

bool pastesAsOneLine(std::string_view text) {
    if (platform::trimHorizontalWhitespace(text).empty()) return false;
    for (char32_t c : platform::scalars(text)) {
        if ((c < 0x20 && c != '\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029) return false;
    }
    return true;
}

}  // namespace OstrelCore::CopyBoxes
