#include "OstrelCore/WidgetNumber.h"

#include "OstrelCore/BlockText.h"
#include "OstrelCore/WidgetMoney.h"

#include <cmath>
#include <cstdio>

namespace OstrelCore::WidgetNumber {

std::string dec1(double x) {
    const double r = std::copysign(std::round(std::fabs(x) * 10), x) / 10;
    if (std::trunc(r) == r && std::fabs(r) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", r == 0 ? 0.0 : r);
        return buffer;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.1f", r);
    return buffer;
}

std::string compact(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude < 1000) return BlockText::num(x);
    if (magnitude < 999950) return dec1(x / 1000) + "K";
    if (magnitude < 999950000) return dec1(x / 1000000) + "M";
    return dec1(x / 1000000000) + "B";
}

std::string format(std::optional<double> value, const std::string& unit, const std::optional<std::string>& currency) {
    if (!value || !std::isfinite(*value)) return "–";
    const double x = *value;
    if (unit == "money") {
        const std::string code = currency.value_or("USD");
        if (std::fabs(x) < 10000) return WidgetMoney::format(x, code);
        return (x < 0 ? "-" : "") + WidgetMoney::mark(code) + compact(std::fabs(x));
    }
    if (unit == "percent") return dec1(x) + "%";
    if (unit == "pts") return dec1(x) + " pts";
    if (unit == "rank") return dec1(x);
    if (unit == "count") return compact(x);
    return compact(x) + " " + unit;
}

std::string exact(std::optional<double> value, const std::string& unit, const std::optional<std::string>& currency) {
    if (unit != "money" || !value || !std::isfinite(*value)) return "";
    const std::string full = WidgetMoney::format(*value, currency.value_or("USD"));
    return full == format(value, unit, currency) ? "" : full;
}

std::string delta(const WidgetV2::Kpi& kpi) {
    if (!kpi.delta || !std::isfinite(*kpi.delta)) return "";
    const double change = *kpi.delta;
    const std::string sign = change > 0 ? "+" : change < 0 ? "-" : "";
    const double magnitude = std::fabs(change);
    const std::string unit = kpi.deltaUnit.value_or("percent");
    if (unit == "percent") return sign + dec1(magnitude) + "%";
    if (unit == "pts") return sign + dec1(magnitude) + " pts";
    return sign + format(magnitude, kpi.unit, kpi.currency);
}

std::optional<bool> good(const WidgetV2::Kpi& kpi) {
    if (!kpi.delta || *kpi.delta == 0) return std::nullopt;
    if (kpi.direction == "down") return *kpi.delta < 0;
    return *kpi.delta > 0;
}

std::optional<bool> targetMet(const WidgetV2::Kpi& kpi) {
    if (!kpi.target || !kpi.value) return std::nullopt;
    if (kpi.direction == "down") return *kpi.value <= *kpi.target;
    return *kpi.value >= *kpi.target;
}

}  // namespace OstrelCore::WidgetNumber
