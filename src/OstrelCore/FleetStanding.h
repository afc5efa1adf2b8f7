#pragma once
// Where an actual number stands against its plan. One rule judges goals, the steps of a
// workstream's chain and a workstream's contribution, so every goal screen agrees on what
// "behind" means. The plan values themselves, the workstream's shown state and the texts of a
// sub-measure are members of the fleet records (FleetRecords.h, FleetWorkstream.h) and live in
// FleetStanding.cpp beside this rule.
#include "OstrelCore/GoalNumbers.h"

#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

enum class FleetStanding { ahead, onPlan, behind, unknown };

// The share of the plan (or of the goal's whole span) within which a value counts as on plan.
inline constexpr double standingTolerance = 0.05;

// "ahead", "onPlan", "behind", "unknown".
std::string toString(FleetStanding standing);
// Exactly one of the four texts (case-sensitive), else absent.
std::optional<FleetStanding> fleetStandingFromString(std::string_view text);
// "Ahead of plan", "On plan", "Behind plan", "No numbers yet".
std::string label(FleetStanding standing);
bool isBehind(FleetStanding standing);

// Unknown without both numbers. Otherwise a value up to 5 percent of the plan worse than the
// plan (of the span, when that is the tighter allowance) is on plan; beyond it ahead or behind,
// the better side decided by the direction.
FleetStanding standingOf(std::optional<double> actual, std::optional<double> plan, FleetDirection direction,
                         std::optional<double> span);

}  // namespace OstrelCore
