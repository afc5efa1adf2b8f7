#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalCore/SecureEnclaveApprovalSigner.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <functional>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::ApprovalFolders;
using testing::fixtureNow;
using testing::refusalOf;
using testing::inodeOf;
using testing::TestSigner;



// --- the record and its endorsement ---

TEST(OrderKeyRecord, EndorseSignsTheEndorsementText) {
    TestSigner order, phone;
    const auto record = OrderKeyRecord::endorse(order.publicKeyX963(), phone, fixtureNow);
    EXPECT_EQ(record.deviceId, order.deviceId());
    EXPECT_EQ(record.publicKey, order.publicKeyBase64());
    EXPECT_EQ(record.parentDeviceId, phone.deviceId());
    EXPECT_EQ(record.endorsedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(record.addedAt, record.endorsedAt);
    const auto text = OrderKeyRecord::endorsementPayload(record.deviceId, record.publicKey, record.parentDeviceId,
                                                         record.endorsedAt);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::textOf(*text), "quellit-order-key-v1|" + order.deviceId() + "|" + order.publicKeyBase64() +
                                           "|" + phone.deviceId() + "|2025-03-04T09:15:02.417Z");
    EXPECT_TRUE(platform::verifyP256(phone.publicKeyX963(), *text, *platform::base64Decode(record.endorsement)));
    EXPECT_EQ(OrderKeyRecord::fromJson(record.toJson()), record);
}

TEST(OrderKeyRecord, EndorsementTextNeedsFourGoodValues) {
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) {
        EXPECT_FALSE(OrderKeyRecord::endorsementPayload(bad, "k", "p", "t")) << bad;
        EXPECT_FALSE(OrderKeyRecord::endorsementPayload("d", "k", "p", bad)) << bad;
    }
}

TEST(OrderKeyRecord, AKeyCannotEndorseItself) {
    TestSigner key;
    EXPECT_EQ(refusalOf([&] { OrderKeyRecord::endorse(key.publicKeyX963(), key, fixtureNow); }),
              "the order key must be a different key");
}

TEST(OrderKeyRecord, FieldsAreRequiredInItsJson) {
    TestSigner order, phone;
    const Json good = OrderKeyRecord::endorse(order.publicKeyX963(), phone, fixtureNow).toJson();
    for (const auto& [key, _] : good.items()) {
        Json missing = good;
        missing.erase(key);
        EXPECT_FALSE(OrderKeyRecord::fromJson(missing)) << key;
        Json wrongType = good;
        wrongType[key] = 1;
        EXPECT_FALSE(OrderKeyRecord::fromJson(wrongType)) << key;
    }
}

// An order key endorsed by "Phone", with the enrolled approvers around it.
struct Endorsed {
    TestSigner order, phone;
    ApproverRecord phoneRecord = phone.record("Phone");
    OrderKeyRecord record = OrderKeyRecord::endorse(order.publicKeyX963(), phone, fixtureNow);
};

TEST(OrderKeyRecord, DerivedApproverIsNamedAfterItsEndorser) {
    Endorsed e;
    const auto approver = e.record.approver({e.phoneRecord});
    ASSERT_TRUE(approver);
    ApproverRecord expected;
    expected.deviceId = e.order.deviceId();
    expected.name = "Phone · message";
    expected.publicKey = e.order.publicKeyBase64();
    expected.addedAt = e.record.addedAt;
    EXPECT_EQ(*approver, expected);  // no biometry, unlock or Work-mode parent
}

TEST(OrderKeyRecord, ApproverOnlyWhileTheEndorsementHolds) {
    TestSigner other;
    struct Case {
        std::string name;
        std::function<void(Endorsed&, std::vector<ApproverRecord>&)> change;
        bool approver;
    };
    const std::vector<Case> cases = {
        {"as endorsed", [](Endorsed&, auto&) {}, true},
        {"addedAt changed", [](Endorsed& e, auto&) { e.record.addedAt = "2030-01-01T00:00:00.000Z"; }, true},
        {"endorsedAt changed", [](Endorsed& e, auto&) { e.record.endorsedAt = "2025-03-04T09:15:03.417Z"; }, false},
        {"parent not enrolled", [](Endorsed&, auto& parents) { parents.clear(); }, false},
        {"parent is a Work-mode key", [](Endorsed& e, auto& parents) { parents[0].workParent = e.phone.deviceId(); },
         false},
        {"order key also enrolled",
         [](Endorsed& e, auto& parents) { parents.push_back(e.order.record("Order as approver")); }, false},
        {"device id does not match the key",
         [&](Endorsed& e, auto&) {
             // Re-endorsed with a wrong device id, so that only the id check can fail.
             e.record.deviceId = other.deviceId();
             e.record.endorsement = platform::base64Encode(e.phone.signature(*OrderKeyRecord::endorsementPayload(
                 e.record.deviceId, e.record.publicKey, e.record.parentDeviceId, e.record.endorsedAt)));
         },
         false},
        {"public key not P-256",
         [](Endorsed& e, auto&) {
             e.record.publicKey = platform::base64Encode(platform::Bytes(65, 4));
             e.record.deviceId = SignedApproval::deviceId(platform::Bytes(65, 4));
         },
         false},
        {"endorsement not base64", [](Endorsed& e, auto&) { e.record.endorsement = "not base64!"; }, false},
        {"endorsement by another key",
         [&](Endorsed& e, auto&) {
             e.record.endorsement = platform::base64Encode(other.signature(*OrderKeyRecord::endorsementPayload(
                 e.record.deviceId, e.record.publicKey, e.record.parentDeviceId, e.record.endorsedAt)));
         },
         false},
        {"only the first approver with the parent id counts",
         [&](Endorsed& e, auto& parents) {
             ApproverRecord impostor = other.record("Impostor");
             impostor.deviceId = e.phone.deviceId();
             parents.insert(parents.begin(), impostor);
         },
         false},
        {"parent key unreadable", [](Endorsed&, auto& parents) { parents[0].publicKey = "AAAA"; }, false},
    };
    for (const auto& c : cases) {
        Endorsed e;
        std::vector<ApproverRecord> parents = {e.phoneRecord};
        c.change(e, parents);
        const auto approver = e.record.approver(parents);
        EXPECT_EQ(approver.has_value(), c.approver) << c.name;
        if (approver) {
            EXPECT_EQ(approver->addedAt, e.record.addedAt) << c.name;
        }
    }
}

// --- the order-keys file ---

class OrderKeysFile : public ::testing::Test, public ApprovalFolders {
protected:
    TestSigner phone, mac;
    void SetUp() override { writeApprovers({phone.record("Phone"), mac.record("Mac")}); }

    OrderKeyRecord endorsedBy(TestSigner& parent, const TestSigner& key) {
        return OrderKeyRecord::endorse(key.publicKeyX963(), parent, fixtureNow);
    }
};

TEST_F(OrderKeysFile, NoFilesMeanNoOrderKeys) {
    std::filesystem::remove(files.approversURL());
    EXPECT_TRUE(files.orderKeyRecords().empty());
    EXPECT_FALSE(files.orderKeysDamaged());
    TestSigner key;
    writeRecords(files.orderKeysURL(), std::vector<OrderKeyRecord>{endorsedBy(phone, key)});
    // The record is there, but with no approvers.json nobody endorses it.
    EXPECT_EQ(files.orderKeyRecords().size(), 1u);
    EXPECT_TRUE(files.orderKeys().empty());
    EXPECT_EQ(files.orderKeys(std::vector<ApproverRecord>{phone.record("Phone")}).size(), 1u);
}

TEST_F(OrderKeysFile, AddKeepsOneKeyPerEndorserAndPerKey) {
    TestSigner first, second, third;
    files.addOrderKey(endorsedBy(phone, first), fixtureNow);
    files.addOrderKey(endorsedBy(mac, third), fixtureNow);
    EXPECT_EQ(TestSupport::modeOf(files.orderKeysURL()), 0600u);
    // A newer key endorsed by the same phone replaces the older one and goes last.
    files.addOrderKey(endorsedBy(phone, second), fixtureNow);
    auto records = files.orderKeyRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].deviceId, third.deviceId());
    EXPECT_EQ(records[1].deviceId, second.deviceId());
    // The same key endorsed by another approver replaces the record of that key too.
    files.addOrderKey(endorsedBy(mac, second), fixtureNow);
    records = files.orderKeyRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceId, second.deviceId());
    EXPECT_EQ(records[0].parentDeviceId, mac.deviceId());

    const auto keys = files.orderKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, "Mac · message");
}

TEST_F(OrderKeysFile, AddRefusesAKeyNoEnrolledDeviceEndorsed) {
    TestSigner stranger, key, kept;
    files.addOrderKey(endorsedBy(phone, kept), fixtureNow);
    const std::string before = TestSupport::readText(files.orderKeysURL());
    EXPECT_EQ(refusalOf([&] { files.addOrderKey(endorsedBy(stranger, key), fixtureNow); }),
              "this order key is not endorsed by a device enrolled here");
    auto tampered = endorsedBy(phone, key);
    tampered.endorsedAt = "2025-03-04T09:15:03.000Z";
    EXPECT_EQ(refusalOf([&] { files.addOrderKey(tampered, fixtureNow); }),
              "this order key is not endorsed by a device enrolled here");
    EXPECT_EQ(TestSupport::readText(files.orderKeysURL()), before);
}

TEST_F(OrderKeysFile, RemoveWritesOnlyWhenItRemovesSomething) {
    TestSigner a, b;
    files.addOrderKey(endorsedBy(phone, a), fixtureNow);
    files.addOrderKey(endorsedBy(mac, b), fixtureNow);
    const auto inode = inodeOf(files.orderKeysURL());
    files.removeOrderKey("0000000000000000");
    EXPECT_EQ(inodeOf(files.orderKeysURL()), inode);  // not rewritten
    files.removeOrderKey(a.deviceId());
    const auto records = files.orderKeyRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].deviceId, b.deviceId());
    // With no file at all nothing is created.
    std::filesystem::remove(files.orderKeysURL());
    files.removeOrderKey(b.deviceId());
    EXPECT_FALSE(std::filesystem::exists(files.orderKeysURL()));
}

TEST_F(OrderKeysFile, ADamagedFileTrustsNothingAndIsKeptAsideBeforeAnAdd) {
    const std::vector<std::string> damaged = {"{not json", "{}", R"([{"deviceId":"x"}])"};
    for (const auto& content : damaged) {
        SCOPED_TRACE(content);
        TestSupport::writeText(files.orderKeysURL(), content);
        EXPECT_TRUE(files.orderKeysDamaged());
        EXPECT_TRUE(files.orderKeyRecords().empty());
        EXPECT_TRUE(files.orderKeys().empty());

        TestSigner key;
        files.removeOrderKey(key.deviceId());
        EXPECT_EQ(TestSupport::readText(files.orderKeysURL()), content);

        files.addOrderKey(endorsedBy(phone, key), fixtureNow);
        EXPECT_FALSE(files.orderKeysDamaged());
        ASSERT_EQ(files.orderKeyRecords().size(), 1u);
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(files.configDir)) {
            if (entry.path().filename().string().starts_with("approvers-order.json.damaged-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TestSupport::readText(aside[0]), content);
        std::filesystem::remove(aside[0]);
    }
}

TEST_F(OrderKeysFile, ConcurrentAddsLoseNothing) {
    constexpr int kChildren = 6;
    std::vector<TestSigner> parents(kChildren), keys(kChildren);
    std::vector<ApproverRecord> enrolled;
    for (int i = 0; i < kChildren; ++i) enrolled.push_back(parents[i].record("Device " + std::to_string(i)));
    writeApprovers(enrolled);
    std::vector<OrderKeyRecord> records;
    for (int i = 0; i < kChildren; ++i) records.push_back(endorsedBy(parents[i], keys[i]));
    const auto statuses = TestSupport::inChildren(kChildren, [&](int index) {
        try {
            files.addOrderKey(records[index], fixtureNow);
            return 0;
        } catch (...) {
            return 1;
        }
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(files.orderKeys().size(), static_cast<size_t>(kChildren));
}

// --- the order key of this computer ---

class OrderKeySigner : public ::testing::Test {
protected:
    // Signing makes the process non-dumpable; give the runner its ordinary state back.
    void TearDown() override { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); }
    const platform::ScryptParameters fastCost{1 << 10, 8, 1};
};

TEST_F(OrderKeySigner, IsSealedUnderTheSigningPassphraseAndReopensFromItsBlob) {
    using Answer = platform::ScriptedPresence::Answer;
    platform::ScriptedPresence presence({Answer::typed("pass phrase"), Answer::typed("pass phrase"),
                                         Answer::typed("pass phrase"), Answer::typed("wrong"),
                                         Answer::typed("pass phrase")});
    auto created = SecureEnclaveApprovalSigner::createOrderKey(presence, fastCost);
    const platform::Bytes blob = created.keyBlob();

    auto reopened = SecureEnclaveApprovalSigner::openOrderKey(blob, presence);
    EXPECT_EQ(reopened.publicKeyX963(), created.publicKeyX963());
    const auto signature = OrderApproval::sign("t", "m", "Deploy", "2025-03-04T09:15:02.417Z", MessageOrigin::typed,
                                               reopened);
    EXPECT_TRUE(platform::verifyP256(
        reopened.publicKeyX963(),
        OrderApproval::canonicalPayload("t", "m", "Deploy", signature.at, signature.deviceId, "typed"),
        *platform::base64Decode(signature.signature)));

    // A wrong passphrase signs nothing.
    try {
        reopened.signature(platform::bytesOf("x"));
        FAIL() << "signed with a wrong passphrase";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::secureEnclave);
        EXPECT_TRUE(error.sentence().starts_with("Not signed: ")) << error.sentence();
    }

    // Its public key can be endorsed by the device's approval key.
    TestSigner approvalKey;
    const auto record = OrderKeyRecord::endorse(reopened.publicKeyX963(), approvalKey, fixtureNow);
    EXPECT_TRUE(record.approver({approvalKey.record("Mac")}));
}

TEST_F(OrderKeySigner, ABadBlobDoesNotOpen) {
    platform::ScriptedPresence presence;
    try {
        SecureEnclaveApprovalSigner::openOrderKey(platform::bytesOf("{}"), presence);
        FAIL() << "opened";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::secureEnclave);
        EXPECT_TRUE(error.sentence().starts_with("This device’s order key can’t be opened: ")) << error.sentence();
    }
    try {
        SecureEnclaveApprovalSigner::createOrderKey(presence, fastCost);  // the prompt is cancelled
        FAIL() << "created";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.sentence(), "Could not create the order key: the signing passphrase prompt was cancelled.");
    }
}

}  // namespace
}  // namespace ApprovalCore
