// The texts of a tracked metric, at the precision its own numbers carry, and the rule that
// keeps a proposal the person has set aside out of sight.
#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetWorkstream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace OstrelCore {
namespace {

const std::string minusSign = "\u2212";

std::string fixed(double x, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

}  // namespace

std::optional<FleetPoint> FleetMetric::current() const {
    if (series.empty()) return std::nullopt;
    return series.back();
}

std::optional<double> FleetMetric::delta() const {
    if (series.size() < 2) return std::nullopt;
    return series.back().value - series[series.size() - 2].value;
}

std::optional<bool> FleetMetric::deltaIsGood() const {
    const auto diff = delta();
    if (!diff || std::fabs(*diff) <= changeThreshold) return std::nullopt;
    return direction == FleetDirection::down ? *diff < 0 : *diff > 0;
}

std::optional<bool> FleetMetric::meetsTarget() const {
    if (series.empty() || !target) return std::nullopt;
    const double last = series.back().value;
    return direction == FleetDirection::down ? last <= *target : last >= *target;
}

std::string FleetMetric::format(double x) const {
    if (FleetFormat::money(unit)) return FleetFormat::amount(x, unit);
    std::vector<double> numbers;
    if (target) numbers.push_back(*target);
    for (const auto& point : series) numbers.push_back(point.value);
    const bool allWhole = std::all_of(numbers.begin(), numbers.end(), [](double n) { return std::trunc(n) == n; });
    if (allWhole) return FleetFormat::number(x);
    double largest = 0;
    for (const double n : numbers) largest = std::max(largest, std::fabs(n));
    if (largest < 10) return fixed(x, 2);
    if (largest < 100) return fixed(x, 1);
    return FleetFormat::number(x);
}

std::string FleetMetric::display(double x) const {
    if (FleetFormat::money(unit)) return FleetFormat::amount(x, unit);
    if (!unit) return format(x);
    if (*unit == "%") return format(x) + "%";
    return format(x) + " " + *unit;
}

std::optional<std::string> FleetMetric::deltaText() const {
    const auto diff = delta();
    if (!diff) return std::nullopt;
    if (std::fabs(*diff) < changeThreshold) return "0";
    return (*diff > 0 ? "+" : minusSign) + format(std::fabs(*diff));
}

std::string FleetProposal::notNowKey() const { return title + "\x1F" + ask; }

std::optional<FleetProposal> FleetProposal::shown(const std::optional<FleetProposal>& proposal,
                                                  const std::set<std::string>& notNow) {
    if (!proposal || notNow.contains(proposal->notNowKey())) return std::nullopt;
    return proposal;
}

}  // namespace OstrelCore
