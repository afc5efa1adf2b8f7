#pragma once
// A Claude Code permission rule that a board message asks the person to add, and the plan for
// adding rules to a settings file by hand without reformatting it: the snippet, the line it goes
// at, and one sentence that says what to do.
#include "OstrelCore/ClaudeSettingsReader.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct ClaudePermission {
    std::string text;
    std::string file;
    std::string section;  // the dotted key of the rule list
    std::optional<std::string> hostName;
    std::optional<std::string> hostUser;

    // Decodes a message's "permission" object: "text" must be a string; "file" and "section"
    // have defaults; "host" counts only when its present members are strings. Absent otherwise.
    static std::optional<ClaudePermission> fromJson(const platform::Json& json);

    // deny for "permissions.deny", allow for "permissions.allow", auto-mode allow for anything else.
    ClaudeRuleKind kind() const;
    // "On <host> · <user>"; absent without a host name.
    std::optional<std::string> hostLine() const;

    // A path to a Claude settings file as a message may name it: absolute or under "~/", no
    // "/../", ending in "/.claude/settings.json" or "/.claude/settings.local.json".
    static bool isSettingsPath(std::string_view path);

    bool operator==(const ClaudePermission&) const = default;
};

struct ClaudeInsertion {
    std::string snippet;
    std::optional<int> line;  // absent: the snippet is the whole new file, or goes in by hand
    std::string instruction;

    // The JSON string literal of the text, quotes included, slashes not escaped.
    static std::string jsonString(std::string_view text);
    static ClaudeInsertion plan(const std::string& rule, ClaudeRuleKind kind, const std::optional<std::string>& fileText);
    // Plans against the current text (absent when the file does not exist), never re-serialising it.
    // A settings key on the way that holds the wrong type gives no line: the plan names it to fix.
    static ClaudeInsertion plan(const std::vector<std::string>& rules, ClaudeRuleKind kind,
                                const std::optional<std::string>& fileText);

    bool operator==(const ClaudeInsertion&) const = default;
};

}  // namespace OstrelCore
