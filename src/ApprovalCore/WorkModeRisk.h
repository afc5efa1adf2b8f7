#pragma once
// The risk record that a request carries, and the word screen that finds money and
// insurance claims in a request's texts. The screen can only send a request to the
// person's touch, never approve one.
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

    bool operator==(const WorkModeRisk&) const = default;
};

std::string toString(WorkModeRisk::Category category);
std::optional<WorkModeRisk::Category> categoryFromString(std::string_view raw);

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::WorkModeRisk> {
    std::size_t operator()(const ApprovalCore::WorkModeRisk& risk) const noexcept;
};
