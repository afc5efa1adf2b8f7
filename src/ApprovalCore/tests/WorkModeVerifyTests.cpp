// The verifier's rules for a Work-mode signature with Work mode's own screens, and the whole
// road: signed and attested on this computer, accepted by the gate into the saved ledger, then
// verified and spent once by the verifier, which refuses once the session has ended.
#include "ApprovalCore/WorkModeGate.h"
#include "ApprovalCore/WorkModeLedgerFile.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::fixtureNow;
using testing::stampAt;
using testing::TestSigner;

const std::string gmailFiveMinutes = "Unlock gmail-quomo for 5 minutes: check the schedule";

WorkModeVerify::Inputs acceptedUnlock(const std::string& action) {
    WorkModeVerify::Inputs in = testing::acceptedWorkInputs(action);
    in.risk = WorkModeRisk{1, "other", {}};
    return in;
}

TEST(WorkModeVerify, WorkModesOwnScreensDecideInOrder) {
    WorkModeVerify::installClassifiers(std::nullopt);
    const std::string gmailRefusal =
        "signed by Work mode: Work mode signs a Gmail unlock only for Quomo or Morvath, for 5, 10, 15 or 30 minutes, "
        "with a plain reason (letters, digits, spaces, . , ' -). This one needs your touch.";
    const std::string otherDevice = "signed by Work mode on another device: a Gmail window from there is at most 10 "
                                    "minutes. Ask for 5 or 10 (or his touch).";
    struct Case {
        const char* name;
        std::function<void(WorkModeVerify::Inputs&)> change;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases = {
        {"five minutes from another device", [](auto&) {}, std::nullopt},
        {"ten minutes", [](auto& in) { in.request.action = "Unlock gmail-morvath for 10 minutes: file the notes"; },
         std::nullopt},
        {"fifteen minutes from another device",
         [](auto& in) { in.request.action = "Unlock gmail-quomo for 15 minutes: check the schedule"; }, otherDevice},
        {"thirty minutes from this computer's own key",
         [](auto& in) {
             in.request.action = "Unlock gmail-quomo for 30 minutes: check the schedule";
             in.localWorkDeviceId = "work-dev";
         },
         std::nullopt},
        {"twenty minutes is no unlock Work mode signs",
         [](auto& in) { in.request.action = "Unlock gmail-quomo for 20 minutes: check the schedule"; }, gmailRefusal},
        {"the gate never accepted it, before any screen",
         [](auto& in) {
             in.gateAccepted = false;
             in.risk.reset();
         },
         "signed by Work mode, but this Mac’s Work mode check never accepted it"},
        {"money declared", [](auto& in) { in.risk->declared = "money"; },
         "signed by Work mode: Money always needs your touch."},
        {"a command Work mode does not know", [](auto& in) { in.request.action = "make test"; },
         "signed by Work mode: Work mode only signs known-safe commands (a feature-branch push, a PR, a merge or "
         "deploy of an allowed repo, listed scripts). This one needs your touch."},
        {"touch required, with everything in order", [](auto& in) { in.requireTouch = true; },
         "this action needs a touch-signed approval (--require-touch); it was signed by Work mode"},
        {"the session last seen 61 s ago",
         [](auto& in) { in.ledger->devices["work-dev"].latestIssuedAt = stampAt(-61); },
         "signed by Work mode, but Work mode hasn’t been seen active on that device in the last 60 s: a Gmail unlock "
         "needs Work mode still on. Ask again (or his touch)."},
        {"no ledger", [](auto& in) { in.ledger.reset(); },
         "signed by Work mode: a Gmail unlock needs the live Work mode session, which couldn’t be checked"},
    };
    for (const auto& c : cases) {
        auto in = acceptedUnlock(gmailFiveMinutes);
        c.change(in);
        EXPECT_EQ(WorkModeVerify::problem(in), c.answer) << c.name;
    }
}

// This computer's touch approver, its endorsed Work-mode key, and a pending Gmail unlock.
struct WorkRoad : testing::ApprovalFolders {
    TestSigner mac, work;
    const std::string id = "T-42";
    SignedApprovalRequest request =
        SignedApprovalRequest::make(1, gmailFiveMinutes, std::nullopt, "nonce-42", stampAt(-10), stampAt(600));
    const Json risk = WorkModeRisk{1, "other", {}}.toJson();
    const std::string session = "fedcba9876543210fedcba9876543210";

    WorkRoad() {
        writeApprovers({mac.record("Mac")});
        writeWorkKeys({testing::endorsedWorkKey(work, mac)});
        files.setWorkModeReleased(true);
    }

    Json task(const std::string& state, const std::optional<ApprovalSignature>& signature) const {
        Json t = testing::taskWith(id, request, signature, state);
        t["approval"]["risk"] = risk;
        return Json::array({t});
    }

    // Signs and attests on this computer, lets the gate accept into the saved ledger, and
    // records the decision in tasks.json as the holder does.
    WorkModeGate::Verdict signAndAccept() {
        writeTasks(task("pending", std::nullopt));
        WorkModeAttestation::Signing in;
        in.id = id;
        in.request = request;
        in.risk = WorkModeRisk::fromJson(risk);
        in.sessionId = session;
        in.seq = 1;
        in.now = fixtureNow;
        const auto made = WorkModeAttestation::signApproval(in, work);
        std::optional<WorkModeGate::Verdict> verdict;
        WorkModeLedgerFile::update(files, fixtureNow, [&](WorkModeLedger& ledger) {
            const auto pending = WorkModeGate::Request::from(task("pending", std::nullopt), id);
            verdict = WorkModeGate::check(pending, made.approval, made.attestation, files.workApprovers(), ledger,
                                          fixtureNow, files.workModeReleased(), files.workAllow(), nullptr,
                                          files.workPolicy(), std::nullopt);
        });
        writeTasks(task("approved", made.approval));
        return *verdict;
    }
};

TEST(WorkModeRoad, AGateAcceptedSignatureVerifiesOnceAndNotAfterItsSessionEnded) {
    WorkModeVerify::installClassifiers(std::nullopt);
    {
        WorkRoad road;
        ASSERT_TRUE(road.signAndAccept().accepted());
        const auto verdict = road.files.verifyAndConsume(road.id, gmailFiveMinutes, false, platform::addSeconds(fixtureNow, 3));
        ASSERT_TRUE(verdict.isVerified()) << verdict.line();
        EXPECT_NE(verdict.line().find("approved by Mac \u00B7 Work mode (auto-signed while present, no touch) at "),
                  std::string::npos)
            << verdict.line();
        EXPECT_EQ(road.files.verifyAndConsume(road.id, gmailFiveMinutes, false, platform::addSeconds(fixtureNow, 4))
                      .reason(),
                  "request T-42 was already used (nonce nonce-42…)");
    }
    {
        WorkRoad road;
        ASSERT_TRUE(road.signAndAccept().accepted());
        WorkModeLedgerFile::update(road.files, platform::addSeconds(fixtureNow, 2), [&](WorkModeLedger& ledger) {
            ledger.endSession(road.work.deviceId(), road.session, platform::addSeconds(fixtureNow, 2));
        });
        EXPECT_EQ(road.files.verifyAndConsume(road.id, gmailFiveMinutes, false, platform::addSeconds(fixtureNow, 3))
                      .reason(),
                  "signed by Work mode, but this Mac’s Work mode check never accepted it");
        EXPECT_TRUE(road.book().empty());
    }
}

TEST(WorkModeRoad, ADamagedLedgerRefusesTheGateAndTheVerifier) {
    WorkModeVerify::installClassifiers(std::nullopt);
    WorkRoad road;
    ASSERT_TRUE(road.signAndAccept().accepted());
    const auto path = road.files.workLedgerURL();
    Json damaged = platform::parseJson(TestSupport::readText(path)).value();
    damaged["devices"]["0000000000000000"] = {{"ended", Json::object()}};  // no "seen"
    TestSupport::writeText(path, platform::writeJson(damaged));

    const auto verdict = road.files.verifyAndConsume(road.id, gmailFiveMinutes, false, platform::addSeconds(fixtureNow, 3));
    EXPECT_FALSE(verdict.isVerified());
    EXPECT_NE(verdict.reason().find("damaged"), std::string::npos) << verdict.reason();
    EXPECT_THROW(road.signAndAccept(), ApprovalError);
    EXPECT_EQ(TestSupport::readText(path), platform::writeJson(damaged));
}

}  // namespace
}  // namespace ApprovalCore
