#include "OstrelCore/TalvoChat.h"

#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace OstrelCore::TalvoChat {

namespace {

constexpr std::string_view mention = "@talvo";
constexpr std::size_t mentionCharacters = 6;
constexpr std::string_view tag = "talvo:";
constexpr std::size_t tagCharacters = 6;

// Whether a character, judged by its first scalar, carries a word on.
bool continuesWord(const std::string& character) {
    const char32_t first = platform::scalars(character).front();
    if (first == U'_') return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(first)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isWhitespace(const std::string& character) {
    return platform::isWhitespaceOrNewline(platform::scalars(character).front());
}

}  // namespace

bool isTalvo(const std::optional<std::string>& job) { return job == TalvoChat::job; }

std::optional<Utf8Range> mentionRange(std::string_view text) {
    const std::vector<std::string> characters = platform::characters(text);
    std::size_t index = 0;
    std::size_t offset = 0;
    while (index < characters.size() && isWhitespace(characters[index])) offset += characters[index++].size();
    if (characters.size() - index < mentionCharacters) return std::nullopt;

    std::string word;
    for (std::size_t i = index; i < index + mentionCharacters; ++i) word += characters[i];
    if (platform::lowercased(word) != mention) return std::nullopt;

    const std::size_t after = index + mentionCharacters;
    if (after < characters.size() && continuesWord(characters[after])) return std::nullopt;
    return Utf8Range{offset, word.size()};
}

std::optional<TextRange> mentionNSRange(std::string_view text) {
    const auto range = mentionRange(text);
    if (!range) return std::nullopt;
    const auto location = platform::utf16Count(text.substr(0, range->location));
    const auto length = platform::utf16Count(text.substr(range->location, range->length));
    return TextRange{static_cast<std::int64_t>(location), static_cast<std::int64_t>(length)};
}

bool isToTalvo(std::string_view text, const std::optional<std::string>& replyTo,
               const std::vector<std::string>& quoteOf, const std::set<std::string>& talvoIds) {
    if (mentionRange(text)) return true;
    if (replyTo && talvoIds.count(*replyTo)) return true;
    return std::any_of(quoteOf.begin(), quoteOf.end(), [&](const std::string& id) { return talvoIds.count(id) > 0; });
}

std::string displayText(std::string_view text, const std::optional<std::string>& job) {
    if (!isTalvo(job)) return std::string(text);
    const std::string trimmed = platform::trimWhitespaceAndNewlines(text);
    if (!platform::startsWith(platform::lowercased(trimmed), tag)) return std::string(text);

    const std::vector<std::string> characters = platform::characters(trimmed);
    std::string rest;
    for (std::size_t i = tagCharacters; i < characters.size(); ++i) rest += characters[i];
    rest = platform::trimWhitespaceAndNewlines(rest);
    if (rest.empty()) return std::string(text);

    const std::string first = platform::prefixCharacters(rest, 1);
    return platform::uppercased(first) + rest.substr(first.size());
}

}  // namespace OstrelCore::TalvoChat
