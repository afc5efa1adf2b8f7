#include "OstrelCore/TodayChecklist.h"

#include "OstrelCore/ISO8601.h"

#include <algorithm>
#include <numeric>

namespace OstrelCore::BoardViews {
namespace {

std::optional<platform::TimePoint> dateOf(const std::optional<std::string>& stamp) {
    return stamp ? ISO8601::date(*stamp) : std::nullopt;
}

}  // namespace

namespace detail {

std::vector<std::size_t> earliestFirst(const std::vector<std::optional<platform::TimePoint>>& times) {
    std::vector<std::size_t> positions(times.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::sort(positions.begin(), positions.end(), [&times](std::size_t a, std::size_t b) {
        const auto& first = times[a];
        const auto& second = times[b];
        if (first.has_value() != second.has_value()) return first.has_value();
        if (first && *first != *second) return *first < *second;
        return a < b;
    });
    return positions;
}

}  // namespace detail

std::optional<platform::TimePoint> addedAt(const BoardItem& item) {
    std::optional<platform::TimePoint> earliest;
    for (const auto& message : item.thread) {
        const auto at = dateOf(message.at);
        if (at && (!earliest || *at < *earliest)) earliest = at;
    }
    if (earliest) return earliest;
    const auto turnAt = dateOf(item.turnAt);
    const auto updatedAt = dateOf(item.updatedAt);
    if (turnAt && updatedAt) return std::min(*turnAt, *updatedAt);
    return turnAt ? turnAt : updatedAt;
}

std::vector<ChecklistGroup> checklistGroups(const std::vector<BoardItem>&, const std::string&, const BoardCalendar&) {
    return {};
}

std::string doneLine(const std::vector<BoardItem>& items) {
    const auto done = std::count_if(items.begin(), items.end(), [](const BoardItem& item) { return item.status == "done"; });
    return std::to_string(done) + " of " + std::to_string(items.size()) + " done";
}

std::set<std::string> movedRows(const std::vector<std::string>& from, const std::vector<std::string>& to) {
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < to.size(); ++i) positions.try_emplace(to[i], i);
    struct Common {
        const std::string* id;
        std::size_t position;
    };
    std::vector<Common> common;
    for (const auto& id : from) {
        const auto found = positions.find(id);
        if (found != positions.end()) common.push_back({&id, found->second});
    }
    if (common.size() < 2) return {};

    // Patience sorting: tails[k] is the index (into common) ending the best run of length k + 1,
    // and each entry links back to the one before it on its run.
    std::vector<std::size_t> tails;
    std::vector<std::optional<std::size_t>> links(common.size());
    for (std::size_t i = 0; i < common.size(); ++i) {
        const auto slot = std::lower_bound(tails.begin(), tails.end(), common[i].position,
                                           [&common](std::size_t tail, std::size_t position) {
                                               return common[tail].position < position;
                                           });
        if (slot != tails.begin()) links[i] = *(slot - 1);
        if (slot == tails.end()) {
            tails.push_back(i);
        } else {
            *slot = i;
        }
    }
    std::set<std::string> run;
    for (std::optional<std::size_t> at = tails.back(); at; at = links[*at]) run.insert(*common[*at].id);
    std::set<std::string> moved;
    for (const auto& entry : common) {
        if (!run.contains(*entry.id)) moved.insert(*entry.id);
    }
    return moved;
}

}  // namespace OstrelCore::BoardViews
