#include "ApprovalCore/WorkModeKey.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkMode.h"
#include "platform/PrivateFile.h"
#include "platform/SecureKey.h"

namespace ApprovalCore {

using platform::Json;

namespace WorkModeKey {

platform::Bytes proofPayload(const std::string& deviceId, const std::string& publicKey, const std::string& code) {
    return platform::bytesOf(
        WorkMode::joinFields({WorkMode::enrollTag, deviceId, publicKey, SignedApproval::normalizeCode(code)}));
}

ApproverEnrollment enrollment(const std::string& name, const std::string& code, ApprovalSigner& work,
                              ApprovalSigner& parent, platform::TimePoint now) {
    const platform::Bytes key = work.publicKeyX963();
    const std::string deviceId = SignedApproval::deviceId(key);
    const std::string publicKey = platform::base64Encode(key);
    // The parent endorses first: a refused endorsement must not cost the person a second prompt.
    const WorkApproverRecord record = WorkApproverRecord::endorse(key, parent, now);
    const platform::Bytes proof = work.signature(proofPayload(deviceId, publicKey, code));

    ApproverEnrollment result;
    result.deviceId = deviceId;
    result.name = name;
    result.publicKey = publicKey;
    result.requestedAt = SignedApproval::stamp(now);
    result.proof = platform::base64Encode(proof);
    result.unlock = ApprovalUnlock::passphrase;
    result.workParent = record.parentDeviceId;
    result.workEndorsedAt = record.endorsedAt;
    result.workEndorsement = record.endorsement;
    return result;
}

std::optional<WorkApproverRecord> check(const ApproverEnrollment& enrollment, const std::string& code,
                                        const std::vector<ApproverRecord>& approvers, platform::TimePoint now) {
    if (!enrollment.workParent || !enrollment.workEndorsedAt || !enrollment.workEndorsement) return std::nullopt;
    const auto key = platform::base64Decode(enrollment.publicKey);
    if (!key || SignedApproval::deviceId(*key) != enrollment.deviceId || !platform::isP256PublicKey(*key)) {
        return std::nullopt;
    }
    const auto proof = platform::base64Decode(enrollment.proof);
    if (!proof ||
        !platform::verifyP256(*key, proofPayload(enrollment.deviceId, enrollment.publicKey, code), *proof)) {
        return std::nullopt;
    }
    WorkApproverRecord candidate;
    candidate.deviceId = enrollment.deviceId;
    candidate.publicKey = enrollment.publicKey;
    candidate.addedAt = SignedApproval::stamp(now);
    candidate.parentDeviceId = *enrollment.workParent;
    candidate.endorsedAt = *enrollment.workEndorsedAt;
    candidate.endorsement = *enrollment.workEndorsement;
    if (!candidate.approver(approvers)) return std::nullopt;
    return candidate;
}

std::vector<WorkApproverRecord> adding(std::vector<WorkApproverRecord> records, const WorkApproverRecord& added) {
    std::erase_if(records, [&](const WorkApproverRecord& record) {
        return record.deviceId == added.deviceId || record.parentDeviceId == added.parentDeviceId;
    });
    records.push_back(added);
    return records;
}

}  // namespace WorkModeKey

namespace {
constexpr std::size_t localWorkKeyLimit = 64 * 1024;
}  // namespace

LocalWorkKey LocalWorkKey::of(const SecureEnclaveApprovalSigner& key, const std::string& parentDeviceId,
                              platform::TimePoint now) {
    LocalWorkKey record;
    record.publicKey = platform::base64Encode(key.publicKeyX963());
    record.deviceId = SignedApproval::deviceId(key.publicKeyX963());
    record.keyBlob = platform::base64Encode(key.keyBlob());
    record.parentDeviceId = parentDeviceId;
    record.createdAt = SignedApproval::stamp(now);
    return record;
}

SecureEnclaveApprovalSigner LocalWorkKey::signer(const std::string& reason, platform::UserPresence& presence) const {
    const auto blob = platform::base64Decode(keyBlob);
    if (!blob) throw ApprovalError::secureEnclave("This computer’s Work mode key can’t be opened: its record is damaged.");
    return SecureEnclaveApprovalSigner(*blob, reason, presence);
}

bool LocalWorkKey::isUsable(const std::string& approvalDeviceId) const {
    if (parentDeviceId != approvalDeviceId) return false;
    const auto key = platform::base64Decode(publicKey);
    if (!key || SignedApproval::deviceId(*key) != deviceId || !platform::isP256PublicKey(*key)) return false;
    const auto blob = platform::base64Decode(keyBlob);
    if (!blob) return false;
    try {
        // The sealed key names its own public key; a blob of another key must not be reused.
        return platform::SecureKey::fromBlob(*blob).publicKeyX963() == *key;
    } catch (const platform::SecureKeyError&) {
        return false;
    }
}

Json LocalWorkKey::toJson() const {
    return {{"deviceId", deviceId},
            {"keyBlob", keyBlob},
            {"publicKey", publicKey},
            {"parentDeviceId", parentDeviceId},
            {"createdAt", createdAt}};
}

std::optional<LocalWorkKey> LocalWorkKey::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    LocalWorkKey key;
    key.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    key.keyBlob = json::requiredString(json, "keyBlob", ok).value_or("");
    key.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    key.parentDeviceId = json::requiredString(json, "parentDeviceId", ok).value_or("");
    key.createdAt = json::requiredString(json, "createdAt", ok).value_or("");
    if (!ok) return std::nullopt;
    return key;
}

std::optional<LocalWorkKey> LocalWorkKey::read(const std::filesystem::path& url) {
    const auto text = platform::readFile(url, localWorkKeyLimit);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    return fromJson(*json);
}

void LocalWorkKey::write(const std::filesystem::path& url) const {
    try {
        platform::ensurePrivateDirectory(url.parent_path());
        platform::writeFileAtomically(url, platform::writeJson(toJson()));
    } catch (const std::exception&) {
        throw ApprovalError::refused("could not write " + url.filename().string());
    }
}

}  // namespace ApprovalCore
