#include "ApprovalCore/PassStore.h"

#include "PassFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;

class PassValidity : public PassStoreFixture {
protected:
    // The record activation would store for the signed pass.
    static PassRecord recordOf(const SignedPass& signedPass) {
        const auto pass = RemotePassText::parse(signedPass.request.action);
        return {signedPass.id,
                signedPass.request.action,
                platform::base64Encode(*RemoteSignature::payload(signedPass.id, signedPass.request, signedPass.signature)),
                signedPass.signature.signature,
                signedPass.signature.deviceId,
                SignedApproval::stamp(fixtureNow),
                pass.topic,
                pass.until};
    }

    // A record whose payload is the given fields joined by "|", signed by the phone.
    PassRecord craftedRecord(const std::vector<std::string>& fields) {
        std::string payload;
        for (const auto& field : fields) payload += (payload.empty() ? "" : "|") + field;
        PassRecord record = recordOf(sign("p-1"));
        record.payload = platform::base64Encode(platform::bytesOf(payload));
        record.signature = platform::base64Encode(phone.signature(platform::bytesOf(payload)));
        return record;
    }

    std::vector<std::string> goodFields(const PassRecord& record) const {
        return {RemoteSignature::tag, record.id, SignedApproval::sha256Hex(record.text), "nonce-1", stampAt(570),
                "approve", stampAt(-30), phone.deviceId()};
    }

    std::vector<ApproverRecord> approvers() const { return {phone.record("Phone")}; }
};

TEST_F(PassValidity, ASignedPassInItsWindowIsValid) {
    const auto record = recordOf(sign("p-1"));
    const auto pass = PassStore::valid(record, approvers(), fixtureNow);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->text(), record.text);
    // A hand-made payload with the same fields holds as well, so the cases below differ in one field only.
    EXPECT_TRUE(PassStore::valid(craftedRecord(goodFields(record)), approvers(), fixtureNow));
}

TEST_F(PassValidity, EachBrokenFieldOfThePayloadFails) {
    const auto record = recordOf(sign("p-1"));
    const std::vector<std::pair<std::string, std::function<void(std::vector<std::string>&)>>> cases = {
        {"tag", [](auto& f) { f[0] = "ostrel-approval-v2"; }},
        {"id", [](auto& f) { f[1] = "p-2"; }},
        {"hash", [](auto& f) { f[2] = SignedApproval::sha256Hex("other"); }},
        {"decision", [](auto& f) { f[5] = "decline"; }},
        {"device", [](auto& f) { f[7] = "0123456789abcdef"; }},
        {"unreadable expiry", [](auto& f) { f[4] = "soon"; }},
        {"unreadable signing time", [](auto& f) { f[6] = "now"; }},
        {"signed after expiry", [](auto& f) { f[6] = stampAt(571); }},
        {"ninth field", [](auto& f) { f[3] = "non|ce"; }},
        {"seven fields", [](auto& f) { f.pop_back(); }},
    };
    for (const auto& [name, change] : cases) {
        auto fields = goodFields(record);
        change(fields);
        EXPECT_FALSE(PassStore::valid(craftedRecord(fields), approvers(), fixtureNow)) << name;
    }
    auto broken = record;
    broken.payload = "not base64!";
    EXPECT_FALSE(PassStore::valid(broken, approvers(), fixtureNow));
}

TEST_F(PassValidity, OnlyTheFirstApproverOfTheDeviceIdCountsAndItsIdMustBeItsKeys) {
    const auto record = recordOf(sign("p-1"));
    TestSigner other;
    auto impostor = other.record("Other");
    impostor.deviceId = phone.deviceId();  // not derived from its own key
    auto renamed = phone.record("Phone");
    renamed.publicKey = other.publicKeyBase64();
    const std::vector<std::pair<std::string, std::vector<ApproverRecord>>> cases = {
        {"no approvers", {}},
        {"another device only", {other.record("Other")}},
        {"first of two with the id is malformed", {impostor, phone.record("Phone")}},
        {"id not derived from the key", {renamed}},
    };
    for (const auto& [name, list] : cases) EXPECT_FALSE(PassStore::valid(record, list, fixtureNow)) << name;
    EXPECT_TRUE(PassStore::valid(record, {other.record("Other"), phone.record("Phone")}, fixtureNow));
}

TEST_F(PassValidity, TheWindowIsCheckedAgainstNowAndTheSigningTime) {
    const auto from = *RemotePassText::date(passFrom);
    const auto until = *RemotePassText::date(passUntil);
    struct Case {
        std::string name;
        platform::TimePoint signedAt;
        platform::TimePoint now;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"starts 120 s ahead", platform::addSeconds(from, -200), platform::addSeconds(from, -120), true},
        {"starts 121 s ahead", platform::addSeconds(from, -200), platform::addSeconds(from, -121), false},
        {"one second before the end", platform::addSeconds(from, 60), platform::addSeconds(until, -1), true},
        {"at the end", platform::addSeconds(from, 60), until, false},
        {"signed 1920 s before the start", platform::addSeconds(from, -1920), from, true},
        {"signed 1921 s before the start", platform::addSeconds(from, -1921), from, false},
    };
    for (const auto& c : cases) {
        const auto signedPass = signPass(phone, "p-1", workbenchPass().text(), "nonce-w", c.signedAt);
        EXPECT_EQ(PassStore::valid(recordOf(signedPass), approvers(), c.now).has_value(), c.valid) << c.name;
    }
}

TEST_F(PassValidity, TheStoredTextMustStillBeTheTemplatesPassForItsOwnRecord) {
    const auto record = recordOf(sign("p-1"));
    const std::vector<std::pair<std::string, std::function<void(PassRecord&)>>> cases = {
        {"until differs from the text", [](PassRecord& r) { r.until = "2025-03-04T16:00:00Z"; }},
        {"topic differs from the text", [](PassRecord& r) { r.topic = "T9"; }},
        {"fractional until", [](PassRecord& r) { r.until = "2025-03-04T17:00:00.000Z"; }},
    };
    for (const auto& [name, change] : cases) {
        auto changed = record;
        change(changed);
        EXPECT_FALSE(PassStore::valid(changed, approvers(), fixtureNow)) << name;
    }
    // A signed text that the template would not build (one allows line more) is never valid.
    const auto extended = signPass(phone, "p-2", workbenchPass().text() + "\nwrite /", "nonce-x");
    EXPECT_FALSE(PassStore::valid(recordOf(extended), approvers(), fixtureNow));
}

TEST_F(PassValidity, ActiveLeavesOutEndedRequestedExpiredAndUnverifiedPasses) {
    turnOn("p-1", {.topic = "T1"});
    turnOn("p-2", {.topic = "T2"});
    turnOn("p-3", {.topic = "T3"});
    turnOn("p-4", {.topic = "T4"});
    EXPECT_EQ(ids(store.active(fixtureNow)), (std::vector<std::string>{"p-1", "p-2", "p-3", "p-4"}));

    ASSERT_TRUE(store.revoke("p-1", "user", fixtureNow));
    TestSupport::writeText(passes() / "revoke-requests.jsonl", "{\"by\":\"user\",\"id\":\"p-2\"}\n");
    // A pending request takes the pass out before any ending is written.
    EXPECT_EQ(ids(store.active(fixtureNow)), (std::vector<std::string>{"p-3", "p-4"}));
    EXPECT_EQ(endedIds(), std::vector<std::string>{"p-1:user"});

    // p-4's signature no longer verifies: only the housekeeping view keeps it.
    auto record = store.records().back();
    record.signature = store.records().front().signature;
    fs::remove(recordFile("p-4"));
    writeRecord("p-4", record);
    EXPECT_EQ(ids(store.active(fixtureNow)), (std::vector<std::string>{"p-3", "p-4"}));
    EXPECT_EQ(ids(store.active(fixtureNow, approvers())), std::vector<std::string>{"p-3"});
    EXPECT_TRUE(store.active(fixtureNow, std::vector<ApproverRecord>{}).empty());

    const auto until = *RemotePassText::date(passUntil);
    EXPECT_TRUE(store.active(until).empty());
    EXPECT_EQ(ids(store.active(platform::addSeconds(until, -1))), (std::vector<std::string>{"p-3", "p-4"}));
}

TEST_F(PassValidity, AnUntilWithFractionalSecondsIsNeverActive) {
    auto record = recordOf(sign("p-1"));
    record.until = "2025-03-04T17:00:00.000Z";
    writeRecord("p-1", record);
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_TRUE(store.active(fixtureNow).empty());
}

TEST_F(PassValidity, UnreadableRevocationsKeepEveryPassOff) {
    turnOn("p-1");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"revoked.json", "{\"revoked\":[{\"id\":"},
        {"revoked.json", "[1]"},
        {"revoke-requests.jsonl", std::string(PassStore::revokeRequestsMaxBytes + 1, '\n')},
    };
    for (const auto& [file, content] : cases) {
        TestSupport::writeText(passes() / file, content);
        EXPECT_TRUE(store.active(fixtureNow).empty()) << file;
        EXPECT_TRUE(store.active(fixtureNow, approvers()).empty()) << file;
        fs::remove(passes() / file);
        EXPECT_EQ(store.active(fixtureNow).size(), 1u);
    }
}

TEST_F(PassValidity, UsesCountTheUseLinesOfThePass) {
    fs::create_directories(passes());
    TestSupport::writeText(passes() / "use-log.jsonl",
                           "{\"kind\":\"use\",\"id\":\"p-1\",\"step\":\"git status\"}\n"
                           "\n"
                           "not json\n"
                           "{\"kind\":\"use\",\"id\":\"p-2\"}\n"
                           "{\"kind\":\"Use\",\"id\":\"p-1\"}\n"
                           "{\"kind\":\"use\",\"id\":1}\n"
                           "[\"use\",\"p-1\"]\n"
                           "{\"id\":\"p-1\",\"kind\":\"use\"}");
    EXPECT_EQ(store.uses("p-1"), 2);
    EXPECT_EQ(store.uses("p-2"), 1);
    EXPECT_EQ(store.uses("p-3"), 0);

    fs::rename(passes() / "use-log.jsonl", passes() / "real-log.jsonl");
    fs::create_symlink(passes() / "real-log.jsonl", passes() / "use-log.jsonl");
    EXPECT_EQ(store.uses("p-1"), 0);
}

TEST_F(PassValidity, RunRecordsTakeOnlyPlainArgumentsAndLiveOneDay) {
    const std::string session = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    struct Refused {
        std::string sessionId, topic, kind;
    };
    const std::vector<Refused> refused = {
        {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", "T1", "pass"},
        {"0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", "T1", "pass"},
        {session, std::string(81, 't'), "pass"},
        {session, "T_1", "pass"},
        {session, "T1", "Pass"},
        {session, "T1", "pass2"},
        {session, "T1", std::string(33, 'k')},
        {session, "T1", ""},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(store.recordRun(r.sessionId, r.topic, r.kind, fixtureNow)) << r.sessionId << " " << r.topic;
    }
    EXPECT_FALSE(fs::exists(passes()));

    const std::string old = "00000000-0000-0000-0000-000000000001";
    const std::string recent = "00000000-0000-0000-0000-000000000002";
    const auto run = [](const std::string& kind, const std::string& startedAt, const std::string& topic) {
        return "{\"kind\":\"" + kind + "\",\"startedAt\":\"" + startedAt + "\",\"topic\":\"" + topic + "\"}";
    };
    fs::create_directories(passes());
    TestSupport::writeText(passes() / "runs.json", "{\"runs\":{\"" + old + "\":" + run("job", stampAt(-86400), "T0") +
                                                       ",\"" + recent + "\":" + run("job", stampAt(-86399), "T9") +
                                                       ",\"" + session + "\":" + run("old", stampAt(-5), "T8") + "}}");
    ASSERT_TRUE(store.recordRun(session, std::string(80, 't'), std::string(32, 'k'), fixtureNow));
    EXPECT_EQ(TestSupport::readText(passes() / "runs.json"),
              "{\"runs\":{\"" + recent + "\":" + run("job", stampAt(-86399), "T9") + ",\"" + session + "\":" +
                  run(std::string(32, 'k'), SignedApproval::stamp(fixtureNow), std::string(80, 't')) + "}}");
    EXPECT_EQ(store.readRuns().at(recent), (PassRun{"T9", "job", stampAt(-86399)}));
    EXPECT_EQ(TestSupport::modeOf(passes() / "runs.json"), 0600u);
    EXPECT_EQ(folders.files.runTopic(session), std::string(80, 't'));
}

TEST_F(PassValidity, ADamagedRunsFileIsKeptAsideBeforeItIsReplaced) {
    const std::string session = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    fs::create_directories(passes());
    TestSupport::writeText(passes() / "runs.json", "{\"runs\":{\"x\":");
    EXPECT_TRUE(store.readRuns().empty());
    ASSERT_TRUE(store.recordRun(session, "T1", "pass", fixtureNow));
    EXPECT_EQ(store.readRuns().size(), 1u);
    std::vector<std::string> asides;
    for (const auto& entry : fs::directory_iterator(passes())) {
        if (entry.path().filename().string().rfind("runs.json.damaged-", 0) == 0) {
            asides.push_back(TestSupport::readText(entry.path()));
        }
    }
    EXPECT_EQ(asides, std::vector<std::string>{"{\"runs\":{\"x\":"});
}

TEST_F(PassValidity, SameScopeComparesWhoAndWhatButNotWhen) {
    const auto base = workbenchPass();
    EXPECT_TRUE(PassStore::sameScope(base, workbenchPass({.from = "2025-03-04T10:00:00Z",
                                                          .until = "2025-03-04T11:00:00Z",
                                                          .ends = RemotePassText::Ends::hours})));
    const std::vector<std::pair<std::string, std::function<void(RemotePassText&)>>> cases = {
        {"params in another order", [](RemotePassText& p) { std::swap(p.params[0], p.params[1]); }},
        {"another repo", [](RemotePassText& p) { p.params[0].value += "2"; }},
        {"another template", [](RemotePassText& p) { p.templateId = "quellit-release@1"; }},
        {"another topic", [](RemotePassText& p) { p.topic = "T9"; }},
        {"a session binding", [](RemotePassText& p) { p.binding = RemotePassText::Binding::session(p.topic); }},
        {"helpers too", [](RemotePassText& p) { p.subagents = true; }},
        {"another home", [](RemotePassText& p) { p.home = "/home/bo"; }},
    };
    for (const auto& [name, change] : cases) {
        auto changed = base;
        change(changed);
        EXPECT_FALSE(PassStore::sameScope(base, changed)) << name;
    }
    auto retitled = base;
    retitled.title = "Another title";
    retitled.asked = "M1";
    retitled.allows.clear();
    EXPECT_TRUE(PassStore::sameScope(base, retitled));
}

}  // namespace
}  // namespace ApprovalCore
