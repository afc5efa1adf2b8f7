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

}  // namespace OstrelCore
