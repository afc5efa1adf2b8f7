// The Work-mode ledger's writers: the replay window, beats folded in, ended sessions, burns,
// pruning, the live device, and the file writer that never replaces a damaged ledger by less.
#include "ApprovalCore/WorkModeBeat.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModeLedgerFile.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::ApprovalFolders;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;
using State = WorkModeBeat::State;

// --- reading a damaged file ---

TEST(WorkModeLedger, AMalformedDeviceEntryIsLeftOutAloneAndTheFileIsNotWhole) {
    const Json good = {{"latestSession", "s1"}, {"ended", {{"s0", "2025-03-04T09:00:00.000Z"}}},
                       {"seen", {{"s1", {1, 2, 3}}}}};
    struct Case {
        const char* name;
        Json bad;
    };
    const std::vector<Case> cases = {
        {"no seen", {{"ended", Json::object()}}},
        {"no ended", {{"seen", Json::object()}}},
        {"a name that is a number", {{"deviceName", 4}, {"ended", Json::object()}, {"seen", Json::object()}}},
        {"a seen list of texts", {{"ended", Json::object()}, {"seen", {{"s", {"1"}}}}}},
        {"not an object", "dev"},
    };
    for (const auto& c : cases) {
        const Json file = {{"devices", {{"dev-a", good}, {"dev-b", c.bad}, {"dev-c", good}}},
                           {"burned", {{"sig|d|t", "2025-03-04T09:00:00.000Z"}}}};
        const auto ledger = WorkModeLedger::fromJson(file);
        ASSERT_TRUE(ledger) << c.name;
        EXPECT_EQ(ledger->devices.size(), 2u) << c.name;
        EXPECT_TRUE(ledger->devices.at("dev-c").hasSeen("s1", 2)) << c.name;
        EXPECT_EQ(ledger->devices.at("dev-a").ended.count("s0"), 1u) << c.name;
        EXPECT_EQ(ledger->burned.size(), 1u) << c.name;
        EXPECT_FALSE(WorkModeLedger::isWhole(file)) << c.name;
    }
}

TEST(WorkModeLedger, SalvageKeepsEveryEntryThatReads) {
    const Json file = {{"devices", {{"dev-a", {{"ended", Json::object()}, {"seen", {{"s1", {7}}}}}}, {"dev-b", 1}}},
                       {"burned", {{"sig|a|t", "2025-03-04T09:00:00.000Z"}, {"sig|b|t", 5}}},
                       {"accepted", {{"req|a|T|n", "2025-03-04T09:00:00.000Z"}, {"req|b|T|n", nullptr}}},
                       {"acceptedSession", {{"req|a|T|n", "s1"}, {"req|b|T|n", false}}},
                       {"logHead", "head"}};
    const auto plain = WorkModeLedger::fromJson(file);
    EXPECT_TRUE(plain->burned.empty());  // the lenient reader drops a map with one bad entry
    const auto kept = WorkModeLedger::salvage(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->devices.size(), 1u);
    EXPECT_EQ(kept->burned, (std::map<std::string, std::string>{{"sig|a|t", "2025-03-04T09:00:00.000Z"}}));
    EXPECT_EQ(kept->accepted.size(), 1u);
    EXPECT_EQ(kept->acceptedSession, (std::map<std::string, std::string>{{"req|a|T|n", "s1"}}));
    EXPECT_EQ(kept->logHead, "head");
    EXPECT_FALSE(WorkModeLedger::salvage(Json::array()));
}

// --- replay window and order of times ---

TEST(WorkModeLedgerDevice, ReplayWindowKeepsThe512Largest) {
    WorkModeLedger::Device device;
    for (std::int64_t seq = 1; seq <= 600; ++seq) device.see("s", seq);
    std::vector<std::int64_t> expected(512);
    std::iota(expected.begin(), expected.end(), 89);
    EXPECT_EQ(device.seen.at("s"), expected);
    struct Case {
        std::string session;
        std::int64_t seq;
        bool seen;
    };
    for (const auto& c : std::vector<Case>{{"s", 88, true}, {"s", 89, true}, {"s", 600, true}, {"s", 601, false},
                                           {"s", 1, true}, {"s", -5, true}, {"other", 1, false}}) {
        EXPECT_EQ(device.hasSeen(c.session, c.seq), c.seen) << c.session << " " << c.seq;
    }
    device.seen["empty"] = {};
    EXPECT_FALSE(device.hasSeen("empty", 1));

    WorkModeLedger::Device small;
    for (std::int64_t seq : {5, 3, 5}) small.see("s", seq);
    EXPECT_EQ(small.seen.at("s"), (std::vector<std::int64_t>{3, 5}));
    EXPECT_FALSE(small.hasSeen("s", 4));  // inside the window and never used
}

TEST(WorkModeLedger, IsNewerOrdersIssueTimes) {
    struct Case {
        std::string candidate;
        std::optional<std::string> reference;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"garbage", std::nullopt, true},
        {"2025-03-04T09:00:00.000Z", "garbage", true},
        {"garbage", "2025-03-04T09:00:00.000Z", false},
        {"2025-03-04T09:00:00.000Z", "2025-03-04T09:00:00Z", false},  // equal, written two ways
        {"2025-03-04T09:00:00.001Z", "2025-03-04T09:00:00.000Z", true},
        {"2025-03-04T08:59:59.999Z", "2025-03-04T09:00:00.000Z", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkModeLedger::isNewer(c.candidate, c.reference), c.newer) << c.candidate;
    }
}

// --- beats ---

struct Beats {
    TestSigner key;
    std::vector<ApproverRecord> approvers{key.record("Phone · Work mode")};

    WorkModeBeat beat(const std::string& session, std::int64_t seq, State state = State::active,
                      double secondsFromNow = 0, std::optional<std::string> name = "Phone",
                      std::optional<std::string> reason = std::nullopt) {
        return WorkModeBeat::make(session, seq, state, reason, 0, name, key,
                                  platform::addSeconds(fixtureNow, secondsFromNow));
    }
    std::string id() const { return key.deviceId(); }
};

TEST(WorkModeLedgerIngest, StoresANewDeviceAndRefusesTheSameBeatAgain) {
    Beats beats;
    WorkModeLedger ledger;
    const auto beat = beats.beat("s1", 1, State::active, 0, "Phone", "lock");
    EXPECT_TRUE(ledger.ingest(beat, beats.approvers, fixtureNow));
    const auto& device = ledger.devices.at(beats.id());
    EXPECT_EQ(device.latestSession, "s1");
    EXPECT_EQ(device.latestIssuedAt, beat.issuedAt);
    EXPECT_EQ(device.latestState, "active");
    EXPECT_EQ(device.latestReason, "lock");
    EXPECT_EQ(device.deviceName, "Phone");
    EXPECT_TRUE(device.hasSeen("s1", 1));

    const WorkModeLedger before = ledger;
    EXPECT_FALSE(ledger.ingest(beat, beats.approvers, fixtureNow));
    EXPECT_EQ(ledger, before);
}

TEST(WorkModeLedgerIngest, ABeatThatFailsItsCheckChangesNothing) {
    Beats beats;
    TestSigner stranger;
    WorkModeLedger ledger;
    EXPECT_FALSE(ledger.ingest(beats.beat("s1", 1), {stranger.record("other")}, fixtureNow));
    EXPECT_FALSE(ledger.ingest(beats.beat("s1", 1, State::active, -40), beats.approvers, fixtureNow));  // too old
    EXPECT_EQ(ledger, WorkModeLedger{});
}

TEST(WorkModeLedgerIngest, APausedBeatEndsItsSessionForGood) {
    Beats beats;
    WorkModeLedger ledger;
    ASSERT_TRUE(ledger.ingest(beats.beat("s1", 1), beats.approvers, fixtureNow));
    EXPECT_TRUE(ledger.ingest(beats.beat("s1", 2, State::paused, 1), beats.approvers, fixtureNow));
    const auto& device = ledger.devices.at(beats.id());
    EXPECT_EQ(device.ended.at("s1"), SignedApproval::stamp(fixtureNow));
    EXPECT_EQ(device.latestState, "paused");
    EXPECT_FALSE(ledger.ingest(beats.beat("s1", 3, State::active, 2), beats.approvers, fixtureNow));
}

TEST(WorkModeLedgerIngest, ANewerSessionReplacesTheOldOneAndBurnsItsAcceptances) {
    Beats beats;
    WorkModeLedger ledger;
    ASSERT_TRUE(ledger.ingest(beats.beat("s1", 1, State::active, -2), beats.approvers, fixtureNow));
    const auto key = WorkModeLedger::requestKey(beats.id(), "T-1", "n1");
    ledger.accepted[key] = stampAt(-1);
    ledger.acceptedSession[key] = "s1";
    ASSERT_TRUE(ledger.wasAccepted(beats.id(), "T-1", "n1"));

    EXPECT_TRUE(ledger.ingest(beats.beat("s2", 1, State::active, 0, std::nullopt), beats.approvers, fixtureNow));
    const auto& device = ledger.devices.at(beats.id());
    EXPECT_EQ(device.latestSession, "s2");
    EXPECT_EQ(device.deviceName, "Phone");  // a beat without a name keeps the stored one
    EXPECT_EQ(device.ended.count("s1"), 1u);
    EXPECT_FALSE(ledger.wasAccepted(beats.id(), "T-1", "n1"));
}

TEST(WorkModeLedgerIngest, AnOlderBeatOfAnotherSessionChangesNoSession) {
    Beats beats;
    WorkModeLedger ledger;
    ASSERT_TRUE(ledger.ingest(beats.beat("s2", 1, State::active, 0), beats.approvers, fixtureNow));
    const auto latest = ledger.devices.at(beats.id());

    EXPECT_TRUE(ledger.ingest(beats.beat("s1", 4, State::active, -3), beats.approvers, fixtureNow));
    auto device = ledger.devices.at(beats.id());
    // Its number was seen, but the pruning that ends every ingest keeps the windows of only
    // the latest and the ended sessions.
    EXPECT_EQ(device.latestSession, latest.latestSession);
    EXPECT_EQ(device.latestIssuedAt, latest.latestIssuedAt);
    EXPECT_TRUE(device.ended.empty());

    EXPECT_TRUE(ledger.ingest(beats.beat("s1", 5, State::paused, -2), beats.approvers, fixtureNow));
    device = ledger.devices.at(beats.id());
    EXPECT_EQ(device.ended.count("s1"), 1u);
    EXPECT_EQ(device.ended.count("s2"), 0u);
    EXPECT_EQ(device.latestSession, "s2");
    EXPECT_EQ(device.latestState, "active");
}

// --- ending sessions and burning ---

TEST(WorkModeLedger, EndSessionKeepsTheFirstTimeAndBurnsOnlyThatSessionsRequests) {
    WorkModeLedger ledger;
    const auto accept = [&](const std::string& device, const std::string& id, const std::string& session) {
        const auto key = WorkModeLedger::requestKey(device, id, "n");
        ledger.accepted[key] = stampAt(-30);
        ledger.acceptedSession[key] = session;
        return key;
    };
    const auto mine = accept("dev", "T-1", "s1");
    const auto alreadyBurned = accept("dev", "T-2", "s1");
    ledger.burned[alreadyBurned] = stampAt(-20);
    const auto otherSession = accept("dev", "T-3", "s2");
    const auto otherDevice = accept("dev2", "T-4", "s1");
    const auto prefixDevice = accept("dev-x", "T-5", "s1");  // "req|dev-x|" does not begin with "req|dev|"

    ledger.endSession("dev", "s1", fixtureNow);
    ledger.endSession("dev", "s1", platform::addSeconds(fixtureNow, 10));
    EXPECT_EQ(ledger.devices.at("dev").ended.at("s1"), SignedApproval::stamp(fixtureNow));
    EXPECT_EQ(ledger.burned.at(mine), SignedApproval::stamp(fixtureNow));
    EXPECT_EQ(ledger.burned.at(alreadyBurned), stampAt(-20));
    for (const auto& key : {otherSession, otherDevice, prefixDevice}) EXPECT_EQ(ledger.burned.count(key), 0u) << key;
    EXPECT_FALSE(ledger.devices.at("dev").latestSession);

    ledger.endSession("unknown", "s9", fixtureNow);
    EXPECT_EQ(ledger.devices.at("unknown").ended.count("s9"), 1u);
}

TEST(WorkModeLedger, BurningKeepsTheFirstTimeAndSparesAcceptedRequests) {
    const ApprovalSignature signature{"approve", "dev", stampAt(-5), "MEUC"};
    WorkModeLedger ledger;
    ledger.burn(signature, fixtureNow);
    ledger.burn(signature, platform::addSeconds(fixtureNow, 9));
    EXPECT_EQ(ledger.burned.at(WorkModeLedger::signatureKey(signature)), SignedApproval::stamp(fixtureNow));

    WorkModeLedger accepted;
    const auto key = WorkModeLedger::requestKey("dev", "T-1", "n1");
    accepted.accepted[key] = stampAt(-1);
    const WorkModeLedger before = accepted;
    accepted.burn(signature, "T-1", "n1", fixtureNow);
    EXPECT_EQ(accepted, before);

    WorkModeLedger other;
    other.burn(signature, "T-2", "n2", fixtureNow);
    EXPECT_TRUE(other.isBurned(signature));
    EXPECT_EQ(other.burned.count(WorkModeLedger::requestKey("dev", "T-2", "n2")), 1u);
}

// --- pruning and the live device ---

TEST(WorkModeLedger, PruneDropsWhatIsADayOld) {
    struct Case {
        const char* name;
        std::string stamp;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"86,399 s old", stampAt(-86399), true},
        {"exactly a day", stampAt(-86400), false},
        {"86,401 s old", stampAt(-86401), false},
        {"garbage", "garbage", false},
        {"plain seconds", SignedApproval::stamp(fixtureNow).substr(0, 19) + "Z", true},
    };
    for (const auto& c : cases) {
        WorkModeLedger ledger;
        ledger.accepted["req|d|T|n"] = c.stamp;
        ledger.acceptedSession["req|d|T|n"] = "s1";
        ledger.burned["sig|d|t"] = c.stamp;
        auto& device = ledger.devices["d"];
        device.ended["s0"] = c.stamp;
        device.seen["s0"] = {1};
        device.seen["s1"] = {1};
        device.seen["s2"] = {1};
        device.latestSession = "s1";
        ledger.prune(fixtureNow);
        EXPECT_EQ(ledger.accepted.count("req|d|T|n"), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(ledger.acceptedSession.count("req|d|T|n"), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(ledger.burned.count("sig|d|t"), c.kept ? 1u : 0u) << c.name;
        const auto& pruned = ledger.devices.at("d");  // a device entry is never removed
        EXPECT_EQ(pruned.ended.count("s0"), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(pruned.seen.count("s0"), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(pruned.seen.count("s1"), 1u) << c.name;  // the latest session
        EXPECT_EQ(pruned.seen.count("s2"), 0u) << c.name;  // neither ended nor latest
    }
}

TEST(WorkModeLedger, ActiveDeviceIsTheFirstLiveOneById) {
    const auto live = [](const std::string& name, double secondsFromNow) {
        WorkModeLedger::Device device;
        device.latestSession = "s";
        device.latestState = "active";
        device.latestIssuedAt = stampAt(secondsFromNow);
        device.deviceName = name;
        return device;
    };
    WorkModeLedger ledger;
    EXPECT_FALSE(ledger.activeDevice(fixtureNow));
    ledger.devices["b"] = live("Bee", -20);
    ledger.devices["c"] = live("Sea", 0);
    EXPECT_EQ(ledger.activeDevice(fixtureNow), (WorkModeLedger::ActiveDevice{"b", "Bee"}));

    ledger.devices["a"] = live("Ay", 30);  // ahead of now still counts
    ledger.devices["a"].ended["s"] = stampAt(-1);
    EXPECT_EQ(ledger.activeDevice(fixtureNow)->id, "b");
    ledger.devices["b"].latestIssuedAt = stampAt(-21);
    EXPECT_EQ(ledger.activeDevice(fixtureNow)->id, "c");
    ledger.devices["c"].latestState = "paused";
    ledger.devices["a"].ended.clear();
    EXPECT_EQ(ledger.activeDevice(fixtureNow)->id, "a");
    ledger.devices["a"].latestIssuedAt = "soon";
    EXPECT_FALSE(ledger.activeDevice(fixtureNow));
}

// --- the file ---

TEST(WorkModeLedgerFile, UpdateSavesThePrunedLedgerPrivately) {
    ApprovalFolders folders;
    const auto path = folders.files.workLedgerURL();
    const auto saved = WorkModeLedgerFile::update(folders.files, fixtureNow, [](WorkModeLedger& ledger) {
        ledger.logHead = "a1b2";
        ledger.accepted["req|d|T-old|n"] = stampAt(-90000);
        ledger.accepted["req|d|T-new|n"] = stampAt(-10);
    });
    EXPECT_EQ(saved.accepted.size(), 1u);
    EXPECT_EQ(TestSupport::modeOf(path), 0600u);
    EXPECT_EQ(folders.files.workLedger(), saved);
    EXPECT_EQ(TestSupport::readText(path), platform::writeJson(saved.toJson()));

    // The next writer starts from what the file holds; the log head is carried along.
    WorkModeLedgerFile::update(folders.files, fixtureNow, [](WorkModeLedger& ledger) {
        EXPECT_EQ(ledger.logHead, "a1b2");
        ledger.endSession("d", "s1", fixtureNow);
    });
    EXPECT_EQ(folders.files.workLedger().devices.count("d"), 1u);
    EXPECT_EQ(folders.files.workLedger().logHead, "a1b2");
}

TEST(WorkModeLedgerFile, ADamagedLedgerIsNeverReplacedByLess) {
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"not JSON", "{\"burned\": {\"sig|d|t\": "},
        {"a malformed device", R"({"devices":{"a":{"ended":{},"seen":{}},"b":{"ended":{}}},"burned":{}})"},
        {"a burn that is not a text", R"({"burned":{"sig|d|t":"2025-03-04T09:00:00.000Z","sig|e|t":4}})"},
        {"an array", "[]"},
    };
    for (const auto& [name, text] : damages) {
        ApprovalFolders folders;
        const auto path = folders.files.workLedgerURL();
        TestSupport::writeText(path, text);
        bool changed = false;
        try {
            WorkModeLedgerFile::update(folders.files, fixtureNow, [&](WorkModeLedger&) { changed = true; });
            ADD_FAILURE() << name << ": a damaged ledger was written";
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.sentence(), WorkModeLedgerFile::damagedSentence) << name;
        }
        EXPECT_FALSE(changed) << name;
        EXPECT_EQ(TestSupport::readText(path), text) << name;
        EXPECT_TRUE(folders.files.workLedgerDamaged()) << name;
    }
}

TEST(WorkModeLedgerFile, RepairKeepsTheDamagedFileAsideAndSavesWhatReads) {
    ApprovalFolders folders;
    const auto path = folders.files.workLedgerURL();
    EXPECT_FALSE(WorkModeLedgerFile::repair(folders.files, fixtureNow));  // nothing to repair
    const std::string text = R"({"devices":{"a":{"ended":{},"seen":{"s":[4]}},"b":{"ended":{}}},)"
                             R"("burned":{"sig|d|t":")" + stampAt(-5) + R"(","sig|e|t":4}})";
    TestSupport::writeText(path, text);

    EXPECT_TRUE(WorkModeLedgerFile::repair(folders.files, fixtureNow));
    EXPECT_FALSE(folders.files.workLedgerDamaged());
    const auto repaired = folders.files.workLedger();
    EXPECT_TRUE(repaired.devices.at("a").hasSeen("s", 4));
    EXPECT_EQ(repaired.burned.count("sig|d|t"), 1u);
    const auto aside = path.parent_path() / ("workmode-ledger.json.damaged-" + platform::stampMillis(fixtureNow));
    EXPECT_EQ(TestSupport::readText(aside), text);
    EXPECT_FALSE(WorkModeLedgerFile::repair(folders.files, fixtureNow));  // whole again
}

TEST(WorkModeLedgerFile, ABusyLedgerRefusesAndTheChangeNeverRuns) {
    ApprovalFolders folders;
    testing::LockHolder holder(folders.files.workLedgerURL());
    bool ran = false;
    EXPECT_THROW(WorkModeLedgerFile::update(
                     folders.files, fixtureNow, [&](WorkModeLedger&) { ran = true; }, std::chrono::milliseconds(20)),
                 ApprovalError);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ApprovalCore
