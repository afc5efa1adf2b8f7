// The attestation of a signature made by the Work-mode key: its signed text, its JSON form, and
// the signer that refuses everything the screens send to the person's touch.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SecureEnclaveApprovalSigner.h"
#include "ApprovalCore/WorkModeAttestation.h"
#include "platform/UserPresence.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;

// A signer that counts its signatures, so a test can see that a refusal used no key.
class CountingSigner : public TestSigner {
public:
    int signatures = 0;
    platform::Bytes signature(const platform::Bytes& data) override {
        ++signatures;
        return TestSigner::signature(data);
    }
};

const std::string unlock = "Unlock gmail-quomo for 5 minutes: check the schedule";

WorkModeAttestation::Signing signingFor(const std::string& action) {
    WorkModeAttestation::Signing in;
    in.id = "T-7";
    in.request = SignedApprovalRequest::make(1, action, std::nullopt, "nonce-77", stampAt(-10), stampAt(600));
    in.risk = WorkModeRisk{1, "other", {}};
    in.sessionId = "0123456789abcdef0123456789abcdef";
    in.seq = 3;
    in.sessionStartedAt = platform::addSeconds(fixtureNow, -600);
    in.now = fixtureNow;
    return in;
}

TEST(WorkModeAttestation, PayloadJoinsTheFieldsUnderTheTagOfItsForm) {
    const auto v2 = WorkModeAttestation::payload("r", "h", "n", "d", "s", -4, "a", "b", "c", "t");
    EXPECT_EQ(platform::textOf(*v2), "r|h|n|d|s|-4|a|b|c|t|quellit-workmode-sign-v2");
    const auto v1 = WorkModeAttestation::payload("r", "h", "n", "d", "s", 12, "a", "b", "c", std::nullopt);
    EXPECT_EQ(platform::textOf(*v1), "r|h|n|d|s|12|a|b|c|quellit-workmode-sign-v1");
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) {
        EXPECT_FALSE(WorkModeAttestation::payload("r", "h", bad, "d", "s", 1, "a", "b", "c", "t")) << bad;
        EXPECT_FALSE(WorkModeAttestation::payload("r", "h", "n", "d", "s", 1, "a", "b", "c", bad)) << bad;
    }
}

TEST(WorkModeAttestation, AStoredAttestationSignsTheTextOfItsVersion) {
    WorkModeAttestation a;
    a.requestId = "r";
    a.actionHash = "h";
    a.nonce = "n";
    a.deviceId = "d";
    a.sessionId = "s";
    a.seq = 1;
    a.signedAt = "a";
    a.attestedAt = "b";
    a.expiresAt = "c";
    a.sessionStartedAt = "t";
    a.v = 1;
    EXPECT_EQ(platform::textOf(*a.payload()), "r|h|n|d|s|1|a|b|c|quellit-workmode-sign-v1");
    a.v = 2;
    EXPECT_EQ(platform::textOf(*a.payload()), "r|h|n|d|s|1|a|b|c|t|quellit-workmode-sign-v2");
    a.sessionStartedAt.reset();
    EXPECT_FALSE(a.payload());
}

TEST(WorkModeAttestation, JsonNeedsEveryKeyButTheSessionStart) {
    TestSigner key;
    const auto made = WorkModeAttestation::signApproval(signingFor(unlock), key).attestation;
    EXPECT_EQ(WorkModeAttestation::fromJson(made.toJson()), made);
    EXPECT_EQ(std::hash<WorkModeAttestation>{}(*WorkModeAttestation::fromJson(made.toJson())),
              std::hash<WorkModeAttestation>{}(made));
    for (const char* key : {"v", "requestId", "actionHash", "nonce", "deviceId", "sessionId", "seq", "signedAt",
                            "attestedAt", "expiresAt", "signature"}) {
        Json json = made.toJson();
        json.erase(key);
        EXPECT_FALSE(WorkModeAttestation::fromJson(json)) << key;
    }
    Json old = made.toJson();
    old.erase("sessionStartedAt");
    old["v"] = 1;
    const auto decoded = WorkModeAttestation::fromJson(old);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->sessionStartedAt);
    EXPECT_FALSE(decoded->toJson().contains("sessionStartedAt"));
    Json wrongType = made.toJson();
    wrongType["seq"] = "3";
    EXPECT_FALSE(WorkModeAttestation::fromJson(wrongType));
}

TEST(WorkModeAttestation, SignsAndAttestsAKnownSafeRequest) {
    CountingSigner key;
    const auto in = signingFor(unlock);
    const auto [approval, attestation] = WorkModeAttestation::signApproval(in, key);
    EXPECT_EQ(key.signatures, 2);

    EXPECT_EQ(approval.decision, "approve");
    EXPECT_EQ(approval.deviceId, key.deviceId());
    EXPECT_EQ(approval.signedAt, SignedApproval::stamp(fixtureNow));
    const auto verdict = SignedApproval::verify("T-7", true, "pending", in.request, approval, unlock,
                                                {key.record("Mac · Work mode")}, {}, fixtureNow);
    EXPECT_TRUE(verdict.isVerified()) << verdict.line();

    EXPECT_EQ(attestation.v, 2);
    EXPECT_EQ(attestation.requestId, "T-7");
    EXPECT_EQ(attestation.actionHash, SignedApproval::sha256Hex(unlock));
    EXPECT_EQ(attestation.nonce, "nonce-77");
    EXPECT_EQ(attestation.deviceId, key.deviceId());
    EXPECT_EQ(attestation.sessionId, in.sessionId);
    EXPECT_EQ(attestation.seq, 3);
    EXPECT_EQ(attestation.signedAt, approval.signedAt);
    EXPECT_EQ(attestation.attestedAt, SignedApproval::stamp(fixtureNow));
    EXPECT_EQ(attestation.expiresAt, stampAt(20));
    EXPECT_EQ(attestation.sessionStartedAt, stampAt(-600));

    // The static text rebuilt from the same values is byte for byte what was signed.
    const auto rebuilt = WorkModeAttestation::payload(
        attestation.requestId, attestation.actionHash, attestation.nonce, attestation.deviceId, attestation.sessionId,
        attestation.seq, attestation.signedAt, attestation.attestedAt, attestation.expiresAt, stampAt(-600));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, *attestation.payload());
    EXPECT_TRUE(platform::verifyP256(key.publicKeyX963(), *rebuilt, *platform::base64Decode(attestation.signature)));
}

TEST(WorkModeAttestation, WithoutASessionStartTheSessionStartsNow) {
    TestSigner key;
    auto in = signingFor(unlock);
    in.sessionStartedAt.reset();
    EXPECT_EQ(WorkModeAttestation::signApproval(in, key).attestation.sessionStartedAt,
              SignedApproval::stamp(fixtureNow));
}

TEST(WorkModeAttestation, RefusesBeforeAnyKeyIsUsed) {
    const std::string agentsRemote = "Agents’ and remote requests always need your touch.";
    const std::string choices = "This card asks you to choose. It needs your touch.";
    struct Case {
        const char* name;
        std::function<void(WorkModeAttestation::Signing&)> change;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"an agent's request, whatever the flags",
         [](auto& in) {
             in.request.v = 2;
             in.touchOnly = true;
         },
         agentsRemote},
        {"a remote request", [](auto& in) { in.request.v = 3; }, agentsRemote},
        {"an agent's command, even with choices",
         [](auto& in) {
             in.request.details = "Command, exactly as it will run:\n" + in.request.action;
             in.hasChoices = true;
         },
         "Agents’ commands always need your touch."},
        {"choices and a widget",
         [](auto& in) {
             in.hasChoices = true;
             in.hasWidget = true;
         },
         choices},
        {"a widget", [](auto& in) { in.hasWidget = true; }, "This card signs in place. It needs your touch."},
        {"touch only", [](auto& in) { in.touchOnly = true; }, "This request asks for your touch."},
        {"no risk record", [](auto& in) { in.risk.reset(); },
         "This request has no risk check (asked by an older Quellit). It needs your touch."},
        {"money in a further text", [](auto& in) { in.texts = {std::nullopt, "Refund the customer"}; },
         "Money always needs your touch."},
        {"an action Work mode does not know", [](auto& in) { in.request.action = "rm -rf build"; },
         "Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or deploy of an allowed "
         "repo, listed scripts). This one needs your touch."},
    };
    for (const auto& c : cases) {
        CountingSigner key;
        auto in = signingFor(unlock);
        c.change(in);
        try {
            WorkModeAttestation::signApproval(in, key);
            ADD_FAILURE() << c.name << ": signed";
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.kind(), ApprovalError::Kind::refused) << c.name;
            EXPECT_EQ(error.sentence(), c.sentence) << c.name;
        }
        EXPECT_EQ(key.signatures, 0) << c.name;
    }
}

TEST(WorkModeAttestation, AFieldThatCannotBeSignedRefusesAndReturnsNothing) {
    const std::string sentence = "a field of the request is empty or contains “|” or a line break";
    for (const auto& change : std::vector<std::function<void(WorkModeAttestation::Signing&)>>{
             [](auto& in) { in.sessionId = ""; }, [](auto& in) { in.sessionId = "a|b"; },
             [](auto& in) { in.request.nonce = "n|1"; }}) {
        CountingSigner key;
        auto in = signingFor(unlock);
        change(in);
        try {
            WorkModeAttestation::signApproval(in, key);
            ADD_FAILURE() << "signed";
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.sentence(), sentence);
        }
    }
}

TEST(WorkModeAttestation, TheSignersErrorPassesThrough) {
    class FailingSigner : public TestSigner {
    public:
        platform::Bytes signature(const platform::Bytes&) override {
            throw ApprovalError::secureEnclave("Not signed: the passphrase was wrong");
        }
    } key;
    try {
        WorkModeAttestation::signApproval(signingFor(unlock), key);
        ADD_FAILURE() << "signed";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::secureEnclave);
        EXPECT_EQ(error.sentence(), "Not signed: the passphrase was wrong");
    }
}

TEST(WorkModeAttestation, ASealedWorkModeKeySignsBothWithThePassphraseAndAWrongOneSignsNothing) {
    using Answer = platform::ScriptedPresence::Answer;
    // Opening a sealed key makes the process non-dumpable; give that back when the test ends.
    struct Dumpable {
        ~Dumpable() { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); }
    } restore;
    platform::ScriptedPresence making({Answer::typed("work pass"), Answer::typed("work pass")});
    const auto blob = SecureEnclaveApprovalSigner::create(ApprovalUnlock::passphrase, making, {1 << 10, 8, 1}).keyBlob();

    platform::ScriptedPresence right({Answer::typed("work pass"), Answer::typed("work pass")});
    SecureEnclaveApprovalSigner sealed(blob, "Work mode", right);
    const auto made = WorkModeAttestation::signApproval(signingFor(unlock), sealed);
    EXPECT_EQ(made.attestation.deviceId, SignedApproval::deviceId(sealed.publicKeyX963()));
    EXPECT_TRUE(platform::verifyP256(sealed.publicKeyX963(), *made.attestation.payload(),
                                     *platform::base64Decode(made.attestation.signature)));

    platform::ScriptedPresence wrong({Answer::typed("guess"), Answer::typed("guess")});
    SecureEnclaveApprovalSigner locked(blob, "Work mode", wrong);
    EXPECT_THROW(WorkModeAttestation::signApproval(signingFor(unlock), locked), ApprovalError);
}

}  // namespace
}  // namespace ApprovalCore
