#include "ApprovalCore/WorkModeAttestation.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeAllow.h"

#include <cmath>
#include <limits>

namespace ApprovalCore {

using platform::Json;

namespace {

std::optional<std::int64_t> requiredInteger(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it != object.end()) {
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(value);
            }
        } else if (it->is_number_integer()) {
            return it->get<std::int64_t>();
        } else if (it->is_number_float()) {
            const double value = it->get<double>();
            if (std::isfinite(value) && std::floor(value) == value && std::abs(value) < 9.2e18) {
                return static_cast<std::int64_t>(value);
            }
        }
    }
    ok = false;
    return std::nullopt;
}

}  // namespace

std::optional<platform::Bytes> WorkModeAttestation::payload(
    const std::string& requestId, const std::string& actionHash, const std::string& nonce,
    const std::string& deviceId, const std::string& sessionId, std::int64_t seq, const std::string& signedAt,
    const std::string& attestedAt, const std::string& expiresAt, const std::optional<std::string>& sessionStartedAt) {
    std::vector<std::string> fields = {requestId, actionHash, nonce,      deviceId, sessionId, std::to_string(seq),
                                       signedAt,  attestedAt, expiresAt};
    if (sessionStartedAt) fields.push_back(*sessionStartedAt);
    if (!WorkMode::fieldsOK(fields)) return std::nullopt;
    fields.emplace_back(sessionStartedAt ? WorkMode::attestTagV2 : WorkMode::attestTag);
    return platform::bytesOf(WorkMode::joinFields(fields));
}

std::optional<platform::Bytes> WorkModeAttestation::payload() const {
    // From version 2 on the session start is signed; a missing one is an empty field.
    const std::optional<std::string> start = v < 2 ? std::nullopt : std::optional(sessionStartedAt.value_or(""));
    return payload(requestId, actionHash, nonce, deviceId, sessionId, seq, signedAt, attestedAt, expiresAt, start);
}

WorkModeAttestation::Signed WorkModeAttestation::signApproval(const Signing& in, ApprovalSigner& signer) {
    const SignedApprovalRequest& request = in.request;
    // Every screen runs before the key is used.
    if (auto reason = WorkModeRisk::shapeReason(request, in.hasChoices, in.hasWidget, in.touchOnly)) {
        throw ApprovalError::refused(*reason);
    }
    std::vector<std::optional<std::string>> texts = {request.action, request.details};
    texts.insert(texts.end(), in.texts.begin(), in.texts.end());
    if (auto reason = WorkModeRisk::manualReason(in.risk, texts, in.table, in.allow)) {
        throw ApprovalError::refused(*reason);
    }
    const bool context = static_cast<bool>(in.hash);
    if (auto reason = WorkModeAllow::reason(request.action, in.allow, in.hash, nullptr, in.policy, in.repo, context)) {
        throw ApprovalError::refused(*reason);
    }

    const std::string sessionStartedAt = SignedApproval::stamp(in.sessionStartedAt.value_or(in.now));
    ApprovalSignature approval = SignedApproval::sign(in.id, request, ApprovalDecision::approve, signer, in.now);

    WorkModeAttestation attestation;
    attestation.v = 2;
    attestation.requestId = in.id;
    attestation.actionHash = SignedApproval::sha256Hex(request.action);
    attestation.nonce = request.nonce;
    attestation.deviceId = approval.deviceId;
    attestation.sessionId = in.sessionId;
    attestation.seq = in.seq;
    attestation.signedAt = approval.signedAt;
    attestation.attestedAt = SignedApproval::stamp(in.now);
    attestation.expiresAt = SignedApproval::stamp(platform::addSeconds(in.now, WorkMode::beatTTL));
    attestation.sessionStartedAt = sessionStartedAt;
    const auto bytes = payload(attestation.requestId, attestation.actionHash, attestation.nonce, attestation.deviceId,
                               attestation.sessionId, attestation.seq, attestation.signedAt, attestation.attestedAt,
                               attestation.expiresAt, attestation.sessionStartedAt);
    if (!bytes) throw ApprovalError::refused("a field of the request is empty or contains “|” or a line break");
    attestation.signature = platform::base64Encode(signer.signature(*bytes));
    return Signed{std::move(approval), std::move(attestation)};
}

Json WorkModeAttestation::toJson() const {
    Json out = {{"v", v},
                {"requestId", requestId},
                {"actionHash", actionHash},
                {"nonce", nonce},
                {"deviceId", deviceId},
                {"sessionId", sessionId},
                {"seq", seq},
                {"signedAt", signedAt},
                {"attestedAt", attestedAt},
                {"expiresAt", expiresAt},
                {"signature", signature}};
    if (sessionStartedAt) out["sessionStartedAt"] = *sessionStartedAt;
    return out;
}

std::optional<WorkModeAttestation> WorkModeAttestation::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeAttestation a;
    a.v = requiredInteger(json, "v", ok).value_or(0);
    a.requestId = json::requiredString(json, "requestId", ok).value_or("");
    a.actionHash = json::requiredString(json, "actionHash", ok).value_or("");
    a.nonce = json::requiredString(json, "nonce", ok).value_or("");
    a.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    a.sessionId = json::requiredString(json, "sessionId", ok).value_or("");
    a.seq = requiredInteger(json, "seq", ok).value_or(0);
    a.signedAt = json::requiredString(json, "signedAt", ok).value_or("");
    a.attestedAt = json::requiredString(json, "attestedAt", ok).value_or("");
    a.expiresAt = json::requiredString(json, "expiresAt", ok).value_or("");
    a.signature = json::requiredString(json, "signature", ok).value_or("");
    a.sessionStartedAt = json::optionalString(json, "sessionStartedAt", ok);
    if (!ok) return std::nullopt;
    return a;
}

}  // namespace ApprovalCore

std::size_t std::hash<ApprovalCore::WorkModeAttestation>::operator()(
    const ApprovalCore::WorkModeAttestation& a) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(a.v);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const std::hash<std::string> text;
    for (const std::string* field : {&a.requestId, &a.actionHash, &a.nonce, &a.deviceId, &a.sessionId, &a.signedAt,
                                     &a.attestedAt, &a.expiresAt, &a.signature}) {
        mix(text(*field));
    }
    mix(std::hash<std::int64_t>{}(a.seq));
    mix(a.sessionStartedAt ? text(*a.sessionStartedAt) : 0x51ed27);
    return seed;
}
