#include "OstrelCore/MissionApplyResult.h"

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

}  // namespace OstrelCore
