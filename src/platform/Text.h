#pragma once
// Unicode text helpers over ICU. Texts are UTF-8 in std::string; scalars are char32_t.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Unicode scalars of a UTF-8 text; an invalid sequence reads as U+FFFD.
std::u32string scalars(std::string_view utf8);
std::string utf8(std::u32string_view scalars);
std::string utf8(char32_t scalar);

size_t scalarCount(std::string_view utf8);
// Characters as a person counts them: extended grapheme clusters.
size_t characterCount(std::string_view utf8);
// The first `count` grapheme clusters of the text.
std::string prefixCharacters(std::string_view utf8, size_t count);
// The grapheme clusters of the text, in order, each as its own UTF-8 text.
std::vector<std::string> characters(std::string_view utf8);
size_t utf16Count(std::string_view utf8);

// Unicode general categories that the rules ask about.
bool isNonspacingMark(char32_t c);
bool isEnclosingMark(char32_t c);
bool isFormat(char32_t c);
bool isControl(char32_t c);
bool isSpaceSeparator(char32_t c);  // general category Zs
bool isPunctuation(char32_t c);     // general categories Pc, Pd, Ps, Pe, Pi, Pf and Po
bool isLetter(char32_t c);          // the Alphabetic property
bool isNumber(char32_t c);          // any numeric type: digits, other numbers, fractions, numerals

// Line ends: LF, VT, FF, CR, NEL (U+0085), LS (U+2028), PS (U+2029).
bool isLineBreak(char32_t c);
// Horizontal white space: tab and the space separators (Zs).
bool isHorizontalWhitespace(char32_t c);
// White space and line ends: horizontal white space, the line ends above, and the
// separators of categories Zl and Zp.
bool isWhitespaceOrNewline(char32_t c);

std::string trimWhitespaceAndNewlines(std::string_view text);
std::string trimHorizontalWhitespace(std::string_view text);
// Only the ASCII space and tab, where a rule says so; other white space belongs to the text.
std::string trimSpacesAndTabs(std::string_view text);

// Case mapping of the root locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Canonical composition (NFC).
std::string nfc(std::string_view text);

// The pieces of a text between line feeds, empty pieces kept ("a\n" gives "a" and "").
std::vector<std::string> splitAtLineFeeds(std::string_view text);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);

}  // namespace platform
