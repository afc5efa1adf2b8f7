#pragma once
// A key that an enrolled approver vouches for by signing an endorsement: Work-mode keys and
// message (order) keys. Both records carry the same fields and are checked the same way.
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore::EndorsedKey {

// A field may be signed when it is not empty and holds no "|", line feed or carriage return.
bool fieldsOK(const std::vector<std::string>& fields);

// The key's bytes, when the text is base64 of a P-256 key whose device id is `deviceId`.
std::optional<platform::Bytes> keyMatching(const std::string& publicKey, const std::string& deviceId);

struct Endorsement {
    std::string deviceId;
    std::string publicKey;
    std::string parentDeviceId;
    std::string endorsedAt;
    std::string endorsement;  // base64 DER signature of the parent over the payload
};

// The text an endorsement signs, from the four fields; absent when a field may not be signed.
using Payload = std::function<std::optional<platform::Bytes>(const std::string& deviceId, const std::string& publicKey,
                                                             const std::string& parentDeviceId,
                                                             const std::string& endorsedAt)>;

// Endorses a key with the parent's signer, stamped `now`. Throws ApprovalError::refused with
// `sameKey` when the parent would vouch for itself, with `badKey` when a field may not be
// signed; the signer's own error passes through.
Endorsement endorse(const platform::Bytes& publicKeyX963, ApprovalSigner& parent, platform::TimePoint now,
                    const Payload& payload, const std::string& sameKey, const std::string& badKey);

// The enrolled approver whose signature makes the endorsement hold, or none: the key must be
// a P-256 key of its own device id, no parent may have that device id (one key never counts
// twice), and the parent named must be enrolled with a key of its own device id that signed
// the payload.
const ApproverRecord* endorsingParent(const Endorsement& endorsement, const std::vector<ApproverRecord>& parents,
                                      const Payload& payload);

}  // namespace ApprovalCore::EndorsedKey
