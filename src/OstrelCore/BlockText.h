#pragma once
// The two derived values of a message block: its plain text with light markup (the fallback
// shown where the block is not drawn, and the text read out for accessibility) and its revision
// stamp, made only from the parts a person can act on, so that a tap on outdated content is
// refused while edits to titles and texts leave it valid.
#include <string>
#include <string_view>

namespace OstrelCore {

struct BlockItem;

namespace BlockText {

// At most 1200 UTF-16 code units, trimmed, never ending with a line feed.
std::string text(const BlockItem& item);
// Whole numbers without a point, others rounded to two decimals (halves up); not finite: empty.
std::string num(double x);
// Trimmed; longer than `max` UTF-16 code units: cut to max - 1, trailing blanks dropped, "…".
std::string clip(std::string_view text, std::size_t max);

}  // namespace BlockText

namespace BlockRev {

std::string string(const BlockItem& item);
// 32-bit FNV-1a of the UTF-8 bytes, 8 lowercase hexadecimal digits.
std::string fnv1a(std::string_view text);
std::string of(const BlockItem& item);

}  // namespace BlockRev

}  // namespace OstrelCore
