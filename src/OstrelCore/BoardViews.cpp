#include "OstrelCore/BoardViews.h"

#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/ISO8601.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <cstdio>
#include <memory>
#include <numeric>

namespace OstrelCore::BoardViews {
namespace {

std::optional<platform::TimePoint> dateOf(const std::optional<std::string>& stamp) {
    return stamp ? ISO8601::date(*stamp) : std::nullopt;
}

std::optional<int> decimal(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The pieces of a day text between dashes, empty pieces dropped.
std::vector<std::string> dashPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == '-') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

bool isGoalTopic(const BoardItem& item) {
    if (!item.goal) return false;
    const std::string goal = platform::trimHorizontalWhitespace(*item.goal);
    return !goal.empty() && GoalLevelKey::fromEncoded(goal).has_value();
}

std::string dayKeyOf(icu::Calendar& calendar) {
    const auto component = [&calendar](UCalendarDateFields field) {
        UErrorCode fieldStatus = U_ZERO_ERROR;
        const int32_t value = calendar.get(field, fieldStatus);
        return U_SUCCESS(fieldStatus) ? value : 0;
    };
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", component(UCAL_YEAR), component(UCAL_MONTH) + 1,
                  component(UCAL_DATE));
    return text;
}

}  // namespace

namespace detail {

std::vector<std::size_t> latestFirst(const std::vector<std::optional<platform::TimePoint>>& times) {
    std::vector<std::size_t> positions(times.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::sort(positions.begin(), positions.end(), [&times](std::size_t a, std::size_t b) {
        const auto& first = times[a];
        const auto& second = times[b];
        if (first.has_value() != second.has_value()) return first.has_value();
        if (first && *first != *second) return *first > *second;
        return a < b;
    });
    return positions;
}

}  // namespace detail

std::vector<BoardItem> byLastWorked(const std::vector<BoardItem>& items) {
    return byLastWorked(items, [](const BoardItem& item) -> const BoardItem& { return item; });
}

std::vector<ProjectGroup<BoardItem>> projectGroups(const std::vector<BoardItem>& items) {
    return projectGroups(items, [](const BoardItem& item) -> const BoardItem& { return item; });
}

std::optional<platform::TimePoint> closedAt(const BoardItem& item) {
    const auto resolved = dateOf(item.resolvedAt);
    const auto checked = dateOf(item.checkedAt);
    if (resolved && checked) return std::max(*resolved, *checked);
    if (resolved) return resolved;
    if (checked) return checked;
    return dateOf(item.updatedAt);
}

std::optional<bool> newer(std::optional<platform::TimePoint> a, std::optional<platform::TimePoint> b) {
    if (!a && !b) return std::nullopt;
    if (!b) return true;
    if (!a) return false;
    if (*a == *b) return std::nullopt;
    return *a > *b;
}

bool isOnToday(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now) {
    if (isGoalTopic(item)) return false;
    if (item.status == "done") {
        if (!item.today) return false;
        const auto closed = closedAt(item);
        return closed && calendar.isSameDay(*closed, now);
    }
    if (item.today) return true;
    if (item.id.starts_with("job-") && (item.turn() != "velmo" || AgentChat::isChat(item))) return false;
    return !item.isMission();
}

bool canLeaveToday(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now) {
    if (!item.today || !isOnToday(item, calendar, now)) return false;
    BoardItem withoutDay = item;
    withoutDay.today.reset();
    return !isOnToday(withoutDay, calendar, now);
}

std::string dayKey(platform::TimePoint time, const BoardCalendar& calendar) {
    auto gregorian = calendar.gregorian("en_US");
    if (!gregorian) return "0000-00-00";
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(time), status);
    return dayKeyOf(*gregorian);
}

std::optional<std::string> cleanDay(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string day = platform::trimHorizontalWhitespace(*text);
    if (platform::characterCount(day) != 10) return std::nullopt;
    const auto pieces = dashPieces(day);
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2) {
        return std::nullopt;
    }
    const auto year = decimal(pieces[0]);
    const auto month = decimal(pieces[1]);
    const auto dayOfMonth = decimal(pieces[2]);
    if (!year || !month || !dayOfMonth || *year <= 2000 || *month < 1 || *month > 12 || *dayOfMonth < 1 ||
        *dayOfMonth > 31) {
        return std::nullopt;
    }
    return day;
}

std::optional<std::string> cleanProject(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::u32string joined;
    bool pendingSpace = false;
    for (char32_t c : platform::scalars(*text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += U' ';
        pendingSpace = false;
        joined += c;
    }
    if (joined.empty()) return std::nullopt;
    return platform::utf8(joined);
}

std::optional<PastDay> pastDay(const std::string& day, const BoardCalendar& calendar, platform::TimePoint now) {
    if (day >= dayKey(now, calendar)) return std::nullopt;
    auto gregorian = calendar.gregorian("en_US");
    if (!gregorian) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(now), status);
    const int32_t thisYear = gregorian->get(UCAL_YEAR, status);
    gregorian->add(UCAL_DATE, -1, status);
    if (U_SUCCESS(status) && day == dayKeyOf(*gregorian)) return PastDay{.yesterday = true, .noon = {}, .thisYear = false, .daysAgo = std::nullopt};

    std::vector<int> numbers;
    for (const auto& piece : dashPieces(day)) {
        if (const auto number = decimal(piece)) numbers.push_back(*number);
    }
    if (numbers.size() != 3) return std::nullopt;
    status = U_ZERO_ERROR;
    gregorian->clear();
    gregorian->set(numbers[0], numbers[1] - 1, numbers[2], 12, 0, 0);
    const UDate noon = gregorian->getTime(status);
    const int32_t year = gregorian->get(UCAL_YEAR, status);
    if (U_FAILURE(status)) return std::nullopt;
    PastDay past{.yesterday = false, .noon = fromICUDate(noon), .thisYear = year == thisYear, .daysAgo = std::nullopt};
    // Whole days from that noon to now, as the calendar counts them.
    const int32_t days = gregorian->fieldDifference(icuDate(now), UCAL_DATE, status);
    if (U_SUCCESS(status)) past.daysAgo = days;
    return past;
}

std::optional<std::string> todayHint(const BoardItem& item, const BoardCalendar& calendar, platform::TimePoint now) {
    if (!item.today) return std::nullopt;
    const auto past = pastDay(*item.today, calendar, now);
    if (!past) return std::nullopt;
    if (past->yesterday) return "from yesterday";
    return "from " + calendar.format(past->thisYear ? "EEE, MMM d" : "MMM d, yyyy", past->noon);
}

}  // namespace OstrelCore::BoardViews
