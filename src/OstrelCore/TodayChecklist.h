#pragma once
// The Today checklist: which topics it lists and in what order, its done line, and how rows
// that just changed keep their places on screen until the list settles.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/Pins.h"
#include "platform/Time.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OstrelCore::BoardViews {

// After the Today order changes, the board panel waits this long (seconds) before it moves the
// rows that moved into their new places.
inline constexpr double todaySinkBeat = 0.35;

struct ChecklistGroup {
    std::string id;
    std::optional<std::string> title;
    std::vector<BoardItem> items;

    bool operator==(const ChecklistGroup&) const = default;
};

// The earliest message time, else the earlier of turnAt and updatedAt.
std::optional<platform::TimePoint> addedAt(const BoardItem& item);
// The checklist shows as one list: always empty.
std::vector<ChecklistGroup> checklistGroups(const std::vector<BoardItem>& items, const std::string& view,
                                            const BoardCalendar& calendar);
// "3 of 5 done".
std::string doneLine(const std::vector<BoardItem>& items);
// The ids of the old order that moved relative to the others in the new order: the common ids
// off one longest run that kept its order.
std::set<std::string> movedRows(const std::vector<std::string>& from, const std::vector<std::string>& to);

namespace detail {

// The positions of the rows by added time: earlier first, rows without a time last, ties in
// input order.
std::vector<std::size_t> earliestFirst(const std::vector<std::optional<platform::TimePoint>>& times);

}  // namespace detail

// The rows on Today that are not sub-to-dos of another listed topic: open ones by when they were
// added, then done ones most recently closed first; pinned topics lead.
template <typename Row, typename ItemOf>
std::vector<Row> todayChecklist(const std::vector<Row>& rows, ItemOf itemOf, const BoardCalendar& calendar,
                                platform::TimePoint now) {
    std::unordered_set<std::string> ids;
    for (const auto& row : rows) ids.insert(itemOf(row).id);
    std::vector<Row> kept;
    std::vector<std::optional<platform::TimePoint>> times;
    for (const auto& row : rows) {
        const BoardItem& item = itemOf(row);
        if (!isOnToday(item, calendar, now)) continue;
        if (item.parent && *item.parent != item.id && ids.contains(*item.parent)) continue;
        kept.push_back(row);
        times.push_back(addedAt(item));
    }
    std::vector<Row> ordered;
    std::vector<Row> done;
    for (std::size_t position : detail::earliestFirst(times)) {
        const BoardItem& item = itemOf(kept[position]);
        (item.status == "done" ? done : ordered).push_back(kept[position]);
    }
    std::stable_sort(done.begin(), done.end(), [&itemOf](const Row& a, const Row& b) {
        return newer(closedAt(itemOf(a)), closedAt(itemOf(b))).value_or(false);
    });
    ordered.insert(ordered.end(), done.begin(), done.end());
    return pinnedFirst(ordered, itemOf).rows;
}

// The rows with those already on screen kept in the order they were shown, and new rows placed
// where the new order puts them.
template <typename Row, typename IdOf>
std::vector<Row> held(const std::vector<Row>& rows, IdOf idOf, const std::vector<std::string>& shown) {
    if (shown.empty()) return rows;
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < shown.size(); ++i) positions.try_emplace(shown[i], i);
    std::vector<std::pair<std::size_t, std::size_t>> onScreen;  // shown position, input position
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto found = positions.find(idOf(rows[i]));
        if (found != positions.end()) onScreen.emplace_back(found->second, i);
    }
    std::stable_sort(onScreen.begin(), onScreen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Row> result;
    result.reserve(rows.size());
    for (const auto& [shownAt, input] : onScreen) result.push_back(rows[input]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (positions.contains(idOf(rows[i]))) continue;
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(std::min(i, result.size())), rows[i]);
    }
    return result;
}

}  // namespace OstrelCore::BoardViews
