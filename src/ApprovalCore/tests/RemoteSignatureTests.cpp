#include "ApprovalCore/RemoteSignature.h"

#include "ApprovalFilesFixture.h"
#include "PassFixture.h"
#include "PassTextFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using namespace ApprovalCore::testing;

class RemoteSignatureTest : public ::testing::Test {
protected:
    void SetUp() override { folders.writeApprovers({phone.record("Phone")}); }

    // A version-3 request signed by the phone half a minute ago, written to tasks.json.
    SignedApprovalRequest addSigned(const std::string& id, const std::string& action, const std::string& nonce) {
        auto request = SignedApprovalRequest::make(3, action, std::nullopt, nonce, stampAt(-60), stampAt(600));
        ApprovalSignature signature;
        signature.decision = "approve";
        signature.deviceId = phone.deviceId();
        signature.signedAt = stampAt(-30);
        signature.signature = platform::base64Encode(phone.signature(*RemoteSignature::payload(id, request, signature)));
        tasks.push_back(taskWith(id, request, signature));
        folders.writeTasks(tasks);
        return request;
    }

    ApprovalFolders folders;
    TestSigner phone;
    platform::Json tasks = platform::Json::array();
};

TEST_F(RemoteSignatureTest, ScriptRequestVerifiesOnce) {
    const RemoteScriptText::Fields fields{"/bin/zsh", "/tmp", 120, "echo hi\n"};
    const auto request = addSigned("req-script", RemoteScriptText::build(fields), "nonce-script-101");
    const auto parsed = RemoteSignature::script(request);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fields, fields);

    const auto first = folders.files.verifyRemoteAndConsume("req-script", fixtureNow, std::nullopt);
    ASSERT_TRUE(first.isVerified()) << first.reason();
    EXPECT_EQ(first.verifiedValue()->actionHash, SignedApproval::sha256Hex(request.action));
    EXPECT_EQ(first.verifiedValue()->approver.name, "Phone");
    ASSERT_EQ(folders.book().size(), 1u);
    EXPECT_EQ(folders.book()[0].id, "remote:req-script");

    const auto second = folders.files.verifyRemoteAndConsume("req-script", fixtureNow, std::nullopt);
    EXPECT_EQ(second.reason(), "request req-script was already used");
    EXPECT_EQ(folders.book().size(), 1u);
}

TEST_F(RemoteSignatureTest, ScriptTextNotInItsExactFormIsRefusedBeforeTheSignature) {
    const std::string canonical = RemoteScriptText::build({"/bin/zsh", "/tmp", 120, "echo hi\n"});
    const std::string withoutFeed = canonical.substr(0, canonical.size() - 1);
    const std::vector<std::string> texts = {
        "Quellit script v1",
        "Quellit script v1\nshell: /bin/zsh",
        withoutFeed,
        canonical + "echo more\n",
        RemoteScriptText::build({"/bin/sh", "/tmp", 120, "echo hi\n"}),
        RemoteScriptText::build({"/bin/zsh", "/tmp", 5, "echo hi\n"}),
        RemoteScriptText::build({"/bin/zsh", "/tmp/../etc", 120, "echo hi\n"}),
        RemoteScriptText::build({"/bin/zsh", "/tmp", 120, "echo \xE2\x80\xAEhi\n"}),
    };
    int n = 0;
    for (const auto& text : texts) {
        const std::string id = "req-" + std::to_string(n);
        const auto request = addSigned(id, text, "nonce-bad-" + std::to_string(100 + n++));
        EXPECT_EQ(RemoteSignature::script(request), std::nullopt) << text;
        // No signature at all still reports the text, which is checked first.
        const auto verdict = RemoteSignature::verify(id, true, "pending", request, std::nullopt,
                                                     {phone.record("Phone")}, {}, fixtureNow);
        EXPECT_EQ(verdict.reason(), "request " + id + " is not a script request in its exact form") << text;
        EXPECT_EQ(folders.files.verifyRemoteAndConsume(id, fixtureNow, std::nullopt).reason(), verdict.reason());
    }
    EXPECT_TRUE(folders.book().empty());
}

TEST_F(RemoteSignatureTest, EveryKindIsSignableAndPassesAreReadInFull) {
    EXPECT_TRUE(RemoteSignature::isSignable(RemoteKind::rule));
    EXPECT_TRUE(RemoteSignature::isSignable(RemoteKind::script));
    EXPECT_TRUE(RemoteSignature::isSignable(RemoteKind::pass));
    const auto request = addSigned("req-pass", "Quellit pass v1\n", "nonce-pass-0101");
    EXPECT_EQ(folders.files.verifyRemoteAndConsume("req-pass", fixtureNow, std::nullopt).reason(),
              "request req-pass is not a pass Quellit would ask: Quellit can't read this request exactly (the pass "
              "is incomplete). Don't sign it.");
    // A version-1 request never counts as a script, whatever its text.
    auto v1 = request;
    v1.v = 1;
    v1.action = RemoteScriptText::build({"/bin/zsh", "/tmp", 120, "ls"});
    EXPECT_EQ(RemoteSignature::script(v1), std::nullopt);
}

TEST_F(RemoteSignatureTest, APassRequestVerifiesOnceInItsTemplatesFormOnly) {
    const auto pass = workbenchPass();
    const auto request = addSigned("req-pass", pass.text(), "nonce-pass-0102");
    EXPECT_EQ(RemoteSignature::pass(request), pass);
    const auto first = folders.files.verifyRemoteAndConsume("req-pass", fixtureNow, std::nullopt);
    ASSERT_TRUE(first.isVerified()) << first.reason();
    EXPECT_EQ(first.verifiedValue()->actionHash, SignedApproval::sha256Hex(pass.text()));
    ASSERT_EQ(folders.book().size(), 1u);
    EXPECT_EQ(folders.book()[0].id, "remote:req-pass");
    EXPECT_EQ(folders.files.verifyRemoteAndConsume("req-pass", fixtureNow, std::nullopt).reason(),
              "request req-pass was already used");

    // The verifier does not look at the pass's window; the signing device and activation do.
    const auto ended = workbenchPass({.from = "2025-03-04T01:00:00Z", .until = "2025-03-04T09:00:00Z"});
    addSigned("req-ended", ended.text(), "nonce-pass-0103");
    EXPECT_TRUE(folders.files.verifyRemoteAndConsume("req-ended", fixtureNow, std::nullopt).isVerified());
    EXPECT_EQ(RemoteSignature::passProblem(ended.text(), fixtureNow),
              "Quellit refuses this pass: the pass already ended. Don't sign it.");

    // One allow line more than the template builds, or an unshipped template, never verifies.
    auto jobs = PassTextFixture::jobs();
    const std::vector<std::pair<std::string, std::string>> refused = {
        {pass.text() + "\nwrite /", "Quellit refuses this pass: the list doesn't match the template. Don't sign it."},
        {PassBuild::build(jobs, Unshipped::allow).text(),
         "Quellit refuses this pass: unknown template jobs@1. Don't sign it."},
    };
    int n = 0;
    for (const auto& [text, problem] : refused) {
        const std::string id = "req-bad-" + std::to_string(n);
        const auto bad = addSigned(id, text, "nonce-pass-02" + std::to_string(n++));
        EXPECT_EQ(RemoteSignature::pass(bad), std::nullopt);
        EXPECT_EQ(folders.files.verifyRemoteAndConsume(id, fixtureNow, std::nullopt).reason(),
                  "request " + id + " is not a pass Quellit would ask: " + problem);
    }
    EXPECT_EQ(folders.book().size(), 2u);
}

}  // namespace
}  // namespace ApprovalCore
