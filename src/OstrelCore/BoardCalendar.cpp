#include "OstrelCore/BoardCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <vector>

namespace OstrelCore {
namespace {

std::u16string utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool isKnownZone(const std::string& zone) {
    if (zone.empty()) return false;
    const std::u16string id = utf16(zone);
    std::array<UChar, 128> canonical{};
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()),
                                canonical.data(), static_cast<int32_t>(canonical.size()), &isSystem, &status);
    return U_SUCCESS(status) && isSystem;
}

std::string deviceZone() {
    std::array<UChar, 128> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucal_getDefaultTimeZone(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
    if (U_FAILURE(status)) return "UTC";
    std::string zone;
    for (int32_t i = 0; i < length; ++i) zone += static_cast<char>(buffer[i]);  // zone ids are ASCII
    return zone;
}

struct Day {
    int32_t era, year, dayOfYear;
    bool operator==(const Day&) const = default;
};

std::optional<Day> dayOf(const std::string& zone, platform::TimePoint time) {
    const std::u16string id = utf16(zone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCalendar, decltype(&ucal_close)> calendar(
        ucal_open(reinterpret_cast<const UChar*>(id.data()), static_cast<int32_t>(id.size()), "en_US_POSIX",
                  UCAL_GREGORIAN, &status),
        &ucal_close);
    if (U_FAILURE(status)) return std::nullopt;
    const double millis =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    ucal_setMillis(calendar.get(), millis, &status);
    Day day{ucal_get(calendar.get(), UCAL_ERA, &status), ucal_get(calendar.get(), UCAL_YEAR, &status),
            ucal_get(calendar.get(), UCAL_DAY_OF_YEAR, &status)};
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

}  // namespace

BoardCalendar BoardCalendar::inZone(const std::optional<std::string>& zone) {
    if (zone && isKnownZone(*zone)) return BoardCalendar(*zone);
    return BoardCalendar(deviceZone());
}

bool BoardCalendar::isSameDay(platform::TimePoint a, platform::TimePoint b) const {
    const auto first = dayOf(zone_, a);
    const auto second = dayOf(zone_, b);
    return first && second && *first == *second;
}

std::unique_ptr<icu::Calendar> BoardCalendar::gregorian(const char* locale) const {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone_)), icu::Locale(locale), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

std::string BoardCalendar::format(std::string_view pattern, platform::TimePoint time) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        icu::Locale("en_US"), status);
    auto calendar = gregorian("en_US");
    if (U_FAILURE(status) || !calendar) return {};
    formatter.adoptCalendar(calendar.release());
    icu::UnicodeString text;
    formatter.format(icuDate(time), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

UDate icuDate(platform::TimePoint time) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

platform::TimePoint fromICUDate(UDate date) {
    return platform::TimePoint(std::chrono::milliseconds(static_cast<std::int64_t>(date)));
}

}  // namespace OstrelCore
