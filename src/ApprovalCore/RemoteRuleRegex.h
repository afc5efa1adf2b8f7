#pragma once
// The small regular-expression layer of the rule checks, over ICU. A pattern that cannot be
// compiled counts as no match. Patterns are compiled on each call: rules are short.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::RuleRegex {

// Whether the pattern matches anywhere in the text (case-sensitive).
bool matches(std::string_view pattern, std::string_view text);
// The groups of the first match (group 0 first; an unmatched group is absent), or nothing.
std::optional<std::vector<std::optional<std::string>>> firstMatch(std::string_view pattern, std::string_view text);
// Group `group` of every match, in order (an unmatched group gives an empty text).
std::vector<std::string> allGroups(std::string_view pattern, std::string_view text, int group);

}  // namespace ApprovalCore::RuleRegex
