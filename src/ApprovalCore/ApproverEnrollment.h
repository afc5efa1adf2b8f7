#pragma once
// A device's request to become an approver: its key and a proof bound to the shown code.
#include "ApprovalCore/Approver.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>

namespace ApprovalCore {

struct ApproverEnrollment {
    std::string deviceId;
    std::string name;
    std::string publicKey;
    std::optional<ApprovalBiometry> biometry;
    std::string requestedAt;
    std::string proof;  // base64 DER signature over the enrollment payload
    std::optional<ApprovalUnlock> unlock;
    std::optional<std::string> workParent;
    std::optional<std::string> workEndorsedAt;
    std::optional<std::string> workEndorsement;

    bool isWorkKey() const { return workParent.has_value(); }
    // True when requestedAt does not read or lies more than 600 seconds before now.
    bool isStale(platform::TimePoint now) const;

    platform::Json toJson() const;
    static std::optional<ApproverEnrollment> fromJson(const platform::Json& json);

    bool operator==(const ApproverEnrollment&) const = default;
};

}  // namespace ApprovalCore
