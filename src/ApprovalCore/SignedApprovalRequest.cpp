#include "ApprovalCore/SignedApprovalRequest.h"

#include "platform/Crypto.h"

#include <cmath>
#include <limits>

namespace ApprovalCore {

using platform::Json;

std::string toString(ApprovalDecision decision) { return decision == ApprovalDecision::approve ? "approve" : "decline"; }

std::optional<ApprovalDecision> decisionFromString(const std::string& raw) {
    if (raw == "approve") return ApprovalDecision::approve;
    if (raw == "decline") return ApprovalDecision::decline;
    return std::nullopt;
}

namespace json {

std::optional<std::string> requiredString(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<int> requiredInt(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it != object.end()) {
        if (it->is_number_unsigned()) {
            // Read as unsigned: a huge number must not wrap round to a small negative one.
            const auto value = it->get<unsigned long long>();
            if (value <= static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
                return static_cast<int>(value);
            }
        } else if (it->is_number_integer()) {
            const auto value = it->get<long long>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
                return static_cast<int>(value);
            }
        } else if (it->is_number_float()) {
            const double value = it->get<double>();
            if (std::floor(value) == value && std::abs(value) <= std::numeric_limits<int>::max()) {
                return static_cast<int>(value);
            }
        }
    }
    ok = false;
    return std::nullopt;
}

std::optional<std::string> optionalString(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::string> lenientString(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace json

SignedApprovalRequest SignedApprovalRequest::make(int v, std::string action, std::optional<std::string> actionHash,
                                                  std::string nonce, std::string createdAt, std::string expiresAt,
                                                  std::optional<std::string> details) {
    SignedApprovalRequest request;
    request.v = v;
    request.actionHash = actionHash ? *actionHash : platform::sha256Hex(action);
    request.action = std::move(action);
    request.nonce = std::move(nonce);
    request.createdAt = std::move(createdAt);
    request.expiresAt = std::move(expiresAt);
    request.details = std::move(details);
    return request;
}

Json SignedApprovalRequest::toJson() const {
    Json out = {{"v", v},          {"action", action},       {"actionHash", actionHash},
                {"nonce", nonce},  {"createdAt", createdAt}, {"expiresAt", expiresAt}};
    if (details) out["details"] = *details;
    return out;
}

std::optional<SignedApprovalRequest> SignedApprovalRequest::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    SignedApprovalRequest request;
    request.v = json::requiredInt(json, "v", ok).value_or(0);
    request.action = json::requiredString(json, "action", ok).value_or("");
    request.actionHash = json::requiredString(json, "actionHash", ok).value_or("");
    request.nonce = json::requiredString(json, "nonce", ok).value_or("");
    request.createdAt = json::requiredString(json, "createdAt", ok).value_or("");
    request.expiresAt = json::requiredString(json, "expiresAt", ok).value_or("");
    request.details = json::optionalString(json, "details", ok);
    if (!ok) return std::nullopt;
    return request;
}

Json ApprovalSignature::toJson() const {
    return {{"decision", decision}, {"deviceId", deviceId}, {"signedAt", signedAt}, {"signature", signature}};
}

std::optional<ApprovalSignature> ApprovalSignature::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    ApprovalSignature signature;
    signature.decision = json::requiredString(json, "decision", ok).value_or("");
    signature.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    signature.signedAt = json::requiredString(json, "signedAt", ok).value_or("");
    signature.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return signature;
}

}  // namespace ApprovalCore
