#include "ApprovalCore/WorkApproverRecord.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Crypto.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;

namespace {

// The key's bytes, when the text is base64 of a P-256 key whose device id is `deviceId`.
std::optional<platform::Bytes> keyMatching(const std::string& publicKey, const std::string& deviceId) {
    auto key = platform::base64Decode(publicKey);
    if (!key || SignedApproval::deviceId(*key) != deviceId || !platform::isP256PublicKey(*key)) return std::nullopt;
    return key;
}

}  // namespace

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
    WorkApproverRecord record;
    record.deviceId = SignedApproval::deviceId(workPublicKeyX963);
    record.publicKey = platform::base64Encode(workPublicKeyX963);
    record.parentDeviceId = SignedApproval::deviceId(parent.publicKeyX963());
    record.endorsedAt = SignedApproval::stamp(now);
    if (record.deviceId == record.parentDeviceId) {
        throw ApprovalError::refused("the Work mode key must be a different key");
    }
    const auto payload =
        endorsementPayload(record.deviceId, record.publicKey, record.parentDeviceId, record.endorsedAt);
    if (!payload) throw ApprovalError::refused("bad Work mode key");
    record.endorsement = platform::base64Encode(parent.signature(*payload));
    record.addedAt = record.endorsedAt;
    return record;
}

std::optional<ApproverRecord> WorkApproverRecord::approver(const std::vector<ApproverRecord>& parents) const {
    if (!keyMatching(publicKey, deviceId)) return std::nullopt;
    // A touch approver with the Work key's own device id would let one key count twice.
    const auto sameDevice = [&](const ApproverRecord& parent) { return parent.deviceId == deviceId; };
    if (std::any_of(parents.begin(), parents.end(), sameDevice)) return std::nullopt;
    const auto parent = std::find_if(parents.begin(), parents.end(),
                                     [&](const ApproverRecord& p) { return p.deviceId == parentDeviceId; });
    if (parent == parents.end()) return std::nullopt;
    const auto parentKey = keyMatching(parent->publicKey, parent->deviceId);
    if (!parentKey) return std::nullopt;
    const auto payload = endorsementPayload(deviceId, publicKey, parentDeviceId, endorsedAt);
    if (!payload) return std::nullopt;
    const auto der = platform::base64Decode(endorsement);
    if (!der || !platform::verifyP256(*parentKey, *payload, *der)) return std::nullopt;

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
