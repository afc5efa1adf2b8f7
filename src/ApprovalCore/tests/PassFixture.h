#pragma once
// Passes signed by a phone whose key lives in memory, and a pass store in a private support
// folder, for the tests of the pass store, its activation, validity and endings.
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/PassTemplate.h"
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/RemoteSignature.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ApprovalCore::testing {

// An eight-hour task pass around fixtureNow: it opened a quarter of an hour before and was
// signed half a minute before fixtureNow.
inline const std::string passFrom = "2025-03-04T09:00:00Z";
inline const std::string passUntil = "2025-03-04T17:00:00Z";
inline const std::string passHome = "/home/ana";

// What the tests change of the workbench pass; everything else is fixed.
struct PassOptions {
    std::string topic = "T7x2";
    std::string repo = "/home/ana/src/app";
    bool subagents = false;
    std::string from = passFrom;
    std::string until = passUntil;
    RemotePassText::Ends ends = RemotePassText::Ends::task;
};

// The workbench pass that the template builds for the options, run by the topic's own runs.
inline RemotePassText workbenchPass(const PassOptions& options = {}) {
    PassFields fields;
    fields.home = passHome;
    fields.topic = options.topic;
    fields.asked = "M88q";
    fields.binding = RemotePassText::Binding::runs(options.topic);
    fields.subagents = options.subagents;
    fields.from = options.from;
    fields.until = options.until;
    fields.ends = options.ends;
    fields.review = "-";
    fields.templateId = "workbench@1";
    fields.params = {{"repo", options.repo}, {"worktrees", options.repo + "-wt"}};
    return PassBuild::build(fields, Unshipped::refuse);
}

// A remote request with its phone signature, as the request processing hands it on.
struct SignedPass {
    std::string id;
    SignedApprovalRequest request;
    ApprovalSignature signature;
};

// The version-3 request for the text, valid for ten minutes from half a minute before the
// signing time, approved by the signer at `signedAt`.
inline SignedPass signPass(TestSigner& signer, const std::string& id, const std::string& text,
                           const std::string& nonce,
                           platform::TimePoint signedAt = platform::addSeconds(fixtureNow, -30)) {
    const auto request = SignedApprovalRequest::make(3, text, std::nullopt, nonce,
                                                     SignedApproval::stamp(platform::addSeconds(signedAt, -30)),
                                                     SignedApproval::stamp(platform::addSeconds(signedAt, 600)));
    ApprovalSignature signature;
    signature.decision = "approve";
    signature.deviceId = signer.deviceId();
    signature.signedAt = SignedApproval::stamp(signedAt);
    // A request that cannot make a payload (a "|" in a field) is signed over nothing: nothing
    // may accept it anyway.
    const auto payload = RemoteSignature::payload(id, request, signature);
    signature.signature = platform::base64Encode(signer.signature(payload.value_or(platform::Bytes{})));
    return {id, request, signature};
}

template <class Records>
std::vector<std::string> ids(const Records& records) {
    std::vector<std::string> result;
    for (const auto& record : records) result.push_back(record.id);
    return result;
}

class PassStoreFixture : public ::testing::Test {
protected:
    ApprovalFolders folders;
    TestSigner phone;
    PassStore store{folders.files};

    std::filesystem::path passes() const { return store.dir(); }
    std::filesystem::path recordFile(const std::string& id) const { return passes() / "active" / (id + ".json"); }

    // The workbench pass of the options, signed by the phone under the id.
    SignedPass sign(const std::string& id, const PassOptions& options = {}) {
        return signPass(phone, id, workbenchPass(options).text(), "nonce-" + id);
    }

    // Turns the signed workbench pass on and gives its record.
    PassRecord turnOn(const std::string& id, const PassOptions& options = {}, platform::TimePoint now = fixtureNow) {
        const auto signedPass = sign(id, options);
        const auto activation = store.activate(id, signedPass.request, signedPass.signature, now);
        EXPECT_EQ(activation.kind, PassStore::Activation::Kind::on) << id << ": " << activation.reason;
        return activation.record.value_or(PassRecord{});
    }

    // Writes a record file the way activation does, whatever the record holds.
    void writeRecord(const std::string& id, const PassRecord& record) const {
        std::filesystem::create_directories(passes() / "active");
        TestSupport::writeText(recordFile(id), PassStore::encode(record.toJson()));
    }

    // The bytes of revoked.json, or "(none)".
    std::string revokedBytes() const {
        const auto url = passes() / "revoked.json";
        return std::filesystem::exists(url) ? TestSupport::readText(url) : "(none)";
    }

    // The endings of revoked.json as "<id>:<why>", in file order.
    std::vector<std::string> endedIds() const {
        std::vector<std::string> result;
        for (const auto& end : store.readEnds()) result.push_back(end.id + ":" + end.why);
        return result;
    }
};

}  // namespace ApprovalCore::testing
