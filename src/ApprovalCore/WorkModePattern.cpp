#include "ApprovalCore/WorkModePattern.h"

#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>

namespace ApprovalCore {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::vector<std::optional<std::string>> groupsOf(icu::RegexMatcher& matcher) {
    std::vector<std::optional<std::string>> groups;
    for (int32_t i = 0; i <= matcher.groupCount(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        if (matcher.start(i, status) < 0 || U_FAILURE(status)) {
            groups.emplace_back(std::nullopt);
            continue;
        }
        const icu::UnicodeString group = matcher.group(i, status);
        std::string text;
        group.toUTF8String(text);
        groups.emplace_back(std::move(text));
    }
    return groups;
}

}  // namespace

WorkModePattern::WorkModePattern(std::string_view pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    pattern_.reset(icu::RegexPattern::compile(unicode(pattern), flags, where, status));
    if (U_FAILURE(status) || !pattern_) {
        std::fprintf(stderr, "Work-mode pattern does not compile (%s): %.*s\n", u_errorName(status),
                     static_cast<int>(pattern.size()), pattern.data());
        std::abort();
    }
}

bool WorkModePattern::matchesWhole(std::string_view text) const {
    return wholeGroups(text).has_value();
}

bool WorkModePattern::findsIn(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<std::vector<std::optional<std::string>>> WorkModePattern::wholeGroups(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    const bool whole = matcher->matches(status);
    if (U_FAILURE(status) || !whole) return std::nullopt;
    return groupsOf(*matcher);
}

std::vector<std::vector<std::optional<std::string>>> WorkModePattern::allMatches(std::string_view text) const {
    std::vector<std::vector<std::optional<std::string>>> matches;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return matches;
    while (matcher->find(status) && U_SUCCESS(status)) matches.push_back(groupsOf(*matcher));
    return matches;
}

}  // namespace ApprovalCore
