#pragma once
// An enrolled Work-mode key: a second key of this computer that counts as an approver only
// while its endorsement by a currently enrolled touch approver holds.
#include "ApprovalCore/Approver.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

namespace WorkMode {
inline constexpr const char* endorseTag = "quellit-workmode-key-v1";
// True when every field is non-empty and holds none of "|", a line feed or a carriage return.
bool fieldsOK(const std::vector<std::string>& fields);
}  // namespace WorkMode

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

    // The approver entry under which this key counts, or absent when its endorsement by one of
    // the given touch approvers does not hold.
    std::optional<ApproverRecord> approver(const std::vector<ApproverRecord>& parents) const;

    platform::Json toJson() const;
    // All six keys are required texts.
    static std::optional<WorkApproverRecord> fromJson(const platform::Json& json);

    bool operator==(const WorkApproverRecord&) const = default;
};

}  // namespace ApprovalCore
