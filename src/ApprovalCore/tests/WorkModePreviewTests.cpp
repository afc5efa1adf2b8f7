// Work mode (preview): the request text, the record's checks, storing and turning off, the
// private reads behind them, and finding or asking for a signed approval.
#include "ApprovalCore/WorkModePreview.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "ApprovalFilesFixture.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ApprovalCore {
namespace {

using platform::addSeconds;
using platform::Json;
using platform::TimePoint;
using testing::fixtureNow;
using testing::TestSigner;

const std::string mac = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
constexpr double day = 86400;

// A record of the action signed by the device at `signedAt`, with a request that expires
// ten minutes after it.
WorkModePreviewRecord recordFor(TestSigner& device, const std::string& action, TimePoint signedAt,
                                const std::string& decision = "approve") {
    WorkModePreviewRecord record;
    record.id = "wmp-0001";
    record.request = SignedApprovalRequest::make(1, action, std::nullopt, "wmp-NONCE-1",
                                                 SignedApproval::stamp(addSeconds(signedAt, -10)),
                                                 SignedApproval::stamp(addSeconds(signedAt, 600)));
    record.signature.decision = decision;
    record.signature.deviceId = device.deviceId();
    record.signature.signedAt = SignedApproval::stamp(signedAt);
    record.signature.signature = platform::base64Encode(device.signature(SignedApproval::canonicalPayload(
        record.id, record.request.actionHash, record.request.nonce, record.request.expiresAt, decision,
        record.signature.signedAt, device.deviceId(), 1)));
    return record;
}

std::string sevenDaysFrom(TimePoint start, const std::string& name = "Office") {
    return WorkModePreview::action(name, mac, addSeconds(start, 7 * day));
}

struct PreviewTest : ::testing::Test {
    testing::ApprovalFolders folders;
    TestSigner phone;
    TimePoint clock = fixtureNow;
    WorkModePreview preview{folders.files, mac, [this] { return clock; }};

    PreviewTest() { folders.writeApprovers({phone.record("Ana's phone")}); }
};

TEST(WorkModePreviewText, ActionCleansTheName) {
    const auto until = TestSupport::at("2025-03-11T09:15:02.917Z");
    const std::string seventy(70, 'x');
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Office (2)", "Office -2-"},
        {" \t\x01\u200B\u0085 ", "this Mac"},
        {seventy, std::string(60, 'x')},
        {"Ana\nlaptop", "Ana laptop"},
        {"  Ana\u200D  ", "Ana"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkModePreview::action(c.name, mac, until),
                  "Turn on Work mode (preview) on " + c.shown + " (Mac " + mac + ") until 2025-03-11T09:15:02Z")
            << c.name;
    }
}

TEST(WorkModePreviewText, NameRule) {
    for (const std::string& good : std::vector<std::string>{"Office", "a", "Ana’s laptop", std::string(60, 'y')}) {
        EXPECT_TRUE(WorkModePreview::nameOK(good)) << good;
    }
    for (const std::string& bad : std::vector<std::string>{"", " Office", "Office\t", "Office (2)", "a\nb", "a\u200Bb", std::string(61, 'y')}) {
        EXPECT_FALSE(WorkModePreview::nameOK(bad)) << bad;
    }
}

TEST(WorkModePreviewText, UntilReadsOnlyThisComputersText) {
    const std::string text = sevenDaysFrom(fixtureNow);
    EXPECT_EQ(WorkModePreview::until(text, mac), TestSupport::at("2025-03-11T09:15:02Z"));
    const std::string prefix = "Turn on Work mode (preview) on ";
    const std::vector<std::string> refused = {
        WorkModePreview::action("Office", "OTHER-MAC", addSeconds(fixtureNow, 7 * day)),
        prefix + "Office (Mac " + mac + ") until 2025-03-11X09:15:02Z",
        prefix + "Office (Mac " + mac + ") until ",
        prefix + "Off(ice (Mac " + mac + ") until 2025-03-11T09:15:02Z",
        prefix + "Office (Mac " + mac + ") till 2025-03-11T09:15:02Z",
        "Turn on Work mode on Office (Mac " + mac + ") until 2025-03-11T09:15:02Z",
        prefix + "Office (Mac " + mac + ") until 2025-13-11T09:15:02Z",
    };
    for (const auto& t : refused) EXPECT_FALSE(WorkModePreview::until(t, mac)) << t;
    EXPECT_EQ(WorkModePreview::until(prefix + "Office (Mac " + mac + ") until 2025-03-11T09:15:02.250Z", mac),
              TestSupport::at("2025-03-11T09:15:02.250Z"));
}

TEST(WorkModePreviewText, ProblemAnswersInItsOrder) {
    TestSigner phone, other;
    const std::vector<ApproverRecord> approvers = {phone.record("Ana's phone")};
    const TimePoint signedAt = addSeconds(fixtureNow, -60);
    const WorkModePreviewRecord good = recordFor(phone, sevenDaysFrom(signedAt), signedAt);
    auto edited = [&](auto change) {
        WorkModePreviewRecord r = good;
        change(r);
        return r;
    };
    ApproverRecord malformed = phone.record("Ana's phone");
    malformed.publicKey = other.publicKeyBase64();
    const std::string mismatch = "the signature doesn’t match Ana's phone’s key";
    const auto at = [&](double seconds) { return addSeconds(signedAt, seconds); };

    struct Case {
        const char* name;
        WorkModePreviewRecord record;
        std::vector<ApproverRecord> approvers;
        std::optional<std::string> macId;
        std::optional<TimePoint> offAt;
        TimePoint now;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"good", good, approvers, mac, std::nullopt, fixtureNow, std::nullopt},
        {"no id", good, approvers, std::nullopt, std::nullopt, fixtureNow, "this Mac’s id can’t be read"},
        {"record v2", edited([](auto& r) { r.v = 2; }), approvers, mac, std::nullopt, fixtureNow, "unknown format"},
        {"request v2", edited([](auto& r) { r.request.v = 2; }), approvers, mac, std::nullopt, fixtureNow,
         "unknown format"},
        {"other computer", good, approvers, std::string("OTHER"), std::nullopt, fixtureNow,
         "not a turn-on approval for this Mac"},
        {"hash", edited([](auto& r) { r.request.actionHash = std::string(64, 'a'); }), approvers, mac, std::nullopt,
         fixtureNow, "the action doesn’t match its hash"},
        {"upper-case hash", edited([](auto& r) { r.request.actionHash = platform::uppercased(r.request.actionHash); }),
         approvers, mac, std::nullopt, fixtureNow, std::nullopt},
        {"declined", recordFor(phone, sevenDaysFrom(signedAt), signedAt, "decline"), approvers, mac, std::nullopt,
         fixtureNow, "declined"},
        {"unknown device", good, {other.record("Other")}, mac, std::nullopt, fixtureNow,
         "not signed by a device of approvers.json"},
        {"malformed approver", good, {malformed}, mac, std::nullopt, fixtureNow,
         "not signed by a device of approvers.json"},
        {"id edited", edited([](auto& r) { r.id = "wmp-0002"; }), approvers, mac, std::nullopt, fixtureNow, mismatch},
        {"bar in id", edited([](auto& r) { r.id = "wmp|1"; }), approvers, mac, std::nullopt, fixtureNow, mismatch},
        {"3 minutes ahead", recordFor(phone, sevenDaysFrom(fixtureNow), addSeconds(fixtureNow, 180)), approvers, mac,
         std::nullopt, fixtureNow, "signed in the future"},
        {"1 minute ahead", recordFor(phone, sevenDaysFrom(fixtureNow), addSeconds(fixtureNow, 60)), approvers, mac,
         std::nullopt, fixtureNow, std::nullopt},
        {"7 days 3 minutes", recordFor(phone, WorkModePreview::action("Office", mac, at(7 * day + 180)), signedAt),
         approvers, mac, std::nullopt, fixtureNow, "asks to stay on for more than 7 days"},
        {"7 days 1 minute", recordFor(phone, WorkModePreview::action("Office", mac, at(7 * day + 60)), signedAt),
         approvers, mac, std::nullopt, fixtureNow, std::nullopt},
        {"at its end", good, approvers, mac, std::nullopt, *WorkModePreview::until(good.request.action, mac),
         "expired"},
        {"turned off a minute before", good, approvers, mac, at(-60), fixtureNow, "turned off after it was approved"},
        {"turned off after", good, approvers, mac, at(30), fixtureNow, "turned off after it was approved"},
        {"turned off 3 minutes before", good, approvers, mac, at(-180), fixtureNow, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkModePreview::problem(c.record, c.approvers, c.macId, c.offAt, c.now), c.problem) << c.name;
    }

    WorkModePreviewRecord late = good;
    late.request.expiresAt = SignedApproval::stamp(at(-1));
    late.signature.signature = platform::base64Encode(phone.signature(SignedApproval::canonicalPayload(
        late.id, late.request.actionHash, late.request.nonce, late.request.expiresAt, "approve",
        late.signature.signedAt, phone.deviceId(), 1)));
    EXPECT_EQ(WorkModePreview::problem(late, approvers, mac, std::nullopt, fixtureNow), "signed after the request expired");
    WorkModePreviewRecord unreadable = late;
    unreadable.request.expiresAt = "soon";
    unreadable.signature.signature = platform::base64Encode(phone.signature(SignedApproval::canonicalPayload(
        late.id, late.request.actionHash, late.request.nonce, "soon", "approve", late.signature.signedAt,
        phone.deviceId(), 1)));
    EXPECT_EQ(WorkModePreview::problem(unreadable, approvers, mac, std::nullopt, fixtureNow), "unreadable times");
}

TEST_F(PreviewTest, AcceptStoresTheRecordAndTheSwitchRunsItsSevenDays) {
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(), "it was never turned on on this Mac");
    const WorkModePreviewRecord record = recordFor(phone, sevenDaysFrom(fixtureNow, "Ana/Office"), fixtureNow);
    EXPECT_EQ(preview.accept(record), std::nullopt);

    const std::string stored = TestSupport::readText(preview.recordURL());
    EXPECT_EQ(TestSupport::modeOf(preview.recordURL()), 0600u);
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    EXPECT_NE(stored.find("Ana\\/Office"), std::string::npos);
    EXPECT_EQ(stored.rfind("{\"id\":\"wmp-0001\",\"request\":{", 0), 0u);
    EXPECT_EQ(preview.current().record, record);
    EXPECT_TRUE(preview.isOn());
    EXPECT_EQ(preview.offReason(), std::nullopt);
    EXPECT_EQ(preview.approverName(), "Ana's phone");

    clock = addSeconds(fixtureNow, 7 * day);
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(),
              "its 7-day approval ran out at 2025-03-11T09:15:02.000Z; it needs a new approval on this Mac");
}

TEST_F(PreviewTest, AcceptRefusesWithoutWriting) {
    const auto declined = recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow, "decline");
    EXPECT_EQ(preview.accept(declined), WorkModePreview::Failure::notApproved("Not turned on: declined."));
    EXPECT_FALSE(std::filesystem::exists(preview.recordURL()));

    WorkModePreview noId(folders.files, std::nullopt, [this] { return clock; });
    EXPECT_FALSE(noId.newRequest("Office"));
    EXPECT_EQ(noId.accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)),
              WorkModePreview::Failure::notApproved("Not turned on: this Mac’s id can’t be read."));
}

TEST_F(PreviewTest, ChangedFilesAreNoticedThroughTheirKeys) {
    ASSERT_EQ(preview.accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)), std::nullopt);
    EXPECT_TRUE(preview.isOn());
    // Another process stores a declined record: the changed file key makes the switch read it again.
    const auto declined = recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow, "decline");
    platform::writeFileAtomically(preview.recordURL(), platform::writeJson(declined.toJson()));
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(), "its approval doesn’t count here (declined)");
    // The phone is removed from approvers.json: the switch follows too.
    ASSERT_EQ(preview.accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)), std::nullopt);
    EXPECT_TRUE(preview.isOn());
    folders.writeApprovers({});
    EXPECT_FALSE(preview.isOn());
}

TEST_F(PreviewTest, TurnOffIsPermanentForApprovalsSignedBeforeItAndUpToTwoMinutesAfter) {
    const auto first = recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow);
    ASSERT_EQ(preview.accept(first), std::nullopt);
    clock = addSeconds(fixtureNow, 30);
    EXPECT_EQ(preview.turnOff(), std::nullopt);
    EXPECT_FALSE(preview.isOn());
    EXPECT_FALSE(std::filesystem::exists(preview.recordURL()));
    EXPECT_EQ(TestSupport::readText(preview.offURL()), "{\"offAt\":\"2025-03-04T09:15:32.417Z\"}");
    EXPECT_EQ(TestSupport::modeOf(preview.offURL()), 0600u);
    EXPECT_EQ(preview.offReason(), "it was turned off here at 2025-03-04T09:15:32.417Z");

    // Every other process reads the recorded turn-off.
    WorkModePreview elsewhere(folders.files, mac, [this] { return clock; });
    EXPECT_EQ(elsewhere.accept(first), WorkModePreview::Failure::notApproved("Not turned on: turned off after it was approved."));
    const auto oneMinuteAfter = recordFor(phone, sevenDaysFrom(clock), addSeconds(clock, 60));
    clock = addSeconds(clock, 90);
    EXPECT_EQ(elsewhere.accept(oneMinuteAfter),
              WorkModePreview::Failure::notApproved("Not turned on: turned off after it was approved."));
    const auto threeMinutesAfter = recordFor(phone, sevenDaysFrom(clock), addSeconds(fixtureNow, 30 + 180));
    clock = addSeconds(fixtureNow, 30 + 181);
    EXPECT_EQ(preview.accept(threeMinutesAfter), std::nullopt);
    EXPECT_TRUE(preview.isOn());
}

TEST_F(PreviewTest, TurnOffHoldsEvenWhenTheRecordCannotBeRemoved) {
    ASSERT_EQ(preview.accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)), std::nullopt);
    // A folder in the record's place cannot be removed like a file.
    std::filesystem::remove(preview.recordURL());
    std::filesystem::create_directories(preview.recordURL() / "inside");
    EXPECT_EQ(preview.turnOff(), std::nullopt);  // the recorded turn-off makes any record fail
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(), "it was turned off here at 2025-03-04T09:15:02.417Z");

    // Without the turn-off on record, the problems are told.
    std::filesystem::remove(preview.offURL());
    std::filesystem::create_directories(preview.offURL() / "inside");
    const auto problems = preview.turnOff();
    ASSERT_TRUE(problems);
    EXPECT_EQ(problems->rfind("couldn’t record the Turn off; couldn’t remove workmode-preview.json (", 0), 0u)
        << *problems;
    EXPECT_FALSE(preview.isOn());
}

TEST_F(PreviewTest, ADamagedTurnOffRecordLetsNoApprovalCount) {
    const auto record = recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow);
    ASSERT_EQ(preview.accept(record), std::nullopt);
    ASSERT_TRUE(preview.isOn());
    TestSupport::writeText(preview.offURL(), "{\"offAt\":");
    ::chmod(preview.offURL().c_str(), 0600);
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(), "its approval doesn’t count here (workmode-preview-off.json is damaged)");
    EXPECT_EQ(preview.accept(record),
              WorkModePreview::Failure::notApproved("Not turned on: workmode-preview-off.json is damaged."));
    // A turn-off opened to everyone counts as damaged too, never as "no turn-off".
    TestSupport::writeText(preview.offURL(), "{\"offAt\":\"2025-03-04T09:00:00.000Z\"}");
    ::chmod(preview.offURL().c_str(), 0644);
    EXPECT_FALSE(preview.isOn());

    EXPECT_EQ(preview.turnOff(), std::nullopt);
    EXPECT_TRUE(preview.offAt());
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folders.files.supportDir)) {
        aside += entry.path().filename().string().rfind("workmode-preview-off.json.damaged-", 0) == 0;
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(PreviewTest, OnlyPrivateSmallFilesOfThisUserRead) {
    ASSERT_EQ(preview.accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)), std::nullopt);
    const std::string stored = TestSupport::readText(preview.recordURL());
    EXPECT_TRUE(WorkModePreview::readPrivate(preview.recordURL()));

    ::chmod(preview.recordURL().c_str(), 0644);
    EXPECT_FALSE(WorkModePreview::readPrivate(preview.recordURL()));
    EXPECT_FALSE(preview.isOn());
    EXPECT_EQ(preview.offReason(), "it was never turned on on this Mac");

    const auto big = folders.temp / "big";
    TestSupport::writeText(big, std::string(20000, ' '));
    ::chmod(big.c_str(), 0600);
    EXPECT_FALSE(WorkModePreview::readPrivate(big));
    const auto limit = folders.temp / "limit";
    TestSupport::writeText(limit, std::string(16384, ' '));
    ::chmod(limit.c_str(), 0600);
    EXPECT_FALSE(WorkModePreview::readPrivate(limit));
    const auto empty = folders.temp / "empty";
    TestSupport::writeText(empty, "");
    ::chmod(empty.c_str(), 0600);
    EXPECT_FALSE(WorkModePreview::readPrivate(empty));

    const auto link = folders.temp / "link";
    ::chmod(preview.recordURL().c_str(), 0600);
    std::filesystem::create_symlink(preview.recordURL(), link);
    EXPECT_FALSE(WorkModePreview::readPrivate(link));
    EXPECT_EQ(WorkModePreview::readPrivate(preview.recordURL()), stored);

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(preview.recordURL().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(WorkModePreview::readPrivate(preview.recordURL()));
    }
    EXPECT_EQ(WorkModePreview::fileKey(folders.temp / "missing"), "-");
    EXPECT_NE(WorkModePreview::fileKey(link), WorkModePreview::fileKey(preview.recordURL()));
}

TEST_F(PreviewTest, FindApprovalTakesTheLastTaskOfThatAction) {
    const std::string action = sevenDaysFrom(fixtureNow);
    auto first = recordFor(phone, action, fixtureNow);
    auto second = recordFor(phone, action, addSeconds(fixtureNow, 1));
    second.id = "task-2";
    auto otherAction = recordFor(phone, sevenDaysFrom(fixtureNow, "Home"), fixtureNow);
    auto task = [](const WorkModePreviewRecord& r, const std::string& id) {
        return Json{{"id", id}, {"approval", {{"signed", r.request.toJson()}, {"signature", r.signature.toJson()}}}};
    };
    Json broken = task(first, "task-3");
    broken["approval"]["signature"] = "not an object";
    folders.writeTasks(Json::array({task(first, "task-1"), task(second, "task-2"), task(otherAction, "task-4"), broken,
                                    Json{{"id", "task-5"}}}));
    const auto found = preview.findApproval(action);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "task-2");
    EXPECT_EQ(found->signature, second.signature);
    EXPECT_FALSE(preview.findApproval(action + " "));

    folders.writeTasks(Json::array({task(first, "task-1"), 7}));
    EXPECT_FALSE(preview.findApproval(action));
    folders.writeTasks(Json::object());
    EXPECT_FALSE(preview.findApproval(action));
}

TEST_F(PreviewTest, NewRequestAsksForSevenDays) {
    const auto made = preview.newRequest("Office (2)");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->request.v, 1);
    EXPECT_EQ(made->request.action, sevenDaysFrom(fixtureNow, "Office -2-"));
    EXPECT_EQ(made->request.actionHash, SignedApproval::sha256Hex(made->request.action));
    EXPECT_EQ(made->request.createdAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(made->request.expiresAt, "2025-03-04T09:25:02.417Z");
    EXPECT_EQ(made->request.nonce.rfind("wmp-", 0), 0u);
    EXPECT_EQ(made->request.nonce.substr(4), platform::uppercased(made->request.nonce.substr(4)));
    EXPECT_EQ(made->request.nonce.size(), 40u);
    EXPECT_EQ(made->id.rfind("wmp-", 0), 0u);
    EXPECT_EQ(made->id, platform::lowercased(made->id));
    EXPECT_EQ(made->id.size(), 40u);
    EXPECT_FALSE(made->request.details);
}

// Signs with a key in memory, now or when told to.
struct HeldSigner : WorkModePreviewSigner {
    TestSigner& device;
    TimePoint& clock;
    bool answerAtOnce = true;
    std::optional<std::exception_ptr> error;
    std::function<void()> pending;

    HeldSigner(TestSigner& device, TimePoint& clock) : device(device), clock(clock) {}
    void sign(const std::string& id, const SignedApprovalRequest& request, std::function<void(Answer)> done) override {
        auto answer = [this, id, request, done] {
            if (error) return done(*error);
            done(SignedApproval::sign(id, request, ApprovalDecision::approve, device, clock));
        };
        if (answerAtOnce) {
            answer();
        } else {
            pending = answer;
        }
    }
};

TEST_F(PreviewTest, TurnOnSignsAndStoresUnlessTurnedOffMeanwhile) {
    HeldSigner signer(phone, clock);
    std::optional<std::optional<WorkModePreview::Failure>> result;
    auto done = [&](std::optional<WorkModePreview::Failure> failure) { result = failure; };

    preview.turnOn("Office", signer, done);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(preview.isOn());

    signer.answerAtOnce = false;
    result.reset();
    clock = addSeconds(clock, 300);
    preview.turnOn("Office", signer, done);
    EXPECT_FALSE(result);
    EXPECT_EQ(preview.turnOff(), std::nullopt);
    clock = addSeconds(clock, 300);
    signer.pending();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, WorkModePreview::Failure::notApproved("Turned off while you were asked. Nothing changed."));
    EXPECT_FALSE(std::filesystem::exists(preview.recordURL()));
    EXPECT_FALSE(preview.isOn());

    signer.answerAtOnce = true;
    signer.error = std::make_exception_ptr(ApprovalError::secureEnclave("Not signed: the prompt was cancelled."));
    preview.turnOn("Office", signer, done);
    EXPECT_EQ(*result, WorkModePreview::Failure::notApproved("Nothing changed: Not signed: the prompt was cancelled."));

    WorkModePreview noId(folders.files, std::nullopt, [this] { return clock; });
    noId.turnOn("Office", signer, done);
    EXPECT_EQ(*result, WorkModePreview::Failure::notApproved("This Mac’s id can’t be read. Nothing changed."));
}

TEST_F(PreviewTest, InstalledAsTheProcessSwitch) {
    auto shared = std::make_shared<WorkModePreview>(folders.files, mac, [this] { return clock; });
    WorkModePreview::installAsSwitch(shared);
    EXPECT_FALSE(WorkModePreviewSwitch::isOn());
    ASSERT_EQ(shared->accept(recordFor(phone, sevenDaysFrom(fixtureNow), fixtureNow)), std::nullopt);
    EXPECT_TRUE(WorkModePreviewSwitch::isOn());
    EXPECT_TRUE(folders.files.workModeReleased());
    WorkModePreview::installAsSwitch(nullptr);
    EXPECT_FALSE(WorkModePreviewSwitch::isOn());
}

TEST(WorkModePreviewHost, IdComesFromTheMachineIdFile) {
    TestSupport::TempDir temp;
    const auto file = temp / "machine-id";
    EXPECT_FALSE(WorkModePreview::hostUUID(file));
    TestSupport::writeText(file, "0a1b2c3d4e5f60718293a4b5c6d7e8f9\n");
    EXPECT_EQ(WorkModePreview::hostUUID(file), mac);
    for (const std::string bad : {"", "0a1b2c3d", "0a1b2c3d4e5f60718293a4b5c6d7e8fz\n", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"}) {
        TestSupport::writeText(file, bad);
        EXPECT_FALSE(WorkModePreview::hostUUID(file)) << bad;
    }
}

}  // namespace
}  // namespace ApprovalCore
