#pragma once
// The memory of Work mode: which sessions of which approver devices are live or ended, which
// sequence numbers were used, which requests the gate accepted and under which session, and
// which Work-mode signatures and requests are spent. A plain value that one owner changes at
// a time; the application's Work-mode holder saves it, the verifier reads it.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

struct WorkModeBeat;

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

        // The replay window of one session: the 512 largest numbers are kept, and a number
        // below the window still counts as used.
        bool hasSeen(const std::string& sessionId, std::int64_t seq) const;
        void see(const std::string& sessionId, std::int64_t seq);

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

    // Marks a Work-mode signature as spent; the first time stays.
    void burn(const ApprovalSignature& signature, platform::TimePoint now);
    // Marks a signature and its request as spent, unless the gate accepted that request.
    void burn(const ApprovalSignature& signature, const std::string& requestId, const std::string& nonce,
              platform::TimePoint now);
    // Records that a session ended (an earlier end time stays) and burns every request the
    // gate accepted under it.
    void endSession(const std::string& deviceId, const std::string& sessionId, platform::TimePoint now);
    // Folds one presence beat in, checked against the Work-mode approvers; true when the
    // ledger changed. A beat that is not admitted leaves the ledger as it was.
    bool ingest(const WorkModeBeat& beat, const std::vector<ApproverRecord>& approvers, platform::TimePoint now);
    // Drops ended sessions, burns and acceptances older than 24 hours, and anything with an
    // unreadable stamp.
    void prune(platform::TimePoint now);

    struct ActiveDevice {
        std::string id;
        std::optional<std::string> name;
        bool operator==(const ActiveDevice&) const = default;
    };
    // The first device, by id, whose latest session is active, not ended and seen within 20 s.
    std::optional<ActiveDevice> activeDevice(platform::TimePoint now) const;

    // The order of issue times: an absent or unreadable reference is older than anything, an
    // unreadable candidate is never newer, equal times are not newer.
    static bool isNewer(const std::string& candidate, const std::optional<std::string>& reference);

    platform::Json toJson() const;
    // Lenient key by key; only a top level that is not an object fails. A malformed device
    // entry is left out on its own, so the other devices keep their replay windows (such a
    // file is not whole, and what depends on the ledger refuses until it is repaired).
    static std::optional<WorkModeLedger> fromJson(const platform::Json& json);
    // What a repair can keep of a file that is not whole: every entry that reads, map by map
    // and device by device. Absent only when the top level is not an object.
    static std::optional<WorkModeLedger> salvage(const platform::Json& json);
    // Whether every part that guards against replay reads whole: the top level is an object
    // and "devices", "burned", "accepted" and "acceptedSession", where present, decode without
    // dropping anything. The lenient reader would otherwise forget a spent signature.
    static bool isWhole(const platform::Json& json);

    bool operator==(const WorkModeLedger&) const = default;
};

}  // namespace ApprovalCore
