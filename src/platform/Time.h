#pragma once
// Time stamps as the system stores them: ISO 8601 internet date-time in UTC.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;
using Seconds = std::chrono::duration<double>;

// "2025-03-04T09:15:02.417Z": three fractional digits (truncated toward the past) and Z.
std::string stampMillis(TimePoint time);
// "2025-03-04T09:15:02Z": whole seconds (truncated toward the past) and Z.
std::string stampSeconds(TimePoint time);

// Reads an internet date-time: full date, "T", full time with optional fractional seconds,
// and a zone ("Z" or "+hh:mm"). A bare date, a time without a zone or anything else is absent.
std::optional<TimePoint> parseStamp(std::string_view text);
// The same, with the fractional part required or forbidden.
std::optional<TimePoint> parseStampFractional(std::string_view text);
std::optional<TimePoint> parseStampPlain(std::string_view text);

// Seconds from `from` to `to` (negative when `to` is earlier).
double secondsBetween(TimePoint from, TimePoint to);
TimePoint addSeconds(TimePoint time, double seconds);

// A point far in the past, for values that read as "never".
TimePoint distantPast();

}  // namespace platform
