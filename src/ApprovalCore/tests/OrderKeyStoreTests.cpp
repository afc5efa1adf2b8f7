#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderKeyStore.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/Keychain.h"
#include "platform/UserPresence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ApprovalCore {
namespace {

using platform::KeychainStatus;
using platform::MemoryKeychain;
using platform::ScriptedPresence;
using testing::ApprovalFolders;
using testing::TestSigner;

const platform::ScryptParameters kFastCost{1 << 10, 8, 1};
using Answer = ScriptedPresence::Answer;

std::optional<ApprovalError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ApprovalError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(OrderKeyStore, NamesItsKeyringItemAfterTheProduct) {
    EXPECT_EQ(OrderKeyStore::accessGroup(), "7KQPW3381T.com.kestrow.ostrel.mac.order-key");
    EXPECT_EQ(OrderKeyStore::tag(), "com.kestrow.ostrel.mac.order-key.v1");
    EXPECT_EQ(OrderKeyStore::item(), (platform::KeychainItem{OrderKeyStore::accessGroup(), OrderKeyStore::tag()}));
}

TEST(OrderKeyStore, LoadWithoutAKeyAsksToTurnTheSwitchOn) {
    MemoryKeychain keychain;
    ScriptedPresence presence;
    EXPECT_EQ(errorOf([&] { OrderKeyStore::load(keychain, presence); }),
              ApprovalError::refused(
                  "this computer has no message key; turn “Your message is the approval” on to make one"));
}

TEST(OrderKeyStore, KeyringFailuresAreNamed) {
    for (const auto status : {KeychainStatus::locked, KeychainStatus::unavailable, KeychainStatus::failed}) {
        MemoryKeychain keychain;
        ScriptedPresence presence;
        keychain.failWith(status);
        EXPECT_EQ(errorOf([&] { OrderKeyStore::load(keychain, presence); }),
                  ApprovalError::secureEnclave("This computer’s message key can’t be opened (keyring status " +
                                               platform::toString(status) + ")."));
    }
}

TEST(OrderKeyStore, AnItemThatIsNotASealedKeyIsRefused) {
    MemoryKeychain keychain;
    ScriptedPresence presence;
    keychain.store(OrderKeyStore::item(), OrderKeyStore::label, platform::bytesOf("a string"));
    EXPECT_EQ(errorOf([&] { OrderKeyStore::load(keychain, presence); }),
              ApprovalError::secureEnclave("The keyring returned something that is not a key."));
}

TEST(OrderKeyStore, CreateStoresTheKeySealedAndLoadOpensItForEachSignature) {
    MemoryKeychain keychain;
    // A new passphrase is typed twice; then one answer per signature.
    ScriptedPresence presence({Answer::typed("pass phrase"), Answer::typed("pass phrase"), Answer::typed("pass phrase"),
                               Answer::typed("wrong")});
    auto made = OrderKeyStore::create(keychain, presence, kFastCost);
    EXPECT_EQ(keychain.labelOf(OrderKeyStore::item()), "Quellit message key");
    EXPECT_EQ(keychain.load(OrderKeyStore::item()), made.key().blob()) << "the keyring holds the sealed key only";

    auto loaded = OrderKeyStore::load(keychain, presence);
    EXPECT_EQ(loaded.publicKeyX963(), made.publicKeyX963());
    const auto message = platform::bytesOf("quellit-order-v1|t|m|h|a|d|typed");
    EXPECT_TRUE(platform::verifyP256(loaded.publicKeyX963(), message, loaded.signature(message)));

    const auto wrong = errorOf([&] { loaded.signature(message); });
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind(), ApprovalError::Kind::secureEnclave);
    EXPECT_TRUE(std::string(wrong->what()).starts_with("Not signed: ")) << wrong->what();
    const auto cancelled = errorOf([&] { loaded.signature(message); });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(std::string(cancelled->what()), std::string("Not signed: ") + platform::kPromptCancelled);
}

TEST(OrderKeyStore, CreateTwiceLeavesOnlyTheSecondKey) {
    MemoryKeychain keychain;
    ScriptedPresence presence({Answer::typed("one"), Answer::typed("one"), Answer::typed("two"), Answer::typed("two")});
    const auto first = OrderKeyStore::create(keychain, presence, kFastCost);
    const auto second = OrderKeyStore::create(keychain, presence, kFastCost);
    EXPECT_EQ(keychain.count(), 1u);
    EXPECT_NE(first.publicKeyX963(), second.publicKeyX963());
    EXPECT_EQ(OrderKeyStore::load(keychain, presence).publicKeyX963(), second.publicKeyX963());
}

TEST(OrderKeyStore, CreateFailures) {
    {
        MemoryKeychain keychain;
        ScriptedPresence cancels;
        EXPECT_EQ(errorOf([&] { OrderKeyStore::create(keychain, cancels, kFastCost); }),
                  ApprovalError::secureEnclave(std::string("Could not set up the order key’s access control: ") +
                                               platform::kPromptCancelled));
        EXPECT_EQ(keychain.count(), 0u);
    }
    {
        MemoryKeychain keychain;
        ScriptedPresence presence({Answer::typed("pass"), Answer::typed("pass")});
        keychain.failWith(KeychainStatus::locked);
        const auto error = errorOf([&] { OrderKeyStore::create(keychain, presence, kFastCost); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ApprovalError::Kind::secureEnclave);
        EXPECT_TRUE(std::string(error->what()).starts_with("Could not create this computer’s message key: "))
            << error->what();
    }
}

TEST(OrderKeyStore, RemoveDeletesTheKeyAndNeverFails) {
    MemoryKeychain keychain;
    ScriptedPresence presence({Answer::typed("pass"), Answer::typed("pass")});
    OrderKeyStore::create(keychain, presence, kFastCost);
    OrderKeyStore::remove(keychain);
    EXPECT_EQ(keychain.count(), 0u);
    OrderKeyStore::remove(keychain);
    keychain.failWith(KeychainStatus::unavailable);
    OrderKeyStore::remove(keychain);
}

class LegacyFile : public ::testing::Test {
protected:
    ApprovalFolders folders;
    const ApprovalFiles& files = folders.files;
    std::filesystem::path legacy = files.supportDir / "order-key.json";
    platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");
};

TEST_F(LegacyFile, WithoutTheFileNothingIsTouched) {
    EXPECT_FALSE(OrderKeyStore::removeLegacyFile(files.supportDir, files));
    EXPECT_FALSE(std::filesystem::exists(files.orderKeysURL()));
}

TEST_F(LegacyFile, AFileThatIsNotJSONIsDeletedAndTheKeysStay) {
    TestSigner phone, orderKey;
    folders.writeApprovers({phone.record("Phone")});
    files.addOrderKey(OrderKeyRecord::endorse(orderKey.publicKeyX963(), phone, now), now);
    const std::string keys = TestSupport::readText(files.orderKeysURL());
    TestSupport::writeText(legacy, "not json");
    EXPECT_TRUE(OrderKeyStore::removeLegacyFile(files.supportDir, files));
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_EQ(TestSupport::readText(files.orderKeysURL()), keys);
}

TEST_F(LegacyFile, ItsKeyLeavesTheOrderKeysFile) {
    TestSigner phone, tablet, legacyKey, otherKey;
    folders.writeApprovers({phone.record("Phone"), tablet.record("Tablet")});
    files.addOrderKey(OrderKeyRecord::endorse(legacyKey.publicKeyX963(), phone, now), now);
    files.addOrderKey(OrderKeyRecord::endorse(otherKey.publicKeyX963(), tablet, now), now);
    TestSupport::writeText(legacy, platform::Json({{"deviceId", legacyKey.deviceId()}}).dump());
    EXPECT_TRUE(OrderKeyStore::removeLegacyFile(files.supportDir, files));
    EXPECT_FALSE(std::filesystem::exists(legacy));
    const auto records = files.orderKeyRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceId, otherKey.deviceId());
}

}  // namespace
}  // namespace ApprovalCore
