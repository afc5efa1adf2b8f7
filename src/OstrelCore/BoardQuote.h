#pragma once
// A passage that a message quotes, usually from an earlier message of its thread, with the
// sender's optional note.
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardQuote {
    std::optional<std::string> of;  // the id of the quoted message
    std::string text;
    // Where the passage lies in the quoted text: writers record start and length in UTF-16
    // code units; any list is kept as it is.
    std::optional<std::vector<std::int64_t>> range;
    std::optional<std::string> note;
    std::optional<std::string> src;  // "line" for one list line that the person picked

    // A quote of one picked list line.
    static BoardQuote line(std::string text);
    bool isFromLine() const { return src == std::optional<std::string>("line"); }

    // Strict: "text" is a required text; "of", "note", "src" texts and "range" an array of
    // whole numbers when present and not null. Anything else fails the quote.
    static std::optional<BoardQuote> fromJson(const platform::Json& json);
    // The raw form for the board: an empty note is left out.
    platform::Json toJson() const;
    // The encoding inside records such as device actions: keys in the order "of", "text",
    // "range", "note", "src"; an empty note is written.
    platform::OrderedJson encode() const;

    bool operator==(const BoardQuote&) const = default;
};

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::BoardQuote> {
    std::size_t operator()(const OstrelCore::BoardQuote& quote) const noexcept;
};
