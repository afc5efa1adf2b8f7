#include "platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace platform {

std::u32string scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8(char32_t scalar) {
    std::string out;
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) out += utf8(c);
    return out;
}

size_t scalarCount(std::string_view text) { return scalars(text).size(); }

namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromUnicode(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Byte offsets of the grapheme cluster boundaries of a text, first and last included.
template <typename Visit>
void eachCharacterBoundary(std::string_view text, Visit visit) {
    const icu::UnicodeString unicode = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return;
    it->setText(unicode);
    size_t index = 0;
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        if (!visit(index++, end, unicode)) return;
    }
}

}  // namespace

size_t characterCount(std::string_view text) {
    size_t count = 0;
    eachCharacterBoundary(text, [&](size_t, int32_t, const icu::UnicodeString&) {
        ++count;
        return true;
    });
    return count;
}

std::string prefixCharacters(std::string_view text, size_t count) {
    if (count == 0) return {};
    std::string out(text);
    eachCharacterBoundary(text, [&](size_t index, int32_t end, const icu::UnicodeString& unicode) {
        if (index + 1 == count) {
            out = fromUnicode(unicode.tempSubString(0, end));
            return false;
        }
        return true;
    });
    return out;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    int32_t start = 0;
    eachCharacterBoundary(text, [&](size_t, int32_t end, const icu::UnicodeString& unicode) {
        out.push_back(fromUnicode(unicode.tempSubString(start, end - start)));
        start = end;
        return true;
    });
    return out;
}

size_t utf16Count(std::string_view text) { return static_cast<size_t>(toUnicode(text).length()); }

bool isNonspacingMark(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK; }
bool isEnclosingMark(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_ENCLOSING_MARK; }
bool isFormat(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR; }
bool isControl(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }
bool isSpaceSeparator(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR; }
bool isPunctuation(char32_t c) { return u_ispunct(static_cast<UChar32>(c)); }

bool isLetter(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool isNumber(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHorizontalWhitespace(char32_t c) { return c == U'\t' || isSpaceSeparator(c); }

bool isWhitespaceOrNewline(char32_t c) {
    if (isHorizontalWhitespace(c) || isLineBreak(c)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

namespace {

template <typename Predicate>
std::string trim(std::string_view text, Predicate drop) {
    const std::u32string s = scalars(text);
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && drop(s[begin])) ++begin;
    while (end > begin && drop(s[end - 1])) --end;
    return utf8(std::u32string_view(s).substr(begin, end - begin));
}

}  // namespace

std::string trimWhitespaceAndNewlines(std::string_view text) { return trim(text, isWhitespaceOrNewline); }
std::string trimHorizontalWhitespace(std::string_view text) { return trim(text, isHorizontalWhitespace); }

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return fromUnicode(unicode);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toUpper(icu::Locale::getRoot());
    return fromUnicode(unicode);
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString out = normalizer->normalize(toUnicode(text), status);
    if (U_FAILURE(status)) return std::string(text);
    return fromUnicode(out);
}

std::vector<std::string> splitAtLineFeeds(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace platform
