#include "platform/Keychain.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

namespace platform {
namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "com.kestrow.ostrel.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct HashTableFree {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ObjectFree {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ValueFree {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// The attributes live as long as the item they were made from.
std::unique_ptr<GHashTable, HashTableFree> attributesOf(const KeychainItem& item) {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(item.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(item.account.c_str()));
    return std::unique_ptr<GHashTable, HashTableFree>(table);
}

KeychainStatus statusOf(const GError* error) {
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return KeychainStatus::locked;
    if (error->domain == G_IO_ERROR) return KeychainStatus::unavailable;  // no session bus to reach
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return KeychainStatus::unavailable;
            default:
                break;
        }
    }
    return KeychainStatus::failed;
}

[[noreturn]] void fail(GError* raw, const std::string& what) {
    const std::unique_ptr<GError, ErrorFree> error(raw);
    const std::string detail = error && error->message ? error->message : "unknown";
    throw KeychainError(error ? statusOf(error.get()) : KeychainStatus::failed,
                        "the keyring could not " + what + ": " + detail);
}

// The session's Secret Service, shared by the whole process as libsecret intends.
SecretService* service() {
    GError* error = nullptr;
    SecretService* found = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!found) fail(error, "be reached");
    return found;  // a new reference
}

// The items with these attributes, never unlocking anything: a locked keyring would otherwise
// ask for its password on a display, or wait for one where there is none.
std::unique_ptr<GList, ItemListFree> search(SecretService* secrets, const KeychainItem& item, bool loadSecrets) {
    const auto attributes = attributesOf(item);
    GError* error = nullptr;
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GList* found = secret_service_search_sync(secrets, schema(), attributes.get(), static_cast<SecretSearchFlags>(flags),
                                              nullptr, &error);
    if (error) fail(error, "search its items");
    return std::unique_ptr<GList, ItemListFree>(found);
}

}  // namespace

std::string toString(KeychainStatus status) {
    switch (status) {
        case KeychainStatus::notFound: return "not-found";
        case KeychainStatus::locked: return "locked";
        case KeychainStatus::unavailable: return "unavailable";
        case KeychainStatus::failed: return "failed";
    }
    return "failed";
}

Keychain& Keychain::system() {
    static SecretServiceKeychain keychain;
    return keychain;
}

void SecretServiceKeychain::store(const KeychainItem& item, const std::string& label, const Bytes& secret) {
    const std::unique_ptr<SecretService, ObjectFree> secrets(service());
    const auto attributes = attributesOf(item);
    const std::unique_ptr<SecretValue, ValueFree> value(secret_value_new(
        reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()), "application/octet-stream"));
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                              label.c_str(), value.get(), nullptr, &error);
    if (!stored || error) fail(error, "store " + label);
}

std::optional<Bytes> SecretServiceKeychain::load(const KeychainItem& item) {
    const std::unique_ptr<SecretService, ObjectFree> secrets(service());
    const auto items = search(secrets.get(), item, true);
    if (!items) return std::nullopt;
    auto* first = static_cast<SecretItem*>(items->data);
    if (secret_item_get_locked(first)) {
        throw KeychainError(KeychainStatus::locked, "the keyring is locked");
    }
    SecretValue* value = secret_item_get_secret(first);
    if (!value) throw KeychainError(KeychainStatus::failed, "the keyring gave no secret for the item");
    const std::unique_ptr<SecretValue, ValueFree> owned(value);
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    return Bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
}

bool SecretServiceKeychain::remove(const KeychainItem& item) {
    const std::unique_ptr<SecretService, ObjectFree> secrets(service());
    const auto items = search(secrets.get(), item, false);
    bool removed = false;
    for (GList* entry = items.get(); entry; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error) || error) {
            fail(error, "delete an item");
        }
        removed = true;
    }
    return removed;
}

void MemoryKeychain::store(const KeychainItem& item, const std::string& label, const Bytes& secret) {
    const std::lock_guard guard(mutex_);
    throwIfFailing();
    items_[item] = {label, secret};
}

std::optional<Bytes> MemoryKeychain::load(const KeychainItem& item) {
    const std::lock_guard guard(mutex_);
    throwIfFailing();
    const auto found = items_.find(item);
    if (found == items_.end()) return std::nullopt;
    return found->second.second;
}

bool MemoryKeychain::remove(const KeychainItem& item) {
    const std::lock_guard guard(mutex_);
    throwIfFailing();
    return items_.erase(item) > 0;
}

void MemoryKeychain::failWith(std::optional<KeychainStatus> status) {
    const std::lock_guard guard(mutex_);
    failing_ = status;
}

size_t MemoryKeychain::count() const {
    const std::lock_guard guard(mutex_);
    return items_.size();
}

std::optional<std::string> MemoryKeychain::labelOf(const KeychainItem& item) const {
    const std::lock_guard guard(mutex_);
    const auto found = items_.find(item);
    if (found == items_.end()) return std::nullopt;
    return found->second.first;
}

void MemoryKeychain::throwIfFailing() const {
    if (failing_) throw KeychainError(*failing_, "the keyring failed with status " + toString(*failing_));
}

}  // namespace platform
