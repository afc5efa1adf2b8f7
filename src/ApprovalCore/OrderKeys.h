#pragma once
// Order keys: the keys with which a device signs the messages typed on it. An order key signs
// without asking for the person's presence, so it counts only while an enrolled approver key
// of the same device, which does ask, has endorsed it.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/OrderApproval.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

namespace OrderApproval {
// The refusals of the order-keys file and of endorsing an order key.
inline constexpr const char* sameKeyRefusal = "the order key must be a different key";
inline constexpr const char* badKeyRefusal = "bad order key";
inline constexpr const char* notEndorsedRefusal = "this order key is not endorsed by a device enrolled here";
// Said by whatever depends on the order-keys file while it is present but does not read.
inline constexpr const char* keysFileDamaged =
    "approvers-order.json is damaged, so no order key is trusted until it is repaired";
}  // namespace OrderApproval

// One record of approvers-order.json: an order key and its endorsement by an enrolled approver.
struct OrderKeyRecord {
    std::string deviceId;
    std::string publicKey;  // base64 of the 65-byte X9.63 key
    std::string addedAt;    // not covered by the endorsement
    std::string parentDeviceId;
    std::string endorsedAt;
    std::string endorsement;  // base64 DER signature of the parent's key over the endorsement text

    // "quellit-order-key-v1|deviceId|publicKey|parentDeviceId|endorsedAt", or absent when a
    // value breaks the field rule.
    static std::optional<platform::Bytes> endorsementPayload(const std::string& deviceId, const std::string& publicKey,
                                                             const std::string& parentDeviceId,
                                                             const std::string& endorsedAt);

    // The record of an order key endorsed by `parent` (the device's approver key, which may
    // ask for the person's presence). Throws ApprovalError::refused or the parent's error.
    static OrderKeyRecord endorse(const platform::Bytes& orderPublicKeyX963, ApprovalSigner& parent,
                                  platform::TimePoint now);

    // The approver under which the order key counts ("<endorser> · message"), or absent when
    // its endorsement by one of the enrolled touch approvers does not hold.
    std::optional<ApproverRecord> approver(const std::vector<ApproverRecord>& parents) const;

    platform::Json toJson() const;
    // All six keys are required texts.
    static std::optional<OrderKeyRecord> fromJson(const platform::Json& json);

    bool operator==(const OrderKeyRecord&) const = default;
};

}  // namespace ApprovalCore
