#pragma once
// Work-mode session keys: a message key that lives in memory for one Work-mode session,
// vouched for by this computer's enrolled Work-mode key and good for three hours at most; the
// signed end of such a session; and the two files that keep which session keys exist, which
// sessions are over, and which signed ends still wait to be handed on.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/OrderApproval.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

namespace OrderApproval {
inline constexpr const char* sessionKeyRefusal = "the message key must be a different key";
inline constexpr const char* badSessionKeyRefusal = "bad Work mode message key";
inline constexpr const char* badEndRefusal = "bad Work mode end";
inline constexpr const char* sessionNotEndorsedRefusal =
    "this Work mode message key is not endorsed by an enrolled Work mode key, or is expired";
inline constexpr const char* sessionsUnreadableRefusal = "order-sessions.json is unreadable";
inline constexpr const char* sessionsUnreadableEndRefusal =
    "order-sessions.json is unreadable; nothing is live until it is repaired";
inline constexpr const char* sessionEndedRefusal = "that Work mode session already ended";
inline constexpr const char* endNotSignedRefusal =
    "this Work mode session end is not signed by the session's key or its Work key";
// Said when order-session-ends.json is present but does not read: the ends it held must
// still be handed on, so nothing replaces it.
inline constexpr const char* endsFileDamaged =
    "order-session-ends.json is damaged; the end of this Work mode session was not kept";
}  // namespace OrderApproval

// What a session record yields once its endorsement and times check out.
struct OrderSessionKey {
    ApproverRecord approver;  // "<Work-mode approver> message", addedAt = the record's startedAt
    std::string sessionId;
    platform::TimePoint startedAt;
    platform::TimePoint expiresAt;

    // Starts no later than two minutes from now, and now is before the expiry.
    bool isLive(platform::TimePoint now) const;

    bool operator==(const OrderSessionKey&) const = default;
};

// The public record of one session key, endorsed by this computer's Work-mode key.
struct OrderSessionRecord {
    static constexpr const char* tag = "quellit-workorder-key-v1";
    static constexpr double maxLifetime = 10800;  // seconds

    std::string deviceId;
    std::string publicKey;  // base64 of the 65-byte X9.63 key
    std::string sessionId;
    std::string startedAt;
    std::string expiresAt;
    std::string workDeviceId;
    std::string endorsement;  // base64 DER signature of the Work-mode key over the endorsement text

    // The tag and the six fields joined by "|", or absent when a field breaks the field rule.
    static std::optional<platform::Bytes> endorsementPayload(const std::string& deviceId, const std::string& publicKey,
                                                             const std::string& sessionId,
                                                             const std::string& startedAt,
                                                             const std::string& expiresAt,
                                                             const std::string& workDeviceId);

    // Throws ApprovalError::refused or the Work-mode signer's error.
    static OrderSessionRecord endorse(const platform::Bytes& ephemeralPublicKeyX963, const std::string& sessionId,
                                      platform::TimePoint startedAt, ApprovalSigner& work);

    // The key, when the record is endorsed by one of the enrolled Work-mode approvers and its
    // times hold. Whether it is live now is not checked. Never throws.
    std::optional<OrderSessionKey> key(const std::vector<ApproverRecord>& workApprovers) const;

    platform::Json toJson() const;
    // All seven keys are required texts.
    static std::optional<OrderSessionRecord> fromJson(const platform::Json& json);

    bool operator==(const OrderSessionRecord&) const = default;
};

// A signed statement that a session is over, by the session key or its Work-mode key.
struct OrderSessionEnd {
    static constexpr const char* tag = "quellit-workorder-end-v1";

    std::string sessionId;
    std::string at;
    std::string signerDeviceId;
    std::string signature;  // base64 DER signature over the end text

    // "quellit-workorder-end-v1|sessionId|at|signerDeviceId", or absent when a field breaks
    // the field rule.
    static std::optional<platform::Bytes> payload(const std::string& sessionId, const std::string& at,
                                                  const std::string& signerDeviceId);

    // Throws ApprovalError::refused or the signer's error.
    static OrderSessionEnd make(const std::string& sessionId, ApprovalSigner& signer, platform::TimePoint now);

    // Whether the end is signed, for this record's session, by the session key or by the
    // Work-mode key that endorsed it. An expired session can still be ended. Never throws.
    bool isValid(const OrderSessionRecord& record, const std::vector<ApproverRecord>& workApprovers) const;

    platform::Json toJson() const;
    // All four keys are required texts.
    static std::optional<OrderSessionEnd> fromJson(const platform::Json& json);

    bool operator==(const OrderSessionEnd&) const = default;
};

// The content of order-sessions.json.
struct OrderSessionsFile {
    std::vector<OrderSessionRecord> sessions;  // in the order they were added
    std::map<std::string, std::string> ended;  // session id -> stamp of when it was first marked ended

    // Drops ended marks older than 48 hours and records expired for more than 24 hours.
    void prune(platform::TimePoint now);

    platform::Json toJson() const;
    // Both keys are required; one record that does not decode makes the whole file unreadable.
    static std::optional<OrderSessionsFile> fromJson(const platform::Json& json);

    bool operator==(const OrderSessionsFile&) const = default;
};

// A signed end kept in order-session-ends.json until it has been handed on to the other devices.
struct PendingOrderEnd {
    static constexpr size_t maxKept = 20;

    OrderSessionRecord record;
    OrderSessionEnd end;

    platform::Json toJson() const;
    static std::optional<PendingOrderEnd> fromJson(const platform::Json& json);

    bool operator==(const PendingOrderEnd&) const = default;
};

}  // namespace ApprovalCore
