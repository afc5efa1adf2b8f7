#pragma once
// Secrets of this user kept in the keyring: the freedesktop Secret Service (gnome-keyring,
// KWallet) reached through libsecret. An item is found by two attributes, its service and its
// account, and carries a label that keyring managers show.
//
// Every process of the user can read an unlocked keyring, so only what may be read by them
// goes here in the clear: a private key of this computer is stored sealed (platform::SecureKey).
#include "platform/Crypto.h"

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// Where a keyring call ended. Names, never numbers, reach the person.
enum class KeychainStatus {
    notFound,     // no item has these attributes
    locked,       // the keyring is locked and could not be opened without the person
    unavailable,  // no Secret Service answers on the session bus
    failed,       // any other failure of the service or of the bus
};
// "not-found", "locked", "unavailable", "failed".
std::string toString(KeychainStatus status);

class KeychainError : public std::runtime_error {
public:
    KeychainError(KeychainStatus status, const std::string& description)
        : std::runtime_error(description), status_(status) {}
    KeychainStatus status() const { return status_; }

private:
    KeychainStatus status_;
};

// The two attributes that name one item.
struct KeychainItem {
    std::string service;
    std::string account;
    bool operator==(const KeychainItem&) const = default;
    auto operator<=>(const KeychainItem&) const = default;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // Stores the secret under the item, replacing the one stored there before. Throws
    // KeychainError (locked, unavailable or failed).
    virtual void store(const KeychainItem& item, const std::string& label, const Bytes& secret) = 0;
    // The secret of the item, or absent when there is none. Throws KeychainError (locked,
    // unavailable or failed); never notFound.
    virtual std::optional<Bytes> load(const KeychainItem& item) = 0;
    // Deletes the item; true when there was one. Throws KeychainError (locked, unavailable or
    // failed).
    virtual bool remove(const KeychainItem& item) = 0;

    // The Secret Service of the session bus.
    static Keychain& system();
};

// The keyring of the session bus, through libsecret. Items carry the schema
// "com.kestrow.ostrel.Secret", so they never match items of other programs.
class SecretServiceKeychain : public Keychain {
public:
    void store(const KeychainItem& item, const std::string& label, const Bytes& secret) override;
    std::optional<Bytes> load(const KeychainItem& item) override;
    bool remove(const KeychainItem& item) override;
};

// A keyring in memory, for tests. `failWith` makes every later call throw that status.
class MemoryKeychain : public Keychain {
public:
    void store(const KeychainItem& item, const std::string& label, const Bytes& secret) override;
    std::optional<Bytes> load(const KeychainItem& item) override;
    bool remove(const KeychainItem& item) override;

    void failWith(std::optional<KeychainStatus> status);
    size_t count() const;
    std::optional<std::string> labelOf(const KeychainItem& item) const;

private:
    void throwIfFailing() const;
    mutable std::mutex mutex_;
    std::map<KeychainItem, std::pair<std::string, Bytes>> items_;
    std::optional<KeychainStatus> failing_;
};

}  // namespace platform
