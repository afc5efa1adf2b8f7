#pragma once
// Which phase a goal is in today: too new to judge, behind, on or ahead of its plan, or without
// numbers. The judgements themselves (phase, pace, target and strip lines, what waits for the
// person) are members of FleetRole and FleetState (Fleet.h), computed in FleetPhase.cpp.
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

enum class FleetPhase { justStarted, behind, onPlan, ahead, noNumbers };

// "justStarted", "behind", "onPlan", "ahead", "noNumbers".
std::string toString(FleetPhase phase);
// Exactly one of the five texts (case-sensitive), else absent.
std::optional<FleetPhase> fleetPhaseFromString(std::string_view text);
// "Just started", "Behind", "On plan", "Ahead", "No numbers yet".
std::string label(FleetPhase phase);

}  // namespace OstrelCore
