#pragma once
// The company overview of the goals home: every goal sorted by its standing today into behind,
// on plan (or ahead) and without numbers, with the one-line headline over them. Beside it the
// built-in sample goals, which show how goals look before the person has any and never count
// among the real ones.
#include "OstrelCore/Fleet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct FleetCompany {
    // Each list keeps the fleet's order; every goal is in exactly one of them.
    std::vector<FleetRole> behind;
    std::vector<FleetRole> onPlan;   // on plan or ahead
    std::vector<FleetRole> unknown;  // no points yet
    std::size_t total = 0;

    FleetCompany() = default;
    // The overview of a fleet (none: no goals) on `today` ("yyyy-MM-dd").
    FleetCompany(const std::optional<FleetState>& state, std::string_view today);

    // "No goals yet", "Behind on 1 of 3 goals", "No numbers yet", "On plan", "On plan on all 3
    // goals", "On plan on 1 of 2 goals".
    std::string headline() const;
    // "A, B and C on plan"; none when no goal is on plan or when every goal is, as the headline
    // already says so.
    std::optional<std::string> onPlanLine() const;

    bool operator==(const FleetCompany&) const = default;
};

namespace FleetSamples {

// The goals to list on the goals home: the given ones without the samples, in order.
std::vector<FleetRole> home(const std::vector<FleetRole>& roles);
// The two sample goals, dated around `today` (1970-01-01 when it does not read as a day).
std::vector<FleetRole> goals(std::string_view today);

}  // namespace FleetSamples

}  // namespace OstrelCore
