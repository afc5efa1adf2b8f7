#pragma once
// Claude Code's settings files read strictly: the three rule lists Claude Code reads (auto-mode
// allow, allow, deny), each rule with its line, or one sentence that says why the file cannot
// be used, and a warning when Claude Code itself would ignore the file.
#include "OstrelCore/ClaudeJSON.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

// The rule lists, in the order the reader collects them. The raw value is the dotted settings path.
enum class ClaudeRuleKind { autoAllow, allow, deny };

namespace ClaudeRuleKinds {
inline constexpr std::array<ClaudeRuleKind, 3> allCases = {ClaudeRuleKind::autoAllow, ClaudeRuleKind::allow,
                                                           ClaudeRuleKind::deny};
std::string_view rawValue(ClaudeRuleKind kind);
// Exactly one of the three raw values; absent for any other text.
std::optional<ClaudeRuleKind> fromRawValue(std::string_view raw);
std::string_view label(ClaudeRuleKind kind);
// The raw value split at "." ("permissions", "allow").
std::vector<std::string> keys(ClaudeRuleKind kind);
// The keys joined with " → ".
std::string arrowPath(ClaudeRuleKind kind);
}  // namespace ClaudeRuleKinds

struct ClaudeRule {
    std::string text;  // as stored, escapes decoded
    ClaudeRuleKind kind = ClaudeRuleKind::allow;
    int line = 1;  // the line of the rule's opening quote

    // "permissions.allow:12:Bash(ls)".
    std::string id() const;
    // The line shown under a rule: "Auto mode", or the kind's label and the tool label ("Deny · command").
    std::string meta() const;
    // What the rule's tool is, in a word: command, read, edit, web, connector, skill, tool or rule.
    static std::string toolLabel(std::string_view text);

    bool operator==(const ClaudeRule&) const = default;
};

struct ClaudeSettingsState {
    enum class Kind { ok, unreadable, missing };
    Kind kind = Kind::missing;
    std::vector<ClaudeRule> rules;   // ok only; empty otherwise
    std::optional<std::string> warning;  // ok: Claude Code would not read the file as it is
    std::string reason;                  // unreadable: a sentence for the person
    std::optional<int> line;             // unreadable: the line of the problem when known

    static ClaudeSettingsState ok(std::vector<ClaudeRule> rules, std::optional<std::string> warning) {
        return {Kind::ok, std::move(rules), std::move(warning), {}, std::nullopt};
    }
    static ClaudeSettingsState unreadable(std::string reason, std::optional<int> line) {
        return {Kind::unreadable, {}, std::nullopt, std::move(reason), line};
    }
    static ClaudeSettingsState missing() { return {}; }

    bool operator==(const ClaudeSettingsState&) const = default;
};

namespace ClaudeSettingsReader {

// Reads the file from disk; a missing file is `missing`.
ClaudeSettingsState load(const std::filesystem::path& url);
// Reads a settings text already in memory.
ClaudeSettingsState parse(std::string_view text);
// Walks the keys through nested objects (the last duplicate of a key wins); null when a step fails.
const ClaudeJSON::Node* node(const ClaudeJSON::Node& root, const std::vector<std::string>& path);

}  // namespace ClaudeSettingsReader
}  // namespace OstrelCore
