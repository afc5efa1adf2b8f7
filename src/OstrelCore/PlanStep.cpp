#include "OstrelCore/PlanStep.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

platform::Json PlanStep::toJson() const {
    platform::Json json = {{"id", id}, {"text", text}, {"owner", owner}};
    if (dependsOn) json["dependsOn"] = *dependsOn;
    return json;
}

std::optional<PlanStep> PlanStep::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    auto id = JsonRead::strictText(json, "id", ok);
    auto text = JsonRead::strictText(json, "text", ok);
    auto owner = JsonRead::strictText(json, "owner", ok);
    auto dependsOn = JsonRead::strictTexts(json, "dependsOn", ok);
    if (!ok || !id || !text || !owner) return std::nullopt;
    return PlanStep{std::move(*id), std::move(*text), std::move(*owner), std::move(dependsOn)};
}

}  // namespace OstrelCore
