// Work mode's shared rules, the endorsement of a Work-mode key, its enrollment and the check
// the verifier runs before adding it, and the sealed record of this computer's key.
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeKey.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace ApprovalCore {
namespace {

using testing::fixtureNow;
using testing::TestSigner;

TEST(WorkMode, SessionIdsAreThirtyTwoHexDigitsAndDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const std::string id = WorkMode::newSessionId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 20u);
}

TEST(WorkMode, FieldRule) {
    EXPECT_TRUE(WorkMode::fieldsOK({"a", "b c"}));
    EXPECT_TRUE(WorkMode::fieldsOK({}));
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) EXPECT_FALSE(WorkMode::fieldsOK({"ok", bad})) << bad;
}

TEST(WorkMode, AvailabilityIsThePreviewSwitchAskedEveryTime) {
    EXPECT_FALSE(WorkMode::released);
    int asked = 0;
    WorkModePreviewSwitch::install([&] { return ++asked % 2 == 1; });
    EXPECT_TRUE(WorkMode::isAvailable());
    EXPECT_FALSE(WorkMode::isAvailable());
    EXPECT_EQ(asked, 2);
    WorkModePreviewSwitch::install(std::nullopt);
    EXPECT_FALSE(WorkMode::isAvailable());
}

TEST(WorkApproverRecord, EndorseMakesARecordThatCountsUnderItsParent) {
    TestSigner mac, work;
    const WorkApproverRecord record = WorkApproverRecord::endorse(work.publicKeyX963(), mac, fixtureNow);
    EXPECT_EQ(record.deviceId, work.deviceId());
    EXPECT_EQ(record.publicKey, work.publicKeyBase64());
    EXPECT_EQ(record.parentDeviceId, mac.deviceId());
    EXPECT_EQ(record.endorsedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(record.addedAt, record.endorsedAt);
    EXPECT_TRUE(record.approver({mac.record("Mac")}));

    WorkApproverRecord edited = record;
    edited.endorsedAt = "2025-03-04T09:15:03.417Z";
    EXPECT_FALSE(edited.approver({mac.record("Mac")}));
}

TEST(WorkApproverRecord, EndorseRefusesTheParentsOwnKey) {
    TestSigner mac;
    try {
        WorkApproverRecord::endorse(mac.publicKeyX963(), mac, fixtureNow);
        FAIL() << "endorsed its own key";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
        EXPECT_STREQ(error.what(), "the Work mode key must be a different key");
    }
}

TEST(WorkModeKey, ProofTextJoinsTheNormalisedCode) {
    EXPECT_EQ(platform::textOf(WorkModeKey::proofPayload("d", "k", "ab1o-il2z")), "ostrel-enroll-work-v1|d|k|AB10112Z");
    EXPECT_EQ(platform::textOf(WorkModeKey::proofPayload("d", "k", "--")), "ostrel-enroll-work-v1|d|k|");
}

TEST(WorkModeKey, EnrollmentCarriesTheEndorsementAndPassesTheCheckWithTheShownCode) {
    TestSigner mac, work;
    const std::vector<ApproverRecord> approvers = {mac.record("Ana's laptop")};
    const std::string shown = "AB0C-1DEF";
    const ApproverEnrollment enrollment = WorkModeKey::enrollment("Work key", "AB0C-1DEF", work, mac, fixtureNow);
    EXPECT_EQ(enrollment.deviceId, work.deviceId());
    EXPECT_EQ(enrollment.name, "Work key");
    EXPECT_FALSE(enrollment.biometry);
    EXPECT_EQ(enrollment.unlock, ApprovalUnlock::passphrase);
    EXPECT_EQ(enrollment.workParent, mac.deviceId());
    EXPECT_EQ(enrollment.requestedAt, "2025-03-04T09:15:02.417Z");

    struct Case {
        std::string typedOnTheComputer;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"AB0C-1DEF", true}, {"ab0c-1def", true}, {"AB0C1DEF", true},  {"AB0C 1DEF", true},
        {"ABOC-IDEF", true}, {"ABOC-LDEF", true}, {"AB0C-1DEE", false}, {"", false},
    };
    const auto later = platform::addSeconds(fixtureNow, 30);
    for (const auto& c : cases) {
        const auto made = WorkModeKey::enrollment("Work key", c.typedOnTheComputer, work, mac, fixtureNow);
        const auto record = WorkModeKey::check(made, shown, approvers, later);
        EXPECT_EQ(record.has_value(), c.passes) << c.typedOnTheComputer;
        if (record) {
            EXPECT_EQ(record->addedAt, SignedApproval::stamp(later));
            EXPECT_EQ(record->endorsedAt, "2025-03-04T09:15:02.417Z");
            EXPECT_EQ(record->parentDeviceId, mac.deviceId());
        }
    }
}

TEST(WorkModeKey, CheckRefusesEveryBrokenPart) {
    TestSigner mac, work, other;
    const std::vector<ApproverRecord> approvers = {mac.record("Mac")};
    const ApproverEnrollment good = WorkModeKey::enrollment("W", "CODE-1234", work, mac, fixtureNow);
    ASSERT_TRUE(WorkModeKey::check(good, "CODE-1234", approvers, fixtureNow));

    const auto touch = SignedApproval::enrollment("Phone", "CODE-1234", ApprovalBiometry::faceID,
                                                  ApprovalUnlock::biometry, work, fixtureNow);
    ApproverEnrollment swappedKey = good;
    swappedKey.publicKey = other.publicKeyBase64();
    ApproverEnrollment swappedKeyAndId = swappedKey;
    swappedKeyAndId.deviceId = other.deviceId();
    ApproverEnrollment noEndorsement = good;
    noEndorsement.workEndorsement.reset();
    ApproverEnrollment badEndorsedAt = good;
    badEndorsedAt.workEndorsedAt = "2025-03-04T09:15:03.417Z";
    ApproverEnrollment badProof = good;
    badProof.proof = "not base64!";

    struct Case {
        const char* name;
        ApproverEnrollment enrollment;
        std::vector<ApproverRecord> approvers;
    };
    const std::vector<Case> cases = {
        {"touch enrollment", touch, approvers},
        {"key swapped", swappedKey, approvers},
        {"key and id swapped", swappedKeyAndId, approvers},
        {"no endorsement", noEndorsement, approvers},
        {"endorsement date edited", badEndorsedAt, approvers},
        {"proof not base64", badProof, approvers},
        {"parent not enrolled", good, {}},
        {"parent enrolled again with another key", good, {other.record("Mac")}},
    };
    for (const auto& c : cases) EXPECT_FALSE(WorkModeKey::check(c.enrollment, "CODE-1234", c.approvers, fixtureNow)) << c.name;
}

TEST(WorkModeKey, SignerErrorsPassThroughAndTheParentSignsFirst) {
    struct Refusing : TestSigner {
        platform::Bytes signature(const platform::Bytes&) override { throw ApprovalError::secureEnclave("Not signed: cancelled"); }
    };
    TestSigner mac, work;
    Refusing refusingParent, refusingWork;
    EXPECT_THROW(WorkModeKey::enrollment("W", "C", work, refusingParent, fixtureNow), ApprovalError);
    EXPECT_THROW(WorkModeKey::enrollment("W", "C", refusingWork, mac, fixtureNow), ApprovalError);
}

TEST(WorkModeKey, AddingKeepsOneKeyPerParent) {
    TestSigner mac, laptop, workA, workB, workC;
    const auto a = WorkApproverRecord::endorse(workA.publicKeyX963(), mac, fixtureNow);
    const auto b = WorkApproverRecord::endorse(workB.publicKeyX963(), laptop, fixtureNow);
    const auto c = WorkApproverRecord::endorse(workC.publicKeyX963(), mac, fixtureNow);
    EXPECT_EQ(WorkModeKey::adding({a, b}, c), (std::vector<WorkApproverRecord>{b, c}));
    auto sameKey = a;
    sameKey.parentDeviceId = "someone";
    EXPECT_EQ(WorkModeKey::adding({sameKey, b}, a), (std::vector<WorkApproverRecord>{b, a}));
}

TEST(LocalWorkKey, SealedKeyRecordRoundTripsAndIsReusedOnlyForItsParent) {
    const platform::ScryptParameters fast{1 << 10, 8, 1};
    platform::ScriptedPresence presence({platform::ScriptedPresence::Answer::typed("pass phrase"),
                                         platform::ScriptedPresence::Answer::typed("pass phrase")});
    const auto key = SecureEnclaveApprovalSigner::create(ApprovalUnlock::passphrase, presence, fast);
    const LocalWorkKey record = LocalWorkKey::of(key, "parent-0001", fixtureNow);
    EXPECT_EQ(record.deviceId, SignedApproval::deviceId(key.publicKeyX963()));
    EXPECT_EQ(record.createdAt, "2025-03-04T09:15:02.417Z");
    // The blob is the sealed key, never the private key in the clear.
    EXPECT_EQ(platform::base64Decode(record.keyBlob), key.keyBlob());

    TestSupport::TempDir temp;
    const auto url = temp / "support/workmode-key.json";
    record.write(url);
    EXPECT_EQ(TestSupport::modeOf(url), 0600u);
    const auto read = LocalWorkKey::read(url);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
    EXPECT_TRUE(read->isUsable("parent-0001"));
    EXPECT_FALSE(read->isUsable("parent-0002"));

    TestSigner other;
    LocalWorkKey foreignBlob = record;
    foreignBlob.publicKey = other.publicKeyBase64();
    foreignBlob.deviceId = other.deviceId();
    EXPECT_FALSE(foreignBlob.isUsable("parent-0001"));

    platform::Json missing = record.toJson();
    missing.erase("keyBlob");
    EXPECT_FALSE(LocalWorkKey::fromJson(missing));
}

}  // namespace
}  // namespace ApprovalCore
