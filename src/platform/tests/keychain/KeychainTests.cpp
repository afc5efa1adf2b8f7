// Runs only under with-private-keyring.sh: a private session bus with its own unlocked
// gnome-keyring and a temporary home.
#include "platform/Keychain.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace {

using platform::Bytes;
using platform::KeychainError;
using platform::KeychainItem;
using platform::KeychainStatus;
using platform::SecretServiceKeychain;

class Keychain : public ::testing::Test {
protected:
    void SetUp() override {
        // Never the person's own keyring: the wrapper sets this with the temporary home.
        ASSERT_NE(std::getenv("QUELLIT_PRIVATE_KEYRING"), nullptr) << "run through with-private-keyring.sh";
    }
    // Each test its own item, so the tests do not depend on their order.
    KeychainItem itemNamed(const std::string& account) {
        return {"com.kestrow.ostrel.tests", account + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    }
    SecretServiceKeychain keychain;
};

TEST_F(Keychain, StoresLoadsAndDeletesBinarySecrets) {
    const auto item = itemNamed("binary");
    const Bytes secret = {0x00, 0xff, 0x10, 0x00, 0x7f, '|', '\n'};
    keychain.store(item, "Quellit test secret", secret);
    EXPECT_EQ(keychain.load(item), secret);
    EXPECT_TRUE(keychain.remove(item));
    EXPECT_EQ(keychain.load(item), std::nullopt);
    EXPECT_FALSE(keychain.remove(item));
}

TEST_F(Keychain, StoringAgainReplacesTheSecret) {
    const auto item = itemNamed("replace");
    keychain.store(item, "first", platform::bytesOf("one"));
    keychain.store(item, "second", platform::bytesOf("two"));
    EXPECT_EQ(keychain.load(item), platform::bytesOf("two"));
    EXPECT_TRUE(keychain.remove(item));
    EXPECT_EQ(keychain.load(item), std::nullopt) << "a second copy of the item was left behind";
}

TEST_F(Keychain, ItemsAreToldApartByServiceAndAccount) {
    const KeychainItem a = itemNamed("a");
    const KeychainItem sameAccountOtherService{"com.kestrow.ostrel.tests.other", a.account};
    const KeychainItem sameServiceOtherAccount{a.service, a.account + "-other"};
    keychain.store(a, "a", platform::bytesOf("secret a"));
    EXPECT_EQ(keychain.load(sameAccountOtherService), std::nullopt);
    EXPECT_EQ(keychain.load(sameServiceOtherAccount), std::nullopt);
    EXPECT_FALSE(keychain.remove(sameAccountOtherService));
    EXPECT_EQ(keychain.load(a), platform::bytesOf("secret a"));
    keychain.remove(a);
}

TEST_F(Keychain, AnEmptySecretSurvives) {
    const auto item = itemNamed("empty");
    keychain.store(item, "empty", {});
    EXPECT_EQ(keychain.load(item), Bytes{});
    keychain.remove(item);
}

TEST(KeychainUnavailable, NoSecretServiceIsUnavailableForEveryCall) {
    ASSERT_NE(std::getenv("QUELLIT_PRIVATE_KEYRING"), nullptr) << "run through with-private-keyring.sh --no-service";
    SecretServiceKeychain keychain;
    const KeychainItem item{"com.kestrow.ostrel.tests", "unavailable"};
    const auto statusOf = [](auto&& call) {
        try {
            call();
        } catch (const KeychainError& error) {
            return std::optional<KeychainStatus>(error.status());
        }
        return std::optional<KeychainStatus>();
    };
    EXPECT_EQ(statusOf([&] { keychain.load(item); }), KeychainStatus::unavailable);
    EXPECT_EQ(statusOf([&] { keychain.store(item, "x", platform::bytesOf("x")); }), KeychainStatus::unavailable);
    EXPECT_EQ(statusOf([&] { keychain.remove(item); }), KeychainStatus::unavailable);
}

}  // namespace

namespace {

// Locks the default collection through the service itself; nothing can unlock it again without
// a prompt, so these tests run in a process of their own.
void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    const gint locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_EQ(locked, 1) << (error ? error->message : "");
}

TEST(KeychainLocked, ALockedKeyringSaysLockedWithoutAskingAnyone) {
    ASSERT_NE(std::getenv("QUELLIT_PRIVATE_KEYRING"), nullptr) << "run through with-private-keyring.sh";
    SecretServiceKeychain keychain;
    const KeychainItem item{"com.kestrow.ostrel.tests", "locked"};
    keychain.store(item, "locked", platform::bytesOf("kept"));
    lockDefaultCollection();
    try {
        keychain.load(item);
        FAIL() << "a locked item was read";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), KeychainStatus::locked) << error.what();
    }
    try {
        keychain.store(item, "locked", platform::bytesOf("new"));
        FAIL() << "a locked keyring took a secret";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), KeychainStatus::locked) << error.what();
    }
}

}  // namespace
