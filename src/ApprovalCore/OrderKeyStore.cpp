#include "ApprovalCore/OrderKeyStore.h"
#include "ApprovalCore/SecureEnclaveApprovalSigner.h"

#include "ApprovalCore/ApprovalFiles.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <optional>
#include <system_error>

namespace ApprovalCore {
namespace {

constexpr char kChooseReason[] = "choose the signing passphrase of this computer’s message key";
constexpr char kSignReason[] = "sign your message with this computer’s message key";


}  // namespace

KeychainOrderSigner::KeychainOrderSigner(platform::SecureKey key, platform::UserPresence& presence)
    : key_(std::move(key)), presence_(&presence) {
    if (!platform::isP256PublicKey(key_.publicKeyX963())) {
        throw ApprovalError::secureEnclave("This computer’s order key has no readable public key.");
    }
}

platform::Bytes KeychainOrderSigner::signature(const platform::Bytes& data) {
    return signWithSealedKey(key_, *presence_, kSignReason, data);
}

namespace OrderKeyStore {

std::string accessGroup() { return std::string(teamId) + "." + platform::kBundleIdentifier + ".mac.order-key"; }

std::string tag() { return std::string(platform::kBundleIdentifier) + ".mac.order-key.v1"; }

platform::KeychainItem item() { return {accessGroup(), tag()}; }

KeychainOrderSigner load(platform::Keychain& keychain, platform::UserPresence& presence) {
    std::optional<platform::Bytes> stored;
    try {
        stored = keychain.load(item());
    } catch (const platform::KeychainError& error) {
        throw ApprovalError::secureEnclave("This computer’s message key can’t be opened (keyring status " +
                                           toString(error.status()) + ").");
    }
    if (!stored) throw ApprovalError::refused(noKeyRefusal);
    std::optional<platform::SecureKey> key;
    try {
        key = platform::SecureKey::fromBlob(*stored);
    } catch (const platform::SecureKeyError&) {
        throw ApprovalError::secureEnclave("The keyring returned something that is not a key.");
    }
    return KeychainOrderSigner(std::move(*key), presence);
}

KeychainOrderSigner create(platform::Keychain& keychain, platform::UserPresence& presence,
                           const platform::ScryptParameters& cost) {
    remove(keychain);

    // Choosing the passphrase is what decides who may use the key, as an access control does.
    constexpr char kNoAccessControl[] = "Could not set up the order key’s access control: ";
    std::optional<std::string> chosen;
    try {
        chosen = presence.chooseNewPassphrase(kChooseReason);
    } catch (const platform::UserPresenceError& error) {
        throw ApprovalError::secureEnclave(kNoAccessControl + std::string(error.what()));
    }
    if (!chosen) throw ApprovalError::secureEnclave(std::string(kNoAccessControl) + platform::kPromptCancelled);
    const platform::WipeOnExit wipePassphrase(*chosen);

    constexpr char kCannotCreate[] = "Could not create this computer’s message key: ";
    std::optional<platform::SecureKey> key;
    try {
        key = platform::SecureKey::create(*chosen, cost);
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    }
    try {
        keychain.store(item(), label, key->blob());
    } catch (const platform::KeychainError& error) {
        throw ApprovalError::secureEnclave(kCannotCreate + std::string(error.what()));
    }
    return KeychainOrderSigner(std::move(*key), presence);
}

void remove(platform::Keychain& keychain) noexcept {
    try {
        keychain.remove(item());
    } catch (const std::exception& error) {
        platform::log::warning("approvals", std::string("the message key was not deleted from the keyring: ") + error.what());
    }
}

bool removeLegacyFile(const std::filesystem::path& supportDir, const ApprovalFiles& files) noexcept {
    try {
        const auto path = supportDir / legacyFileName;
        std::error_code ignored;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) return false;

        std::string deviceId;
        if (const auto text = platform::readFile(path)) {
            if (const auto json = platform::parseJson(*text); json && json->is_object()) {
                deviceId = platform::stringMember(*json, "deviceId").value_or("");
            }
        }
        std::filesystem::remove(path, ignored);
        if (!deviceId.empty()) {
            try {
                files.removeOrderKey(deviceId);
            } catch (const std::exception& error) {
                platform::log::warning("approvals", "the legacy message key " + deviceId +
                                     " stays in the order-keys file: " + error.what());
            }
        }
        return true;
    } catch (const std::exception& error) {
        platform::log::warning("approvals", std::string("the legacy message-key file was not retired: ") + error.what());
        return true;
    }
}

}  // namespace OrderKeyStore

}  // namespace ApprovalCore
