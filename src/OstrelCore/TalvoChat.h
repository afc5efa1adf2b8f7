#pragma once
// The persona the main Claude session speaks as in topics. Its messages carry the job "talvo";
// the person addresses it by opening a message with "@talvo", or by replying to or quoting one
// of its messages; and its messages may open with a "talvo:" tag that is not shown.
#include "OstrelCore/SearchHit.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

namespace TalvoChat {

inline constexpr const char* job = "talvo";

// A stretch of a UTF-8 text in bytes.
struct Utf8Range {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const Utf8Range&) const = default;
};

// Only the exact job, letter case included.
bool isTalvo(const std::optional<std::string>& job);

// The "@talvo" (any letter case) that opens the text after leading white space and line breaks,
// when the word ends there: a letter, a number or "_" right after it means another word.
// The range leaves the white space out.
std::optional<Utf8Range> mentionRange(std::string_view text);
// The same mention in UTF-16 code units, for text views.
std::optional<TextRange> mentionNSRange(std::string_view text);

// A message of the person is to the persona when it opens with the mention, replies to one of
// the persona's messages, or quotes one.
bool isToTalvo(std::string_view text, const std::optional<std::string>& replyTo,
               const std::vector<std::string>& quoteOf, const std::set<std::string>& talvoIds);

// The persona's messages show without their "talvo:" tag, trimmed, with the first character
// upper-cased. A message with nothing after the tag, or without the tag, shows exactly as
// written, as does every message of another job.
std::string displayText(std::string_view text, const std::optional<std::string>& job);

}  // namespace TalvoChat

}  // namespace OstrelCore
