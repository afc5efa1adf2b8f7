#include "ApprovalCore/Approver.h"

#include "ApprovalCore/SignedApprovalRequest.h"

namespace ApprovalCore {

using platform::Json;

std::string toString(ApprovalBiometry biometry) {
    switch (biometry) {
        case ApprovalBiometry::touchID: return "touchID";
        case ApprovalBiometry::faceID: return "faceID";
        case ApprovalBiometry::opticID: return "opticID";
    }
    return "touchID";
}

std::optional<ApprovalBiometry> biometryFromString(const std::string& raw) {
    if (raw == "touchID") return ApprovalBiometry::touchID;
    if (raw == "faceID") return ApprovalBiometry::faceID;
    if (raw == "opticID") return ApprovalBiometry::opticID;
    return std::nullopt;
}

std::string label(ApprovalBiometry biometry) {
    switch (biometry) {
        case ApprovalBiometry::touchID: return "Touch ID";
        case ApprovalBiometry::faceID: return "Face ID";
        case ApprovalBiometry::opticID: return "Optic ID";
    }
    return "Touch ID";
}

namespace Biometry {
std::optional<ApprovalBiometry> current() { return std::nullopt; }
std::optional<ApprovalBiometry> hardware() { return std::nullopt; }
}  // namespace Biometry

std::string toString(ApprovalUnlock unlock) {
    switch (unlock) {
        case ApprovalUnlock::biometry: return "biometry";
        case ApprovalUnlock::userPresence: return "userPresence";
        case ApprovalUnlock::passphrase: return "passphrase";
    }
    return "userPresence";
}

std::optional<ApprovalUnlock> unlockFromString(const std::string& raw) {
    if (raw == "biometry") return ApprovalUnlock::biometry;
    if (raw == "userPresence") return ApprovalUnlock::userPresence;
    if (raw == "passphrase") return ApprovalUnlock::passphrase;
    return std::nullopt;
}

namespace Unlock {

bool isAvailable(ApprovalUnlock unlock) { return unlock == ApprovalUnlock::passphrase; }

std::string label(std::optional<ApprovalBiometry> biometry, std::optional<ApprovalUnlock> unlock) {
    if (unlock == ApprovalUnlock::passphrase) return "signing passphrase";
    if (unlock == ApprovalUnlock::userPresence) {
        return biometry ? ApprovalCore::label(*biometry) + ", Apple Watch or password" : "Apple Watch or password";
    }
    return biometry ? ApprovalCore::label(*biometry) : "an unknown method";
}

std::string buttonLabel(std::optional<ApprovalUnlock> unlock, std::optional<ApprovalBiometry> biometryNow,
                        std::optional<ApprovalBiometry> enrolled) {
    if (unlock == ApprovalUnlock::passphrase) return "Signing passphrase";
    if (unlock == ApprovalUnlock::userPresence) {
        return biometryNow ? ApprovalCore::label(*biometryNow) : "Apple Watch or password";
    }
    if (biometryNow) return ApprovalCore::label(*biometryNow);
    if (enrolled) return ApprovalCore::label(*enrolled);
    return "Touch ID";
}

}  // namespace Unlock

Json ApproverRecord::toJson() const {
    Json out = {{"deviceId", deviceId}, {"name", name}, {"publicKey", publicKey}, {"addedAt", addedAt}};
    if (biometry) out["biometry"] = toString(*biometry);
    if (unlock) out["unlock"] = toString(*unlock);
    if (workParent) out["workParent"] = *workParent;
    return out;
}

std::optional<ApproverRecord> ApproverRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    ApproverRecord record;
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.name = json::requiredString(json, "name", ok).value_or("");
    record.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    record.addedAt = json::requiredString(json, "addedAt", ok).value_or("");
    if (!ok) return std::nullopt;
    if (auto raw = json::lenientString(json, "biometry")) record.biometry = biometryFromString(*raw);
    if (auto raw = json::lenientString(json, "unlock")) record.unlock = unlockFromString(*raw);
    record.workParent = json::lenientString(json, "workParent");
    return record;
}

}  // namespace ApprovalCore
