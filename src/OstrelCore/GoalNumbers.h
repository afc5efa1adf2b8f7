#pragma once
// Days and numbers of goals, worded one way everywhere: a day text always names the same
// calendar day, and one value always reads the same on every goal screen.
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

// Which way a goal or metric counts as better.
enum class FleetDirection { up, down };

std::string toString(FleetDirection direction);
// Exactly "up" or "down"; any other text is absent.
std::optional<FleetDirection> fleetDirectionFromString(std::string_view text);

// Day texts ("yyyy-MM-dd", read as midnight UTC) and day numbers (days since 1970-01-01).
namespace FleetDay {

// Absent when the text is not a day (month 13, a time after the day, the empty text).
std::optional<std::int64_t> number(std::string_view text);
std::string string(std::int64_t day);
// The day of `now` in the named zone, or in this device's zone when the name is absent or
// unknown. The day changes at that zone's midnight.
std::string today(const std::optional<std::string>& zone, platform::TimePoint now);
// "Mar 7" and "Mar 7, 2025"; a text that is not a day comes back unchanged.
std::string shortText(std::string_view text);
std::string longText(std::string_view text);

}  // namespace FleetDay

// Numbers, signed changes, money and unit values in US English style.
namespace FleetFormat {

struct Money {
    std::string prefix;  // "US$", "$", "€", "MXN " ...
    double scale = 1;    // 1000 for a unit with K, 1000000 with M
    bool operator==(const Money&) const = default;
};

// One decimal below 10, whole numbers with thousands grouping above; negatives with "-".
std::string number(double x);
// "+3", "−0.5" (U+2212), or "0" for no change.
std::string signedChange(double x);
// Absent when the unit does not name money.
std::optional<Money> money(const std::optional<std::string>& unit);
// Money compacted with K and M, a percentage, or the plain number without its unit.
std::string amount(double x, const std::optional<std::string>& unit);
// The value with its unit: money as an amount, "%" attached, any other unit after a blank.
std::string value(double x, const std::optional<std::string>& unit);
// Written-out dates ("Mar 7, 2025") with no-break spaces, so a line never breaks inside one.
std::string keepDates(std::string_view text);

}  // namespace FleetFormat

}  // namespace OstrelCore
