#include "ApprovalCore/EndorsedKey.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"

#include <algorithm>

namespace ApprovalCore::EndorsedKey {

bool fieldsOK(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& field) {
        return !field.empty() && field.find_first_of("|\n\r") == std::string::npos;
    });
}

std::optional<platform::Bytes> keyMatching(const std::string& publicKey, const std::string& deviceId) {
    auto key = platform::base64Decode(publicKey);
    if (!key || SignedApproval::deviceId(*key) != deviceId || !platform::isP256PublicKey(*key)) return std::nullopt;
    return key;
}

Endorsement endorse(const platform::Bytes& publicKeyX963, ApprovalSigner& parent, platform::TimePoint now,
                    const Payload& payload, const std::string& sameKey, const std::string& badKey) {
    Endorsement made;
    made.deviceId = SignedApproval::deviceId(publicKeyX963);
    made.publicKey = platform::base64Encode(publicKeyX963);
    made.parentDeviceId = SignedApproval::deviceId(parent.publicKeyX963());
    made.endorsedAt = SignedApproval::stamp(now);
    if (made.deviceId == made.parentDeviceId) throw ApprovalError::refused(sameKey);
    const auto bytes = payload(made.deviceId, made.publicKey, made.parentDeviceId, made.endorsedAt);
    if (!bytes) throw ApprovalError::refused(badKey);
    made.endorsement = platform::base64Encode(parent.signature(*bytes));
    return made;
}

const ApproverRecord* endorsingParent(const Endorsement& e, const std::vector<ApproverRecord>& parents,
                                      const Payload& payload) {
    if (!keyMatching(e.publicKey, e.deviceId)) return nullptr;
    const auto sameDevice = [&](const ApproverRecord& parent) { return parent.deviceId == e.deviceId; };
    if (std::any_of(parents.begin(), parents.end(), sameDevice)) return nullptr;
    const auto parent = std::find_if(parents.begin(), parents.end(),
                                     [&](const ApproverRecord& p) { return p.deviceId == e.parentDeviceId; });
    if (parent == parents.end()) return nullptr;
    const auto parentKey = keyMatching(parent->publicKey, parent->deviceId);
    if (!parentKey) return nullptr;
    const auto bytes = payload(e.deviceId, e.publicKey, e.parentDeviceId, e.endorsedAt);
    if (!bytes) return nullptr;
    const auto der = platform::base64Decode(e.endorsement);
    if (!der || !platform::verifyP256(*parentKey, *bytes, *der)) return nullptr;
    return &*parent;
}

}  // namespace ApprovalCore::EndorsedKey
