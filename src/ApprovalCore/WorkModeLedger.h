#pragma once
// The memory of Work mode, as the verifier reads it: which requests the gate accepted and
// under which session, what is spent, and which sessions are live.
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

struct WorkModeLedger {
    struct Device {
        std::optional<std::string> latestSession;
        std::optional<std::string> latestIssuedAt;
        std::optional<std::string> latestState;
        std::optional<std::string> latestReason;
        std::optional<std::string> deviceName;
        std::map<std::string, std::string> ended;
        std::map<std::string, std::vector<std::int64_t>> seen;

        platform::Json toJson() const;
        // Strict: the optional texts must be texts when present; "ended" and "seen" are required.
        static std::optional<Device> fromJson(const platform::Json& json);

        bool operator==(const Device&) const = default;
    };

    std::int64_t v = 3;
    std::map<std::string, Device> devices;
    std::map<std::string, std::string> burned;
    std::map<std::string, std::string> accepted;
    std::map<std::string, std::string> acceptedSession;
    std::optional<std::string> logHead;

    // "sig|<deviceId>|<signedAt>".
    static std::string signatureKey(const ApprovalSignature& signature);
    // "req|<deviceId>|<requestId>|<nonce>".
    static std::string requestKey(const std::string& deviceId, const std::string& requestId, const std::string& nonce);

    bool isBurned(const ApprovalSignature& signature) const;
    bool isBurned(const ApprovalSignature& signature, const std::string& requestId, const std::string& nonce) const;
    bool wasAccepted(const std::string& deviceId, const std::string& requestId, const std::string& nonce) const;
    std::optional<std::string> acceptedSessionId(const std::string& deviceId, const std::string& requestId,
                                                 const std::string& nonce) const;
    // Why the device's session is not live within `within` seconds of now; absent when it is.
    std::optional<std::string> sessionNotLive(const std::string& deviceId, const std::optional<std::string>& sessionId,
                                              platform::TimePoint now, double within) const;

    platform::Json toJson() const;
    // Lenient key by key; only a top level that is not an object fails.
    static std::optional<WorkModeLedger> fromJson(const platform::Json& json);
    // Whether every part that guards against replay reads whole: the top level is an object
    // and "devices", "burned", "accepted" and "acceptedSession", where present, decode without
    // dropping anything. The lenient reader would otherwise forget a spent signature.
    static bool isWhole(const platform::Json& json);

    bool operator==(const WorkModeLedger&) const = default;
};

}  // namespace ApprovalCore
