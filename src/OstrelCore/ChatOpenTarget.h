#pragma once
// Where a conversation opens: at the first unread message, at its end, or at a given row.
#include <cstdint>
#include <optional>

namespace OstrelCore {

struct ChatOpenTarget {
    enum class Kind { row, firstUnread, bottom };

    Kind kind = Kind::bottom;
    std::int64_t rowIndex = 0;  // for a row; zero otherwise

    static ChatOpenTarget row(std::int64_t index) { return {Kind::row, index}; }
    static ChatOpenTarget firstUnread() { return {Kind::firstUnread, 0}; }
    static ChatOpenTarget bottom() { return {Kind::bottom, 0}; }

    // Unread messages come first, even in a goal's chat; a goal's chat otherwise opens at its end.
    // A card opens at its own row, or at the window's first row when the card is among the
    // window's first three rows or before it, so that what leads up to it stays in view.
    static ChatOpenTarget choose(bool hasUnread, std::optional<std::int64_t> cardIndex, std::int64_t windowStart,
                                 bool goalChat);

    bool operator==(const ChatOpenTarget&) const = default;
};

}  // namespace OstrelCore
