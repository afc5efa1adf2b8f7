#pragma once
// One step of a plan that becomes a sub-to-do under a topic.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct PlanStep {
    std::string id;  // empty for a step the person typed alone
    std::string text;
    std::string owner;
    std::optional<std::vector<std::string>> dependsOn;

    // "id", "text" and "owner" always; "dependsOn" only when present.
    platform::Json toJson() const;
    // Strict: the three texts are required, "dependsOn" a list of texts when present and not
    // null. Anything else fails the step.
    static std::optional<PlanStep> fromJson(const platform::Json& json);

    bool operator==(const PlanStep&) const = default;
};

}  // namespace OstrelCore
