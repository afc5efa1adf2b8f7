#include "ApprovalCore/WorkModeBeat.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkMode.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;

std::string toString(WorkModeBeat::State state) {
    switch (state) {
        case WorkModeBeat::State::active: return "active";
        case WorkModeBeat::State::paused: return "paused";
        case WorkModeBeat::State::ended: return "ended";
    }
    return "ended";
}

std::optional<WorkModeBeat::State> beatStateFromString(const std::string& raw) {
    if (raw == "active") return WorkModeBeat::State::active;
    if (raw == "paused") return WorkModeBeat::State::paused;
    if (raw == "ended") return WorkModeBeat::State::ended;
    return std::nullopt;
}

std::optional<platform::Bytes> WorkModeBeat::payload(const std::string& deviceId, const std::string& sessionId,
                                                     std::int64_t seq, State state, const std::string& reason,
                                                     const std::string& issuedAt, const std::string& expiresAt,
                                                     std::int64_t idleSeconds) {
    std::vector<std::string> fields = {deviceId,
                                       sessionId,
                                       std::to_string(seq),
                                       toString(state),
                                       reason,
                                       issuedAt,
                                       expiresAt,
                                       std::to_string(std::max<std::int64_t>(idleSeconds, 0))};
    if (!WorkMode::fieldsOK(fields)) return std::nullopt;
    fields.push_back(WorkMode::beatTag);
    return platform::bytesOf(WorkMode::joinFields(fields));
}

std::optional<platform::Bytes> WorkModeBeat::payload() const {
    return payload(deviceId, sessionId, seq, state, reason, issuedAt, expiresAt, idleSeconds);
}

WorkModeBeat WorkModeBeat::make(const std::string& sessionId, std::int64_t seq, State state,
                                const std::optional<std::string>& reason, std::int64_t idleSeconds,
                                const std::optional<std::string>& deviceName, ApprovalSigner& signer,
                                platform::TimePoint now) {
    WorkModeBeat beat;
    beat.deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    beat.deviceName = deviceName;
    beat.sessionId = sessionId;
    beat.seq = seq;
    beat.state = state;
    beat.reason = reason && !reason->empty() ? *reason : "-";
    beat.issuedAt = SignedApproval::stamp(now);
    beat.expiresAt = SignedApproval::stamp(platform::addSeconds(now, WorkMode::beatTTL));
    beat.idleSeconds = idleSeconds;
    const auto text = beat.payload();
    if (!text) throw ApprovalError::refused("a Work mode beat field is empty or contains “|” or a line break");
    beat.signature = platform::base64Encode(signer.signature(*text));
    return beat;
}

std::optional<std::string> WorkModeBeat::problem(const std::vector<ApproverRecord>& approvers,
                                                 platform::TimePoint now) const {
    if (v != 1) return "unknown beat format";
    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& record) { return record.deviceId == deviceId; });
    if (approver == approvers.end()) return "device " + deviceId + " is not enrolled";
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || SignedApproval::deviceId(*key) != approver->deviceId || !platform::isP256PublicKey(*key)) {
        return "the approvers entry for " + deviceId + " is malformed";
    }
    const auto text = payload();
    const auto der = platform::base64Decode(signature);
    if (seq <= 0 || !text || !der || !platform::verifyP256(*key, *text, *der)) {
        return "the beat’s signature does not match " + approver->name + "’s key";
    }
    const auto issued = SignedApproval::date(issuedAt);
    const auto expires = SignedApproval::date(expiresAt);
    if (!issued || !expires) return "the beat has unreadable times";
    const double lifetime = platform::secondsBetween(*issued, *expires);
    if (lifetime <= 0 || lifetime > WorkMode::beatTTL + 0.5) return "the beat asks to live longer than 20 s";
    if (platform::secondsBetween(now, *issued) > WorkMode::clockSkew) return "the beat is dated in the future";
    if (platform::secondsBetween(*expires, now) > WorkMode::clockSkew ||
        platform::secondsBetween(*issued, now) > WorkMode::beatTTL + WorkMode::clockSkew) {
        return "the beat is older than 20 s";
    }
    return std::nullopt;
}

Json WorkModeBeat::toJson() const {
    Json json = {{"v", v},
                 {"deviceId", deviceId},
                 {"sessionId", sessionId},
                 {"seq", seq},
                 {"state", toString(state)},
                 {"reason", reason},
                 {"issuedAt", issuedAt},
                 {"expiresAt", expiresAt},
                 {"idleSeconds", idleSeconds},
                 {"signature", signature}};
    if (deviceName) json["deviceName"] = *deviceName;
    return json;
}

namespace {

// A whole number that fits 64 bits; JSON may write it as 2 or 2.0.
std::optional<std::int64_t> requiredInteger(const Json& object, const char* key, bool& ok) {
    const auto found = object.find(key);
    if (found != object.end()) {
        if (found->is_number_integer()) return found->get<std::int64_t>();
        if (found->is_number_float()) {
            const double value = found->get<double>();
            if (value == static_cast<double>(static_cast<std::int64_t>(value)) && value >= -9.2e18 && value <= 9.2e18) {
                return static_cast<std::int64_t>(value);
            }
        }
    }
    ok = false;
    return std::nullopt;
}

}  // namespace

std::optional<WorkModeBeat> WorkModeBeat::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeBeat beat;
    beat.v = requiredInteger(json, "v", ok).value_or(0);
    beat.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    beat.deviceName = json::optionalString(json, "deviceName", ok);
    beat.sessionId = json::requiredString(json, "sessionId", ok).value_or("");
    beat.seq = requiredInteger(json, "seq", ok).value_or(0);
    const auto state = beatStateFromString(json::requiredString(json, "state", ok).value_or(""));
    beat.reason = json::requiredString(json, "reason", ok).value_or("");
    beat.issuedAt = json::requiredString(json, "issuedAt", ok).value_or("");
    beat.expiresAt = json::requiredString(json, "expiresAt", ok).value_or("");
    beat.idleSeconds = requiredInteger(json, "idleSeconds", ok).value_or(0);
    beat.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok || !state) return std::nullopt;
    beat.state = *state;
    return beat;
}

}  // namespace ApprovalCore
