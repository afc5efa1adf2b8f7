#include "OstrelCore/GoalNumbers.h"

#include "OstrelCore/BoardCalendar.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/gregocal.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace OstrelCore {
namespace {

constexpr double secondsPerDay = 86400;
const std::string minusSign = "\u2212";

std::unique_ptr<icu::SimpleDateFormat> dateFormat(const char* pattern, const char* locale, const std::string& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale(locale), status);
    if (U_FAILURE(status)) return nullptr;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale(locale), status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptCalendar(calendar.release());
    format->setLenient(false);
    return format;
}

std::string written(icu::SimpleDateFormat& format, UDate date) {
    icu::UnicodeString text;
    format.format(date, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The one day parser and writer. ICU formatters keep working state, so uses take turns.
struct DayParser {
    std::mutex lock;
    std::unique_ptr<icu::SimpleDateFormat> format = dateFormat("yyyy-MM-dd", "en_US_POSIX", "UTC");
};

DayParser& dayParser() {
    static DayParser parser;
    return parser;
}

std::string fixed(double x, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

// The US English decimal formatter: grouping, no trailing zeros, halves to even.
std::string decimal(double x, int maxFraction) {
    UErrorCode status = U_ZERO_ERROR;
    const auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale("en_US"))
                               .precision(icu::number::Precision::minMaxFraction(0, maxFraction))
                               .roundingMode(UNUM_ROUND_HALFEVEN)
                               .formatDouble(x, status);
    std::string text;
    if (U_SUCCESS(status)) formatted.toString(status).toUTF8String(text);
    if (U_FAILURE(status) || text.empty()) return fixed(x, maxFraction);
    return text;
}

}  // namespace

std::string toString(FleetDirection direction) { return direction == FleetDirection::down ? "down" : "up"; }

std::optional<FleetDirection> fleetDirectionFromString(std::string_view text) {
    if (text == "up") return FleetDirection::up;
    if (text == "down") return FleetDirection::down;
    return std::nullopt;
}

namespace FleetDay {

std::optional<std::int64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto& parser = dayParser();
    std::lock_guard guard(parser.lock);
    if (!parser.format) return std::nullopt;
    icu::ParsePosition position(0);
    const UDate date = parser.format->parse(unicode, position);
    // The whole text must be the day: a time or anything else after it refuses it.
    if (position.getErrorIndex() >= 0 || position.getIndex() != unicode.length()) return std::nullopt;
    return static_cast<std::int64_t>(std::floor(date / 1000 / secondsPerDay));
}

std::string string(std::int64_t day) {
    auto& parser = dayParser();
    std::lock_guard guard(parser.lock);
    if (!parser.format) return {};
    return written(*parser.format, static_cast<UDate>(day) * secondsPerDay * 1000);
}

std::string today(const std::optional<std::string>& zone, platform::TimePoint now) {
    const auto format = dateFormat("yyyy-MM-dd", "en_US_POSIX", BoardCalendar::inZone(zone).zone());
    return format ? written(*format, icuDate(now)) : std::string();
}

std::string shortText(std::string_view text) {
    const auto day = number(text);
    const auto format = day ? dateFormat("MMM d", "en_US", "UTC") : nullptr;
    if (!format) return std::string(text);
    return written(*format, static_cast<UDate>(*day) * secondsPerDay * 1000);
}

std::string longText(std::string_view text) {
    const auto day = number(text);
    const auto format = day ? dateFormat("MMM d, yyyy", "en_US", "UTC") : nullptr;
    if (!format) return std::string(text);
    return written(*format, static_cast<UDate>(*day) * secondsPerDay * 1000);
}

}  // namespace FleetDay

namespace FleetFormat {

std::string number(double x) {
    double a = std::round(x * 10) / 10;  // std::round takes ties away from zero
    if (a == 0 && x != 0) return fixed(x, 2);
    if (a == 0) a = 0;  // no "-0"
    if (std::fabs(a) < 10 && std::trunc(a) != a) return fixed(a, 1);
    if (std::fabs(a) < 10) return decimal(a, 1);
    return decimal(std::round(a), 0);
}

std::string signedChange(double x) {
    const double a = std::fabs(x) >= 1 ? std::round(x) : std::round(x * 10) / 10;
    if (a == 0) return "0";
    return (a > 0 ? "+" : minusSign) + number(std::fabs(a));
}

std::optional<Money> money(const std::optional<std::string>& unit) {
    if (!unit) return std::nullopt;
    const std::string trimmed = platform::trimHorizontalWhitespace(*unit);
    if (trimmed.empty()) return std::nullopt;
    static const platform::Pattern pattern("^(US\\$|USD|MX\\$|MXN|\\$|€|EUR|£|GBP)\\s*([KkMm])?$");
    const auto groups = pattern.firstGroups(trimmed);
    if (!groups || !(*groups)[1]) return std::nullopt;
    const std::string& code = *(*groups)[1];
    Money result;
    if (code == "USD") result.prefix = "US$";
    else if (code == "EUR") result.prefix = "€";
    else if (code == "GBP") result.prefix = "£";
    else if (code == "MXN") result.prefix = "MXN ";
    else result.prefix = code;
    const auto& letter = (*groups)[2];
    if (letter) result.scale = (*letter == "m" || *letter == "M") ? 1000000 : 1000;
    return result;
}

std::string amount(double x, const std::optional<std::string>& unit) {
    if (unit && *unit == "%") return number(x) + "%";
    const auto currency = money(unit);
    if (!currency) return number(x);
    const double v = x * currency->scale;
    const double m = std::fabs(v);
    std::string text;
    // From 999,500 up an amount would round to 1000K, so it is shown in millions.
    if (m >= 999500) text = decimal(m / 1000000, 2) + "M";
    else if (m >= 1000) text = decimal(m / 1000, m / 1000 < 10 ? 1 : 0) + "K";
    else text = number(m);
    return (v < 0 ? minusSign : std::string()) + currency->prefix + text;
}

std::string value(double x, const std::optional<std::string>& unit) {
    if (!unit || unit->empty()) return number(x);
    if (money(unit)) return amount(x, unit);
    if (*unit == "%") return number(x) + "%";
    return number(x) + " " + *unit;
}

std::string keepDates(std::string_view text) {
    // The optional comma is grouped only so the replacement can carry it over unchanged.
    static const platform::Pattern pattern("\\b([A-Z][a-z]{2}) (\\d{1,2})(,?) (\\d{4})\\b");
    return pattern.replaceAll(text, "$1\u00A0$2$3\u00A0$4");
}

}  // namespace FleetFormat

}  // namespace OstrelCore
