#pragma once
// The risk record that a request carries, and the word screen that finds money and
// insurance claims in a request's texts. The screen can only send a request to the
// person's touch, never approve one.
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

struct WorkModeRisk {
    // Every category in order; the raw values are "money" and "claims".
    enum class Category { money, claims };

    int v = 1;                              // format number; only 1 is understood
    std::optional<std::string> declared;    // a category raw value, or "other" for none of them
    std::vector<std::string> classified;    // raw values the asker's own classification found

    // Keys "v", "declared" (left out when absent) and "classified".
    platform::Json toJson() const;
    // "v" (a whole number) and "classified" (a list of texts) are required; "declared" may be
    // missing or null. Anything else of the wrong type fails the whole record.
    static std::optional<WorkModeRisk> fromJson(const platform::Json& json);

    // Quotes removed, camel case split ("sendPayment" → "send Payment"), "_" read as a space.
    static std::string normalized(std::string_view text);
    // The categories whose word patterns match the text or its normalised form; never fails.
    static std::set<Category> categories(std::string_view text);

    // Why one text needs the touch because it may hide what really runs (a shell construction,
    // or a script run by an interpreter that no allow rule names by its exact path), or
    // nothing. Only the rules' paths are looked at.
    static std::optional<std::string> evasionReason(std::string_view text, const std::vector<WorkModeAllowRule>& allow);
    // Why the shape of a request needs the touch (no request, an agent's or remote request, a
    // card that asks to choose, signs in place or asks for a touch), or nothing.
    static std::optional<std::string> shapeReason(const std::optional<SignedApprovalRequest>& request, bool hasChoices,
                                                  bool hasWidget, bool touchOnly);
    // The risk screen: why the request needs the touch (no usable risk record, money or claims
    // declared, classified or found in its texts and table, or a text that may hide what runs),
    // or nothing when it may go on to the allow rules. Absent texts are skipped.
    static std::optional<std::string> manualReason(const std::optional<WorkModeRisk>& risk,
                                                   const std::vector<std::optional<std::string>>& texts,
                                                   const std::optional<ApprovalTable>& table,
                                                   const std::vector<WorkModeAllowRule>& allow);

    bool operator==(const WorkModeRisk&) const = default;
};

std::string toString(WorkModeRisk::Category category);
std::optional<WorkModeRisk::Category> categoryFromString(std::string_view raw);

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::WorkModeRisk> {
    std::size_t operator()(const ApprovalCore::WorkModeRisk& risk) const noexcept;
};
