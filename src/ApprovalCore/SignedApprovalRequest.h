#pragma once
// An approval request, a device's signature on it, and the decision it carries.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace ApprovalCore {

enum class ApprovalDecision { approve, decline };
std::string toString(ApprovalDecision decision);
std::optional<ApprovalDecision> decisionFromString(const std::string& raw);

struct SignedApprovalRequest {
    int v = 1;
    std::string action;
    std::string actionHash;  // lower-case SHA-256 hex of the action's UTF-8 bytes
    std::string nonce;
    std::string createdAt;
    std::string expiresAt;
    std::optional<std::string> details;  // shown beside the action, never signed

    // A request whose action hash, when not given, is computed from the action.
    static SignedApprovalRequest make(int v, std::string action, std::optional<std::string> actionHash,
                                      std::string nonce, std::string createdAt, std::string expiresAt,
                                      std::optional<std::string> details = std::nullopt);

    platform::Json toJson() const;
    // Every key but "details" is required; a missing key or a value of another type fails.
    static std::optional<SignedApprovalRequest> fromJson(const platform::Json& json);

    bool operator==(const SignedApprovalRequest&) const = default;
};

struct ApprovalSignature {
    std::string decision;  // the raw decision word; anything but "approve" counts as a decline
    std::string deviceId;
    std::string signedAt;
    std::string signature;  // base64 of the DER ECDSA P-256 signature

    platform::Json toJson() const;
    static std::optional<ApprovalSignature> fromJson(const platform::Json& json);

    bool operator==(const ApprovalSignature&) const = default;
};

namespace json {
// Reads of a decoded record's members in the strict sense of a typed decoder: a required
// member must be present and of its type; whole numbers may be written as 2 or 2.0.
std::optional<std::string> requiredString(const platform::Json& object, const char* key, bool& ok);
std::optional<int> requiredInt(const platform::Json& object, const char* key, bool& ok);
// An optional member: absent when missing or null; a value of another type fails.
std::optional<std::string> optionalString(const platform::Json& object, const char* key, bool& ok);
// A lenient optional member: anything but a text reads as absent.
std::optional<std::string> lenientString(const platform::Json& object, const char* key);
}  // namespace json

}  // namespace ApprovalCore
