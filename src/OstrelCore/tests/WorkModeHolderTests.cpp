// The Work-mode holder of one batch of device decisions: screening in its order, burning,
// the log lines and the ledger's log head, commit and rollback, saving, session ends, beats,
// the repository prefetch, and a damaged ledger that is never replaced.
#include "OstrelCore/WorkModeHolder.h"

#include "../../ApprovalCore/tests/ApprovalFilesFixture.h"
#include "../../ApprovalCore/tests/WorkModeRepoTestSupport.h"
#include "ApprovalCore/WorkModeAttestation.h"
#include "ApprovalCore/WorkModeLedgerFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
namespace AC = ApprovalCore;
using AC::WorkModeLedger;
using AC::testing::fixtureNow;
using AC::testing::stampAt;
using AC::testing::TestSigner;
using Kind = BoardAction::Kind;
using Verdict = WorkModeHolder::Verdict;
using platform::Json;

const std::string unlockAction = "Unlock gmail-quomo for 5 minutes: check the schedule";
const std::string session = "0123456789abcdef0123456789abcdef";
const std::string needsAttestation = "a Work mode key’s signature needs its attestation";
const std::string onlyApproves = "Work mode only approves";
const std::string onlySigned = "Work mode only approves a signed request";
const std::string notReleased = "Work mode isn’t available in this version.";
const std::string alreadyRefused = "Work mode’s check already refused this signature";

// A Mac whose touch approver endorsed a Work-mode key, and requests that key signed in Work
// mode, as tasks.json and the device actions carry them.
struct Folders : AC::testing::ApprovalFolders {
    TestSigner mac, work, phone;

    Folders() {
        writeApprovers({mac.record("Mac"), phone.record("Phone")});
        writeWorkKeys({AC::testing::endorsedWorkKey(work, mac)});
    }

    struct Signed {
        Json task;
        BoardAction action;
        std::string nonce;
    };
    // An attested approval of a known-safe request by the Work-mode key.
    Signed attested(const std::string& id, std::int64_t seq, const std::string& nonce, double signedAt = 0) {
        AC::WorkModeAttestation::Signing in;
        in.id = id;
        in.request = AC::SignedApprovalRequest::make(1, unlockAction, std::nullopt, nonce, stampAt(-10), stampAt(600));
        in.risk = AC::WorkModeRisk{1, "other", {}};
        in.sessionId = session;
        in.seq = seq;
        in.sessionStartedAt = platform::addSeconds(fixtureNow, -600);
        in.now = platform::addSeconds(fixtureNow, signedAt);
        const auto made = AC::WorkModeAttestation::signApproval(in, work);
        Signed out;
        out.task = {{"id", id},
                    {"title", "Read the schedule"},
                    {"approval", {{"state", "pending"}, {"signed", in.request.toJson()}, {"risk", in.risk->toJson()}}}};
        out.action = BoardAction::make("a-" + id, Kind::approve, stampAt(0), id);
        out.action.signature = made.approval;
        out.action.workMode = made.attestation;
        out.nonce = nonce;
        return out;
    }

    AC::ApprovalSignature signatureBy(TestSigner& signer, const std::string& id, const Json& task) {
        const auto request = AC::SignedApprovalRequest::fromJson(task["approval"]["signed"]);
        return AC::testing::signatureOf(signer, id, *request);
    }

    WorkModeHolder holder() {
        WorkModeHolder made(files);
        // Answers every repository question from an empty record; nothing of this computer is asked.
        made.repo = AC::WorkModeRepoMemo().replaying((temp / "home").string());
        return made;
    }

    std::string sigKey(const AC::ApprovalSignature& signature) const { return WorkModeLedger::signatureKey(signature); }
    std::string reqKey(const std::string& id, const std::string& nonce) const {
        return WorkModeLedger::requestKey(work.deviceId(), id, nonce);
    }
    WorkModeLedger saved() const {
        return *WorkModeLedger::fromJson(Json::parse(TestSupport::readText(files.workLedgerURL())));
    }
};

bool isBurned(const WorkModeLedger& ledger, const std::string& key) { return ledger.burned.count(key) > 0; }

TEST(WorkModeHolder, OtherKindsAndTouchSignaturesGetNoVerdict) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    auto holder = f.holder();

    for (Kind kind : {Kind::reply, Kind::pin, Kind::enrollApprover, Kind::block}) {
        BoardAction other = s.action;
        other.kind = kind;
        EXPECT_FALSE(holder.screen(other, tasks, true, fixtureNow)) << BoardAction::toString(kind);
    }
    BoardAction touch = BoardAction::make("a-1", Kind::approve, stampAt(0), "T-9");
    touch.signature = f.signatureBy(f.phone, "T-9", s.task);
    EXPECT_FALSE(holder.screen(touch, tasks, true, fixtureNow));
    touch.kind = Kind::deny;
    EXPECT_FALSE(holder.screen(touch, tasks, true, fixtureNow));
    EXPECT_EQ(holder.ledger(), WorkModeLedger{});
    EXPECT_TRUE(holder.save(fixtureNow));
    EXPECT_FALSE(fs::exists(f.files.workLedgerURL()));  // nothing changed, nothing written
}

TEST(WorkModeHolder, ScreensInOrderAndBurnsWhatItRefuses) {
    struct Case {
        const char* name;
        std::function<void(BoardAction&, Folders&, const Json&)> change;
        bool released;
        std::optional<std::string> refusal;  // absent: accepted
        bool burns;
    };
    const std::vector<Case> cases = {
        {"attested and released", [](BoardAction&, Folders&, const Json&) {}, true, std::nullopt, false},
        {"an approve without attestation", [](BoardAction& a, Folders&, const Json&) { a.workMode.reset(); }, true,
         needsAttestation, true},
        {"a deny without attestation",
         [](BoardAction& a, Folders&, const Json&) {
             a.workMode.reset();
             a.kind = Kind::deny;
         },
         true, onlyApproves, true},
        {"attested while not released", [](BoardAction&, Folders&, const Json&) {}, false, notReleased, false},
        {"an attested deny", [](BoardAction& a, Folders&, const Json&) { a.kind = Kind::deny; }, true, onlySigned, true},
        {"an attested approve without its request id", [](BoardAction& a, Folders&, const Json&) { a.itemId.reset(); },
         true, onlySigned, true},
        {"the gate refuses a replaced attestation",
         [](BoardAction& a, Folders&, const Json&) { a.workMode->seq += 1; }, true,
         "the attestation’s signature does not match Mac · Work mode’s key", true},
        {"a touch key with an attestation is refused but not burned",
         [](BoardAction& a, Folders& f, const Json& task) { a.signature = f.signatureBy(f.phone, "T-9", task); }, true,
         "", false},
    };
    for (const auto& c : cases) {
        Folders f;
        auto s = f.attested("T-9", 3, "nonce-9");
        const Json tasks = Json::array({s.task});
        c.change(s.action, f, s.task);
        auto holder = f.holder();
        const auto verdict = holder.screen(s.action, tasks, c.released, fixtureNow);
        ASSERT_TRUE(verdict) << c.name;
        if (!c.refusal) {
            EXPECT_EQ(*verdict, Verdict::accept(f.work.deviceId(), session)) << verdict->reason().value_or("");
            EXPECT_TRUE(holder.ledger().wasAccepted(f.work.deviceId(), "T-9", "nonce-9")) << c.name;
        } else {
            EXPECT_FALSE(verdict->accepted()) << c.name;
            if (!c.refusal->empty()) {
                EXPECT_EQ(verdict->reason(), c.refusal) << c.name;
            }
            EXPECT_TRUE(holder.ledger().accepted.empty()) << c.name;
        }
        const std::string requestId = s.action.itemId.value_or("");
        EXPECT_EQ(isBurned(holder.ledger(), f.sigKey(*s.action.signature)), c.burns) << c.name;
        EXPECT_EQ(isBurned(holder.ledger(), WorkModeLedger::requestKey(s.action.signature->deviceId, requestId,
                                                                       requestId.empty() ? "" : "nonce-9")),
                  c.burns)
            << c.name;
        // A burn reaches the file even though no batch was committed.
        holder.save(fixtureNow);
        EXPECT_EQ(fs::exists(f.files.workLedgerURL()), c.burns) << c.name;
        if (c.burns) {
            EXPECT_TRUE(isBurned(f.saved(), f.sigKey(*s.action.signature))) << c.name;
        }
    }
}

TEST(WorkModeHolder, ABurnedSignatureIsRefusedBeforeTheGate) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    BoardAction bare = s.action;
    bare.workMode.reset();
    {
        auto holder = f.holder();
        EXPECT_EQ(holder.screen(bare, tasks, true, fixtureNow)->reason(), needsAttestation);
        EXPECT_TRUE(holder.save(fixtureNow));
    }
    // A later batch, now with the attestation: the burn was saved and holds.
    auto holder = f.holder();
    EXPECT_EQ(holder.screen(s.action, tasks, true, fixtureNow)->reason(), alreadyRefused);
    EXPECT_EQ(holder.screen(bare, tasks, false, fixtureNow)->reason(), alreadyRefused);
    EXPECT_TRUE(holder.ledger().accepted.empty());
}

TEST(WorkModeHolder, CommittedBatchKeepsItsAcceptanceAndTheLogHead) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    auto holder = f.holder();
    ASSERT_TRUE(holder.screen(s.action, tasks, true, fixtureNow)->accepted());
    holder.logApplying(s.action, tasks, fixtureNow);
    holder.commit();
    holder.log("accepted", s.action, std::nullopt, tasks, platform::addSeconds(fixtureNow, 1));
    ASSERT_TRUE(holder.save(fixtureNow));

    const auto lines = WorkModeHolder::read(holder.logURL(), 10);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].event, "accepted");
    EXPECT_FALSE(lines[0].reason);
    EXPECT_EQ(lines[1].event, "applying");
    EXPECT_EQ(lines[1].at, stampAt(0));

    const auto saved = f.saved();
    EXPECT_TRUE(saved.wasAccepted(f.work.deviceId(), "T-9", "nonce-9"));
    EXPECT_EQ(saved.acceptedSessionId(f.work.deviceId(), "T-9", "nonce-9"), session);
    EXPECT_TRUE(WorkModeHolder::chainIntact(holder.logURL(), saved.logHead));
    EXPECT_EQ(saved.logHead, holder.ledger().logHead);

    // Compact, private, and no temporary file left behind.
    const std::string text = TestSupport::readText(f.files.workLedgerURL());
    EXPECT_EQ(text, Json::parse(text).dump());
    EXPECT_EQ(TestSupport::modeOf(f.files.workLedgerURL()), 0600u);
    for (const auto& entry : fs::directory_iterator(f.files.supportDir)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST(WorkModeHolder, AnUnwritableLogRefusesAndBurnsTheAcceptance) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    fs::create_directories(f.files.supportDir / WorkModeHolder::logName);  // the log's path is a folder
    auto holder = f.holder();
    ASSERT_TRUE(holder.screen(s.action, tasks, true, fixtureNow)->accepted());
    try {
        holder.logApplying(s.action, tasks, fixtureNow);
        FAIL() << "the applying line was written";
    } catch (const WorkModeHolder::LogError& error) {
        EXPECT_EQ(std::string(error.what()), "unwritable(\"the log path is a directory\")");
    }
    EXPECT_FALSE(holder.ledger().logHead);
    holder.burnIfWork(s.action, tasks, fixtureNow);
    holder.log("refused", s.action, "couldn’t write the Work mode log", tasks, fixtureNow);  // swallowed
    holder.commit();
    ASSERT_TRUE(holder.save(fixtureNow));

    const auto saved = f.saved();
    EXPECT_FALSE(saved.wasAccepted(f.work.deviceId(), "T-9", "nonce-9"));
    EXPECT_TRUE(isBurned(saved, f.sigKey(*s.action.signature)));
    EXPECT_TRUE(isBurned(saved, f.reqKey("T-9", "nonce-9")));
    EXPECT_FALSE(saved.logHead);
    // And it stays refused, for the holder of the next batch once this one has ended.
    { const auto ended = std::move(holder); }
    EXPECT_EQ(f.holder().screen(s.action, tasks, true, fixtureNow)->reason(), alreadyRefused);
}

TEST(WorkModeHolder, BurnIfWorkLeavesTouchSignaturesAlone) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    BoardAction touch = s.action;
    touch.signature = f.signatureBy(f.phone, "T-9", s.task);
    auto holder = f.holder();
    holder.burnIfWork(touch, tasks, fixtureNow);
    BoardAction unsignedAction = s.action;
    unsignedAction.signature.reset();
    holder.burnIfWork(unsignedAction, tasks, fixtureNow);
    EXPECT_TRUE(holder.ledger().burned.empty());
}

TEST(WorkModeHolder, RollbackKeepsBurnsAndTheLogHeadAndDropsAcceptances) {
    Folders f;
    auto a = f.attested("T-1", 3, "nonce-1");
    auto b = f.attested("T-2", 4, "nonce-2", -1);  // its own signature key
    b.action.workMode.reset();
    const Json tasks = Json::array({a.task, b.task});

    // An acceptance of an earlier batch under the session that ends in this one.
    WorkModeLedger before;
    const std::string earlier = WorkModeLedger::requestKey(f.work.deviceId(), "T-0", "nonce-0");
    before.accepted[earlier] = stampAt(-60);
    before.acceptedSession[earlier] = "old-session";
    f.writeJson(f.files.workLedgerURL(), before.toJson());

    auto holder = f.holder();
    ASSERT_TRUE(holder.screen(a.action, tasks, true, fixtureNow)->accepted());
    holder.logApplying(a.action, tasks, fixtureNow);
    EXPECT_EQ(holder.screen(b.action, tasks, true, fixtureNow)->reason(), needsAttestation);
    holder.endSession(f.work.deviceId(), "old-session", fixtureNow);
    const auto head = holder.ledger().logHead;
    ASSERT_TRUE(head);

    holder.rollback();
    for (const auto& ledger : {holder.ledger(), [&] {
             EXPECT_TRUE(holder.save(fixtureNow));
             return f.saved();
         }()}) {
        EXPECT_FALSE(ledger.wasAccepted(f.work.deviceId(), "T-1", "nonce-1"));  // dropped
        EXPECT_FALSE(isBurned(ledger, f.reqKey("T-1", "nonce-1")));             // but not burned
        EXPECT_FALSE(isBurned(ledger, f.sigKey(*a.action.signature)));
        EXPECT_TRUE(isBurned(ledger, f.sigKey(*b.action.signature)));
        EXPECT_TRUE(isBurned(ledger, f.reqKey("T-2", "nonce-2")));
        EXPECT_TRUE(isBurned(ledger, earlier));
        EXPECT_EQ(ledger.accepted.count(earlier), 0u);  // never accepted and burned at once
        EXPECT_EQ(ledger.logHead, head);
    }
    // The dropped acceptance may be screened again by the next batch's holder.
    { const auto ended = std::move(holder); }
    EXPECT_EQ(f.holder().screen(a.action, tasks, true, fixtureNow)->accepted(), true);
}

TEST(WorkModeHolder, BurningAgainKeepsTheFirstTime) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    s.action.workMode.reset();
    const Json tasks = Json::array({s.task});
    auto holder = f.holder();
    holder.burn(*s.action.signature, "T-9", "nonce-9", fixtureNow);
    holder.burn(*s.action.signature, "T-9", "nonce-9", platform::addSeconds(fixtureNow, 30));
    holder.commit();
    ASSERT_TRUE(holder.save(fixtureNow));
    EXPECT_EQ(f.saved().burned.at(f.sigKey(*s.action.signature)), stampAt(0));
}

TEST(WorkModeHolder, SavesOnlyWhenSomethingChanged) {
    Folders f;
    {
        auto holder = f.holder();
        EXPECT_EQ(holder.ledger(), WorkModeLedger{});
        EXPECT_EQ(holder.ledger().v, 3);
        holder.commit();  // nothing differs
        EXPECT_TRUE(holder.save(fixtureNow));
        EXPECT_FALSE(fs::exists(f.files.workLedgerURL()));
    }
    auto holder = f.holder();
    holder.endSession("dev", "s1", fixtureNow);
    ASSERT_TRUE(holder.save(fixtureNow));
    EXPECT_EQ(f.saved().devices.at("dev").ended.at("s1"), stampAt(0));
    EXPECT_EQ(TestSupport::modeOf(f.files.workLedgerURL()), 0600u);

    // A second save has nothing left to write.
    fs::remove(f.files.workLedgerURL());
    EXPECT_TRUE(holder.save(fixtureNow));
    EXPECT_FALSE(fs::exists(f.files.workLedgerURL()));
}

TEST(WorkModeHolder, SavingPrunesEntriesOlderThanADay) {
    Folders f;
    WorkModeLedger before;
    before.burned["sig|old|x"] = stampAt(-86401);
    before.burned["sig|new|x"] = stampAt(-86000);
    f.writeJson(f.files.workLedgerURL(), before.toJson());
    auto holder = f.holder();
    holder.endSession("dev", "s1", fixtureNow);
    ASSERT_TRUE(holder.save(fixtureNow));
    const auto saved = f.saved();
    EXPECT_EQ(saved.burned.count("sig|old|x"), 0u);
    EXPECT_EQ(saved.burned.count("sig|new|x"), 1u);
}

TEST(WorkModeHolder, ADamagedLedgerRefusesWorkModeAndIsNeverReplaced) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    const std::string damaged = R"({"v":3,"burned":{"sig|a|b":7},"accepted":{}})";
    f.writeJson(f.files.workLedgerURL(), Json::parse(damaged));
    const std::string before = TestSupport::readText(f.files.workLedgerURL());

    auto holder = f.holder();
    EXPECT_TRUE(holder.ledgerDamaged());
    BoardAction bare = s.action;
    bare.workMode.reset();
    for (const auto& action : {s.action, bare}) {
        EXPECT_EQ(holder.screen(action, tasks, true, fixtureNow)->reason(),
                  std::string(AC::WorkModeLedgerFile::damagedSentence));
    }
    // A touch signature does not depend on the ledger.
    BoardAction touch = bare;
    touch.signature = f.signatureBy(f.phone, "T-9", s.task);
    EXPECT_FALSE(holder.screen(touch, tasks, true, fixtureNow));

    holder.endSession("dev", "s1", fixtureNow);
    EXPECT_FALSE(holder.save(fixtureNow));
    EXPECT_EQ(TestSupport::readText(f.files.workLedgerURL()), before);
}

TEST(WorkModeHolder, AFileThatBreaksDuringTheBatchIsNotReplaced) {
    Folders f;
    auto holder = f.holder();
    holder.endSession("dev", "s1", fixtureNow);
    TestSupport::writeText(f.files.workLedgerURL(), "{\"burned\":");
    EXPECT_FALSE(holder.save(fixtureNow));
    EXPECT_EQ(TestSupport::readText(f.files.workLedgerURL()), "{\"burned\":");
}

TEST(WorkModeHolder, LinesCarryTheRequestAndTheDevice) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    WorkModeLedger before;
    before.devices[f.work.deviceId()].deviceName = "Mac · Work mode";
    f.writeJson(f.files.workLedgerURL(), before.toJson());
    const Json tasks = Json::array({"not a task", {{"id", "T-9"}, {"title", 5}}, s.task});
    auto holder = f.holder();

    const auto request = AC::SignedApprovalRequest::fromJson(s.task["approval"]["signed"]);
    const auto attested = holder.line("refused", s.action, "skipped", tasks, fixtureNow);
    WorkModeLogLine expected;
    expected.at = stampAt(0);
    expected.event = "refused";
    expected.reason = "skipped";
    expected.requestId = "T-9";
    // The first task with the id counts, even when its title is not text.
    expected.action = std::nullopt;
    expected.deviceId = f.work.deviceId();
    expected.deviceName = "Mac · Work mode";
    expected.sessionId = session;
    EXPECT_EQ(attested, expected);

    const Json ordered = Json::array({s.task});
    const auto full = holder.line("applying", s.action, std::nullopt, ordered, fixtureNow);
    EXPECT_EQ(full.title, "Read the schedule");
    EXPECT_EQ(full.action, unlockAction);
    EXPECT_EQ(full.actionHash, request->actionHash);

    BoardAction touch = s.action;
    touch.workMode.reset();
    touch.signature = f.signatureBy(f.phone, "T-9", s.task);
    const auto touched = holder.line("refused", touch, std::nullopt, ordered, fixtureNow);
    EXPECT_EQ(touched.deviceId, f.phone.deviceId());
    EXPECT_FALSE(touched.deviceName);
    EXPECT_FALSE(touched.sessionId);

    BoardAction unknown = BoardAction::make("a-x", Kind::approve, stampAt(0), "T-404");
    const auto bare = holder.line("refused", unknown, std::nullopt, ordered, fixtureNow);
    EXPECT_EQ(bare.requestId, "T-404");
    EXPECT_FALSE(bare.title || bare.action || bare.deviceId);
}

TEST(WorkModeHolder, BeatsThatEndOrPauseASessionPostTheNotification) {
    Folders f;
    std::atomic<int> posted = 0;
    const auto token = WorkModeHolder::observeSessionEnded([&] { ++posted; });
    const auto beat = [&](std::int64_t seq, AC::WorkModeBeat::State state, const std::string& id = "s1") {
        return AC::WorkModeBeat::make(id, seq, state, std::nullopt, 0, std::string("Mac"), f.work, fixtureNow);
    };
    auto holder = f.holder();
    EXPECT_TRUE(holder.ingest(beat(1, AC::WorkModeBeat::State::active), fixtureNow));
    EXPECT_EQ(posted, 0);
    EXPECT_FALSE(holder.ingest(beat(1, AC::WorkModeBeat::State::active), fixtureNow));  // a replay changes nothing
    EXPECT_TRUE(holder.ingest(beat(2, AC::WorkModeBeat::State::paused), fixtureNow));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(holder.ingest(beat(1, AC::WorkModeBeat::State::ended, "s2"), fixtureNow));
    EXPECT_EQ(posted, 2);
    WorkModeHolder::stopObservingSessionEnded(token);

    // A beat of a key that is not an endorsed Work-mode key is not taken.
    EXPECT_FALSE(holder.ingest(AC::WorkModeBeat::make("s2", 1, AC::WorkModeBeat::State::ended, std::nullopt, 0,
                                                      std::nullopt, f.phone, fixtureNow),
                               fixtureNow));
    ASSERT_TRUE(holder.save(fixtureNow));
    const auto saved = f.saved();
    EXPECT_EQ(saved.devices.at(f.work.deviceId()).deviceName, "Mac");
    EXPECT_EQ(saved.devices.count(f.phone.deviceId()), 0u);
}

TEST(WorkModeHolder, PrefetchRecordsTheRepositoryAnswersOnce) {
    Folders f;
    EXPECT_FALSE(WorkModeHolder::prefetchRepo({}, f.files.tasksURL(), f.files, std::nullopt));

    AC::testing::ScriptedRepo scripted;
    scripted.config[{"--get-all", "remote.origin.url"}] = "git@github.com:Kestrow/tools.git";
    const auto base = scripted.context("/home/a");

    // No attested approval: nothing is asked, and the replay knows nothing.
    auto s = f.attested("T-9", 3, "nonce-9");
    BoardAction touch = s.action;
    touch.workMode.reset();
    const auto empty = WorkModeHolder::prefetchRepo({touch}, f.files.tasksURL(), f.files, base);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->home, "/home/a");
    EXPECT_TRUE(scripted.asked.empty());
    EXPECT_EQ(empty->gitConfig("/home/a/w/tools", {"--get-all", "remote.origin.url"}), AC::WorkModeRepoContext::failed);

    // An attested approval of a pull request: its repository questions are answered from the record.
    Json task = s.task;
    auto request = AC::SignedApprovalRequest::fromJson(task["approval"]["signed"]);
    request->action = "cd ~/w/tools && gh pr create --fill";
    task["approval"]["signed"] = request->toJson();
    f.writeTasks(Json::array({task}));
    const auto replay = WorkModeHolder::prefetchRepo({s.action}, f.files.tasksURL(), f.files, base);
    ASSERT_TRUE(replay);
    ASSERT_FALSE(scripted.asked.empty());
    const auto askedBefore = scripted.asked.size();
    EXPECT_EQ(replay->gitConfig("/home/a/w/tools", {"--get-all", "remote.origin.url"}),
              "git@github.com:Kestrow/tools.git");
    EXPECT_EQ(replay->gitConfig("/home/a/w/other", {"--get-all", "remote.origin.url"}), AC::WorkModeRepoContext::failed);
    EXPECT_EQ(scripted.asked.size(), askedBefore);  // the replay never asks the real context

    // A tasks.json that is not an array of objects is not read.
    f.writeTasks(Json::array({task, "text"}));
    AC::testing::ScriptedRepo untouched;
    ASSERT_TRUE(WorkModeHolder::prefetchRepo({s.action}, f.files.tasksURL(), f.files, untouched.context("/home/a")));
    EXPECT_TRUE(untouched.asked.empty());
}

// Holders in several processes, and the ledger's other writer beside them, end sessions at
// once: each holder keeps the ledger's lock from its load to its save, so no end is lost.
TEST(WorkModeHolder, ConcurrentWritersOfTheLedgerLoseNothing) {
    Folders f;
    constexpr int children = 6;
    constexpr int rounds = 8;
    const auto statuses = TestSupport::inChildren(children, [&](int index) {
        for (int round = 0; round < rounds; ++round) {
            const std::string id = "s" + std::to_string(index) + "-" + std::to_string(round);
            if (index % 2 == 0) {
                WorkModeHolder holder(f.files);
                holder.endSession("dev", id, fixtureNow);
                if (!holder.save(fixtureNow)) return 1;
            } else {
                AC::WorkModeLedgerFile::update(f.files, fixtureNow,
                                               [&](WorkModeLedger& ledger) { ledger.endSession("dev", id, fixtureNow); });
            }
        }
        return 0;
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(f.saved().devices["dev"].ended.size(), std::size_t(children * rounds));
}

TEST(WorkModeHolder, ABusyLedgerRefusesWorkModeAndIsNotWritten) {
    Folders f;
    auto s = f.attested("T-9", 3, "nonce-9");
    const Json tasks = Json::array({s.task});
    f.writeJson(f.files.workLedgerURL(), WorkModeLedger{}.toJson());
    const std::string before = TestSupport::readText(f.files.workLedgerURL());

    platform::FileLock other(f.files.workLedgerURL(), std::chrono::milliseconds(0));
    WorkModeHolder holder(f.files, std::chrono::milliseconds(0));
    ASSERT_TRUE(holder.ledgerUnavailable());
    EXPECT_EQ(holder.screen(s.action, tasks, true, fixtureNow)->reason(), *holder.ledgerUnavailable());
    holder.endSession("dev", "s1", fixtureNow);
    EXPECT_FALSE(holder.save(fixtureNow));
    EXPECT_EQ(TestSupport::readText(f.files.workLedgerURL()), before);
}

}  // namespace
}  // namespace OstrelCore
