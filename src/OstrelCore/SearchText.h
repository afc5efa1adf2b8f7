#pragma once
// The text rules that board search shares between indexing and querying, on UTF-16 text so that
// every position is a UTF-16 offset: folding (case, diacritics, width), word splitting,
// stemming, and counts of user-perceived characters. Ranges are (location, length) in UTF-16
// code units.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore::SearchText {

struct Span {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const Span&) const = default;
};

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

// Case-, diacritic- and width-insensitive: "Reunión" gives "reunion", "ＡＢＣ" gives "abc";
// spaces and punctuation stay as they are, apart from their width forms.
std::u16string fold(std::u16string_view text);

// A code unit that belongs to a word: no surrogate, and a letter, mark or number.
bool isWordUnit(char16_t unit);
// Maximal runs of word units; everything else (emoji included) separates words.
std::vector<Span> words(std::u16string_view text);

// Extended grapheme clusters.
std::size_t characterCount(std::u16string_view text);

// The stem of a folded word: the first suffix in the list whose removal leaves at least three
// characters is cut off; words under four characters and words with a character that is not a
// letter (digits) stay whole.
std::u16string stem(std::u16string_view folded);

// Leading and trailing white space and line breaks removed.
std::u16string trimmed(std::u16string_view text);

}  // namespace OstrelCore::SearchText
