#include "OstrelCore/GoalTimes.h"

#include "OstrelCore/GoalNumbers.h"
#include "platform/Text.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace OstrelCore::GoalCockpit {
namespace {

constexpr double minute = 60;
constexpr double hour = 3600;
constexpr double halfDay = 43200;
constexpr double sixDays = 518400;

// The same wall-clock moment `count` calendar days later (earlier when negative).
platform::TimePoint addDays(platform::TimePoint time, int count, const BoardCalendar& calendar) {
    const auto gregorian = calendar.gregorian("en_US");
    if (!gregorian) return time + std::chrono::hours(24 * count);
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(time), status);
    gregorian->add(UCAL_DATE, count, status);
    const UDate moved = gregorian->getTime(status);
    return U_SUCCESS(status) ? fromICUDate(moved) : time + std::chrono::hours(24 * count);
}

std::optional<std::int64_t> julianDay(platform::TimePoint time, const BoardCalendar& calendar) {
    const auto gregorian = calendar.gregorian("en_US");
    if (!gregorian) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(time), status);
    const auto day = gregorian->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

std::string whole(double x) { return std::to_string(static_cast<std::int64_t>(x)); }

}  // namespace

std::optional<platform::TimePoint> parse(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    if (auto moment = platform::parseStampFractional(*text)) return moment;
    if (auto moment = platform::parseStampPlain(*text)) return moment;
    if (platform::characterCount(*text) != 10) return std::nullopt;
    const auto day = FleetDay::number(*text);
    if (!day) return std::nullopt;
    return platform::TimePoint(std::chrono::seconds(*day * 86400 + static_cast<std::int64_t>(halfDay)));
}

std::string agoText(platform::TimePoint moment, platform::TimePoint now, const BoardCalendar& calendar) {
    const double since = platform::secondsBetween(moment, now);
    if (since < minute) return "just now";
    if (since < hour) return whole(since / minute) + " min ago";
    if (calendar.isSameDay(moment, now)) return whole(since / hour) + " h ago";
    if (calendar.isSameDay(moment, addDays(now, -1, calendar))) return "yesterday";
    if (since < sixDays) return fmt("EEE", moment, calendar);
    return fmt("MMM d", moment, calendar);
}

std::optional<std::string> nextText(const std::optional<std::string>& text, platform::TimePoint now,
                                    const BoardCalendar& calendar) {
    if (!text || text->empty()) return std::nullopt;
    const auto moment = parse(text);
    if (!moment) return *text;
    if (*moment <= now) return "overdue";
    const double ahead = platform::secondsBetween(now, *moment);
    const bool today = calendar.isSameDay(*moment, now);
    if (ahead < halfDay && today) return "in " + duration(ahead);
    if (today) return "today " + fmt("h:mm a", *moment, calendar);
    const bool tomorrow = calendar.isSameDay(*moment, addDays(platform::Clock::now(), 1, calendar)) ||
                          calendar.isSameDay(*moment, addDays(now, 1, calendar));
    if (tomorrow) return "tomorrow " + fmt("h:mm a", *moment, calendar);
    if (ahead < sixDays) return fmt("EEE h:mm a", *moment, calendar);
    return fmt("MMM d", *moment, calendar);
}

std::string duration(double seconds) {
    double minutes = std::round(seconds / minute);  // halves away from zero
    if (!(minutes >= 1)) minutes = 1;               // NaN included
    minutes = std::min(minutes, static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2));
    const auto m = static_cast<std::int64_t>(minutes);
    if (m <= 59) return std::to_string(m) + " min";
    if (m >= 1440) return std::to_string(m / 1440) + " d";
    const std::int64_t h = m / 60;
    const std::int64_t r = m % 60;
    return r == 0 ? std::to_string(h) + " h" : std::to_string(h) + " h " + std::to_string(r) + " min";
}

std::int64_t days(platform::TimePoint from, platform::TimePoint to, const BoardCalendar& calendar) {
    const auto first = julianDay(from, calendar);
    const auto second = julianDay(to, calendar);
    if (!first || !second) return 0;
    return std::max<std::int64_t>(0, *second - *first);
}

std::string fmt(std::string_view pattern, platform::TimePoint moment, const BoardCalendar& calendar) {
    return calendar.format(pattern, moment);
}

}  // namespace OstrelCore::GoalCockpit
