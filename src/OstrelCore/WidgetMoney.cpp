#include "OstrelCore/WidgetMoney.h"

#include <cmath>
#include <limits>

namespace OstrelCore::WidgetMoney {

std::string mark(const std::string& currency) {
    if (currency == "USD") return "$";
    if (currency == "EUR") return "€";
    if (currency == "GBP") return "£";
    return currency + " ";
}

std::optional<std::int64_t> cents(double amount) {
    const double rounded = std::round(amount * 100);  // halves away from zero
    // 2^63 is the first value that no longer fits; NaN fails both comparisons and is refused too.
    if (!(rounded < 9223372036854775808.0 && rounded >= -9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

double total(const std::vector<std::optional<double>>& amounts) {
    std::int64_t sum = 0;
    for (const auto& amount : amounts) {
        if (!amount) continue;
        const auto rounded = cents(*amount);
        if (!rounded || __builtin_add_overflow(sum, *rounded, &sum)) return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(sum) / 100;
}

std::string format(double amount, const std::string& currency) {
    const auto absolute = cents(std::fabs(amount));
    if (!absolute) return "–";
    const std::int64_t whole = *absolute / 100;
    const std::int64_t rest = *absolute % 100;

    const std::string digits = std::to_string(whole);
    const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    std::string grouped = digits.substr(0, lead);
    for (std::size_t i = lead; i < digits.size(); i += 3) grouped += "," + digits.substr(i, 3);

    const std::string sign = *absolute != 0 && amount < 0 ? "-" : "";
    return sign + mark(currency) + grouped + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace OstrelCore::WidgetMoney
