#pragma once
// An enrolled Work-mode key: a second key of this computer that counts as an approver only
// while its endorsement by a currently enrolled touch approver holds.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/WorkMode.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

struct WorkApproverRecord {
    std::string deviceId;
    std::string publicKey;  // base64 of the 65-byte X9.63 key
    std::string addedAt;
    std::string parentDeviceId;
    std::string endorsedAt;
    std::string endorsement;  // base64 DER signature of the parent's key over the endorsement text

    // "quellit-workmode-key-v1|deviceId|publicKey|parentDeviceId|endorsedAt", or absent when a
    // field breaks the field rule.
    static std::optional<platform::Bytes> endorsementPayload(const std::string& deviceId, const std::string& publicKey,
                                                             const std::string& parentDeviceId,
                                                             const std::string& endorsedAt);

    // A record for the Work-mode key endorsed by the parent at `now`, with addedAt equal to
    // endorsedAt. Throws ApprovalError::refused "the Work mode key must be a different key" when
    // both keys are one, "bad Work mode key" when a field breaks the field rule; the parent's
    // signing error passes through.
    static WorkApproverRecord endorse(const platform::Bytes& workPublicKeyX963, ApprovalSigner& parent,
                                      platform::TimePoint now);

    // The approver entry under which this key counts, or absent when its endorsement by one of
    // the given touch approvers does not hold.
    std::optional<ApproverRecord> approver(const std::vector<ApproverRecord>& parents) const;

    platform::Json toJson() const;
    // All six keys are required texts.
    static std::optional<WorkApproverRecord> fromJson(const platform::Json& json);

    bool operator==(const WorkApproverRecord&) const = default;
};

}  // namespace ApprovalCore
