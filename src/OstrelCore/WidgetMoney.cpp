#include "OstrelCore/WidgetMoney.h"

#include <cmath>
#include <cstdint>

namespace OstrelCore::WidgetMoney {

std::string mark(const std::string& currency) {
    if (currency == "USD") return "$";
    if (currency == "EUR") return "€";
    if (currency == "GBP") return "£";
    return currency + " ";
}

std::int64_t cents(double amount) {
    if (std::isnan(amount)) return 0;
    const double rounded = std::round(amount * 100);  // halves away from zero
    if (rounded >= 9223372036854775808.0) return INT64_MAX;
    if (rounded <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(rounded);
}

std::int64_t addCents(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return a < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

std::string format(double amount, const std::string& currency) {
    if (!std::isfinite(amount)) return "–";
    const double rounded = std::round(std::fabs(amount) * 100);  // halves away from zero
    if (rounded >= 9223372036854775808.0) return "–";
    const auto cents = static_cast<std::int64_t>(rounded);
    const std::int64_t whole = cents / 100;
    const std::int64_t rest = cents % 100;

    const std::string digits = std::to_string(whole);
    std::string grouped;
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    grouped = digits.substr(0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) grouped += "," + digits.substr(i, 3);

    const std::string sign = cents != 0 && amount < 0 ? "-" : "";
    return sign + mark(currency) + grouped + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace OstrelCore::WidgetMoney
