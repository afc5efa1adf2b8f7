#include "ApprovalCore/SecureEnclaveApprovalSigner.h"

#include <optional>

namespace ApprovalCore {
namespace {

constexpr char kChooseReason[] = "choose the signing passphrase of this computer’s approval key";
constexpr char kNewKeyReason[] = "sign with this computer’s new approval key";
// An order key is sealed under the same signing passphrase as the approval key: the person
// types it twice so that a slip does not seal the key under a passphrase nobody knows.
constexpr char kSealOrderKeyReason[] = "type the signing passphrase to seal this computer’s new order key";
constexpr char kOrderKeyReason[] = "sign your message with this computer’s order key";


}  // namespace

bool SecureEnclaveApprovalSigner::isAvailable() { return true; }

SecureEnclaveApprovalSigner::SecureEnclaveApprovalSigner(platform::SecureKey key, std::string reason,
                                                         platform::UserPresence& presence)
    : key_(std::move(key)), reason_(std::move(reason)), presence_(&presence) {}

SecureEnclaveApprovalSigner SecureEnclaveApprovalSigner::create(ApprovalUnlock unlock, platform::UserPresence& presence,
                                                                const platform::ScryptParameters& cost) {
    constexpr char kCannotCreate[] = "Could not create the key: ";
    if (unlock != ApprovalUnlock::passphrase) {
        throw ApprovalError::secureEnclave(std::string(kCannotCreate) +
                                           "keys of this computer are opened with the signing passphrase.");
    }
    try {
        std::optional<std::string> chosen = presence.chooseNewPassphrase(kChooseReason);
        if (!chosen) throw ApprovalError::secureEnclave(std::string(kCannotCreate) + platform::kPromptCancelled);
        const platform::WipeOnExit wipePassphrase(*chosen);
        return SecureEnclaveApprovalSigner(platform::SecureKey::create(*chosen, cost), kNewKeyReason, presence);
    } catch (const platform::UserPresenceError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    }
}

SecureEnclaveApprovalSigner::SecureEnclaveApprovalSigner(const platform::Bytes& blob, const std::string& reason,
                                                         platform::UserPresence& presence)
    : key_([&] {
          try {
              return platform::SecureKey::fromBlob(blob);
          } catch (const platform::SecureKeyError& error) {
              throw ApprovalError::secureEnclave("This device’s approval key can’t be opened: " +
                                                 std::string(error.what()));
          }
      }()),
      reason_(reason),
      presence_(&presence) {}

SecureEnclaveApprovalSigner SecureEnclaveApprovalSigner::createOrderKey(platform::UserPresence& presence,
                                                                        const platform::ScryptParameters& cost) {
    constexpr char kCannotCreate[] = "Could not create the order key: ";
    try {
        std::optional<std::string> chosen = presence.chooseNewPassphrase(kSealOrderKeyReason);
        if (!chosen) throw ApprovalError::secureEnclave(std::string(kCannotCreate) + platform::kPromptCancelled);
        const platform::WipeOnExit wipePassphrase(*chosen);
        return SecureEnclaveApprovalSigner(platform::SecureKey::create(*chosen, cost), kOrderKeyReason, presence);
    } catch (const platform::UserPresenceError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    }
}

SecureEnclaveApprovalSigner SecureEnclaveApprovalSigner::openOrderKey(const platform::Bytes& orderBlob,
                                                                      platform::UserPresence& presence) {
    try {
        return SecureEnclaveApprovalSigner(platform::SecureKey::fromBlob(orderBlob), kOrderKeyReason, presence);
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave("This device’s order key can’t be opened: " + std::string(error.what()));
    }
}

platform::Bytes signWithSealedKey(const platform::SecureKey& key, platform::UserPresence& presence,
                                  const std::string& reason, const platform::Bytes& data) {
    constexpr char kNotSigned[] = "Not signed: ";
    try {
        std::optional<std::string> answer = presence.askPassphrase(reason);
        if (!answer) throw ApprovalError::secureEnclave(std::string(kNotSigned) + platform::kPromptCancelled);
        const platform::WipeOnExit wipePassphrase(*answer);
        return key.sign(*answer, data);
    } catch (const platform::UserPresenceError& error) {
        throw ApprovalError::secureEnclave(kNotSigned + std::string(error.what()));
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave(kNotSigned + std::string(error.what()));
    }
}

platform::Bytes SecureEnclaveApprovalSigner::signature(const platform::Bytes& data) {
    return signWithSealedKey(key_, *presence_, reason_, data);
}

}  // namespace ApprovalCore
