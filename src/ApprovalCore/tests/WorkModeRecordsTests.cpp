// The Work-mode records the approval files read: enrolled Work-mode keys, allow rules and
// policy, the ledger's read-only questions, the preview switch and the verifier's check.
#include "ApprovalCore/WorkApproverRecord.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::endorsedWorkKey;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;

// --- enrolled Work-mode keys ---

TEST(WorkApproverRecord, EndorsementTextJoinsTheFieldsUnderItsTag) {
    EXPECT_EQ(platform::textOf(*WorkApproverRecord::endorsementPayload("d", "k", "p", "t")),
              "quellit-workmode-key-v1|d|k|p|t");
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) {
        EXPECT_FALSE(WorkApproverRecord::endorsementPayload("d", "k", bad, "t")) << bad;
    }
}

TEST(WorkApproverRecord, CountsAsAnApproverUnderItsEndorsingParent) {
    TestSigner mac, work;
    ApproverRecord parent = mac.record("Ana's Mac");
    const WorkApproverRecord record = endorsedWorkKey(work, mac);

    const auto entry = record.approver({mac.record("someone else", ApprovalUnlock::passphrase), parent});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->deviceId, work.deviceId());
    EXPECT_EQ(entry->publicKey, work.publicKeyBase64());
    EXPECT_EQ(entry->addedAt, record.addedAt);
    EXPECT_EQ(entry->name, "someone else \u00B7 Work mode");  // the first parent with that device id
    EXPECT_FALSE(entry->biometry.has_value());
    EXPECT_EQ(entry->unlock, ApprovalUnlock::userPresence);
    EXPECT_EQ(entry->workParent, mac.deviceId());
}

TEST(WorkApproverRecord, GivesNothingWhenTheEndorsementDoesNotHold) {
    TestSigner mac, work, other;
    const ApproverRecord parent = mac.record("Mac");
    const WorkApproverRecord good = endorsedWorkKey(work, mac);

    ApproverRecord reenrolled = other.record("Mac");  // same name, a new key and device id
    ApproverRecord sameIdAsWork = other.record("impostor");
    sameIdAsWork.deviceId = work.deviceId();
    ApproverRecord parentWithWrongKey = parent;
    parentWithWrongKey.publicKey = other.publicKeyBase64();

    struct Case {
        const char* name;
        WorkApproverRecord record;
        std::vector<ApproverRecord> parents;
    };
    std::vector<Case> cases = {
        {"no parents", good, {}},
        {"parent enrolled again with a new key", good, {reenrolled}},
        {"a touch approver shares the Work key's device id", good, {parent, sameIdAsWork}},
        {"parent's key does not match its device id", good, {parentWithWrongKey}},
    };
    WorkApproverRecord swapped = good;
    swapped.publicKey = other.publicKeyBase64();
    cases.push_back({"public key swapped", swapped, {parent}});
    WorkApproverRecord edited = good;
    edited.endorsedAt = "2025-03-01T08:00:01.000Z";
    cases.push_back({"endorsedAt edited", edited, {parent}});
    WorkApproverRecord notBase64 = good;
    notBase64.endorsement = "not base64!";
    cases.push_back({"endorsement not base64", notBase64, {parent}});
    WorkApproverRecord notAKey = good;
    notAKey.publicKey = platform::base64Encode(platform::bytesOf("short"));
    notAKey.deviceId = SignedApproval::deviceId(platform::bytesOf("short"));
    cases.push_back({"not a P-256 key", notAKey, {parent}});
    WorkApproverRecord selfEndorsed = endorsedWorkKey(work, work);
    cases.push_back({"endorsed by a key that is not enrolled", selfEndorsed, {parent}});

    for (const auto& c : cases) {
        EXPECT_FALSE(c.record.approver(c.parents)) << c.name;
    }
    EXPECT_TRUE(good.approver({parent}));
}

TEST(WorkApproverRecord, DecodesOnlyWithAllSixTexts) {
    TestSigner mac, work;
    const WorkApproverRecord record = endorsedWorkKey(work, mac);
    EXPECT_EQ(WorkApproverRecord::fromJson(record.toJson()), record);
    for (const char* key : {"deviceId", "publicKey", "addedAt", "parentDeviceId", "endorsedAt", "endorsement"}) {
        Json json = record.toJson();
        json.erase(key);
        EXPECT_FALSE(WorkApproverRecord::fromJson(json)) << key;
        json[key] = 7;
        EXPECT_FALSE(WorkApproverRecord::fromJson(json)) << key;
    }
}

// --- allow rules and policy ---

TEST(WorkModeAllowRule, MakeLowerCasesHashesWhileDecodingKeepsThem) {
    const auto made = WorkModeAllowRule::make("~/x.sh", "/h/x.sh", "ABCD", std::nullopt, "bash", "EF01");
    EXPECT_EQ(made.sha256, "abcd");
    EXPECT_EQ(made.treeSHA256, "ef01");
    EXPECT_EQ(made.toJson(), (Json{{"path", "~/x.sh"}, {"file", "/h/x.sh"}, {"sha256", "abcd"},
                                   {"interpreter", "bash"}, {"treeSHA256", "ef01"}}));

    const auto decoded = WorkModeAllowRule::fromJson({{"path", "p"}, {"file", "f"}, {"sha256", "ABCD"}});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sha256, "ABCD");
    EXPECT_FALSE(decoded->note || decoded->interpreter || decoded->treeSHA256);
    EXPECT_FALSE(WorkModeAllowRule::fromJson({{"path", "p"}, {"file", "f"}}));
    EXPECT_FALSE(WorkModeAllowRule::fromJson({{"path", "p"}, {"file", "f"}, {"sha256", "a"}, {"note", 3}}));
}

TEST(WorkModePolicy, StandardPolicyHasTheBuiltInValues) {
    const auto& p = WorkModePolicy::standard();
    EXPECT_EQ(p.touchOnlyRepos, (std::vector<std::string>{"Morvathen/vostra-app", "Kestrow/vostra-app"}));
    EXPECT_EQ(p.touchOnlyPaths, std::vector<std::string>{"~/.config/tolvane/"});
    EXPECT_TRUE(p.vercelProjects.empty());
    EXPECT_EQ(p.owners, (std::vector<std::string>{"Kestrow", "Morvathen"}));
    EXPECT_EQ(p.mergeRepos, std::vector<std::string>{"Kestrow/Ostrel"});
    ASSERT_TRUE(p.vercelLinks);
    EXPECT_TRUE(p.vercelLinks->empty());
    ASSERT_TRUE(p.touchOnlyVercelProjects);
    EXPECT_TRUE(p.touchOnlyVercelProjects->empty());
    EXPECT_FALSE(p.aiChatSites);
    EXPECT_EQ(WorkModePolicy::fromJson(p.toJson()), p);
}

TEST(WorkModePolicy, DecodingNeedsTheFourListsAndReadsTheRestWhenPresent) {
    const Json four = {{"touchOnlyRepos", {"a/b"}}, {"touchOnlyPaths", Json::array()},
                       {"vercelProjects", Json::array()}, {"owners", {"me"}}};
    const auto plain = WorkModePolicy::fromJson(four);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->mergeRepos || plain->vercelLinks || plain->touchOnlyVercelProjects || plain->aiChatSites);
    EXPECT_EQ(plain->toJson(), four);

    Json full = four;
    full["mergeRepos"] = Json::array();
    full["vercelLinks"] = {{"~/site", "org/prj"}};
    full["aiChatSites"] = {"chat.example"};
    const auto decoded = WorkModePolicy::fromJson(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mergeRepos, std::vector<std::string>{});
    EXPECT_EQ(decoded->vercelLinks->at("~/site"), "org/prj");
    EXPECT_EQ(decoded->toJson(), full);

    for (const char* key : {"touchOnlyRepos", "touchOnlyPaths", "vercelProjects", "owners"}) {
        Json missing = four;
        missing.erase(key);
        EXPECT_FALSE(WorkModePolicy::fromJson(missing)) << key;
    }
    Json wrongType = four;
    wrongType["mergeRepos"] = "Kestrow/Ostrel";
    EXPECT_FALSE(WorkModePolicy::fromJson(wrongType));
    EXPECT_FALSE(WorkModePolicy::fromJson(Json::object()));
}

// --- ledger ---

ApprovalSignature signatureFrom(const std::string& deviceId, const std::string& signedAt) {
    return ApprovalSignature{"approve", deviceId, signedAt, "MEUC"};
}

TEST(WorkModeLedger, NewLedgerEncodesAndDecodes) {
    const WorkModeLedger empty;
    EXPECT_EQ(empty.toJson(), (Json{{"v", 3}, {"devices", Json::object()}, {"burned", Json::object()},
                                    {"accepted", Json::object()}, {"acceptedSession", Json::object()}}));
    EXPECT_EQ(WorkModeLedger::fromJson(Json::object()), empty);
    EXPECT_FALSE(WorkModeLedger::fromJson(Json::array()));
    EXPECT_EQ(WorkModeLedger::fromJson({{"v", "three"}})->v, 3);
}

TEST(WorkModeLedger, ReadsKeyByKeyAndLeavesOutOnlyAMalformedDevice) {
    const Json file = {
        {"v", 3},
        {"devices", {{"dev-a", {{"latestSession", "s1"}, {"ended", Json::object()}, {"seen", {{"s1", {1, 2}}}}}},
                     {"dev-b", {{"latestSession", "s2"}, {"ended", Json::object()}}}}},
        {"burned", {{"sig|d|t", "2025-03-04T09:00:00.000Z"}}},
        {"accepted", {{"req|d|T-1|n", "2025-03-04T09:00:00.000Z"}}},
        {"acceptedSession", {{"req|d|T-1|n", "s1"}}},
        {"logHead", "abc"},
    };
    const auto ledger = WorkModeLedger::fromJson(file);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->devices.size(), 1u);  // dev-b has no "seen"; dev-a keeps its replay window
    EXPECT_EQ(ledger->devices.count("dev-a"), 1u);
    EXPECT_EQ(ledger->burned.size(), 1u);
    EXPECT_EQ(ledger->accepted.size(), 1u);
    EXPECT_EQ(ledger->acceptedSession.at("req|d|T-1|n"), "s1");
    EXPECT_EQ(ledger->logHead, "abc");

    Json good = file;
    good["devices"].erase("dev-b");
    good["burned"] = {{"x", 1}};  // not a text: the whole map reads as empty
    const auto second = WorkModeLedger::fromJson(good);
    ASSERT_EQ(second->devices.size(), 1u);
    EXPECT_EQ(second->devices.at("dev-a").seen.at("s1"), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(second->burned.empty());
    EXPECT_EQ(WorkModeLedger::fromJson(second->toJson()), second);
}

TEST(WorkModeLedger, AcceptanceBurningAndSessionOfARequest) {
    WorkModeLedger ledger;
    const auto signature = signatureFrom("dev", "2025-03-04T09:14:00.000Z");
    const std::string key = WorkModeLedger::requestKey("dev", "T-1", "n1");
    EXPECT_EQ(key, "req|dev|T-1|n1");
    EXPECT_EQ(WorkModeLedger::signatureKey(signature), "sig|dev|2025-03-04T09:14:00.000Z");

    EXPECT_FALSE(ledger.wasAccepted("dev", "T-1", "n1"));
    ledger.accepted[key] = stampAt(-10);
    ledger.acceptedSession[key] = "session-1";
    EXPECT_TRUE(ledger.wasAccepted("dev", "T-1", "n1"));
    EXPECT_FALSE(ledger.wasAccepted("dev", "T-1", "n2"));
    EXPECT_FALSE(ledger.wasAccepted("other", "T-1", "n1"));
    EXPECT_EQ(ledger.acceptedSessionId("dev", "T-1", "n1"), "session-1");
    EXPECT_FALSE(ledger.acceptedSessionId("dev", "T-2", "n1"));
    EXPECT_FALSE(ledger.isBurned(signature, "T-1", "n1"));

    WorkModeLedger requestBurned = ledger;
    requestBurned.burned[key] = stampAt(-1);
    EXPECT_FALSE(requestBurned.wasAccepted("dev", "T-1", "n1"));
    EXPECT_TRUE(requestBurned.isBurned(signature, "T-1", "n1"));
    EXPECT_FALSE(requestBurned.isBurned(signature));

    WorkModeLedger signatureBurned = ledger;
    signatureBurned.burned[WorkModeLedger::signatureKey(signature)] = stampAt(-1);
    EXPECT_TRUE(signatureBurned.isBurned(signature));
    EXPECT_TRUE(signatureBurned.isBurned(signature, "T-9", "other"));
    EXPECT_TRUE(signatureBurned.wasAccepted("dev", "T-1", "n1"));
}

TEST(WorkModeLedger, SessionNotLiveAnswersInItsOrder) {
    WorkModeLedger::Device live;
    live.latestSession = "s1";
    live.latestState = "active";
    live.latestIssuedAt = stampAt(-60);
    const auto with = [&](const std::function<void(WorkModeLedger::Device&)>& change) {
        WorkModeLedger ledger;
        WorkModeLedger::Device device = live;
        change(device);
        ledger.devices["dev"] = device;
        return ledger;
    };
    const std::string notSeen = "Work mode hasn’t been seen active on that device in the last 60 s";
    struct Case {
        const char* name;
        WorkModeLedger ledger;
        std::optional<std::string> session;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases = {
        {"no session id", with([](auto&) {}), std::nullopt, "no Work mode session is on record for it"},
        {"unknown device", WorkModeLedger{}, "s1", "no Work mode session is on record for that device"},
        {"ended", with([](auto& d) { d.ended["s1"] = stampAt(-5); }), "s1", "that Work mode session ended"},
        {"replaced", with([](auto&) {}), "s0", "a newer Work mode session replaced it"},
        {"no latest session", with([](auto& d) { d.latestSession.reset(); }), "s1",
         "a newer Work mode session replaced it"},
        {"paused", with([](auto& d) { d.latestState = "paused"; }), "s1", "Work mode is paused on that device"},
        {"no state", with([](auto& d) { d.latestState.reset(); }), "s1", "Work mode is off on that device"},
        {"seen exactly 60 s ago", with([](auto&) {}), "s1", std::nullopt},
        {"seen 61 s ago", with([](auto& d) { d.latestIssuedAt = stampAt(-61); }), "s1", notSeen},
        {"seen 5 s ahead", with([](auto& d) { d.latestIssuedAt = stampAt(5); }), "s1", std::nullopt},
        {"seen 6 s ahead", with([](auto& d) { d.latestIssuedAt = stampAt(6); }), "s1", notSeen},
        {"unreadable time", with([](auto& d) { d.latestIssuedAt = "soon"; }), "s1", notSeen},
        {"no time", with([](auto& d) { d.latestIssuedAt.reset(); }), "s1", notSeen},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ledger.sessionNotLive("dev", c.session, fixtureNow, 60), c.answer) << c.name;
    }
    EXPECT_EQ(with([](auto& d) { d.latestIssuedAt = stampAt(-100); }).sessionNotLive("dev", "s1", fixtureNow, 60.9),
              "Work mode hasn’t been seen active on that device in the last 60 s");
}

// --- preview switch ---

TEST(WorkModePreviewSwitch, AsksTheInstalledReaderEveryTime) {
    WorkModePreviewSwitch::install(std::nullopt);
    EXPECT_FALSE(WorkModePreviewSwitch::isOn());
    int calls = 0;
    bool answer = true;
    WorkModePreviewSwitch::install([&] {
        ++calls;
        return answer;
    });
    EXPECT_TRUE(WorkModePreviewSwitch::isOn());
    answer = false;
    EXPECT_FALSE(WorkModePreviewSwitch::isOn());
    EXPECT_EQ(calls, 2);
    WorkModePreviewSwitch::install(WorkModePreviewSwitch::Reader{});  // an empty function is no reader
    EXPECT_FALSE(WorkModePreviewSwitch::isOn());
    WorkModePreviewSwitch::install(std::nullopt);
    EXPECT_FALSE(WorkModePreviewSwitch::reader());
}

// --- the verifier's check ---

// Installs classifiers for one test and takes them away again.
struct InstalledClassifiers {
    explicit InstalledClassifiers(WorkModeVerify::Classifiers classifiers) {
        WorkModeVerify::installClassifiers(std::move(classifiers));
    }
    ~InstalledClassifiers() { WorkModeVerify::installClassifiers(std::nullopt); }
};

struct Screens {
    std::optional<std::string> manual;
    std::optional<std::string> allow;
    std::optional<int> gmailMinutes;
    std::vector<std::optional<std::string>> textsSeen;

    WorkModeVerify::Classifiers classifiers() {
        WorkModeVerify::Classifiers c;
        c.manualReason = [this](const auto&, const auto& texts, const auto&, const auto&) {
            textsSeen = texts;
            return manual;
        };
        c.allowReason = [this](const auto&, const auto&, const auto&, const auto&) { return allow; };
        c.gmailUnlockWindow = [this](const std::string&) { return gmailMinutes; };
        return c;
    }
};

WorkModeVerify::Inputs acceptedInputs(const std::string& action) { return testing::acceptedWorkInputs(action); }

TEST(WorkModeVerify, CardRulesApplyInOrderBeforeAnyClassifier) {
    const std::string by = "signed by Work mode: ";
    struct Case {
        const char* name;
        std::function<void(WorkModeVerify::Inputs&)> change;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"not released, even with everything else wrong",
         [](auto& in) {
             in.released = false;
             in.requireTouch = true;
             in.gateAccepted = false;
         },
         "signed by a Work mode key, and Work mode isn’t available in this version"},
        {"touch required",
         [](auto& in) {
             in.requireTouch = true;
             in.gateAccepted = false;
         },
         "this action needs a touch-signed approval (--require-touch); it was signed by Work mode"},
        {"gate never accepted", [](auto& in) { in.gateAccepted = false; in.hasChoices = true; },
         "signed by Work mode, but this Mac’s Work mode check never accepted it"},
        {"agent format", [](auto& in) { in.request.v = 2; }, by + "Agents’ and remote requests always need your touch."},
        {"agent command details, even with choices",
         [](auto& in) {
             in.request.details = "Command, exactly as it will run:\n" + in.request.action;
             in.hasChoices = true;
         },
         by + "Agents’ commands always need your touch."},
        {"choices", [](auto& in) { in.hasChoices = true; in.hasWidget = true; },
         by + "This card asks you to choose. It needs your touch."},
        {"widget", [](auto& in) { in.hasWidget = true; in.touchOnly = true; },
         by + "This card signs in place. It needs your touch."},
        {"touch only", [](auto& in) { in.touchOnly = true; }, by + "This request asks for your touch."},
    };
    Screens screens;  // would let everything through
    InstalledClassifiers installed(screens.classifiers());
    for (const auto& c : cases) {
        auto in = acceptedInputs("make test");
        c.change(in);
        EXPECT_EQ(WorkModeVerify::problem(in), c.answer) << c.name;
    }
    auto nearlyAgent = acceptedInputs("make test");
    nearlyAgent.request.details = "Command, exactly as it will run: \nmake test";
    EXPECT_EQ(WorkModeVerify::problem(nearlyAgent), std::nullopt);
}

TEST(WorkModeVerify, WithoutAnInstallWorkModesOwnScreensRun) {
    WorkModeVerify::installClassifiers(std::nullopt);
    EXPECT_EQ(WorkModeVerify::problem(acceptedInputs("make test")),
              "signed by Work mode: This request has no risk check (asked by an older Quellit). It needs your touch.");
    auto in = acceptedInputs("make test");
    in.touchOnly = true;
    EXPECT_EQ(WorkModeVerify::problem(in), "signed by Work mode: This request asks for your touch.");
}

TEST(WorkModeVerify, ClassifierReasonsComeFirstAndGetThePrefix) {
    Screens screens;
    InstalledClassifiers installed(screens.classifiers());
    auto in = acceptedInputs("make test");
    in.title = "T";
    in.details = "D";
    EXPECT_EQ(WorkModeVerify::problem(in), std::nullopt);
    EXPECT_EQ(screens.textsSeen, (std::vector<std::optional<std::string>>{"T", std::nullopt, "D", "make test",
                                                                         std::nullopt}));
    screens.allow = "that script is not on the allow list";
    EXPECT_EQ(WorkModeVerify::problem(in), "signed by Work mode: that script is not on the allow list");
    screens.manual = "it moves money";
    EXPECT_EQ(WorkModeVerify::problem(in), "signed by Work mode: it moves money");
}

TEST(WorkModeVerify, GmailUnlockNeedsTheLiveSession) {
    Screens screens;
    screens.gmailMinutes = 30;
    InstalledClassifiers installed(screens.classifiers());
    const std::string unlock = "Unlock gmail-work for 30 minutes: read the invoice";
    const std::string otherDevice = "signed by Work mode on another device: a Gmail window from there is at most 10 "
                                    "minutes. Ask for 5 or 10 (or his touch).";

    auto noLedger = acceptedInputs(unlock);
    noLedger.ledger.reset();
    EXPECT_EQ(WorkModeVerify::problem(noLedger),
              "signed by Work mode: a Gmail unlock needs the live Work mode session, which couldn’t be checked");

    auto stale = acceptedInputs(unlock);
    stale.ledger->devices["work-dev"].latestIssuedAt = stampAt(-61);
    EXPECT_EQ(WorkModeVerify::problem(stale),
              "signed by Work mode, but Work mode hasn’t been seen active on that device in the last 60 s: a Gmail "
              "unlock needs Work mode still on. Ask again (or his touch).");

    auto local = acceptedInputs(unlock);
    local.localWorkDeviceId = "work-dev";
    EXPECT_EQ(WorkModeVerify::problem(local), std::nullopt);

    for (const auto& [minutes, answer] : std::vector<std::pair<std::optional<int>, std::optional<std::string>>>{
             {5, std::nullopt}, {10, std::nullopt}, {15, otherDevice}, {std::nullopt, otherDevice}}) {
        screens.gmailMinutes = minutes;
        EXPECT_EQ(WorkModeVerify::problem(acceptedInputs(unlock)), answer);
    }
    // "Unlock gmail-" is compared byte for byte.
    screens.gmailMinutes = 30;
    EXPECT_EQ(WorkModeVerify::problem(acceptedInputs("unlock gmail-work for 30 minutes")), std::nullopt);
}

}  // namespace
}  // namespace ApprovalCore
