#pragma once
// The signed records that switch Work mode on and off for this computer, and the anchor that
// binds a session to the head of the Work-mode activity log. Each is signed by this computer's
// Work-mode key and tested against that key.
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ApprovalCore {

struct WorkModeRevocation;

// The switch-on record, kept in workmode.json.
struct WorkModeEnable {
    std::int64_t v = 2;
    bool enabled = true;
    std::string deviceId;
    std::string at;
    std::optional<std::string> expiresAt;  // left out of the JSON when absent
    std::string signature;

    // "quellit-workmode-enable-v2|deviceId|at|expiresAt|on"; absent when a field breaks the field rule.
    static std::optional<platform::Bytes> payload(const std::string& deviceId, const std::string& at,
                                                  const std::string& expiresAt);
    // A record signed at `now`, living `lifetime` seconds clamped to 60 ... 604800 (60 when not a
    // number). Throws ApprovalError::refused "bad Work mode switch"; the signer's error passes through.
    static WorkModeEnable on(ApprovalSigner& signer, platform::TimePoint now, double lifetime);
    // Whether this record switches Work mode on at `now`, given the key that must have signed it
    // and the stored revocation.
    bool isOn(const platform::Bytes& publicKeyX963, const std::optional<WorkModeRevocation>& revocation,
              platform::TimePoint now) const;

    platform::Json toJson() const;
    static std::optional<WorkModeEnable> fromJson(const platform::Json& json);
    bool operator==(const WorkModeEnable&) const = default;
};

// The switch-off record, kept in workmode-revoked.json.
struct WorkModeRevocation {
    std::int64_t v = 1;
    std::string deviceId;
    std::string at;
    std::string signature;

    // "quellit-workmode-revoke-v1|deviceId|at|off"; absent when a field breaks the field rule.
    static std::optional<platform::Bytes> payload(const std::string& deviceId, const std::string& at);
    // Throws ApprovalError::refused "bad Work mode revocation"; the signer's error passes through.
    static WorkModeRevocation make(ApprovalSigner& signer, platform::TimePoint now);
    // Intact and signed by that key; no time enters this test.
    bool isValid(const platform::Bytes& publicKeyX963) const;

    platform::Json toJson() const;
    static std::optional<WorkModeRevocation> fromJson(const platform::Json& json);
    bool operator==(const WorkModeRevocation&) const = default;
};

// The anchor of a session's log, kept in workmode-anchor.json.
struct WorkModeLogAnchor {
    std::int64_t v = 1;
    std::string deviceId;
    std::string sessionId;
    std::string startedAt;
    std::string head;
    std::string signature;

    // "quellit-workmode-anchor-v1|deviceId|sessionId|startedAt|head"; absent when a field breaks the rule.
    static std::optional<platform::Bytes> payload(const std::string& deviceId, const std::string& sessionId,
                                                  const std::string& startedAt, const std::string& head);
    // Throws ApprovalError::refused "bad log anchor"; the signer's error passes through.
    static WorkModeLogAnchor make(ApprovalSigner& signer, const std::string& sessionId, platform::TimePoint startedAt,
                                  const std::string& head);
    // Intact and signed by that key; no time enters this test.
    bool isValid(const platform::Bytes& publicKeyX963) const;

    // The head the service anchors a session to: the SHA-256 hex of the last non-empty line of
    // the activity log, or "-" when the log cannot be read or holds no line.
    static std::string headOf(const std::filesystem::path& activityLog);

    platform::Json toJson() const;
    static std::optional<WorkModeLogAnchor> fromJson(const platform::Json& json);
    bool operator==(const WorkModeLogAnchor&) const = default;
};

// The three stored records in the support folder. Each file is replaced by removing it and
// creating it anew with mode 0600.
namespace WorkModeRecordFiles {
// Writes one record's JSON to the file; throws ApprovalError::refused naming the file.
void write(const platform::Json& record, const std::filesystem::path& url);
// The record of the file, or absent when it is missing, too large or does not decode.
std::optional<WorkModeEnable> readEnable(const std::filesystem::path& url);
std::optional<WorkModeRevocation> readRevocation(const std::filesystem::path& url);
std::optional<WorkModeLogAnchor> readAnchor(const std::filesystem::path& url);
// Whether Work mode is switched on for this computer at `now`: the stored switch-on record,
// tested against the Work-mode key of workmode-key.json and the stored revocation.
bool isEnabled(const std::filesystem::path& supportDir, platform::TimePoint now);
}  // namespace WorkModeRecordFiles

}  // namespace ApprovalCore
