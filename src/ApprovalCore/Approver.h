#pragma once
// Approver devices: their records, how their keys unlock, and the signer interface.
#include "platform/Crypto.h"
#include "platform/Json.h"

#include <optional>
#include <string>

namespace ApprovalCore {

enum class ApprovalBiometry { touchID, faceID, opticID };
std::string toString(ApprovalBiometry biometry);
std::optional<ApprovalBiometry> biometryFromString(const std::string& raw);
// "Touch ID", "Face ID", "Optic ID".
std::string label(ApprovalBiometry biometry);

namespace Biometry {
// Which biometry can unlock a key on this computer now, and which sensor it has. This
// computer proves presence with the signing passphrase, so both are absent here.
std::optional<ApprovalBiometry> current();
std::optional<ApprovalBiometry> hardware();
}  // namespace Biometry

// How a device's key is unlocked. Phones report biometry or userPresence; this computer's
// own keys are opened with the signing passphrase.
enum class ApprovalUnlock { biometry, userPresence, passphrase };
std::string toString(ApprovalUnlock unlock);
std::optional<ApprovalUnlock> unlockFromString(const std::string& raw);

namespace Unlock {
inline constexpr ApprovalUnlock platformDefault = ApprovalUnlock::passphrase;
// Whether keys of this kind can be made and used on this computer.
bool isAvailable(ApprovalUnlock unlock);
// The words for how a device approves, as verdict lines and device lists show them.
std::string label(std::optional<ApprovalBiometry> biometry, std::optional<ApprovalUnlock> unlock);
// The words on a Sign button.
std::string buttonLabel(std::optional<ApprovalUnlock> unlock, std::optional<ApprovalBiometry> biometryNow,
                        std::optional<ApprovalBiometry> enrolled);
}  // namespace Unlock

struct ApproverRecord {
    std::string deviceId;
    std::string name;
    std::string publicKey;  // base64 of the 65-byte X9.63 key
    std::string addedAt;
    std::optional<ApprovalBiometry> biometry;
    std::optional<ApprovalUnlock> unlock;
    std::optional<std::string> workParent;  // set only for a Work-mode key: its endorsing approver

    std::string methodLabel() const { return Unlock::label(biometry, unlock); }

    platform::Json toJson() const;
    // deviceId, name, publicKey and addedAt are required; the optional fields read leniently
    // (a wrong type or an unknown word is absent, never a failure).
    static std::optional<ApproverRecord> fromJson(const platform::Json& json);

    bool operator==(const ApproverRecord&) const = default;
};

// Anything that can sign approvals.
class ApprovalSigner {
public:
    virtual ~ApprovalSigner() = default;
    // The 65-byte uncompressed X9.63 public key.
    virtual platform::Bytes publicKeyX963() const = 0;
    // A DER ECDSA P-256 signature with SHA-256 over the bytes; throws the signer's error.
    virtual platform::Bytes signature(const platform::Bytes& data) = 0;
};

}  // namespace ApprovalCore
