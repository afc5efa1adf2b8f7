#pragma once
// Up to three topics stand first on Today, in the order the person chose. A pin is the integer
// rank in the topic's "pinned" key (1 first). The raw rules edit the board's root object in
// place inside the store's read-modify-write; the typed rules read decoded topics.
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/RuleResult.h"
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OstrelCore::Pins {

inline constexpr int limit = 3;
inline constexpr std::string_view limitMessage = "Pin limit is 3 · Unpin one to pin another";
using Result = RuleResult;

std::optional<std::int64_t> clean(std::optional<std::int64_t> value);
// Removes the topic's "pinned" key.
void release(platform::Json& item);
// Drops the marks of finished topics, sub-to-dos, pins past the third and numbers below 1,
// and renumbers the rest 1, 2, 3. True when anything changed.
bool normalize(platform::Json& root);
// Pins the topic last. The root changes only when the result is applied.
Result pin(platform::Json& root, const std::string& id);
Result unpin(platform::Json& root, const std::string& id);
// Moves a pinned topic to a place (0 first), clamped to the pins' range.
Result move(platform::Json& root, const std::string& id, long to);

// The pinned topics in pin order, at most three.
std::vector<BoardItem> ranked(const std::vector<BoardItem>& items);
std::size_t count(const std::vector<BoardItem>& items);
bool isPinned(const BoardItem& item, const std::vector<BoardItem>& in);
bool rowPinned(const BoardItem& item, const std::vector<BoardItem>& in);
// Not finished and not a sub-to-do of a topic in the list; the limit is not considered.
bool canPin(const BoardItem& item, const std::vector<BoardItem>& in);

}  // namespace OstrelCore::Pins

namespace OstrelCore::BoardViews {

template <typename Row>
struct PinnedRows {
    std::vector<Row> rows;
    std::size_t pinCount = 0;
};

// The rows of the pinned topics first, in pin order (one row per topic), then the other rows.
template <typename Row, typename ItemOf>
PinnedRows<Row> pinnedFirst(const std::vector<Row>& rows, ItemOf itemOf) {
    std::vector<BoardItem> items;
    items.reserve(rows.size());
    for (const auto& row : rows) items.push_back(itemOf(row));
    const auto pinned = Pins::ranked(items);
    if (pinned.empty()) return {rows, 0};
    std::unordered_map<std::string, std::size_t> firstRow;
    for (std::size_t i = 0; i < items.size(); ++i) firstRow.try_emplace(items[i].id, i);
    PinnedRows<Row> result;
    std::set<std::string> pinnedIds;
    for (const auto& item : pinned) {
        // Two rows of one topic both rank; the topic still leads once.
        if (!pinnedIds.insert(item.id).second) continue;
        const auto found = firstRow.find(item.id);
        if (found != firstRow.end()) result.rows.push_back(rows[found->second]);
    }
    result.pinCount = result.rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!pinnedIds.contains(items[i].id)) result.rows.push_back(rows[i]);
    }
    return result;
}

}  // namespace OstrelCore::BoardViews
