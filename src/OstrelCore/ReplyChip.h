#pragma once
// Quick replies offered under a message.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct ReplyChip {
    std::string label;
    std::optional<std::string> url;
    std::optional<std::string> approve;
    bool send = false;

    // A bare text (a chip with that label) or an object with a text "label"; "url" and
    // "approve" are texts when present, "send" a Boolean (false otherwise).
    static std::optional<ReplyChip> fromJson(const platform::Json& json);
    bool operator==(const ReplyChip&) const = default;
};

struct ReplyChipList {
    static constexpr std::size_t limit = 8;
    std::vector<ReplyChip> chips;

    // Absent when the value is not an array. Elements that fail are skipped; labels are trimmed
    // of white space and line breaks, chips left without a label dropped, and the first eight kept.
    static std::optional<ReplyChipList> fromJson(const platform::Json& json);
};

}  // namespace OstrelCore
