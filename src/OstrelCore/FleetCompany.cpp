#include "OstrelCore/FleetCompany.h"

#include <cstdint>
#include <utility>

namespace OstrelCore {
namespace {

// "A", "A and B", "A, B and C".
std::string englishList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

FleetCompany::FleetCompany(const std::optional<FleetState>& state, std::string_view today) {
    if (!state) return;
    for (const auto& role : state->roles) {
        switch (role.standing(today)) {
        case FleetStanding::behind: behind.push_back(role); break;
        case FleetStanding::onPlan:
        case FleetStanding::ahead: onPlan.push_back(role); break;
        case FleetStanding::unknown: unknown.push_back(role); break;
        }
    }
    total = state->roles.size();
}

std::string FleetCompany::headline() const {
    if (total == 0) return "No goals yet";
    if (!behind.empty())
        return "Behind on " + std::to_string(behind.size()) + " of " + std::to_string(total) +
               (total == 1 ? " goal" : " goals");
    if (unknown.size() == total) return "No numbers yet";
    if (onPlan.size() == total) return total == 1 ? "On plan" : "On plan on all " + std::to_string(total) + " goals";
    return "On plan on " + std::to_string(onPlan.size()) + " of " + std::to_string(total) + " goals";
}

std::optional<std::string> FleetCompany::onPlanLine() const {
    if (onPlan.empty() || (behind.empty() && unknown.empty())) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& role : onPlan) names.push_back(role.name);
    return englishList(names) + " on plan";
}

namespace FleetSamples {
namespace {

struct Sample {
    const char* id;
    const char* name;
    const char* metric;
    std::optional<std::string> unit;
    double target;
    double baseline;
    std::int64_t startDay;
    std::int64_t byDay;
    std::vector<std::pair<std::int64_t, double>> series;
};

}  // namespace

std::vector<FleetRole> home(const std::vector<FleetRole>& roles) {
    std::vector<FleetRole> real;
    for (const auto& role : roles) {
        if (!role.isSample) real.push_back(role);
    }
    return real;
}

std::vector<FleetRole> goals(std::string_view today) {
    const std::int64_t todayDay = FleetDay::number(today).value_or(0);
    const auto day = [todayDay](std::int64_t offset) { return FleetDay::string(todayDay + offset); };
    const auto line = [&day](const std::vector<std::pair<std::int64_t, double>>& pairs) {
        std::vector<FleetPoint> points;
        for (const auto& [offset, value] : pairs) points.push_back({day(offset), value});
        return points;
    };
    const std::vector<Sample> samples{
        {"sample-claims", "Claims paid in 30 days", "Claims paid", "%", 85, 66, -40, 65, {{-40, 66}, {-20, 65}, {0, 66}}},
        {"sample-visits", "Visits a day", "Visits", std::nullopt, 100, 12, -30, 65, {{-30, 12}, {-15, 26}, {0, 38}}},
    };
    std::vector<FleetRole> roles;
    for (const auto& sample : samples) {
        FleetGoal goal;
        goal.metric = sample.metric;
        goal.unit = sample.unit;
        goal.target = sample.target;
        goal.baseline = sample.baseline;
        goal.startDay = day(sample.startDay);
        goal.byDay = day(sample.byDay);
        goal.direction = FleetDirection::up;
        roles.emplace_back(sample.id, sample.name, std::move(goal), line(sample.series), std::nullopt,
                           std::vector<FleetMarker>{}, std::nullopt, std::vector<FleetWorkstream>{}, std::nullopt,
                           std::nullopt, true, std::vector<FleetSubGoal>{}, std::nullopt, std::vector<FleetMetric>{},
                           std::vector<BlockItem>{});
    }
    return roles;
}

}  // namespace FleetSamples

}  // namespace OstrelCore
