#pragma once
// Judging one permission rule on its own, with no file and no network: its shape, the reasons
// it is never added, the reasons it is broad, and the plain words a rule card shows for it.
// Every function is pure and never throws; a problem is a returned reason phrase.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ApprovalCore {

struct RemoteBroadHit {
    std::string id;
    std::string sentence;
    bool operator==(const RemoteBroadHit&) const = default;
};

struct RemoteNoticed {
    std::string text;
    std::optional<std::string> code;
    bool operator==(const RemoteNoticed&) const = default;
};

namespace RemoteRuleCheck {

const std::vector<std::string>& protectedWords();
const std::vector<std::string>& totalWildcards();
const std::vector<std::string>& totalSpecs();
// Lower case; a trailing "/" marks a folder.
const std::vector<std::string>& ownPaths();
const std::vector<std::string>& fileTools();

const std::vector<std::string>& interpreters();
const std::vector<std::string>& runsBehind();
const std::vector<std::string>& runnerPrefixes();
const std::vector<std::string>& dangerWords();
const std::vector<std::string>& credentialWords();
const std::vector<std::string>& wideWords();
const std::vector<std::string>& wrappers();
const std::vector<std::string>& categories();
inline constexpr std::string_view autoModeHonest =
    "Claude's safety check reads this sentence as written. Quellit can't tell everything it allows: read it "
    "yourself.";

// --- shape and refusal ---
bool isPrintableASCII(std::string_view text);
std::optional<std::string> textProblem(std::string_view rule);
std::optional<std::string> fileShapeProblem(std::string_view file);
// Tool and optional spec of a rule of the form tool or tool(spec).
std::optional<std::pair<std::string, std::optional<std::string>>> permissionParts(std::string_view rule);
std::optional<std::string> refusal(std::string_view section, std::string_view rule, std::string_view file);
// The first own path (of ownPaths) that a path or path pattern can reach.
std::optional<std::string> ownFilesReach(std::string_view path);

// --- helpers shared with the breadth checks ---
std::vector<std::string> pathTokens(std::string_view sentence);
bool hasWord(std::string_view text, std::string_view word);
std::vector<std::string> backticked(std::string_view text);
std::string programOf(std::string_view spec);
std::string folderOf(std::string_view spec);

// --- breadth and card words ---
std::vector<RemoteBroadHit> broadness(std::string_view section, std::string_view rule);
std::vector<std::string> broadSentences(const std::vector<RemoteBroadHit>& hits);
std::optional<std::string> plainWords(std::string_view section, std::string_view rule);
std::vector<RemoteNoticed> noticed(std::string_view section, std::string_view rule);

}  // namespace RemoteRuleCheck

namespace RemoteClaudeWords {
inline constexpr std::string_view removed = "(Not shown: it used Quellit's own words.)";
// Claude's words as one clean line of at most `max` characters, the notice above when they
// imitate the product's own words, or absent when nothing is left.
std::optional<std::string> line(const std::optional<std::string>& text, std::size_t max);
}  // namespace RemoteClaudeWords

}  // namespace ApprovalCore
