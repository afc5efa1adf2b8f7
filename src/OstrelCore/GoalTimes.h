#pragma once
// When agents last ran and next run, as the goal cockpit words it. Stored time texts become
// moments here, and moments and spans become short texts; the calendar's zone decides where
// days begin.
#include "OstrelCore/BoardCalendar.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore::GoalCockpit {

// An internet date-time with or without fractional seconds, or a bare "yyyy-MM-dd" day of
// exactly ten characters, read as 12:00 UTC of that day. Nothing is trimmed.
std::optional<platform::TimePoint> parse(const std::optional<std::string>& text);
// "just now", "5 min ago", "3 h ago", "yesterday", "Fri", "Mar 14".
std::string agoText(platform::TimePoint moment, platform::TimePoint now, const BoardCalendar& calendar);
// "overdue", "in 1 h 30 min", "today 9:05 PM", "tomorrow 9:05 AM", "Fri 9:05 AM", "Mar 14"; a
// text that is no time comes back unchanged, and no text (or an empty one) gives none.
//
// "Tomorrow" is also judged against this device's clock, not only against `now`.
std::optional<std::string> nextText(const std::optional<std::string>& text, platform::TimePoint now,
                                    const BoardCalendar& calendar);
// "1 min" (never less), "1 h 1 min", "2 d".
std::string duration(double seconds);
// Whole calendar days from the first moment's day to the second's, never below 0.
std::int64_t days(platform::TimePoint from, platform::TimePoint to, const BoardCalendar& calendar);
// A moment written with a date pattern ("h:mm a", "EEE") in US English and the calendar's zone.
std::string fmt(std::string_view pattern, platform::TimePoint moment, const BoardCalendar& calendar);

}  // namespace OstrelCore::GoalCockpit
