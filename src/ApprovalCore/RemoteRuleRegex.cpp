#include "ApprovalCore/RemoteRuleRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace ApprovalCore::RuleRegex {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A matcher over its own copy of the text, or null when the pattern does not compile.
struct Matcher {
    icu::UnicodeString text;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

std::unique_ptr<Matcher> makeMatcher(std::string_view pattern, std::string_view text) {
    auto made = std::make_unique<Matcher>();
    made->text = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    made->matcher = std::make_unique<icu::RegexMatcher>(unicode(pattern), made->text, 0, status);
    if (U_FAILURE(status)) return nullptr;
    return made;
}

}  // namespace

bool matches(std::string_view pattern, std::string_view text) {
    auto m = makeMatcher(pattern, text);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    return m->matcher->find(0, status) && U_SUCCESS(status);
}

std::optional<std::vector<std::optional<std::string>>> firstMatch(std::string_view pattern, std::string_view text) {
    auto m = makeMatcher(pattern, text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->matcher->find(0, status) || U_FAILURE(status)) return std::nullopt;
    std::vector<std::optional<std::string>> groups;
    for (int32_t g = 0; g <= m->matcher->groupCount(); ++g) {
        status = U_ZERO_ERROR;
        if (m->matcher->start(g, status) < 0) {
            groups.emplace_back(std::nullopt);
        } else {
            groups.emplace_back(utf8(m->matcher->group(g, status)));
        }
    }
    return groups;
}

std::vector<std::string> allGroups(std::string_view pattern, std::string_view text, int group) {
    std::vector<std::string> out;
    auto m = makeMatcher(pattern, text);
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (m->matcher->find() ) {
        status = U_ZERO_ERROR;
        if (m->matcher->start(group, status) < 0) {
            out.emplace_back();
        } else {
            out.push_back(utf8(m->matcher->group(group, status)));
        }
    }
    return out;
}

}  // namespace ApprovalCore::RuleRegex
