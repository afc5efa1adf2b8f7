#include "ApprovalCore/SecureEnclaveApprovalSigner.h"

#include "ApprovalCore/SignedApproval.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace ApprovalCore;
using platform::Bytes;
using platform::ScriptedPresence;
using Answer = ScriptedPresence::Answer;

const platform::ScryptParameters kFastCost{1 << 10, 8, 1};
constexpr char kPassphrase[] = "signing passphrase of this computer";

// Signing makes the whole process non-dumpable; each test gives the runner its ordinary state
// back so that the tests stay independent of their order.
class SecureEnclaveApprovalSignerTest : public ::testing::Test {
protected:
    void TearDown() override { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); }

    // The blob of a new key whose passphrase is kPassphrase.
    static Bytes newBlob() {
        ScriptedPresence presence({Answer::typed(kPassphrase), Answer::typed(kPassphrase)});
        return SecureEnclaveApprovalSigner::create(ApprovalUnlock::passphrase, presence, kFastCost).keyBlob();
    }

    static void expectError(const std::function<void()>& body, const std::string& sentence) {
        try {
            body();
            ADD_FAILURE() << "no error; expected: " << sentence;
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.kind(), ApprovalError::Kind::secureEnclave);
            EXPECT_EQ(error.sentence(), sentence);
        }
    }
};

TEST_F(SecureEnclaveApprovalSignerTest, IsAvailableOnThisComputer) {
    EXPECT_TRUE(SecureEnclaveApprovalSigner::isAvailable());
}

TEST_F(SecureEnclaveApprovalSignerTest, AnApprovalSignedWithTheStoredKeyVerifies) {
    ScriptedPresence making({Answer::typed(kPassphrase), Answer::typed(kPassphrase)});
    const auto made = SecureEnclaveApprovalSigner::create(ApprovalUnlock::passphrase, making, kFastCost);
    ASSERT_EQ(made.publicKeyX963().size(), 65u);

    const auto now = TestSupport::at("2025-03-04T09:15:02.417Z");
    const auto request = SignedApprovalRequest::make(1, "git push origin main", std::nullopt, "nonce-1",
                                                     "2025-03-04T09:15:00.000Z", "2025-03-04T09:25:00.000Z");
    const std::string reason = SignedApproval::promptReason(request.action);
    ScriptedPresence signing({Answer::typed(kPassphrase)});
    SecureEnclaveApprovalSigner signer(made.keyBlob(), reason, signing);
    ASSERT_EQ(signer.publicKeyX963(), made.publicKeyX963());

    const ApprovalSignature signature =
        SignedApproval::sign("A1", request, ApprovalDecision::approve, signer, now);

    EXPECT_EQ(signing.reasons(), std::vector<std::string>{"approve “git push origin main”"});
    ApproverRecord approver;
    approver.deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    approver.name = "This computer";
    approver.publicKey = platform::base64Encode(signer.publicKeyX963());
    approver.addedAt = "2025-03-01T00:00:00.000Z";
    approver.unlock = ApprovalUnlock::passphrase;
    const ApprovalVerdict verdict = SignedApproval::verify("A1", true, "pending", request, signature, request.action,
                                                           {approver}, {}, now);
    EXPECT_TRUE(verdict.isVerified()) << verdict.line();
}

TEST_F(SecureEnclaveApprovalSignerTest, EverySignatureAsksForThePassphraseAgain) {
    ScriptedPresence presence({Answer::typed(kPassphrase)});
    SecureEnclaveApprovalSigner signer(newBlob(), "approve “ls”", presence);
    const Bytes data = platform::bytesOf("payload");
    EXPECT_TRUE(platform::verifyP256(signer.publicKeyX963(), data, signer.signature(data)));
    expectError([&] { signer.signature(data); }, "Not signed: the signing passphrase prompt was cancelled.");
    EXPECT_EQ(presence.reasons(), (std::vector<std::string>{"approve “ls”", "approve “ls”"}));
}

TEST_F(SecureEnclaveApprovalSignerTest, APromptThatDoesNotGiveTheRightPassphraseSignsNothing) {
    const Bytes blob = newBlob();
    struct Case {
        Answer answer;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {Answer::cancel(), "Not signed: the signing passphrase prompt was cancelled."},
        {Answer::typed("wrong passphrase"), "Not signed: the signing passphrase is wrong."},
        {Answer::typed(""), "Not signed: the signing passphrase is wrong."},
    };
    for (const Case& c : cases) {
        ScriptedPresence presence({c.answer});
        SecureEnclaveApprovalSigner signer(blob, "approve “ls”", presence);
        expectError([&] { signer.signature(platform::bytesOf("payload")); }, c.sentence);
    }
}

TEST_F(SecureEnclaveApprovalSignerTest, WithoutATerminalTheTerminalPromptSignsNothing) {
    const Bytes blob = newBlob();
    const std::vector<int> statuses = TestSupport::inChildren(1, [&](int) {
        if (::setsid() < 0) return 3;
        platform::TerminalPresence presence;
        SecureEnclaveApprovalSigner signer(blob, "approve “ls”", presence);
        try {
            signer.signature(platform::bytesOf("payload"));
            return 1;
        } catch (const ApprovalError& error) {
            return error.sentence() == "Not signed: there is no terminal to ask for the signing passphrase." ? 0 : 2;
        }
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
}

TEST_F(SecureEnclaveApprovalSignerTest, AKeyIsMadeOnlyForTheSigningPassphraseAndAnAcceptedAnswer) {
    struct Case {
        ApprovalUnlock unlock;
        std::vector<Answer> answers;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {ApprovalUnlock::biometry, {Answer::typed("a"), Answer::typed("a")},
         "Could not create the key: keys of this computer are opened with the signing passphrase."},
        {ApprovalUnlock::userPresence, {Answer::typed("a"), Answer::typed("a")},
         "Could not create the key: keys of this computer are opened with the signing passphrase."},
        {ApprovalUnlock::passphrase, {Answer::cancel()},
         "Could not create the key: the signing passphrase prompt was cancelled."},
        {ApprovalUnlock::passphrase, {Answer::typed("one"), Answer::typed("two")},
         "Could not create the key: the two signing passphrases differ."},
        {ApprovalUnlock::passphrase, {Answer::typed(""), Answer::typed("")},
         "Could not create the key: the signing passphrase is empty."},
    };
    for (const Case& c : cases) {
        ScriptedPresence presence(c.answers);
        expectError([&] { SecureEnclaveApprovalSigner::create(c.unlock, presence, kFastCost); }, c.sentence);
    }
}

TEST_F(SecureEnclaveApprovalSignerTest, ABlobThatIsNotASealedKeyCannotBeOpened) {
    const platform::Json good = *platform::parseJson(platform::textOf(newBlob()));
    platform::Json newer = good;
    newer["v"] = 2;
    platform::Json hungry = good;
    hungry["n"] = 1 << 24;
    struct Case {
        std::string blob;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"", "This device’s approval key can’t be opened: the key data is empty."},
        {"{\"v\":1", "This device’s approval key can’t be opened: the key data is not a sealed key."},
        {platform::writeJson(newer, platform::JsonLayout::Compact),
         "This device’s approval key can’t be opened: the key was sealed by another version of Quellit."},
        {platform::writeJson(hungry, platform::JsonLayout::Compact),
         "This device’s approval key can’t be opened: the key’s scrypt parameters are out of range."},
    };
    for (const Case& c : cases) {
        ScriptedPresence presence({Answer::typed(kPassphrase)});
        expectError([&] { SecureEnclaveApprovalSigner(platform::bytesOf(c.blob), "approve “ls”", presence); },
                    c.sentence);
        EXPECT_TRUE(presence.reasons().empty());
    }
}

TEST_F(SecureEnclaveApprovalSignerTest, AChangedSealedKeyOrSwappedPublicKeySignsNothing) {
    const Bytes blob = newBlob();
    const platform::Json good = *platform::parseJson(platform::textOf(blob));
    platform::Json changedSeal = good;
    Bytes sealed = *platform::base64Decode(good["sealed"].get<std::string>());
    sealed[sealed.size() / 2] ^= 0x80;
    changedSeal["sealed"] = platform::base64Encode(sealed);
    platform::Json swappedKey = good;
    swappedKey["publicKey"] = platform::base64Encode(platform::P256PrivateKey::generate().publicKeyX963());

    for (const platform::Json& changed : {changedSeal, swappedKey}) {
        ScriptedPresence presence({Answer::typed(kPassphrase)});
        SecureEnclaveApprovalSigner signer(platform::bytesOf(platform::writeJson(changed, platform::JsonLayout::Compact)),
                                           "approve “ls”", presence);
        expectError([&] { signer.signature(platform::bytesOf("payload")); },
                    "Not signed: the signing passphrase is wrong.");
    }
}

TEST_F(SecureEnclaveApprovalSignerTest, SigningInAChildLeavesItNonDumpable) {
    const Bytes blob = newBlob();
    const std::vector<int> statuses = TestSupport::inChildren(1, [&](int) {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) return 2;
        ScriptedPresence presence({Answer::typed(kPassphrase)});
        SecureEnclaveApprovalSigner signer(blob, "approve “ls”", presence);
        signer.signature(platform::bytesOf("payload"));
        return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
}

}  // namespace
