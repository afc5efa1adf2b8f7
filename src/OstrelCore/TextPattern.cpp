#include "OstrelCore/TextPattern.h"

#include <unicode/unistr.h>

namespace OstrelCore {
namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

TextPattern::TextPattern(const char* pattern, std::uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    compiled_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, status));
    if (U_FAILURE(status)) compiled_.reset();
}

std::string TextPattern::replaceFirst(std::string_view text, const char* replacement) const {
    return replace(text, replacement, false);
}

std::string TextPattern::replaceAll(std::string_view text, const char* replacement) const {
    return replace(text, replacement, true);
}

std::string TextPattern::replace(std::string_view text, const char* replacement, bool all) const {
    if (!compiled_) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString with = icu::UnicodeString::fromUTF8(replacement);
    const icu::UnicodeString result = all ? matcher->replaceAll(with, status) : matcher->replaceFirst(with, status);
    return U_FAILURE(status) ? std::string(text) : utf8(result);
}

std::optional<TextPattern::Match> TextPattern::firstMatch(std::string_view text) const {
    if (!compiled_) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find()) return std::nullopt;
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Match{utf8(input.tempSubString(0, start)), utf8(input.tempSubString(0, end))};
}

}  // namespace OstrelCore
