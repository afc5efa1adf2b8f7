#include "ApprovalCore/PassStore.h"

#include "PassFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;
using Activation = PassStore::Activation;

class PassActivation : public PassStoreFixture {
protected:
    Activation activate(const SignedPass& signedPass, platform::TimePoint now = fixtureNow) {
        return store.activate(signedPass.id, signedPass.request, signedPass.signature, now);
    }
    std::vector<std::string> recordFiles() const {
        std::vector<std::string> names;
        if (!fs::exists(passes() / "active")) return names;
        for (const auto& entry : fs::directory_iterator(passes() / "active")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PassActivation, TurnsASignedPassOnAsOneCompactRecordFile) {
    const auto signedPass = sign("p-1");
    const auto activation = activate(signedPass);
    ASSERT_EQ(activation.kind, Activation::Kind::on) << activation.reason;
    const PassRecord& record = *activation.record;
    EXPECT_EQ(record.id, "p-1");
    EXPECT_EQ(record.text, signedPass.request.action);
    EXPECT_EQ(record.payload,
              platform::base64Encode(*RemoteSignature::payload("p-1", signedPass.request, signedPass.signature)));
    EXPECT_EQ(record.signature, signedPass.signature.signature);
    EXPECT_EQ(record.deviceId, phone.deviceId());
    EXPECT_EQ(record.activatedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(record.topic, "T7x2");
    EXPECT_EQ(record.until, passUntil);

    // Keys sorted, no spaces or line breaks, slashes as they are, no final line feed.
    std::string escapedText;
    for (char c : record.text) escapedText += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(TestSupport::readText(recordFile("p-1")),
              "{\"activatedAt\":\"2025-03-04T09:15:02.417Z\",\"deviceId\":\"" + phone.deviceId() +
                  "\",\"id\":\"p-1\",\"payload\":\"" + record.payload + "\",\"signature\":\"" + record.signature +
                  "\",\"text\":\"" + escapedText + "\",\"topic\":\"T7x2\",\"until\":\"2025-03-04T17:00:00Z\"}");
    EXPECT_NE(escapedText.find("/home/ana/src/app"), std::string::npos);
    EXPECT_EQ(TestSupport::modeOf(recordFile("p-1")), 0600u);
    EXPECT_EQ(TestSupport::modeOf(passes() / "active"), 0700u);
    EXPECT_EQ(store.records(), std::vector<PassRecord>{record});
    EXPECT_TRUE(PassStore::valid(record, {phone.record("Phone")}, fixtureNow));
    EXPECT_EQ(revokedBytes(), "(none)");
}

TEST_F(PassActivation, RefusalsBeforeTheLockTouchNothing) {
    auto badNonce = sign("p-4");
    badNonce.request.nonce = "non|ce";
    struct Case {
        std::string name;
        SignedPass signedPass;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"underscore", sign("p_1"), "the request id is not plain"},
        {"81 characters", sign(std::string(81, 'p')), "the request id is not plain"},
        {"not a pass", signPass(phone, "p-2", workbenchPass().text() + "\r", "n-2"),
         "the signed text is not a pass in its exact form"},
        {"ended at now", signPass(phone, "p-3", workbenchPass({.until = "2025-03-04T09:15:02Z"}).text(), "n-3"),
         "the pass already ended"},
        {"not the template's", signPass(phone, "p-5", workbenchPass().text() + "\nwrite /", "n-5"),
         "the list doesn't match the template"},
        {"payload can't be built", badNonce, "the signature can't be stored"},
    };
    for (const auto& c : cases) EXPECT_EQ(activate(c.signedPass), Activation::refused(c.reason)) << c.name;
    // Not even the folder or its lock file.
    EXPECT_FALSE(fs::exists(passes()));
}

TEST_F(PassActivation, AnEndedPassIsNeverTurnedOnAgain) {
    const auto signedPass = sign("p-1");
    ASSERT_EQ(activate(signedPass).kind, Activation::Kind::on);
    ASSERT_TRUE(store.revoke("p-1", "user", fixtureNow));
    const auto before = revokedBytes();
    EXPECT_EQ(activate(signedPass), Activation::refused("this pass already ended"));
    EXPECT_EQ(revokedBytes(), before);
}

TEST_F(PassActivation, TheSameRequestTwiceFindsItsRecordFile) {
    const auto signedPass = sign("p-1");
    const auto first = activate(signedPass);
    ASSERT_EQ(first.kind, Activation::Kind::on);
    const auto bytes = TestSupport::readText(recordFile("p-1"));
    EXPECT_EQ(activate(signedPass, platform::addSeconds(fixtureNow, 5)),
              Activation::refused("could not store the pass (p-1.json already exists)"));
    EXPECT_EQ(TestSupport::readText(recordFile("p-1")), bytes);

    // A revoke request alone is no ending: the record file still stands in the way.
    TestSupport::writeText(passes() / "revoke-requests.jsonl", "{\"by\":\"user\",\"id\":\"p-1\"}\n");
    EXPECT_EQ(activate(signedPass), Activation::refused("could not store the pass (p-1.json already exists)"));
    EXPECT_EQ(revokedBytes(), "(none)");
}

TEST_F(PassActivation, ANewPassOfTheSameScopeReplacesThoseOnItsTopic) {
    turnOn("p-b");
    turnOn("p-a", {}, fixtureNow);  // a second pass of the same scope replaces p-b already
    EXPECT_EQ(endedIds(), std::vector<std::string>{"p-b:extended"});
    // Bring p-b back by hand to have two active passes of that scope, in file-name order p-a, p-b.
    fs::remove(passes() / "revoked.json");
    turnOn("p-other-topic", {.topic = "T9"});
    const auto activation = activate(sign("p-c", {.from = "2025-03-04T09:10:00Z", .until = "2025-03-04T12:10:00Z",
                                                  .ends = RemotePassText::Ends::hours}));
    ASSERT_EQ(activation.kind, Activation::Kind::on) << activation.reason;
    const auto ends = store.readEnds();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], (PassEnd{"p-a", "2025-03-04T09:15:02.417Z", "extended"}));
    EXPECT_EQ(ends[1], (PassEnd{"p-b", "2025-03-04T09:15:02.417Z", "extended"}));
    EXPECT_EQ(ids(store.active(fixtureNow)), (std::vector<std::string>{"p-c", "p-other-topic"}));
}

TEST_F(PassActivation, AnotherPassOnTheTopicBlocksUnlessItHasTheSameScope) {
    turnOn("p-1");
    const auto before = revokedBytes();
    EXPECT_EQ(activate(sign("p-2", {.repo = "/home/ana/src/web"})), Activation::refused("this topic already has a pass"));
    EXPECT_EQ(activate(sign("p-3", {.subagents = true})), Activation::refused("this topic already has a pass"));
    EXPECT_EQ(revokedBytes(), before);
    EXPECT_EQ(recordFiles(), std::vector<std::string>{"p-1.json"});

    // A stored text that no longer reads is another pass of unknown scope.
    auto record = store.records().front();
    record.id = "p-0";
    record.text = "broken " + record.text;
    writeRecord("p-0", record);
    EXPECT_EQ(activate(sign("p-4")), Activation::refused("this topic already has a pass"));

    // Ended passes and passes of other topics do not count.
    ASSERT_TRUE(store.revoke("p-0", "user", fixtureNow));
    ASSERT_TRUE(store.revoke("p-1", "user", fixtureNow));
    turnOn("p-5", {.topic = "T9", .repo = "/home/ana/src/web"});
    EXPECT_EQ(activate(sign("p-6", {.repo = "/home/ana/src/web"})).kind, Activation::Kind::on);
}

TEST_F(PassActivation, ABareListOfEndingsGainsTheNewOneInTheObjectForm) {
    turnOn("p-1");
    TestSupport::writeText(passes() / "revoked.json",
                           "[{\"at\":\"2025-03-04T08:00:00.000Z\",\"id\":\"p-0\",\"why\":\"time\"}]");
    ASSERT_EQ(activate(sign("p-2")).kind, Activation::Kind::on);
    EXPECT_EQ(revokedBytes(),
              "{\"revoked\":[{\"at\":\"2025-03-04T08:00:00.000Z\",\"id\":\"p-0\",\"why\":\"time\"},"
              "{\"at\":\"2025-03-04T09:15:02.417Z\",\"id\":\"p-1\",\"why\":\"extended\"}]}");
    EXPECT_EQ(TestSupport::modeOf(passes() / "revoked.json"), 0600u);
}

TEST_F(PassActivation, ADamagedListOfEndingsRefusesAndIsKept) {
    fs::create_directories(passes());
    TestSupport::writeText(passes() / "revoked.json", "{\"revoked\":[{\"id\":\"p-1\",");
    EXPECT_EQ(activate(sign("p-1")), Activation::refused("could not store the pass (revoked.json is damaged)"));
    EXPECT_EQ(revokedBytes(), "{\"revoked\":[{\"id\":\"p-1\",");
    EXPECT_TRUE(recordFiles().empty());
}

TEST_F(PassActivation, PassesKeptOffByALostRequestFileStillHoldTheirTopic) {
    turnOn("p-1");
    TestSupport::writeText(passes() / "revoke-requests.jsonl",
                           std::string(PassStore::revokeRequestsMaxBytes + 1, '\n'));
    ASSERT_TRUE(store.active(fixtureNow).empty());
    EXPECT_EQ(activate(sign("p-2", {.repo = "/home/ana/src/web"})), Activation::refused("this topic already has a pass"));
    ASSERT_EQ(activate(sign("p-3")).kind, Activation::Kind::on);
    EXPECT_EQ(endedIds(), std::vector<std::string>{"p-1:extended"});
    fs::remove(passes() / "revoke-requests.jsonl");
    EXPECT_EQ(ids(store.active(fixtureNow)), std::vector<std::string>{"p-3"});
}

TEST_F(PassActivation, ALinkedPassesFolderIsRefused) {
    fs::create_directories(folders.temp / "elsewhere");
    fs::create_directory_symlink(folders.temp / "elsewhere", passes());
    EXPECT_EQ(activate(sign("p-1")), Activation::refused("could not store the pass (passes is not a plain folder)"));
    EXPECT_FALSE(fs::exists(folders.temp / "elsewhere/active"));
}

TEST_F(PassActivation, RacingActivationsOnOneTopicLeaveOnePassActive) {
    std::vector<SignedPass> signedPasses;
    for (int i = 0; i < 4; ++i) signedPasses.push_back(sign("p-" + std::to_string(i)));
    const auto statuses = TestSupport::inChildren(4, [&](int index) {
        return activate(signedPasses[static_cast<std::size_t>(index)]).kind == Activation::Kind::on ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>(4, 0));
    EXPECT_EQ(store.active(fixtureNow).size(), 1u);
    EXPECT_EQ(store.readEnds().size(), 3u);
}

}  // namespace
}  // namespace ApprovalCore
