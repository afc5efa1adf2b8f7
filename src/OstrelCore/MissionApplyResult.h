#pragma once
// How a mission operation or a tap on a block went: applied, already there, or skipped with a
// sentence for the person. The action engine turns it into the device action's result.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct MissionApplyResult {
    // The raw texts equal the names.
    enum class Status { applied, duplicate, skipped };
    static std::string_view toString(Status status);
    // Exact; absent for any other text.
    static std::optional<Status> statusFromString(std::string_view raw);

    Status status = Status::applied;
    std::optional<std::string> reason;  // the sentence shown when an operation is skipped

    static MissionApplyResult applied() { return {Status::applied, std::nullopt}; }
    static MissionApplyResult duplicate() { return {Status::duplicate, std::nullopt}; }
    static MissionApplyResult skipped(std::string reason) { return {Status::skipped, std::move(reason)}; }

    bool operator==(const MissionApplyResult&) const = default;
};

// In JSON a status is its text; reading one back takes only the three texts and throws
// std::invalid_argument for anything else.
void to_json(platform::Json& json, MissionApplyResult::Status status);
void from_json(const platform::Json& json, MissionApplyResult::Status& status);

}  // namespace OstrelCore
