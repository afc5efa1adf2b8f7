#include "ApprovalCore/ApproverEnrollment.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"

namespace ApprovalCore {

using platform::Json;

bool ApproverEnrollment::isStale(platform::TimePoint now) const {
    const auto requested = SignedApproval::date(requestedAt);
    return !requested || now > platform::addSeconds(*requested, SignedApproval::enrollmentWindow);
}

Json ApproverEnrollment::toJson() const {
    Json out = {{"deviceId", deviceId},       {"name", name},   {"publicKey", publicKey},
                {"requestedAt", requestedAt}, {"proof", proof}};
    if (biometry) out["biometry"] = toString(*biometry);
    if (unlock) out["unlock"] = toString(*unlock);
    if (workParent) out["workParent"] = *workParent;
    if (workEndorsedAt) out["workEndorsedAt"] = *workEndorsedAt;
    if (workEndorsement) out["workEndorsement"] = *workEndorsement;
    return out;
}

std::optional<ApproverEnrollment> ApproverEnrollment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    ApproverEnrollment enrollment;
    enrollment.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    enrollment.name = json::requiredString(json, "name", ok).value_or("");
    enrollment.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    enrollment.requestedAt = json::requiredString(json, "requestedAt", ok).value_or("");
    enrollment.proof = json::requiredString(json, "proof", ok).value_or("");
    if (!ok) return std::nullopt;
    if (auto raw = json::lenientString(json, "biometry")) enrollment.biometry = biometryFromString(*raw);
    if (auto raw = json::lenientString(json, "unlock")) enrollment.unlock = unlockFromString(*raw);
    enrollment.workParent = json::lenientString(json, "workParent");
    enrollment.workEndorsedAt = json::lenientString(json, "workEndorsedAt");
    enrollment.workEndorsement = json::lenientString(json, "workEndorsement");
    return enrollment;
}

}  // namespace ApprovalCore
