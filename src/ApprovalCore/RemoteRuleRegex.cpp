#include "ApprovalCore/RemoteRuleRegex.h"

#include "platform/Pattern.h"

namespace ApprovalCore::RuleRegex {
namespace {

platform::Pattern compile(std::string_view pattern) {
    return platform::Pattern(pattern, 0, platform::BadPattern::MatchesNothing);
}

}  // namespace

bool matches(std::string_view pattern, std::string_view text) { return compile(pattern).findsIn(text); }

std::optional<std::vector<std::optional<std::string>>> firstMatch(std::string_view pattern, std::string_view text) {
    return compile(pattern).firstGroups(text);
}

std::vector<std::string> allGroups(std::string_view pattern, std::string_view text, int group) {
    std::vector<std::string> out;
    for (const auto& groups : compile(pattern).allMatches(text)) {
        const bool present = group >= 0 && static_cast<size_t>(group) < groups.size() && groups[group];
        out.push_back(present ? *groups[group] : std::string());
    }
    return out;
}

}  // namespace ApprovalCore::RuleRegex
