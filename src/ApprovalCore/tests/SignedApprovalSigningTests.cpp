// Device ids, fingerprints, the signing prompt, what must not be approved, signing, and the
// approver records and unlock words shown beside each device.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::TestSigner;
namespace SA = SignedApproval;

// A key whose id and fingerprint were worked out with an independent SHA-256.
const std::string knownKeyBase64 =
    "BASq7HNjVybyE/uKnmTaO4Yy5BSVqUTQBFtSLrpyQPrVh9kxV5iqo6W6AXdXh87QXqr3tOCfyB1tGqVG6DZdUl0=";

class FailingSigner : public ApprovalSigner {
public:
    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    platform::Bytes signature(const platform::Bytes&) override {
        throw ApprovalError::secureEnclave("Not signed: the person cancelled");
    }

private:
    platform::P256PrivateKey key_ = platform::P256PrivateKey::generate();
};

TEST(SignedApprovalSigning, DeviceIdAndFingerprintOfAKnownKey) {
    const auto key = *platform::base64Decode(knownKeyBase64);
    EXPECT_EQ(SA::deviceId(key), "fdf5f83b6baa6ee0");
    EXPECT_EQ(SA::fingerprint(key), "FDF5 F83B 6BAA 6EE0 00AB 0069 50F1 23E8");
}

TEST(SignedApprovalSigning, FingerprintIsAlwaysEightGroupsOfFourUpperCaseDigits) {
    for (int i = 0; i < 20; ++i) {
        const TestSigner signer;
        const std::string fingerprint = SA::fingerprint(signer.publicKeyX963());
        ASSERT_EQ(fingerprint.size(), 39u);
        for (size_t p = 0; p < fingerprint.size(); ++p) {
            if (p % 5 == 4) {
                EXPECT_EQ(fingerprint[p], ' ') << fingerprint;
            } else {
                EXPECT_TRUE(std::isdigit(fingerprint[p]) || (fingerprint[p] >= 'A' && fingerprint[p] <= 'F'))
                    << fingerprint;
            }
        }
        EXPECT_EQ(signer.deviceId().size(), 16u);
    }
}

TEST(SignedApprovalSigning, PromptReasonShowsTheFirstLineEscapedAndCut) {
    const std::string letters100(100, 'a');
    const std::string letters80(80, 'b');
    // Each of these characters is two scalars, so counting scalars would cut them early.
    auto jamo = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "\u1100\u1161";
        return text;
    };
    struct Case {
        std::string action;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"git push origin main", "approve “git push origin main”"},
        {"ls\nrm -rf x", "approve “ls …”"},
        {letters100, "approve “" + std::string(79, 'a') + "…”"},
        {letters100 + "\nsecond line", "approve “" + std::string(79, 'a') + "…”"},
        {letters80, "approve “" + letters80 + "”"},
        {jamo(81), "approve “" + jamo(79) + "…”"},
        {jamo(80), "approve “" + jamo(80) + "”"},
        {"  git status \n\n", "approve “git status”"},
        {"\n\n  make\t\r\nmake install", "approve “make …”"},
        {"echo a\tb  \r\nnext", "approve “echo a\tb …”"},
        {"one\u2028two", "approve “one …”"},
        {"one\u2029two", "approve “one …”"},
        {"one\u0085two", "approve “one …”"},
        {"one\vtwo", "approve “one …”"},
        {"one\ftwo", "approve “one …”"},
        {"one\rtwo", "approve “one …”"},
        {"   \n ", "approve “”"},
        {"cat a\u202Eb", "approve “cat a⟨U+202E⟩b …”"},
        {"x\u200By", "approve “x⟨U+200B⟩y …”"},
    };
    for (const auto& c : cases) EXPECT_EQ(SA::promptReason(c.action), c.reason) << c.action;
}

TEST(SignedApprovalSigning, PromptReasonNeverExceedsEightyCharactersInsideTheQuotes) {
    std::string hidden;
    for (int i = 0; i < 30; ++i) hidden += "\u200B";
    const std::string reason = SA::promptReason(hidden);
    const std::string inner = reason.substr(std::string("approve “").size(),
                                            reason.size() - std::string("approve “").size() - std::string("”").size());
    EXPECT_EQ(platform::characterCount(inner), 80u);
    EXPECT_TRUE(platform::endsWith(inner, "…"));
}

const platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

SignedApprovalRequest soundRequest(int v = 2) {
    return SignedApprovalRequest::make(v, "git push origin main", std::nullopt, "nonce-1", SA::stamp(now),
                                       SA::stamp(platform::addSeconds(now, 300)));
}

TEST(SignedApprovalSigning, ProblemNamesTheFirstRuleThatFails) {
    struct Case {
        const char* what;
        std::string id;
        SignedApprovalRequest request;
        std::optional<std::string> problem;
    };
    auto with = [](auto change) {
        SignedApprovalRequest request = soundRequest();
        change(request);
        return request;
    };
    auto expiringIn = [&](double seconds) {
        return with([&](SignedApprovalRequest& r) { r.expiresAt = SA::stamp(platform::addSeconds(now, seconds)); });
    };
    const std::string format = "Update Quellit to sign this: the request uses a newer format than this app knows.";
    const std::string mismatch =
        "The action doesn’t match its fingerprint. Don’t approve it; ask Claude to send it again.";
    const SignedApprovalRequest allWrong = SignedApprovalRequest::make(3, "", "x", "", "", "never");
    const std::vector<Case> cases = {
        {"sound", "T-1", soundRequest(), std::nullopt},
        {"format 1", "T-1", soundRequest(1), std::nullopt},
        {"format 3, all wrong", "", allWrong, format},
        {"format 0", "T-1", soundRequest(0), format},
        {"empty action", "T-1", with([](SignedApprovalRequest& r) { r.action = ""; }), "This request has no action to approve."},
        {"spaces only", "T-1", with([](SignedApprovalRequest& r) { r.action = "   "; r.actionHash = SA::sha256Hex(std::string_view("   ")); }), std::nullopt},
        {"hash of another action", "T-1", with([](SignedApprovalRequest& r) { r.action = "git push --force"; }), mismatch},
        {"upper-case hash", "T-1", with([](SignedApprovalRequest& r) { r.actionHash = platform::uppercased(r.actionHash); }), std::nullopt},
        {"unreadable expiry", "T-1", with([](SignedApprovalRequest& r) { r.expiresAt = "2025-03-04"; }), "This request has no valid expiry."},
        {"expiry equal to now", "T-1", expiringIn(0), "This request expired."},
        {"expiry in the past", "T-1", expiringIn(-60), "This request expired."},
        {"expiry 1920 s ahead", "T-1", expiringIn(1920), std::nullopt},
        {"expiry 1920.001 s ahead", "T-1", expiringIn(1920.001), "This request asks to stay valid for more than 30 minutes."},
        {"empty nonce", "T-1", with([](SignedApprovalRequest& r) { r.nonce = ""; }), "This request is incomplete."},
        {"empty id", "", soundRequest(), "This request is incomplete."},
    };
    for (const auto& c : cases) EXPECT_EQ(SA::problem(c.id, c.request, now), c.problem) << c.what;
}

// The signature verifies over exactly the canonical text of the given tag.
void expectSignedText(const ApprovalSignature& signature, const TestSigner& signer, const std::string& text) {
    const auto der = platform::base64Decode(signature.signature);
    ASSERT_TRUE(der);
    EXPECT_TRUE(platform::verifyP256(signer.publicKeyX963(), platform::bytesOf(text), *der)) << text;
}

TEST(SignedApprovalSigning, SignCoversTheCanonicalTextWithAFreshActionHash) {
    TestSigner signer;
    SignedApprovalRequest request = soundRequest();
    const std::string hash = request.actionHash;
    request.actionHash = platform::uppercased(hash);
    const auto signature = SA::sign("T-1", request, ApprovalDecision::approve, signer, now);
    EXPECT_EQ(signature.decision, "approve");
    EXPECT_EQ(signature.deviceId, signer.deviceId());
    EXPECT_EQ(signature.signedAt, "2025-03-04T09:15:02.417Z");
    expectSignedText(signature, signer,
                     "ostrel-approval-v2|T-1|" + hash + "|nonce-1|" + request.expiresAt +
                         "|approve|2025-03-04T09:15:02.417Z|" + signer.deviceId());
}

TEST(SignedApprovalSigning, ApprovalOfARequestWithAProblemIsRefused) {
    TestSigner signer;
    SignedApprovalRequest request = soundRequest();
    request.expiresAt = SA::stamp(platform::addSeconds(now, -1));
    try {
        SA::sign("T-1", request, ApprovalDecision::approve, signer, now);
        FAIL() << "an expired request was signed";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error, ApprovalError::refused("This request expired."));
    }
}

TEST(SignedApprovalSigning, DeclineIsSignedWithoutTheProblemCheck) {
    TestSigner signer;
    for (const std::string expiry : {"not a time", "2020-01-01T00:00:00Z"}) {
        SignedApprovalRequest request = soundRequest();
        request.expiresAt = expiry;
        const auto signature = SA::sign("T-1", request, ApprovalDecision::decline, signer, now);
        EXPECT_EQ(signature.decision, "decline");
        expectSignedText(signature, signer,
                         "ostrel-approval-v2|T-1|" + request.actionHash + "|nonce-1|" + expiry +
                             "|decline|2025-03-04T09:15:02.417Z|" + signer.deviceId());
    }
}

TEST(SignedApprovalSigning, DeclineOfARemoteRequestUsesTheRemoteTag) {
    TestSigner signer;
    const auto request = soundRequest(3);
    const auto signature = SA::sign("R-9", request, ApprovalDecision::decline, signer, now);
    expectSignedText(signature, signer,
                     "ostrel-approval-v3-remote|R-9|" + request.actionHash + "|nonce-1|" + request.expiresAt +
                         "|decline|2025-03-04T09:15:02.417Z|" + signer.deviceId());
}

TEST(SignedApprovalSigning, DeclineWithABadFieldIsRefused) {
    TestSigner signer;
    SignedApprovalRequest request = soundRequest();
    request.nonce = "a|b";
    EXPECT_THROW(
        {
            try {
                SA::sign("T-1", request, ApprovalDecision::decline, signer, now);
            } catch (const ApprovalError& error) {
                EXPECT_EQ(error, ApprovalError::refused(
                                     "a field of the request is empty or contains “|” or a line break"));
                throw;
            }
        },
        ApprovalError);
}

TEST(SignedApprovalSigning, SignerErrorPassesThroughUnchanged) {
    FailingSigner signer;
    try {
        SA::sign("T-1", soundRequest(), ApprovalDecision::approve, signer, now);
        FAIL() << "a failing signer produced a signature";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error, ApprovalError::secureEnclave("Not signed: the person cancelled"));
    }
}

TEST(ApproverRecordJson, OptionalFieldsReadLeniently) {
    const Json full = {{"deviceId", "fdf5f83b6baa6ee0"}, {"name", "Phone"},      {"publicKey", knownKeyBase64},
                       {"addedAt", "2025-03-04T09:15:02.417Z"}, {"biometry", "faceID"}, {"unlock", "userPresence"},
                       {"workParent", "0123456789abcdef"}};
    const auto record = ApproverRecord::fromJson(full);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->biometry, ApprovalBiometry::faceID);
    EXPECT_EQ(record->unlock, ApprovalUnlock::userPresence);
    EXPECT_EQ(record->workParent, "0123456789abcdef");
    EXPECT_EQ(record->toJson(), full);

    Json odd = full;
    odd["biometry"] = "irisID";
    odd["unlock"] = 2;
    odd["workParent"] = false;
    const auto lenient = ApproverRecord::fromJson(odd);
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->biometry);
    EXPECT_FALSE(lenient->unlock);
    EXPECT_FALSE(lenient->workParent);
    const Json written = lenient->toJson();
    EXPECT_FALSE(written.contains("biometry") || written.contains("unlock") || written.contains("workParent"));

    for (const char* key : {"deviceId", "name", "publicKey", "addedAt"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_FALSE(ApproverRecord::fromJson(missing)) << key;
        Json mistyped = full;
        mistyped[key] = 7;
        EXPECT_FALSE(ApproverRecord::fromJson(mistyped)) << key;
    }
}

TEST(ApprovalUnlockWords, LabelOfEveryUnlockAndBiometry) {
    using B = ApprovalBiometry;
    using U = ApprovalUnlock;
    struct Case {
        std::optional<B> biometry;
        std::optional<U> unlock;
        std::string words;
    };
    const std::vector<Case> cases = {
        {B::touchID, U::userPresence, "Touch ID, Apple Watch or password"},
        {B::faceID, U::userPresence, "Face ID, Apple Watch or password"},
        {B::opticID, U::userPresence, "Optic ID, Apple Watch or password"},
        {std::nullopt, U::userPresence, "Apple Watch or password"},
        {B::faceID, U::biometry, "Face ID"},
        {B::touchID, std::nullopt, "Touch ID"},
        {B::opticID, std::nullopt, "Optic ID"},
        {std::nullopt, U::biometry, "an unknown method"},
        {std::nullopt, std::nullopt, "an unknown method"},
        {std::nullopt, U::passphrase, "signing passphrase"},
        {B::touchID, U::passphrase, "signing passphrase"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Unlock::label(c.biometry, c.unlock), c.words) << c.words;
        ApproverRecord record;
        record.biometry = c.biometry;
        record.unlock = c.unlock;
        EXPECT_EQ(record.methodLabel(), c.words);
    }
}

TEST(ApprovalUnlockWords, ButtonLabelPrefersTheBiometryUsableNow) {
    using B = ApprovalBiometry;
    using U = ApprovalUnlock;
    struct Case {
        std::optional<U> unlock;
        std::optional<B> now;
        std::optional<B> enrolled;
        std::string words;
    };
    const std::vector<Case> cases = {
        {U::userPresence, B::faceID, B::touchID, "Face ID"},
        {U::userPresence, std::nullopt, B::touchID, "Apple Watch or password"},
        {U::biometry, B::opticID, B::touchID, "Optic ID"},
        {U::biometry, std::nullopt, B::faceID, "Face ID"},
        {std::nullopt, std::nullopt, std::nullopt, "Touch ID"},
        {U::passphrase, std::nullopt, std::nullopt, "Signing passphrase"},
    };
    for (const auto& c : cases) EXPECT_EQ(Unlock::buttonLabel(c.unlock, c.now, c.enrolled), c.words) << c.words;
}

TEST(ApprovalUnlockWords, RawWordsRoundTripAndUnknownWordsAreAbsent) {
    for (auto b : {ApprovalBiometry::touchID, ApprovalBiometry::faceID, ApprovalBiometry::opticID}) {
        EXPECT_EQ(biometryFromString(toString(b)), b);
    }
    for (auto u : {ApprovalUnlock::biometry, ApprovalUnlock::userPresence, ApprovalUnlock::passphrase}) {
        EXPECT_EQ(unlockFromString(toString(u)), u);
    }
    EXPECT_EQ(toString(ApprovalUnlock::passphrase), "passphrase");
    EXPECT_FALSE(biometryFromString("TouchID"));
    EXPECT_FALSE(unlockFromString("password"));
    EXPECT_TRUE(Unlock::isAvailable(ApprovalUnlock::passphrase));
    EXPECT_FALSE(Unlock::isAvailable(ApprovalUnlock::biometry));
}

}  // namespace
}  // namespace ApprovalCore
