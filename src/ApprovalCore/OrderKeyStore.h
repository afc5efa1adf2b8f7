#pragma once
// This computer's message key: the key with which it signs the messages the person types here,
// kept in the keyring as the item "Quellit message key". Every process of the user can read an
// unlocked keyring, so the item holds the key sealed under the signing passphrase
// (platform::SecureKey), never the key itself; it is opened for one signature at a time.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/Approver.h"
#include "platform/Crypto.h"
#include "platform/Keychain.h"
#include "platform/SecureKey.h"
#include "platform/UserPresence.h"

#include <filesystem>
#include <string>

namespace ApprovalCore {

class ApprovalFiles;

// A signer over the sealed message key. Each signature asks `presence` for the signing
// passphrase, so `presence` must outlive the signer. Every failure is
// ApprovalError::secureEnclave.
class KeychainOrderSigner : public ApprovalSigner {
public:
    // Throws "This computer’s order key has no readable public key." unless the key's public
    // key is a 65-byte P-256 point.
    KeychainOrderSigner(platform::SecureKey key, platform::UserPresence& presence);

    const platform::SecureKey& key() const { return key_; }
    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    // Throws "Not signed: " and the reason (a cancelled prompt, a wrong passphrase).
    platform::Bytes signature(const platform::Bytes& data) override;

private:
    platform::SecureKey key_;
    platform::UserPresence* presence_;
};

namespace OrderKeyStore {

inline constexpr const char* teamId = "7KQPW3381T";
inline constexpr const char* productIdentifier = "com.kestrow.ostrel";
inline constexpr const char* legacyFileName = "order-key.json";
inline constexpr const char* label = "Quellit message key";

// "7KQPW3381T.com.kestrow.ostrel.mac.order-key": the keyring item's service.
std::string accessGroup();
// "com.kestrow.ostrel.mac.order-key.v1": the keyring item's account.
std::string tag();
// The keyring item of the message key.
platform::KeychainItem item();

inline constexpr const char* noKeyRefusal =
    "this computer has no message key; turn “Your message is the approval” on to make one";

// Opens the message key. Throws ApprovalError::refused (noKeyRefusal) when there is none, and
// ApprovalError::secureEnclave when the keyring fails or holds something that is not a key.
KeychainOrderSigner load(platform::Keychain& keychain, platform::UserPresence& presence);

// Replaces the message key with a new one, sealed under a signing passphrase the person
// chooses. Throws ApprovalError::secureEnclave. `cost` is for tests, which need a fast scrypt.
KeychainOrderSigner create(platform::Keychain& keychain, platform::UserPresence& presence,
                           const platform::ScryptParameters& cost = {});

// Deletes the message key; never fails.
void remove(platform::Keychain& keychain) noexcept;

// Retires the older arrangement, in which the message key was named by order-key.json in the
// support folder: deletes that file and takes its key out of the order-keys file. True when the
// file existed. Never fails.
bool removeLegacyFile(const std::filesystem::path& supportDir, const ApprovalFiles& files) noexcept;

}  // namespace OrderKeyStore

}  // namespace ApprovalCore
