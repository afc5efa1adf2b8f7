#pragma once
// The attestation that binds a signature made by this computer's Work-mode key, without the
// person's touch, to the Work-mode session it was made in; and the signer that makes both
// after the request passed every screen.
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "ApprovalCore/WorkModeRisk.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

struct WorkModeAttestation {
    std::int64_t v = 2;  // 1 marks the older form without a session start
    std::string requestId;
    std::string actionHash;
    std::string nonce;
    std::string deviceId;
    std::string sessionId;
    std::int64_t seq = 0;
    std::string signedAt;
    std::string attestedAt;
    std::string expiresAt;
    std::string signature;  // base64 of the Work-mode key's DER signature over the payload
    std::optional<std::string> sessionStartedAt;

    // The signed text: the nine fields, the session start when given, then the tag
    // "quellit-workmode-sign-v2" (with a session start) or "quellit-workmode-sign-v1" (without),
    // joined by "|". Absent when a field is empty or holds "|" or a line break.
    static std::optional<platform::Bytes> payload(const std::string& requestId, const std::string& actionHash,
                                                  const std::string& nonce, const std::string& deviceId,
                                                  const std::string& sessionId, std::int64_t seq,
                                                  const std::string& signedAt, const std::string& attestedAt,
                                                  const std::string& expiresAt,
                                                  const std::optional<std::string>& sessionStartedAt);
    // This attestation's signed text by its version: below 2 the old form, whatever the session
    // start; from 2 on the new one, absent without a session start.
    std::optional<platform::Bytes> payload() const;

    // The SHA-256 hex of a file's bytes by path; absent when unreadable.
    using FileHash = std::function<std::optional<std::string>(const std::string& path)>;

    // What signApproval needs besides the key, in the order the signer reads it.
    struct Signing {
        std::string id;
        SignedApprovalRequest request;
        std::optional<WorkModeRisk> risk;
        std::vector<std::optional<std::string>> texts;  // further texts of the request to screen
        std::optional<ApprovalTable> table;
        bool hasChoices = false;
        bool hasWidget = false;
        bool touchOnly = false;
        std::string sessionId;
        std::int64_t seq = 0;
        std::vector<WorkModeAllowRule> allow;
        FileHash hash;  // empty: scripts are judged by shape alone and the repository checks stay off
        WorkModePolicy policy = WorkModePolicy::standard();
        std::optional<WorkModeRepoContext> repo;
        std::optional<platform::TimePoint> sessionStartedAt;  // absent: the session starts now
        platform::TimePoint now;
    };

    // The approval signature and its attestation (defined below).
    struct Signed;

    // Approves a known-safe request with the Work-mode key and attests it. Throws
    // ApprovalError::refused with the sentence for the person when the request's shape, the
    // risk screen or the allow reasons send it to the touch (before the key is used) or when a
    // field cannot be signed; the signer's errors pass through. Nothing is returned unless both
    // signatures were made.
    static Signed signApproval(const Signing& signing, ApprovalSigner& signer);

    platform::Json toJson() const;
    // Every key is required but "sessionStartedAt".
    static std::optional<WorkModeAttestation> fromJson(const platform::Json& json);

    bool operator==(const WorkModeAttestation&) const = default;
};

struct WorkModeAttestation::Signed {
    ApprovalSignature approval;
    WorkModeAttestation attestation;
};

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::WorkModeAttestation> {
    std::size_t operator()(const ApprovalCore::WorkModeAttestation& attestation) const noexcept;
};
