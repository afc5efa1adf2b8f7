#pragma once
// The shared rules of the Today and to-do views over board topics: when a topic was last worked
// on and the order that follows, project groups, when a topic was closed, which topics show on
// Today and in which order, day keys, the cleaning of a topic's day and project, and the hint
// beside a topic carried over from an earlier day. Nothing here changes a topic; the calendar
// and the time now always come from the caller, so every result can be reproduced.
//
// The row functions take the caller's own row records with a function that yields the topic of
// a row, so that a view can order its rows by the facts of their topics.
#include "OstrelCore/AgentChat.h"
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace OstrelCore::BoardViews {

inline constexpr const char* noProjectTitle = "No project";

// The rows that share one project. The group without a project has no name.
template <typename Row>
struct ProjectGroup {
    std::optional<std::string> name;  // the first cleaned spelling met
    std::vector<Row> rows;            // last worked first

    std::string title() const { return name ? *name : std::string(noProjectTitle); }
    // The same for spellings that differ only in case.
    std::string id() const { return "project:" + (name ? platform::lowercased(*name) : std::string("-")); }
};

// Whether a is newer than b; absent when both are absent or equal, so the caller's own
// tie-break decides.
std::optional<bool> newer(std::optional<platform::TimePoint> a, std::optional<platform::TimePoint> b);
// The later of resolvedAt and checkedAt, else updatedAt. The status is not looked at.
std::optional<platform::TimePoint> closedAt(const BoardItem& item);

bool isOnToday(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now);
// True when the topic is on Today only because of its day.
bool canLeaveToday(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now);

// "YYYY-MM-DD" of the instant in the calendar's zone.
std::string dayKey(platform::TimePoint time, const BoardCalendar& calendar);
// A well-formed day "yyyy-mm-dd" (year 2001 or later) trimmed of spaces and tabs; else none.
// The day is not compared with the length of its month.
std::optional<std::string> cleanDay(const std::optional<std::string>& text);
// The words joined by single spaces; none when nothing is left. Case is kept.
std::optional<std::string> cleanProject(const std::optional<std::string>& text);
// "from yesterday", "from Mon, Mar 3" or "from Dec 30, 2024" for a topic put on Today on an
// earlier day; none for today, a later day or a day that cannot be read.
std::optional<std::string> todayHint(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now);

// A Today day key that lies before today, as the carried-over hints read it: yesterday, or the
// day's noon in the calendar with whether it falls in this year and how many calendar days ago
// it was. None when the day is today or later, or does not read as year, month and day.
struct PastDay {
    bool yesterday = false;
    platform::TimePoint noon{};
    bool thisYear = false;
    std::optional<int> daysAgo;
};
std::optional<PastDay> pastDay(const std::string& day, const BoardCalendar& calendar, platform::TimePoint now);

namespace detail {

// The positions of the rows ordered by a time computed once per row: rows with a time first,
// later first; ties and rows without a time keep their input order.
std::vector<std::size_t> latestFirst(const std::vector<std::optional<platform::TimePoint>>& times);

}  // namespace detail

template <typename Row, typename ItemOf>
std::vector<Row> byLastWorked(const std::vector<Row>& rows, ItemOf itemOf) {
    std::vector<std::optional<platform::TimePoint>> times;
    times.reserve(rows.size());
    for (const auto& row : rows) times.push_back(itemOf(row).lastWorkedAt());
    std::vector<Row> ordered;
    ordered.reserve(rows.size());
    for (std::size_t position : detail::latestFirst(times)) ordered.push_back(rows[position]);
    return ordered;
}

std::vector<BoardItem> byLastWorked(const std::vector<BoardItem>& items);

template <typename Row, typename ItemOf>
std::vector<ProjectGroup<Row>> projectGroups(const std::vector<Row>& rows, ItemOf itemOf) {
    std::vector<std::string> keys;  // in order of first appearance
    std::unordered_map<std::string, std::string> names;
    std::unordered_map<std::string, std::vector<Row>> members;
    std::vector<Row> withoutProject;
    for (const auto& row : rows) {
        const auto project = cleanProject(itemOf(row).project);
        if (!project) {
            withoutProject.push_back(row);
            continue;
        }
        const std::string key = platform::lowercased(*project);
        if (names.try_emplace(key, *project).second) keys.push_back(key);
        members[key].push_back(row);
    }
    std::vector<ProjectGroup<Row>> groups;
    std::vector<std::optional<platform::TimePoint>> times;
    for (const auto& key : keys) {
        ProjectGroup<Row> group{names[key], byLastWorked(members[key], itemOf)};
        times.push_back(itemOf(group.rows.front()).lastWorkedAt());
        groups.push_back(std::move(group));
    }
    std::vector<ProjectGroup<Row>> ordered;
    ordered.reserve(groups.size() + 1);
    for (std::size_t position : detail::latestFirst(times)) ordered.push_back(std::move(groups[position]));
    // The rows without a project always close the list, however recent their work.
    if (!withoutProject.empty()) ordered.push_back({std::nullopt, byLastWorked(withoutProject, itemOf)});
    return ordered;
}

std::vector<ProjectGroup<BoardItem>> projectGroups(const std::vector<BoardItem>& items);

// The rows that show on Today: open ones last worked first, then done ones most recently
// closed first, those without a close time last.
template <typename Row, typename ItemOf>
std::vector<Row> todayRows(const std::vector<Row>& rows, ItemOf itemOf, const BoardCalendar& calendar,
                           platform::TimePoint now) {
    std::vector<Row> open;
    std::vector<Row> done;
    for (const auto& row : rows) {
        const BoardItem& item = itemOf(row);
        if (!isOnToday(item, calendar, now)) continue;
        (item.isDone() ? done : open).push_back(row);
    }
    std::vector<Row> result = byLastWorked(open, itemOf);
    std::stable_sort(done.begin(), done.end(), [&itemOf](const Row& a, const Row& b) {
        return newer(closedAt(itemOf(a)), closedAt(itemOf(b))).value_or(false);
    });
    result.insert(result.end(), done.begin(), done.end());
    return result;
}

}  // namespace OstrelCore::BoardViews
