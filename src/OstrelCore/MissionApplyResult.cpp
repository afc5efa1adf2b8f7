#include "OstrelCore/MissionApplyResult.h"

#include <stdexcept>

namespace OstrelCore {

std::string_view MissionApplyResult::toString(Status status) {
    switch (status) {
        case Status::applied: return "applied";
        case Status::duplicate: return "duplicate";
        case Status::skipped: return "skipped";
    }
    return "skipped";
}

std::optional<MissionApplyResult::Status> MissionApplyResult::statusFromString(std::string_view raw) {
    for (const Status status : {Status::applied, Status::duplicate, Status::skipped}) {
        if (toString(status) == raw) return status;
    }
    return std::nullopt;
}

void to_json(platform::Json& json, MissionApplyResult::Status status) {
    json = std::string(MissionApplyResult::toString(status));
}

void from_json(const platform::Json& json, MissionApplyResult::Status& status) {
    const auto known =
        json.is_string() ? MissionApplyResult::statusFromString(json.get_ref<const std::string&>()) : std::nullopt;
    if (!known) throw std::invalid_argument("not an apply status: " + json.dump());
    status = *known;
}

}  // namespace OstrelCore
