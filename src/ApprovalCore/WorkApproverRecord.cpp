#include "ApprovalCore/WorkApproverRecord.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/EndorsedKey.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Crypto.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;


std::optional<platform::Bytes> WorkApproverRecord::endorsementPayload(const std::string& deviceId,
                                                                      const std::string& publicKey,
                                                                      const std::string& parentDeviceId,
                                                                      const std::string& endorsedAt) {
    if (!WorkMode::fieldsOK({deviceId, publicKey, parentDeviceId, endorsedAt})) return std::nullopt;
    return platform::bytesOf(std::string(WorkMode::endorseTag) + "|" + deviceId + "|" + publicKey + "|" +
                             parentDeviceId + "|" + endorsedAt);
}

WorkApproverRecord WorkApproverRecord::endorse(const platform::Bytes& workPublicKeyX963, ApprovalSigner& parent,
                                               platform::TimePoint now) {
    const auto made = EndorsedKey::endorse(workPublicKeyX963, parent, now, endorsementPayload,
                                           "the Work mode key must be a different key", "bad Work mode key");
    WorkApproverRecord record;
    record.deviceId = made.deviceId;
    record.publicKey = made.publicKey;
    record.parentDeviceId = made.parentDeviceId;
    record.endorsedAt = made.endorsedAt;
    record.endorsement = made.endorsement;
    record.addedAt = record.endorsedAt;
    return record;
}

std::optional<ApproverRecord> WorkApproverRecord::approver(const std::vector<ApproverRecord>& parents) const {
    const ApproverRecord* parent = EndorsedKey::endorsingParent(
        {deviceId, publicKey, parentDeviceId, endorsedAt, endorsement}, parents, endorsementPayload);
    if (!parent) return std::nullopt;

    ApproverRecord entry;
    entry.deviceId = deviceId;
    entry.name = parent->name + " \u00B7 Work mode";
    entry.publicKey = publicKey;
    entry.addedAt = addedAt;
    entry.unlock = ApprovalUnlock::userPresence;
    entry.workParent = parentDeviceId;
    return entry;
}

Json WorkApproverRecord::toJson() const {
    return {{"deviceId", deviceId},     {"publicKey", publicKey},   {"addedAt", addedAt},
            {"parentDeviceId", parentDeviceId}, {"endorsedAt", endorsedAt}, {"endorsement", endorsement}};
}

std::optional<WorkApproverRecord> WorkApproverRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkApproverRecord record;
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    record.addedAt = json::requiredString(json, "addedAt", ok).value_or("");
    record.parentDeviceId = json::requiredString(json, "parentDeviceId", ok).value_or("");
    record.endorsedAt = json::requiredString(json, "endorsedAt", ok).value_or("");
    record.endorsement = json::requiredString(json, "endorsement", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

}  // namespace ApprovalCore
