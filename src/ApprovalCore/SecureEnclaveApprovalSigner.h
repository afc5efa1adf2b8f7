#pragma once
// This computer's approval key. It keeps the name of the hardware-held key it stands for: here
// the key is sealed under the person's signing passphrase (platform::SecureKey), and typing
// that passphrase is the person's presence.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/SecureKey.h"
#include "platform/UserPresence.h"

#include <string>

namespace ApprovalCore {

// Every failure is ApprovalError::secureEnclave with one sentence for the person. The signer
// asks `presence` for the passphrase at each signature, so `presence` must outlive it.
// One signature with a sealed key: asks `presence` for the passphrase with `reason`, opens the
// key for this signature only and wipes the passphrase. Every failure, a cancelled prompt
// included, is ApprovalError::secureEnclave "Not signed: " and the reason.
platform::Bytes signWithSealedKey(const platform::SecureKey& key, platform::UserPresence& presence,
                                  const std::string& reason, const platform::Bytes& data);

class SecureEnclaveApprovalSigner : public ApprovalSigner {
public:
    // Whether keys can be made and opened here; sealed keys need no special hardware.
    static bool isAvailable();

    // Makes a new key: the person chooses its signing passphrase. Only ApprovalUnlock::passphrase
    // can be made on this computer. `cost` is for tests, which need a fast scrypt.
    static SecureEnclaveApprovalSigner create(ApprovalUnlock unlock, platform::UserPresence& presence,
                                              const platform::ScryptParameters& cost = {});

    // Opens a stored key; each signature asks the person for the passphrase with `reason`
    // (SignedApproval::promptReason of the action).
    SecureEnclaveApprovalSigner(const platform::Bytes& blob, const std::string& reason,
                                platform::UserPresence& presence);

    // Makes a new order key, the key that signs the messages the person types here. Like
    // every key of this computer it is sealed under the signing passphrase, so each message it
    // signs asks for that passphrase. The caller keeps keyBlob() to reopen it.
    static SecureEnclaveApprovalSigner createOrderKey(platform::UserPresence& presence,
                                                      const platform::ScryptParameters& cost = {});
    // Reopens an order key from its blob.
    static SecureEnclaveApprovalSigner openOrderKey(const platform::Bytes& orderBlob,
                                                    platform::UserPresence& presence);

    // The sealed key, safe to store: it opens only with the signing passphrase.
    platform::Bytes keyBlob() const { return key_.blob(); }
    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    // Asks for the passphrase, opens the key for this one signature and wipes it again.
    platform::Bytes signature(const platform::Bytes& data) override;

private:
    SecureEnclaveApprovalSigner(platform::SecureKey key, std::string reason, platform::UserPresence& presence);

    platform::SecureKey key_;
    std::string reason_;
    platform::UserPresence* presence_;
};

}  // namespace ApprovalCore
