#pragma once
// Which of three situations the phone is in as an approver of a computer: it has to set up,
// it waits for the computer to list its key, or it is ready. Pure values.
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// One computer as the phone sees it.
struct ApprovalHost {
    std::string deviceId;
    std::optional<std::string> name;
    std::vector<std::string> approvers;  // ids of the approver keys it has enrolled

    // The name, or "your Mac" when it is absent or empty.
    std::string displayName() const;
    bool operator==(const ApprovalHost&) const = default;
};

namespace PhoneEnrollment {

// How long a sent enrollment counts as waiting, in seconds.
inline constexpr double window = 600;

struct Mode {
    enum class Kind { waiting, ready, setUp };
    Kind kind = Kind::setUp;
    std::optional<platform::TimePoint> sentAt;  // waiting only

    static Mode waiting(platform::TimePoint sentAt) { return {Kind::waiting, sentAt}; }
    static Mode ready() { return {Kind::ready, std::nullopt}; }
    static Mode setUp() { return {Kind::setUp, std::nullopt}; }
    bool operator==(const Mode&) const = default;
};

// A known host decides membership alone; the separate approvers list counts only without one.
Mode mode(bool hasKey, const std::optional<std::string>& keyId, const std::optional<std::string>& sentAt,
          const std::optional<std::vector<std::string>>& approvers, const std::optional<ApprovalHost>& host,
          platform::TimePoint now);

}  // namespace PhoneEnrollment
}  // namespace OstrelCore
