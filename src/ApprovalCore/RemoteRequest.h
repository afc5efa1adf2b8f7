#pragma once
// Remote requests: texts that Claude asks the person to sign on a phone, recognised by their
// first line, and the exact four-line text of a permission-rule request.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

enum class RemoteKind { rule, script, pass };

std::string toString(RemoteKind kind);
// Absent for any raw text other than "rule", "script" and "pass".
std::optional<RemoteKind> remoteKindFromString(std::string_view raw);


// The kind of a request text from its first line (the text before the first line feed),
// compared exactly; absent when the line is no known header.
std::optional<RemoteKind> remoteKindOf(std::string_view text);

namespace RemoteApprovals {
// The build's release switch for remote approvals.
inline constexpr bool released = false;
}  // namespace RemoteApprovals

struct RemoteRuleText {
    std::string file;
    std::string section;
    std::string rule;

    static constexpr std::string_view header = "Quellit rule v1";
    static constexpr std::string_view globalFile = "~/.claude/settings.json";
    static const std::vector<std::string>& sections();  // "autoMode.allow", "permissions.allow"
    static constexpr std::size_t ruleMax = 400;          // UTF-16 code units

    // The canonical request text: four lines joined by line feeds, none after the rule.
    std::string text() const;
    bool isGlobal() const { return file == globalFile; }

    // Accepts only the exact canonical form whose values pass the rule checks; throws
    // ApprovalError::refused with the first reason otherwise.
    static RemoteRuleText parse(std::string_view text);

    bool operator==(const RemoteRuleText&) const = default;
};

}  // namespace ApprovalCore
