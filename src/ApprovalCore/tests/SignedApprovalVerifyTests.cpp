// Verification of one stored approval against one presented action, and the verdict line.
#include "ApprovalCore/SignedApproval.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <functional>

namespace ApprovalCore {
namespace {

using testing::TestSigner;
namespace SA = SignedApproval;

const platform::TimePoint baseNow = TestSupport::at("2025-03-04T09:15:02.417Z");
const std::string theAction = "git push origin main";
const std::string theNonce = "0123456789abcdefXYZ";

TestSigner& ana() {
    static TestSigner signer;
    return signer;
}
TestSigner& bob() {
    static TestSigner signer;
    return signer;
}

std::string stampAfter(double seconds) { return SA::stamp(platform::addSeconds(baseNow, seconds)); }

// Signs the canonical text directly, so that tests can sign what the signing rules refuse.
ApprovalSignature signedBy(TestSigner& signer, const std::string& id, const SignedApprovalRequest& request,
                           const std::string& decision, const std::string& signedAt) {
    ApprovalSignature signature;
    signature.decision = decision;
    signature.deviceId = signer.deviceId();
    signature.signedAt = signedAt;
    const auto payload = SA::canonicalPayload(id, SA::sha256Hex(request.action), request.nonce, request.expiresAt,
                                              decision, signedAt, signature.deviceId, request.v);
    signature.signature = platform::base64Encode(signer.signature(payload));
    return signature;
}

struct Inputs {
    std::string id = "T-7";
    bool found = true;
    std::optional<std::string> state = "approved";
    std::optional<SignedApprovalRequest> request;
    std::optional<ApprovalSignature> signature;
    std::string action = theAction;
    std::vector<ApproverRecord> approvers;
    std::set<std::string> used = {"another-nonce"};
    platform::TimePoint now = baseNow;

    Inputs() {
        request = SignedApprovalRequest::make(2, theAction, std::nullopt, theNonce, stampAfter(-60),
                                              stampAfter(600));
        approvers = {bob().record("Bob's laptop"), ana().record("Ana's phone")};
        resign("approve", stampAfter(-30));
    }
    void resign(const std::string& decision, const std::string& signedAt, TestSigner& signer = ana()) {
        signature = signedBy(signer, id, *request, decision, signedAt);
    }
    ApprovalVerdict verify() const {
        return SA::verify(id, found, state, request, signature, action, approvers, used, now);
    }
};

struct Case {
    const char* what;
    std::function<void(Inputs&)> change;
    std::string refusal;  // empty when the approval must verify
};

const std::string anaId = ana().deviceId();
const std::string theHash = SA::sha256Hex(theAction);

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"sound approval", [](Inputs&) {}, ""},
        // 1
        {"unknown id, no request", [](Inputs& in) { in.found = false; in.request.reset(); in.signature.reset(); },
         "no approval request with id T-7"},
        {"unknown id, everything else sound", [](Inputs& in) { in.found = false; },
         "no approval request with id T-7"},
        // 2
        {"no request", [](Inputs& in) { in.request.reset(); },
         "request T-7 is not a signed request (it was asked without an action)"},
        // 3
        {"format 3, validly signed",
         [](Inputs& in) { in.request->v = 3; in.resign("approve", stampAfter(-30)); },
         "request T-7 uses an unknown format (v3)"},
        {"format 0 with a wrong action", [](Inputs& in) { in.request->v = 0; in.action = "ls"; },
         "request T-7 uses an unknown format (v0)"},
        {"format -1", [](Inputs& in) { in.request->v = -1; }, "request T-7 uses an unknown format (v-1)"},
        // 4
        {"action with a trailing line feed", [](Inputs& in) { in.action += "\n"; },
         "the action does not match the one requested (sha256:" + SA::sha256Hex(theAction + "\n") + " vs sha256:" +
             theHash + ")"},
        {"wrong action of a request never signed",
         [](Inputs& in) { in.action = "rm -rf /"; in.signature.reset(); in.state = "pending"; },
         "the action does not match the one requested (sha256:" + SA::sha256Hex(std::string_view("rm -rf /")) +
             " vs sha256:" + theHash + ")"},
        {"wrong action against an upper-case stored hash",
         [](Inputs& in) { in.action = "ls"; in.request->actionHash = platform::uppercased(theHash); },
         "the action does not match the one requested (sha256:" + SA::sha256Hex(std::string_view("ls")) +
             " vs sha256:" + theHash + ")"},
        // 5, 6
        {"denied without signature", [](Inputs& in) { in.signature.reset(); in.state = "denied"; },
         "request T-7 was declined"},
        {"pending without signature", [](Inputs& in) { in.signature.reset(); in.state = "pending"; },
         "request T-7 has no signature (state: pending)"},
        {"approved without signature", [](Inputs& in) { in.signature.reset(); },
         "request T-7 has no signature (state: approved)"},
        {"no state, no signature", [](Inputs& in) { in.signature.reset(); in.state.reset(); },
         "request T-7 has no signature (state: unknown)"},
        // 7
        {"signer not enrolled", [](Inputs& in) { in.approvers = {bob().record("Bob's laptop")}; },
         "signed by an unknown device (" + anaId + "); enroll it with ostrel-approve enroll"},
        {"no approvers at all", [](Inputs& in) { in.approvers.clear(); },
         "signed by an unknown device (" + anaId + "); enroll it with ostrel-approve enroll"},
        // 8
        {"key that is not base64", [](Inputs& in) { in.approvers[1].publicKey = "not base64!"; },
         "the approvers.json entry for " + anaId + " is malformed"},
        {"device id that does not derive from the key",
         [](Inputs& in) { in.approvers[1].publicKey = bob().publicKeyBase64(); },
         "the approvers.json entry for " + anaId + " is malformed"},
        {"first of two entries with the same id has the wrong key",
         [](Inputs& in) {
             ApproverRecord wrong = in.approvers[1];
             wrong.publicKey = bob().publicKeyBase64();
             in.approvers.insert(in.approvers.begin(), wrong);
         },
         "the approvers.json entry for " + anaId + " is malformed"},
        {"65 bytes that are no point on the curve",
         [](Inputs& in) {
             platform::Bytes junk(65, 0x11);
             junk[0] = 0x04;
             ApproverRecord record = ana().record("Junk");
             record.publicKey = platform::base64Encode(junk);
             record.deviceId = SA::deviceId(junk);
             in.approvers = {record};
             in.signature->deviceId = record.deviceId;
         },
         "the approvers.json entry for " + SA::deviceId([] { platform::Bytes j(65, 0x11); j[0] = 0x04; return j; }()) +
             " is malformed"},
        {"key cut to 64 bytes",
         [](Inputs& in) {
             platform::Bytes cut = ana().publicKeyX963();
             cut.pop_back();
             in.approvers[1].publicKey = platform::base64Encode(cut);
             in.approvers[1].deviceId = SA::deviceId(cut);
             in.signature->deviceId = SA::deviceId(cut);
         },
         "the approvers.json entry for " + [] {
             platform::Bytes cut = ana().publicKeyX963();
             cut.pop_back();
             return SA::deviceId(cut);
         }() + " is malformed"},
        // 9
        {"signed by another key under this device's id",
         [](Inputs& in) {
             in.resign("approve", stampAfter(-30), bob());
             in.signature->deviceId = anaId;
         },
         "the signature does not match Ana's phone's key for this request"},
        {"signature that is not base64", [](Inputs& in) { in.signature->signature = "%%%"; },
         "the signature does not match Ana's phone's key for this request"},
        {"signature that is not DER",
         [](Inputs& in) { in.signature->signature = platform::base64Encode(platform::Bytes(70, 0x30)); },
         "the signature does not match Ana's phone's key for this request"},
        {"DER signature with a trailing byte",
         [](Inputs& in) {
             auto der = *platform::base64Decode(in.signature->signature);
             der.push_back(0);
             in.signature->signature = platform::base64Encode(der);
         },
         "the signature does not match Ana's phone's key for this request"},
        {"signing time changed after signing", [](Inputs& in) { in.signature->signedAt = stampAfter(-29); },
         "the signature does not match Ana's phone's key for this request"},
        {"signature of another id", [](Inputs& in) { in.id = "T-8"; },
         "the signature does not match Ana's phone's key for this request"},
        {"id with a separator", [](Inputs& in) { in.id = "T|7"; },
         "the signature does not match Ana's phone's key for this request"},
        {"empty nonce", [](Inputs& in) { in.request->nonce = ""; },
         "the signature does not match Ana's phone's key for this request"},
        {"approval turned into a decline", [](Inputs& in) { in.signature->decision = "decline"; },
         "the signature does not match Ana's phone's key for this request"},
        {"stored hash differs but signature covers the action",
         [](Inputs& in) { in.request->actionHash = platform::uppercased(theHash); }, ""},
        // 10
        {"valid decline", [](Inputs& in) { in.resign("decline", stampAfter(-30)); },
         "request T-7 was declined on Ana's phone"},
        {"valid signature of another word", [](Inputs& in) { in.resign("Approve", stampAfter(-30)); },
         "request T-7 was declined on Ana's phone"},
        {"valid decline of an expired request",
         [](Inputs& in) { in.request->expiresAt = stampAfter(-1); in.resign("decline", stampAfter(-30)); },
         "request T-7 was declined on Ana's phone"},
        // 11
        {"unreadable expiry",
         [](Inputs& in) { in.request->expiresAt = "soon"; in.resign("approve", stampAfter(-30)); },
         "request T-7 has unreadable times"},
        {"unreadable signing time", [](Inputs& in) { in.resign("approve", "2025-03-04"); },
         "request T-7 has unreadable times"},
        // 12
        {"expired a millisecond ago", [](Inputs& in) { in.now = platform::addSeconds(baseNow, 600.001); },
         "request T-7 expired at " + stampAfter(600)},
        {"expiry written without fractions, as stored",
         [](Inputs& in) {
             in.request->expiresAt = "2025-03-04T09:20:00Z";
             in.resign("approve", stampAfter(-30));
             in.now = TestSupport::at("2025-03-04T09:20:00.001Z");
         },
         "request T-7 expired at 2025-03-04T09:20:00Z"},
        {"expired and already used",
         [](Inputs& in) { in.now = platform::addSeconds(baseNow, 700); in.used.insert(theNonce); },
         "request T-7 expired at " + stampAfter(600)},
        {"now exactly at the expiry", [](Inputs& in) { in.now = platform::addSeconds(baseNow, 600); }, ""},
        // 13
        {"signed a millisecond after the expiry",
         [](Inputs& in) {
             in.resign("approve", stampAfter(600.001));
             in.now = platform::addSeconds(baseNow, 600);
         },
         "request T-7 was signed after it expired"},
        {"signed exactly at the expiry",
         [](Inputs& in) {
             in.resign("approve", stampAfter(600));
             in.now = platform::addSeconds(baseNow, 600);
         },
         ""},
        // 14
        {"signed 121 s in the future", [](Inputs& in) { in.resign("approve", stampAfter(121)); },
         "request T-7 is signed in the future (" + stampAfter(121) + ")"},
        {"signed 120 s in the future", [](Inputs& in) { in.resign("approve", stampAfter(120)); }, ""},
        // 15
        {"valid for 1920 s after signing",
         [](Inputs& in) {
             in.request->expiresAt = stampAfter(1920);
             in.resign("approve", stampAfter(0));
         },
         ""},
        {"valid for 1921 s after signing",
         [](Inputs& in) {
             in.request->expiresAt = stampAfter(1921);
             in.resign("approve", stampAfter(0));
         },
         "request T-7 was valid for more than 30 minutes"},
        // 16
        {"nonce already used", [](Inputs& in) { in.used.insert(theNonce); },
         "request T-7 was already used (nonce 0123456789ab…)"},
        {"short nonce already used",
         [](Inputs& in) {
             in.request->nonce = "abc";
             in.resign("approve", stampAfter(-30));
             in.used.insert("abc");
         },
         "request T-7 was already used (nonce abc…)"},
        {"Work-mode key verifies like any approver",
         [](Inputs& in) { in.approvers[1].workParent = bob().deviceId(); }, ""},
        {"format 1", [](Inputs& in) { in.request->v = 1; in.resign("approve", stampAfter(-30)); }, ""},
    };
    return all;
}

TEST(SignedApprovalVerify, EveryCheckInItsOrder) {
    for (const auto& c : cases()) {
        Inputs in;
        c.change(in);
        const ApprovalVerdict verdict = in.verify();
        if (c.refusal.empty()) {
            EXPECT_TRUE(verdict.isVerified()) << c.what << ": " << verdict.line();
            EXPECT_EQ(verdict.reason(), "") << c.what;
        } else {
            EXPECT_FALSE(verdict.isVerified()) << c.what;
            EXPECT_EQ(verdict.reason(), c.refusal) << c.what;
            EXPECT_EQ(verdict.line(), "NOT VERIFIED: " + c.refusal) << c.what;
            EXPECT_EQ(verdict.verifiedValue(), nullptr) << c.what;
        }
    }
}

TEST(SignedApprovalVerify, VerifiedVerdictCarriesTheApprovalAndChangesNothing) {
    Inputs in;
    in.request->actionHash = platform::uppercased(theHash);
    const Inputs before = in;
    const ApprovalVerdict verdict = in.verify();
    ASSERT_TRUE(verdict.isVerified()) << verdict.line();
    const auto* v = verdict.verifiedValue();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, "T-7");
    EXPECT_EQ(v->approver, ana().record("Ana's phone"));
    EXPECT_EQ(v->signedAt, stampAfter(-30));
    EXPECT_EQ(v->actionHash, theHash);
    EXPECT_EQ(v->nonce, theNonce);
    EXPECT_EQ(verdict.line(), "VERIFIED T-7 approved by Ana's phone with Touch ID, Apple Watch or password at " +
                                  stampAfter(-30) + " for sha256:" + theHash);
    EXPECT_EQ(in.used, before.used);
    EXPECT_EQ(in.approvers, before.approvers);
    EXPECT_EQ(in.request, before.request);
}

TEST(SignedApprovalVerify, ApprovalSignedBySignWithPlainStampsVerifies) {
    Inputs in;
    in.request->expiresAt = "2025-03-04T09:25:00Z";
    in.signature = SA::sign(in.id, *in.request, ApprovalDecision::approve, ana(), baseNow);
    EXPECT_TRUE(in.verify().isVerified()) << in.verify().line();
}

TEST(ApprovalVerdictLine, WordsEachKindOfApprover) {
    ApproverRecord approver = ana().record("Mac", ApprovalUnlock::passphrase, std::nullopt);
    const auto verified = [&] {
        return ApprovalVerdict::verified({"A1", approver, "2025-03-04T09:15:02.417Z", theHash, theNonce});
    };
    EXPECT_EQ(verified().line(),
              "VERIFIED A1 approved by Mac with signing passphrase at 2025-03-04T09:15:02.417Z for sha256:" + theHash);
    approver.unlock.reset();
    EXPECT_EQ(verified().line(),
              "VERIFIED A1 approved by Mac with an unknown method at 2025-03-04T09:15:02.417Z for sha256:" + theHash);
    approver.workParent = "0123456789abcdef";
    EXPECT_EQ(verified().line(), "VERIFIED A1 approved by Mac (auto-signed while present, no touch) at "
                                 "2025-03-04T09:15:02.417Z for sha256:" + theHash);
    EXPECT_EQ(verified().line().find(theNonce), std::string::npos);
    EXPECT_EQ(ApprovalVerdict::rejected("why").line(), "NOT VERIFIED: why");
    EXPECT_FALSE(ApprovalVerdict::rejected("why").isVerified());
}

}  // namespace
}  // namespace ApprovalCore
