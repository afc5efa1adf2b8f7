#pragma once
// How one device action went: applied, already there, or skipped with a reason for the person.
// The board file store keeps these in its ledger phone-actions.json and hands them back to the
// sending device.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct ActionResult {
    // The raw texts equal the names.
    enum class Status { applied, duplicate, skipped };
    static std::string_view toString(Status status);
    // Exact and case-sensitive; absent for any other text.
    static std::optional<Status> statusFromString(std::string_view raw);

    std::string id;  // the action's id
    Status status = Status::applied;
    std::optional<std::string> reason;  // why it was skipped, or a note on an applied action
    std::string at;
    std::optional<std::string> redirectedTo;  // the topic a reply went into when its own was gone

    static ActionResult applied(std::string id, std::string at, std::optional<std::string> reason = {}) {
        return {std::move(id), Status::applied, std::move(reason), std::move(at), std::nullopt};
    }
    static ActionResult duplicate(std::string id, std::string at) {
        return {std::move(id), Status::duplicate, std::nullopt, std::move(at), std::nullopt};
    }
    static ActionResult skipped(std::string id, std::string reason, std::string at) {
        return {std::move(id), Status::skipped, std::move(reason), std::move(at), std::nullopt};
    }

    // "id", "status" and "at" always; "reason" and "redirectedTo" only when present.
    platform::Json toJson() const;
    // Strict: the three required texts, a known status, and texts or null for the optional two.
    static std::optional<ActionResult> fromJson(const platform::Json& json);

    bool operator==(const ActionResult&) const = default;
};

}  // namespace OstrelCore
