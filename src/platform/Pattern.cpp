#include "platform/Pattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

Pattern::Groups groupsOf(icu::RegexMatcher& matcher) {
    Pattern::Groups groups;
    for (int32_t i = 0; i <= matcher.groupCount(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        if (matcher.start(i, status) < 0 || U_FAILURE(status)) {
            groups.emplace_back(std::nullopt);
            continue;
        }
        groups.emplace_back(utf8(matcher.group(i, status)));
    }
    return groups;
}

// A matcher over its own copy of the text, or null when there is no compiled pattern.
struct Matcher {
    icu::UnicodeString subject;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

std::unique_ptr<Matcher> matcherFor(const icu::RegexPattern* pattern, std::string_view text) {
    if (!pattern) return nullptr;
    auto made = std::make_unique<Matcher>();
    made->subject = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    made->matcher.reset(pattern->matcher(made->subject, status));
    if (U_FAILURE(status) || !made->matcher) return nullptr;
    return made;
}

}  // namespace

Pattern::Pattern(std::string_view pattern, std::uint32_t flags, BadPattern onBad) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    compiled_.reset(icu::RegexPattern::compile(unicode(pattern), flags, where, status));
    if (U_FAILURE(status) || !compiled_) {
        compiled_.reset();
        if (onBad == BadPattern::Stops) {
            std::fprintf(stderr, "a fixed pattern does not compile (%s): %.*s\n", u_errorName(status),
                         static_cast<int>(pattern.size()), pattern.data());
            std::abort();
        }
    }
}

Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::findsIn(std::string_view text) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->matcher->find(status);
    return U_SUCCESS(status) && found;
}

bool Pattern::matchesWhole(std::string_view text) const { return wholeGroups(text).has_value(); }

std::optional<Pattern::Groups> Pattern::wholeGroups(std::string_view text) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool whole = m->matcher->matches(status);
    if (U_FAILURE(status) || !whole) return std::nullopt;
    return groupsOf(*m->matcher);
}

std::optional<Pattern::Groups> Pattern::firstGroups(std::string_view text) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m->matcher->find(status);
    if (U_FAILURE(status) || !found) return std::nullopt;
    return groupsOf(*m->matcher);
}

std::vector<Pattern::Groups> Pattern::allMatches(std::string_view text) const {
    std::vector<Groups> matches;
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return matches;
    UErrorCode status = U_ZERO_ERROR;
    while (m->matcher->find(status) && U_SUCCESS(status)) matches.push_back(groupsOf(*m->matcher));
    return matches;
}

std::optional<Pattern::Match> Pattern::firstMatch(std::string_view text) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    const int32_t start = m->matcher->start(status);
    const int32_t end = m->matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Match{utf8(m->subject.tempSubString(0, start)), utf8(m->subject.tempSubString(0, end))};
}

std::string Pattern::replaceFirst(std::string_view text, std::string_view replacement) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = m->matcher->replaceFirst(unicode(replacement), status);
    return U_FAILURE(status) ? std::string(text) : utf8(result);
}

std::string Pattern::replaceAll(std::string_view text, std::string_view replacement) const {
    auto m = matcherFor(compiled_.get(), text);
    if (!m) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = m->matcher->replaceAll(unicode(replacement), status);
    return U_FAILURE(status) ? std::string(text) : utf8(result);
}

}  // namespace platform
