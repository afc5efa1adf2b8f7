#pragma once
// A presence beat: a short-lived record, signed by an enrolled device's Work-mode key, that
// says which Work-mode session is live on that device and in which state.
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

struct WorkModeBeat {
    enum class State { active, paused, ended };

    std::int64_t v = 1;
    std::string deviceId;
    std::optional<std::string> deviceName;  // not covered by the signature
    std::string sessionId;
    std::int64_t seq = 0;
    State state = State::active;
    std::string reason;  // "-" when there is none
    std::string issuedAt;
    std::string expiresAt;
    std::int64_t idleSeconds = 0;
    std::string signature;  // base64 of the DER signature over the payload

    // The signed text: "deviceId|sessionId|seq|state|reason|issuedAt|expiresAt|idle|quellit-workmode-beat-v1",
    // with a negative idle time written as 0; absent when one of the first eight fields breaks
    // the field rule.
    static std::optional<platform::Bytes> payload(const std::string& deviceId, const std::string& sessionId,
                                                  std::int64_t seq, State state, const std::string& reason,
                                                  const std::string& issuedAt, const std::string& expiresAt,
                                                  std::int64_t idleSeconds);
    // The same text from this beat's own fields.
    std::optional<platform::Bytes> payload() const;

    // A beat signed by the signer at `now`, living beatTTL seconds. Throws ApprovalError::refused
    // when a field breaks the field rule; the signer's error passes through.
    static WorkModeBeat make(const std::string& sessionId, std::int64_t seq, State state,
                             const std::optional<std::string>& reason, std::int64_t idleSeconds,
                             const std::optional<std::string>& deviceName, ApprovalSigner& signer,
                             platform::TimePoint now);

    // Why the beat must not be believed, checked against the Work-mode approvers at `now`;
    // absent when it may be. Never throws.
    std::optional<std::string> problem(const std::vector<ApproverRecord>& approvers, platform::TimePoint now) const;

    platform::Json toJson() const;
    // Every key but "deviceName" is required; a state outside the three fails.
    static std::optional<WorkModeBeat> fromJson(const platform::Json& json);

    bool operator==(const WorkModeBeat&) const = default;
};

std::string toString(WorkModeBeat::State state);
std::optional<WorkModeBeat::State> beatStateFromString(const std::string& raw);

}  // namespace ApprovalCore
