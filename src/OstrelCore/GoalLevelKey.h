#pragma once
// The level of the goal tree a topic belongs to: a role, optionally one of its sub-goals, and
// optionally a workstream. Its text form joins the three with "/".
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct GoalLevelKey {
    std::string role;
    std::optional<std::string> subGoal;
    std::optional<std::string> workstream;

    // Split at "/" keeping empty parts: absent when there is no part, the role is empty or there
    // are more than three parts; an empty sub-goal or workstream reads as absent.
    static std::optional<GoalLevelKey> fromEncoded(std::string_view encoded);
    // The parts up to the last one that is not empty, joined by "/"; an empty sub-goal before a
    // workstream stays as an empty part.
    std::string encoded() const;

    bool operator==(const GoalLevelKey&) const = default;
};

}  // namespace OstrelCore
