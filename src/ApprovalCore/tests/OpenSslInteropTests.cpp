// Approvals signed by the openssl command verify here, and ours verify with openssl.
#include "ApprovalCore/SignedApproval.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using testing::TestSigner;
using TestSupport::run;
namespace SA = SignedApproval;

const platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

bool haveOpenSsl() { return run({"openssl", "version"}).exitCode == 0; }

platform::Bytes readBytes(const TestSupport::fs::path& path) { return platform::bytesOf(TestSupport::readText(path)); }

// A P-256 SubjectPublicKeyInfo in PEM around a 65-byte X9.63 key.
std::string publicKeyPem(const platform::Bytes& x963) {
    static const char* header = "3059301306072a8648ce3d020106082a8648ce3d030107034200";
    platform::Bytes der;
    for (const char* p = header; *p; p += 2) der.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    der.insert(der.end(), x963.begin(), x963.end());
    const std::string body = platform::base64Encode(der);
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + "\n";
    return pem + "-----END PUBLIC KEY-----\n";
}

SignedApprovalRequest request() {
    return SignedApprovalRequest::make(2, "git push origin main", std::nullopt, "f3a9c1d2e4b5", SA::stamp(now),
                                       SA::stamp(platform::addSeconds(now, 600)));
}

TEST(OpenSslInterop, ApprovalSignedByOpenSslVerifiesAsAWhole) {
    if (!haveOpenSsl()) GTEST_SKIP() << "The openssl command is not installed, so there is no outside signer.";
    TestSupport::TempDir dir;
    const auto key = dir / "key.pem";
    const auto pub = dir / "pub.der";
    ASSERT_EQ(run({"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key}).exitCode, 0);
    const auto exported = run({"openssl", "ec", "-in", key, "-pubout", "-outform", "DER", "-out", pub});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const platform::Bytes spki = readBytes(pub);
    ASSERT_GE(spki.size(), 65u);
    const platform::Bytes x963(spki.end() - 65, spki.end());

    ApproverRecord approver;
    approver.deviceId = SA::deviceId(x963);
    approver.name = "OpenSSL key";
    approver.publicKey = platform::base64Encode(x963);
    approver.addedAt = SA::stamp(now);
    approver.unlock = ApprovalUnlock::passphrase;

    const auto req = request();
    ApprovalSignature signature;
    signature.decision = "approve";
    signature.deviceId = approver.deviceId;
    signature.signedAt = SA::stamp(platform::addSeconds(now, 5));
    TestSupport::writeText(dir / "payload", platform::textOf(SA::canonicalPayload(
                                                "T-1", SA::sha256Hex(req.action), req.nonce, req.expiresAt,
                                                signature.decision, signature.signedAt, signature.deviceId, req.v)));
    const auto signedByOpenSsl =
        run({"openssl", "dgst", "-sha256", "-sign", key, "-out", dir / "sig.der", dir / "payload"});
    ASSERT_EQ(signedByOpenSsl.exitCode, 0) << signedByOpenSsl.output;
    signature.signature = platform::base64Encode(readBytes(dir / "sig.der"));

    const auto verdict = SA::verify("T-1", true, "approved", req, signature, req.action, {approver}, {},
                                    platform::addSeconds(now, 10));
    EXPECT_TRUE(verdict.isVerified()) << verdict.line();
    EXPECT_EQ(verdict.line(), "VERIFIED T-1 approved by OpenSSL key with signing passphrase at " +
                                  signature.signedAt + " for sha256:" + req.actionHash);

    ApprovalSignature moved = signature;
    moved.signedAt = SA::stamp(platform::addSeconds(now, 6));
    EXPECT_EQ(SA::verify("T-1", true, "approved", req, moved, req.action, {approver}, {}, now).reason(),
              "the signature does not match OpenSSL key's key for this request");
}

TEST(OpenSslInterop, OurSignatureVerifiesWithOpenSsl) {
    if (!haveOpenSsl()) GTEST_SKIP() << "The openssl command is not installed, so there is no outside verifier.";
    TestSupport::TempDir dir;
    TestSigner signer;
    const auto req = request();
    const auto signature = SA::sign("T-1", req, ApprovalDecision::approve, signer, now);
    const auto payload = SA::canonicalPayload("T-1", req.actionHash, req.nonce, req.expiresAt, signature.decision,
                                              signature.signedAt, signature.deviceId, req.v);
    TestSupport::writeText(dir / "payload", platform::textOf(payload));
    TestSupport::writeText(dir / "sig.der", platform::textOf(*platform::base64Decode(signature.signature)));
    TestSupport::writeText(dir / "pub.pem", publicKeyPem(signer.publicKeyX963()));

    const auto good = run({"openssl", "dgst", "-sha256", "-verify", dir / "pub.pem", "-signature", dir / "sig.der",
                           dir / "payload"});
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_NE(good.output.find("Verified OK"), std::string::npos) << good.output;

    TestSupport::writeText(dir / "payload", platform::textOf(payload) + "\n");
    const auto bad = run({"openssl", "dgst", "-sha256", "-verify", dir / "pub.pem", "-signature", dir / "sig.der",
                          dir / "payload"});
    EXPECT_NE(bad.exitCode, 0) << bad.output;
}

TEST(OpenSslInterop, EnrollmentProofVerifiesWithOpenSsl) {
    if (!haveOpenSsl()) GTEST_SKIP() << "The openssl command is not installed, so there is no outside verifier.";
    TestSupport::TempDir dir;
    TestSigner signer;
    const auto made = SA::enrollment("Phone", "abcd efgh", std::nullopt, std::nullopt, signer, now);
    TestSupport::writeText(dir / "payload", "ostrel-enroll-v1|" + made.deviceId + "|" + made.publicKey + "|ABCDEFGH");
    TestSupport::writeText(dir / "sig.der", platform::textOf(*platform::base64Decode(made.proof)));
    TestSupport::writeText(dir / "pub.pem", publicKeyPem(signer.publicKeyX963()));
    const auto result = run({"openssl", "dgst", "-sha256", "-verify", dir / "pub.pem", "-signature",
                             dir / "sig.der", dir / "payload"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
}  // namespace ApprovalCore
