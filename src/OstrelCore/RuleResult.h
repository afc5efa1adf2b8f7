#pragma once
// The outcome of a rule that changes the raw board: skipped with a short lower-case reason for
// the person, applied, duplicate (the asked state already holds), or, for pins, limit.
#include <string>

namespace OstrelCore {

struct RuleResult {
    enum class Kind { skipped, applied, duplicate, limit };
    Kind kind = Kind::applied;
    std::string reason;  // only for skipped

    static RuleResult skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
    static RuleResult applied() { return {Kind::applied, {}}; }
    static RuleResult duplicate() { return {Kind::duplicate, {}}; }
    static RuleResult limit() { return {Kind::limit, {}}; }

    bool operator==(const RuleResult&) const = default;
};

}  // namespace OstrelCore
