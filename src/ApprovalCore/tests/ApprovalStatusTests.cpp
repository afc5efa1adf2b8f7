// The status report: where one approval request stands, read-only.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/ApprovalStatus.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ApprovalFolders;
using testing::endorsedWorkKey;
using testing::fixtureNow;
using testing::requestFor;
using testing::signatureOf;
using testing::stampAt;
using testing::taskWith;
using testing::PermissiveClassifiers;
using testing::TestSigner;
using testing::WorkTask;

const std::string theId = "T-5";
const std::string stillPending = "waiting for Touch ID / Face ID";

TEST(ApprovalState, RawValuesAreExactlyTheNine) {
    const std::vector<std::pair<ApprovalState, std::string>> all = {
        {ApprovalState::pending, "pending"},   {ApprovalState::approved, "approved"},
        {ApprovalState::denied, "denied"},     {ApprovalState::expired, "expired"},
        {ApprovalState::used, "used"},         {ApprovalState::notFound, "not-found"},
        {ApprovalState::unsigned_, "unsigned"}, {ApprovalState::invalid, "invalid"},
        {ApprovalState::needsTouch, "needs-touch"}};
    for (const auto& [state, raw] : all) {
        EXPECT_EQ(toString(state), raw);
        EXPECT_EQ(approvalStateFromString(raw), state);
    }
    for (const std::string other : {"notFound", "Pending", "needsTouch", "", "used "}) {
        EXPECT_FALSE(approvalStateFromString(other)) << other;
    }
}

TEST(ApprovalStatusReport, LineJoinsThePresentPieces) {
    EXPECT_EQ((ApprovalStatusReport{"T-1", ApprovalState::notFound, std::nullopt, "no approval request with that id"})
                  .line(),
              "STATUS not-found \u00B7 request T-1 \u00B7 no approval request with that id");
    EXPECT_EQ((ApprovalStatusReport{"T-1", ApprovalState::pending, "2025-03-04T09:25:02.417Z", "waiting"}).line(),
              "STATUS pending \u00B7 request T-1 \u00B7 expires 2025-03-04T09:25:02.417Z \u00B7 waiting");
    EXPECT_EQ((ApprovalStatusReport{"T-1", ApprovalState::used, std::nullopt, ""}).line(),
              "STATUS used \u00B7 request T-1");
}

TEST(SignedApprovalStatus, ClassifiesByTheFirstRuleThatApplies) {
    TestSigner phone, stranger;
    const std::vector<ApproverRecord> approvers = {phone.record("Ana's phone")};
    const auto request = requestFor("ship it");
    const auto approve = signatureOf(phone, theId, request);
    const auto decline = signatureOf(phone, theId, request, ApprovalDecision::decline);
    auto brokenDecline = decline;
    brokenDecline.signature = "AAAA";
    auto expiresNow = request;
    expiresNow.expiresAt = SignedApproval::stamp(fixtureNow);
    auto unreadableExpiry = request;
    unreadableExpiry.expiresAt = "never";
    auto expired = request;
    expired.expiresAt = stampAt(-1);
    const auto signedExpired = signatureOf(phone, theId, expired, ApprovalDecision::approve,
                                           platform::addSeconds(fixtureNow, -100));

    struct Case {
        const char* name;
        bool found;
        std::optional<std::string> state;
        std::optional<SignedApprovalRequest> request;
        std::optional<ApprovalSignature> signature;
        std::set<std::string> used;
        ApprovalState expected;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"no record", false, "pending", request, approve, {}, ApprovalState::notFound, "no approval request with that id"},
        {"no signed request", true, "pending", std::nullopt, std::nullopt, {}, ApprovalState::unsigned_,
         "asked without an action (card state: pending); nothing to verify"},
        {"no signed request, no state", true, std::nullopt, std::nullopt, std::nullopt, {}, ApprovalState::unsigned_,
         "asked without an action (card state: unknown); nothing to verify"},
        {"nonce used", true, "approved", request, approve, {request.nonce}, ApprovalState::used,
         "already verified once; ask again to run it again"},
        {"declined on a device, signature broken", true, "denied", request, brokenDecline, {}, ApprovalState::denied,
         "declined on a device"},
        {"approved", true, "approved", request, approve, {}, ApprovalState::approved,
         "signed by Ana's phone; not used yet. This is not proof: run ostrel-approve verify before acting"},
        {"approved, then expired", true, "approved", expired, signedExpired, {}, ApprovalState::expired,
         "approved but not used before it expired"},
        {"signature by an unknown device", true, "approved", request, signatureOf(stranger, theId, request), {},
         ApprovalState::invalid, "signed by an unknown device (" + stranger.deviceId() +
                                     "); enroll it with ostrel-approve enroll"},
        {"closed without a signature, even expired", true, "denied", expired, std::nullopt, {}, ApprovalState::denied,
         "declined or closed without a signature"},
        {"nobody approved in time", true, "pending", expired, std::nullopt, {}, ApprovalState::expired,
         "nobody approved it in time"},
        {"unreadable expiry is expired", true, "pending", unreadableExpiry, std::nullopt, {}, ApprovalState::expired,
         "nobody approved it in time"},
        {"expiry equal to now is not expired", true, "pending", expiresNow, std::nullopt, {}, ApprovalState::pending,
         stillPending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report =
            SignedApproval::status(theId, c.found, c.state, c.request, c.signature, approvers, c.used, fixtureNow);
        EXPECT_EQ(report.id, theId);
        EXPECT_EQ(report.state, c.expected);
        EXPECT_EQ(report.detail, c.detail);
        const bool carriesExpiry = c.found && c.request;
        EXPECT_EQ(report.expiresAt, carriesExpiry ? std::optional(c.request->expiresAt) : std::nullopt);
    }
}

// A touch approver and a task it signed, consumed `usedSecondsAgo` ago (when given).
struct TouchTask : ApprovalFolders {
    TestSigner phone;
    SignedApprovalRequest request;
    ApprovalSignature signature;

    explicit TouchTask(double createdSecondsAgo = 60) {
        request = SignedApprovalRequest::make(1, "ship it", std::nullopt, "nonce-touch-1", stampAt(-createdSecondsAgo),
                                              stampAt(-createdSecondsAgo + 600));
        signature = signatureOf(phone, theId, request, ApprovalDecision::approve,
                                platform::addSeconds(fixtureNow, -createdSecondsAgo + 30));
        writeApprovers({phone.record("Ana's phone")});
        writeTasks(Json::array({taskWith(theId, request, signature)}));
    }
    void consumed(std::vector<ApprovalFiles::UsedNonce> records) { writeRecords(files.usedURL(), records); }
    ApprovalFiles::UsedNonce entry(double secondsAgo, std::optional<std::string> via = std::nullopt) const {
        return {request.nonce, theId, SignedApproval::sha256Hex(request.action), stampAt(-secondsAgo), via,
                std::nullopt, std::nullopt, std::nullopt};
    }
    ApprovalStatusReport status(bool requireTouch) { return files.status(theId, requireTouch, fixtureNow); }
};

TEST(ApprovalFilesStatus, TouchRequirementAsksForARecentTouchVerification) {
    const std::string stale = "verified more than 30 minutes ago (or for another text); ask again";
    struct Case {
        const char* name;
        std::function<void(TouchTask&)> setUp;
        ApprovalState expected;
        std::string detail;
        double createdSecondsAgo = 60;
    };
    const std::vector<Case> cases = {
        {"consumed 29 minutes ago", [](TouchTask& t) { t.consumed({t.entry(29 * 60)}); }, ApprovalState::used,
         "already verified once; ask again to run it again", 32 * 60},
        {"consumed 31 minutes ago", [](TouchTask& t) { t.consumed({t.entry(31 * 60)}); }, ApprovalState::needsTouch,
         stale, 32 * 60},
        {"usedAt 121 s in the future", [](TouchTask& t) { t.consumed({t.entry(-121)}); }, ApprovalState::needsTouch,
         stale},
        {"usedAt 120 s in the future", [](TouchTask& t) { t.consumed({t.entry(-120)}); }, ApprovalState::used,
         "already verified once; ask again to run it again"},
        {"unreadable usedAt",
         [](TouchTask& t) {
             auto e = t.entry(60);
             e.usedAt = "a while ago";
             t.consumed({e});
         },
         ApprovalState::needsTouch, stale},
        {"another text's hash",
         [](TouchTask& t) {
             auto e = t.entry(60);
             e.actionHash = SignedApproval::sha256Hex("ship something else");
             t.consumed({e});
         },
         ApprovalState::needsTouch, stale},
        {"upper-case hash of the same text",
         [](TouchTask& t) {
             auto e = t.entry(60);
             for (auto& ch : e.actionHash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             t.consumed({e});
         },
         ApprovalState::used, "already verified once; ask again to run it again"},
        {"the later of two entries decides",
         [](TouchTask& t) { t.consumed({t.entry(60), t.entry(40 * 60)}); }, ApprovalState::needsTouch, stale},
        {"the later of two entries decides, the other way",
         [](TouchTask& t) { t.consumed({t.entry(40 * 60), t.entry(60)}); }, ApprovalState::used,
         "already verified once; ask again to run it again"},
        {"entry for another id does not count",
         [](TouchTask& t) {
             auto e = t.entry(60);
             auto other = e;
             other.id = "T-other";
             other.nonce = "nonce-other";
             e.usedAt = stampAt(-40 * 60);
             t.consumed({e, other});
         },
         ApprovalState::needsTouch, stale},
        {"verified through Work mode", [](TouchTask& t) { t.consumed({t.entry(60, "work")}); },
         ApprovalState::needsTouch, "verified as a Work mode signature"},
        {"approved, not consumed", [](TouchTask&) {}, ApprovalState::approved,
         "signed by Ana's phone; not used yet. This is not proof: run ostrel-approve verify before acting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TouchTask t(c.createdSecondsAgo);
        c.setUp(t);
        const auto report = t.status(true);
        EXPECT_EQ(report.state, c.expected);
        EXPECT_EQ(report.detail, c.detail);
        EXPECT_EQ(ApprovalFiles::touchOK(report), c.expected == ApprovalState::used);
    }
}

TEST(ApprovalFilesStatus, TouchRequirementLeavesOtherStatesAlone) {
    TestSigner phone, stranger;
    const auto request = requestFor("ship it");
    auto expired = request;
    expired.expiresAt = stampAt(-1);
    struct Case {
        const char* name;
        Json task;
        ApprovalState expected;
    };
    const std::vector<Case> cases = {
        {"pending", taskWith(theId, request, std::nullopt, "pending"), ApprovalState::pending},
        {"denied", taskWith(theId, request, signatureOf(phone, theId, request, ApprovalDecision::decline), "denied"),
         ApprovalState::denied},
        {"expired", taskWith(theId, expired, std::nullopt, "pending"), ApprovalState::expired},
        {"invalid", taskWith(theId, request, signatureOf(stranger, theId, request)), ApprovalState::invalid},
        {"unsigned", {{"id", theId}, {"approval", {{"state", "pending"}}}}, ApprovalState::unsigned_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApprovalFolders f;
        f.writeApprovers({phone.record("Ana's phone")});
        f.writeTasks(Json::array({c.task}));
        const auto report = f.files.status(theId, true, fixtureNow);
        EXPECT_EQ(report.state, c.expected);
        EXPECT_EQ(report, f.files.status(theId, false, fixtureNow));
        EXPECT_FALSE(ApprovalFiles::touchOK(report));
    }
    ApprovalFolders empty;
    EXPECT_EQ(empty.files.status(theId, true, fixtureNow).line(),
              "STATUS not-found \u00B7 request T-5 \u00B7 no approval request with that id");
}

TEST(ApprovalFilesStatus, ConsumedTouchApprovalWhoseApproverWasRemovedNeedsTouch) {
    TouchTask t;
    t.consumed({t.entry(60)});
    TestSigner other;
    t.writeApprovers({other.record("Someone")});
    const auto report = t.status(true);
    EXPECT_EQ(report.state, ApprovalState::needsTouch);
    EXPECT_EQ(report.detail, "the stored signature doesn’t verify: NOT VERIFIED: signed by an unknown device (" +
                                 t.phone.deviceId() + "); enroll it with ostrel-approve enroll");
}

TEST(ApprovalFilesStatus, UnreadableBookGivesNoUsedNonces) {
    TouchTask t;
    fs::create_directories(t.files.configDir);
    TestSupport::writeText(t.files.usedURL(), "[{");
    const auto report = t.status(true);
    EXPECT_EQ(report.state, ApprovalState::approved);
    EXPECT_FALSE(ApprovalFiles::touchOK(report));
}

// A Work-mode signed task in a process where Work mode is released.
struct ReleasedWorkTask : WorkTask {
    ReleasedWorkTask() : WorkTask(theId) { files.setWorkModeReleased(true); }
};

TEST(ApprovalFilesStatus, WorkModeSignaturesSayTheyHadNoTouch) {
    PermissiveClassifiers classifiers;
    const std::string noTouch = " \u00B7 signed by Work mode (no touch)";
    {
        ReleasedWorkTask t;
        t.markAccepted();
        const auto report = t.files.status(theId, false, fixtureNow);
        EXPECT_EQ(report.state, ApprovalState::approved);
        EXPECT_EQ(report.detail, "signed by Mac \u00B7 Work mode; not used yet. This is not proof: run ostrel-approve "
                                 "verify before acting" + noTouch);
        const auto touch = t.files.status(theId, true, fixtureNow);
        EXPECT_EQ(touch.state, ApprovalState::needsTouch);
        EXPECT_EQ(touch.detail, "signed by Work mode (no touch); this action needs a touch-signed approval");
    }
    {
        ReleasedWorkTask t;  // the gate never accepted it
        const auto report = t.files.status(theId, false, fixtureNow);
        EXPECT_EQ(report.state, ApprovalState::invalid);
        EXPECT_EQ(report.detail, "signed by Work mode, but this Mac’s Work mode check never accepted it");
    }
    {
        ReleasedWorkTask t;
        t.markAccepted();
        ASSERT_TRUE(t.files.verifyAndConsume(theId, "make test", false, fixtureNow).isVerified());
        const auto report = t.files.status(theId, false, fixtureNow);
        EXPECT_EQ(report.state, ApprovalState::used);
        EXPECT_EQ(report.detail, "already verified once; ask again to run it again" + noTouch);
        EXPECT_EQ(t.files.status(theId, true, fixtureNow).state, ApprovalState::needsTouch);
    }
}

}  // namespace
}  // namespace ApprovalCore
