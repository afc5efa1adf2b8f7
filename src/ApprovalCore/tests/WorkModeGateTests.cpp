// The gate that accepts or refuses a signature made by a Work-mode key before its action is
// applied: the request as tasks.json holds it, every refusal in its order (each leaving the
// ledger as it was), the clock's bounds, the ledger's sessions, and what an acceptance records.
#include "ApprovalCore/WorkModeGate.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;

const std::string unlock = "Unlock gmail-quomo for 5 minutes: check the schedule";
const std::string session = "0123456789abcdef0123456789abcdef";

// One Work-mode signature with its attestation, as the Mac's Work mode service made it at
// fixtureNow, and everything the gate is asked with.
struct Scenario {
    TestSigner key;
    WorkModeGate::Request request;
    ApprovalSignature signature;
    WorkModeAttestation attestation;
    std::vector<ApproverRecord> approvers{key.record("Mac · Work mode", ApprovalUnlock::userPresence, std::nullopt)};
    WorkModeLedger ledger;
    platform::TimePoint now = fixtureNow;
    bool released = true;

    explicit Scenario(std::int64_t seq = 3) {
        WorkModeAttestation::Signing in;
        in.id = "T-9";
        in.request = SignedApprovalRequest::make(1, unlock, std::nullopt, "nonce-9", stampAt(-10), stampAt(600));
        in.risk = WorkModeRisk{1, "other", {}};
        in.sessionId = session;
        in.seq = seq;
        in.sessionStartedAt = platform::addSeconds(fixtureNow, -600);
        in.now = fixtureNow;
        auto made = WorkModeAttestation::signApproval(in, key);
        signature = made.approval;
        attestation = made.attestation;
        request.id = "T-9";
        request.found = true;
        request.state = "pending";
        request.signedRequest = in.request;
        request.risk = in.risk;
        request.title = "Read the schedule";
    }

    // Signs the attestation again after a test changed it.
    void resign() {
        if (auto payload = attestation.payload()) attestation.signature = platform::base64Encode(key.signature(*payload));
    }
    void setTimes(double attestedAt, double expiresAt) {
        attestation.attestedAt = stampAt(attestedAt);
        attestation.expiresAt = stampAt(expiresAt);
        resign();
    }

    WorkModeGate::Verdict check() {
        return WorkModeGate::check(request, signature, attestation, approvers, ledger, now, released, {}, nullptr,
                                   WorkModePolicy::standard(), std::nullopt);
    }
};

WorkModeLedger::Device deviceWith(const std::string& latestSession, const std::string& state, double issuedAt,
                                  std::optional<std::string> reason = "-") {
    WorkModeLedger::Device device;
    device.latestSession = latestSession;
    device.latestState = state;
    device.latestIssuedAt = stampAt(issuedAt);
    device.latestReason = std::move(reason);
    return device;
}

// A request of that id that no task has.
WorkModeGate::Request requestNamed(const std::string& id) {
    WorkModeGate::Request request;
    request.id = id;
    return request;
}

// --- reading the request ---

TEST(WorkModeGateRequest, ReadsTheFirstTaskWithTheIdAndItsApproval) {
    const Scenario s;
    const Json signedJson = s.request.signedRequest->toJson();
    const Json tasks = Json::array({
        "not an object",
        {{"id", 9}},
        {{"id", "T-9"},
         {"title", "Read the schedule"},
         {"approval",
          {{"state", "pending"},
           {"signed", signedJson},
           {"risk", {{"v", 1}, {"declared", "other"}, {"classified", Json::array()}}},
           {"question", "Open it?"},
           {"details", 7},
           {"choices", nullptr},
           {"widget", ""},
           {"touchOnly", true},
           {"table", {{"headers", Json::array({"Day", "Hours"})}, {"rows", Json::array({Json::array({"Mon", "2"})})}}}}}},
        {{"id", "T-9"}, {"title", "a later task with the same id"}},
    });
    const auto request = WorkModeGate::Request::from(tasks, "T-9");
    EXPECT_TRUE(request.found);
    EXPECT_EQ(request.title, "Read the schedule");
    EXPECT_EQ(request.state, "pending");
    EXPECT_EQ(request.signedRequest, s.request.signedRequest);
    EXPECT_EQ(request.risk, (WorkModeRisk{1, "other", {}}));
    EXPECT_EQ(request.question, "Open it?");
    EXPECT_FALSE(request.details);
    EXPECT_TRUE(request.hasChoices);  // a "choices" key counts whatever its value
    EXPECT_FALSE(request.hasWidget);  // an empty widget does not
    EXPECT_TRUE(request.touchOnly);
    EXPECT_TRUE(request.table);

    const auto missing = WorkModeGate::Request::from(tasks, "T-0");
    EXPECT_EQ(missing, requestNamed("T-0"));
    EXPECT_FALSE(WorkModeGate::Request::from(Json::object(), "T-9").found);

    Json stringSigned = tasks;
    stringSigned[2]["approval"]["signed"] = signedJson.dump();
    stringSigned[2]["approval"]["risk"] = {{"v", 1}};
    const auto noSigned = WorkModeGate::Request::from(stringSigned, "T-9");
    EXPECT_FALSE(noSigned.signedRequest);
    EXPECT_FALSE(noSigned.risk);

    Json noApproval = Json::array({{{"id", "T-9"}, {"approval", "yes"}}});
    const auto bare = WorkModeGate::Request::from(noApproval, "T-9");
    EXPECT_TRUE(bare.found);
    EXPECT_FALSE(bare.state || bare.hasChoices || bare.touchOnly);
}

// --- refusals, one step at a time ---

TEST(WorkModeGate, AcceptsAKnownSafeAttestedSignature) {
    Scenario s;
    const auto verdict = s.check();
    ASSERT_TRUE(verdict.accepted()) << verdict.reason().value_or("");
    EXPECT_EQ(verdict, WorkModeGate::Verdict::accept(s.key.deviceId(), session));
    EXPECT_TRUE(s.ledger.wasAccepted(s.key.deviceId(), "T-9", "nonce-9"));
    EXPECT_EQ(s.ledger.acceptedSessionId(s.key.deviceId(), "T-9", "nonce-9"), session);
    const auto& device = s.ledger.devices.at(s.key.deviceId());
    EXPECT_EQ(device.latestSession, session);
    EXPECT_EQ(device.latestIssuedAt, s.attestation.attestedAt);
    EXPECT_EQ(device.latestState, "active");
    EXPECT_EQ(device.latestReason, "-");
    EXPECT_TRUE(device.hasSeen(session, 3));

    // The same attestation again, with the request still pending, is a replay.
    const WorkModeLedger after = s.ledger;
    EXPECT_EQ(s.check().reason(), "replayed Work mode attestation (counter 3)");
    EXPECT_EQ(s.ledger, after);
}

TEST(WorkModeGate, RefusesInOrderAndLeavesTheLedgerAsItWas) {
    const std::string agentsRemote = "Agents’ and remote requests always need your touch.";
    struct Case {
        const char* name;
        std::function<void(Scenario&)> change;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"not released, even for a request that does not exist",
         [](Scenario& s) {
             s.released = false;
             s.request = requestNamed("nope");
         },
         "Work mode isn’t available in this version."},
        {"gone", [](Scenario& s) { s.request.found = false; }, "the request is gone"},
        {"no state", [](Scenario& s) { s.request.state.reset(); }, "the request is not pending (unknown)"},
        {"decided", [](Scenario& s) { s.request.state = "approved"; }, "the request is not pending (approved)"},
        {"not signed", [](Scenario& s) { s.request.signedRequest.reset(); },
         "only signed requests can be approved by Work mode"},
        {"an agent's request", [](Scenario& s) { s.request.signedRequest->v = 2; }, agentsRemote},
        {"a remote request", [](Scenario& s) { s.request.signedRequest->v = 3; }, agentsRemote},
        {"an agent's command, even with choices",
         [](Scenario& s) {
             s.request.signedRequest->details = "Command, exactly as it will run:\n" + unlock;
             s.request.hasChoices = true;
         },
         "Agents’ commands always need your touch."},
        {"choices, even with a widget",
         [](Scenario& s) {
             s.request.hasChoices = true;
             s.request.hasWidget = true;
         },
         "This card asks you to choose. It needs your touch."},
        {"a widget", [](Scenario& s) { s.request.hasWidget = true; }, "This card signs in place. It needs your touch."},
        {"touch only", [](Scenario& s) { s.request.touchOnly = true; }, "This request asks for your touch."},
        {"no risk record", [](Scenario& s) { s.request.risk.reset(); },
         "This request has no risk check (asked by an older Quellit). It needs your touch."},
        {"money in the question", [](Scenario& s) { s.request.question = "Pay the invoice?"; },
         "Money always needs your touch."},
        {"an unknown action", [](Scenario& s) { s.request.signedRequest->action = "make deploy"; },
         "Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or deploy of an allowed "
         "repo, listed scripts). This one needs your touch."},
        {"attestation version 1, before the decision is looked at",
         [](Scenario& s) {
             s.attestation.v = 1;
             s.signature.decision = "decline";
         },
         "unknown attestation format"},
        {"no session start", [](Scenario& s) { s.attestation.sessionStartedAt.reset(); }, "unknown attestation format"},
        {"an unreadable session start", [](Scenario& s) { s.attestation.sessionStartedAt = "at noon"; },
         "unknown attestation format"},
        {"a decline", [](Scenario& s) { s.signature.decision = "decline"; }, "Work mode only approves"},
        {"different devices", [](Scenario& s) { s.attestation.deviceId = "feedfeedfeedfeed"; },
         "the attestation and the signature name different devices"},
        {"not enrolled",
         [](Scenario& s) {
             s.attestation.deviceId = "feedfeedfeedfeed";
             s.signature.deviceId = "feedfeedfeedfeed";
         },
         "device feedfeedfeedfeed is not enrolled"},
        {"an entry whose id is not its key's",
         [](Scenario& s) {
             s.attestation.deviceId = "feedfeedfeedfeed";
             s.signature.deviceId = "feedfeedfeedfeed";
             s.approvers[0].deviceId = "feedfeedfeedfeed";
         },
         "the approvers entry for feedfeedfeedfeed is malformed"},
        {"an entry whose key is not a key",
         [](Scenario& s) {
             const auto junk = platform::bytesOf("not a key");
             s.approvers[0].publicKey = platform::base64Encode(junk);
             s.approvers[0].deviceId = SignedApproval::deviceId(junk);
             s.attestation.deviceId = s.approvers[0].deviceId;
             s.signature.deviceId = s.approvers[0].deviceId;
         },
         "the approvers entry for " + SignedApproval::deviceId(platform::bytesOf("not a key")) + " is malformed"},
        {"another request id", [](Scenario& s) { s.attestation.requestId = "T-8"; },
         "the attestation is for another request"},
        {"another nonce", [](Scenario& s) { s.attestation.nonce = "nonce-8"; }, "the attestation is for another request"},
        {"another action", [](Scenario& s) { s.attestation.actionHash = SignedApproval::sha256Hex("x"); },
         "the attestation is for another request"},
        {"signedAt one character off", [](Scenario& s) { s.attestation.signedAt.back() = 'X'; },
         "the attestation is for another request"},
        {"the attestation's signature of another text", [](Scenario& s) { s.attestation.seq = 4; },
         "the attestation’s signature does not match Mac · Work mode’s key"},
        {"the attestation's signature not base64", [](Scenario& s) { s.attestation.signature = "**"; },
         "the attestation’s signature does not match Mac · Work mode’s key"},
    };
    for (const auto& c : cases) {
        Scenario s;
        s.ledger.devices["other"] = deviceWith("s0", "active", -1);
        c.change(s);
        const WorkModeLedger before = s.ledger;
        EXPECT_EQ(s.check().reason(), c.reason) << c.name;
        EXPECT_EQ(s.ledger, before) << c.name;
    }
}

TEST(WorkModeGate, AnApprovalThatDoesNotVerifyIsNamedWithTheVerifiersLine) {
    Scenario s;
    s.signature.signature = platform::base64Encode(platform::bytesOf("not a signature"));
    const auto reason = s.check().reason();
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->rfind("the approval does not verify: NOT VERIFIED: ", 0), 0u) << *reason;
    EXPECT_TRUE(s.ledger.devices.empty());
}

TEST(WorkModeGate, HoldsTheAttestationToTheClock) {
    const std::string tooLong = "the attestation asks to live too long";
    const std::string notWith = "the attestation was not made with the signature";
    const std::string future = "the attestation is dated in the future";
    const std::string old = "the Work mode heartbeat is older than 20 s";
    const std::string ancient = "that Work mode session is older than 3 hours";
    struct Case {
        const char* name;
        std::function<void(Scenario&)> change;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"unreadable expiry", [](Scenario& s) { s.attestation.expiresAt = "later"; s.resign(); },
         "the attestation has unreadable times"},
        {"lifetime 20.5 s", [](Scenario& s) { s.setTimes(0, 20.5); }, std::nullopt},
        {"lifetime 20.6 s", [](Scenario& s) { s.setTimes(0, 20.6); }, tooLong},
        {"expiring as it is made", [](Scenario& s) { s.setTimes(0, 0); }, tooLong},
        {"attested 2 s before the signature", [](Scenario& s) { s.setTimes(-2, 18); }, std::nullopt},
        {"attested 2 s after the signature", [](Scenario& s) { s.setTimes(2, 22); }, std::nullopt},
        {"attested 2.1 s after the signature", [](Scenario& s) { s.setTimes(2.1, 22.1); }, notWith},
        {"attested 5 s ahead of now", [](Scenario& s) { s.now = platform::addSeconds(fixtureNow, -5); }, std::nullopt},
        {"attested 5.1 s ahead of now", [](Scenario& s) { s.now = platform::addSeconds(fixtureNow, -5.1); }, future},
        {"checked 25 s after", [](Scenario& s) { s.now = platform::addSeconds(fixtureNow, 25); }, std::nullopt},
        {"checked 25.1 s after", [](Scenario& s) { s.now = platform::addSeconds(fixtureNow, 25.1); }, old},
        {"checked 5.1 s after a short expiry",
         [](Scenario& s) {
             s.setTimes(0, 10);
             s.now = platform::addSeconds(fixtureNow, 15.1);
         },
         old},
        {"session started 10,799 s before", [](Scenario& s) { s.attestation.sessionStartedAt = stampAt(-10799); s.resign(); },
         std::nullopt},
        {"session started 10,800 s before", [](Scenario& s) { s.attestation.sessionStartedAt = stampAt(-10800); s.resign(); },
         ancient},
        {"session starting 5 s after", [](Scenario& s) { s.attestation.sessionStartedAt = stampAt(5); s.resign(); },
         std::nullopt},
        {"session starting 6 s after", [](Scenario& s) { s.attestation.sessionStartedAt = stampAt(6); s.resign(); },
         ancient},
        {"counter 0", [](Scenario& s) { s.attestation.seq = 0; s.resign(); }, "bad Work mode counter"},
    };
    for (const auto& c : cases) {
        Scenario s;
        c.change(s);
        const auto verdict = s.check();
        EXPECT_EQ(verdict.reason(), c.reason) << c.name;
        EXPECT_EQ(verdict.accepted(), !c.reason) << c.name;
        if (c.reason) {
            EXPECT_TRUE(s.ledger.devices.empty()) << c.name;
        }
    }
}

// --- the ledger's sessions ---

TEST(WorkModeGate, AskTheLedgerAboutTheSession) {
    struct Case {
        const char* name;
        std::function<WorkModeLedger::Device()> device;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"session ended on lock",
         [] {
             auto d = deviceWith(session, "paused", -1, "lock");
             d.ended[session] = stampAt(-1);
             return d;
         },
         "that Work mode session already ended (lock)"},
        {"session ended without a reason",
         [] {
             WorkModeLedger::Device d;
             d.ended[session] = stampAt(-1);
             return d;
         },
         "that Work mode session already ended (ended)"},
        {"counter already used",
         [] {
             auto d = deviceWith(session, "active", -1);
             d.see(session, 3);
             return d;
         },
         "replayed Work mode attestation (counter 3)"},
        {"paused after the signature", [] { return deviceWith(session, "paused", 1, "idle"); },
         "Work mode was paused after this signature"},
        {"stopped after the signature, no state",
         [] {
             auto d = deviceWith(session, "x", 1);
             d.latestState.reset();
             return d;
         },
         "Work mode was stopped after this signature"},
        {"a newer session after the signature", [] { return deviceWith("newer", "active", 1); },
         "a newer Work mode session replaced this one"},
        {"active after the signature", [] { return deviceWith(session, "active", 1); }, std::nullopt},
        {"paused before the signature", [] { return deviceWith(session, "paused", -1); }, std::nullopt},
    };
    for (const auto& c : cases) {
        Scenario s;
        s.ledger.devices[s.key.deviceId()] = c.device();
        const WorkModeLedger before = s.ledger;
        EXPECT_EQ(s.check().reason(), c.reason) << c.name;
        if (c.reason) {
            EXPECT_EQ(s.ledger, before) << c.name;
        }
    }
}

TEST(WorkModeGate, AnOlderSessionOfTheDeviceIsReplacedAndItsAcceptancesBurned) {
    Scenario s;
    const std::string id = s.key.deviceId();
    s.ledger.devices[id] = deviceWith("older", "active", -3);
    const auto earlier = WorkModeLedger::requestKey(id, "T-1", "n1");
    s.ledger.accepted[earlier] = stampAt(-4);
    s.ledger.acceptedSession[earlier] = "older";

    ASSERT_TRUE(s.check().accepted());
    const auto& device = s.ledger.devices.at(id);
    EXPECT_EQ(device.latestSession, session);
    EXPECT_EQ(device.ended.at("older"), SignedApproval::stamp(fixtureNow));
    EXPECT_FALSE(s.ledger.wasAccepted(id, "T-1", "n1"));
    EXPECT_TRUE(s.ledger.wasAccepted(id, "T-9", "nonce-9"));
}

TEST(WorkModeGate, ALaterReportOfTheSameSessionKeepsTheLatestFields) {
    Scenario s;
    const std::string id = s.key.deviceId();
    auto device = deviceWith(session, "active", 2, "-");
    device.deviceName = "Ana's phone";
    s.ledger.devices[id] = device;
    ASSERT_TRUE(s.check().accepted());
    const auto& after = s.ledger.devices.at(id);
    EXPECT_EQ(after.latestIssuedAt, stampAt(2));
    EXPECT_EQ(after.deviceName, "Ana's phone");
    EXPECT_TRUE(after.ended.empty());
    EXPECT_TRUE(after.hasSeen(session, 3));
}

}  // namespace
}  // namespace ApprovalCore
