#pragma once
// One level of the goal tree: a goal, one of its sub-goals, a sub-goal's workstream, or a
// workstream of the goal itself. Its text form, the ids joined by "/", is the key under which
// the whole system stores and finds what belongs to a level, and links topics to levels.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct GoalLevelKey {
    std::string role;               // the goal's id
    std::optional<std::string> sub;  // the sub-goal's id; none at the goal level and for its own workstreams
    std::optional<std::string> ws;   // the workstream's id; none above the workstream level

    // Split at every "/" keeping empty parts: absent when the first part is empty or there are
    // more than three parts; an empty sub-goal or workstream part reads as none.
    static std::optional<GoalLevelKey> fromEncoded(std::string_view encoded);
    // The three ids (none written as empty) with empty parts dropped from the end only, joined
    // by "/": an empty sub-goal before a workstream stays ("r//w").
    std::string encoded() const;

    // A none part differs from an empty one, although both encode alike.
    bool operator==(const GoalLevelKey&) const = default;
};

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::GoalLevelKey> {
    std::size_t operator()(const OstrelCore::GoalLevelKey& key) const noexcept;
};
