// The message key against a real keyring. Runs only under with-private-keyring.sh: a private
// session bus with its own unlocked gnome-keyring and a temporary home.
#include "ApprovalCore/OrderKeyStore.h"
#include "platform/Keychain.h"
#include "platform/UserPresence.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ApprovalCore {
namespace {

using Answer = platform::ScriptedPresence::Answer;

TEST(OrderKeyStoreKeyring, CreateLoadSignAndRemoveThroughTheSecretService) {
    ASSERT_NE(std::getenv("QUELLIT_PRIVATE_KEYRING"), nullptr) << "run through with-private-keyring.sh";
    platform::SecretServiceKeychain keychain;
    // A new passphrase is typed twice, then once for the signature.
    platform::ScriptedPresence presence({Answer::typed("first"), Answer::typed("first"), Answer::typed("second"),
                                         Answer::typed("second"), Answer::typed("second")});
    const platform::ScryptParameters fast{1 << 10, 8, 1};

    OrderKeyStore::create(keychain, presence, fast);
    const auto made = OrderKeyStore::create(keychain, presence, fast);
    EXPECT_EQ(keychain.load(OrderKeyStore::item()), made.key().blob()) << "only the sealed key is in the keyring";

    auto loaded = OrderKeyStore::load(keychain, presence);
    EXPECT_EQ(loaded.publicKeyX963(), made.publicKeyX963()) << "the second key replaced the first";
    const auto message = platform::bytesOf("a message");
    EXPECT_TRUE(platform::verifyP256(loaded.publicKeyX963(), message, loaded.signature(message)));

    OrderKeyStore::remove(keychain);
    try {
        OrderKeyStore::load(keychain, presence);
        FAIL() << "a removed key opened";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
    }
}

}  // namespace
}  // namespace ApprovalCore
