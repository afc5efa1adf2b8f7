#include "OstrelCore/ApprovalDecision.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using ApprovalCore::ApprovalSignature;
using ApprovalCore::WorkModeGate::Verdict;
using platform::Json;
using Status = ActionResult::Status;

const std::string kNow = "2026-02-01T10:00:00.000Z";

ApprovalSignature signature(std::string decision) {
    return {std::move(decision), "phone-1", "2026-02-01T09:59:59.000Z", "c2lnbmF0dXJl"};
}

BoardAction decision(BoardAction::Kind kind, std::optional<std::string> itemId = "req-1",
                     std::optional<ApprovalSignature> signed_ = std::nullopt) {
    BoardAction action;
    action.id = kind == BoardAction::Kind::approve ? "ap-1" : "dn-1";
    action.kind = kind;
    action.at = "2026-02-01T09:59:59.500Z";
    action.itemId = std::move(itemId);
    action.signature = std::move(signed_);
    return action;
}

ApprovalCore::WorkModeAttestation attestation() {
    ApprovalCore::WorkModeAttestation attested;
    attested.requestId = "req-1";
    attested.deviceId = "work-1";
    attested.sessionId = "session-1";
    return attested;
}

Json task(const std::string& id, std::optional<std::string> state, bool isSigned = false) {
    Json approval = {{"question", "Run it?"}};
    if (state) approval["state"] = *state;
    if (isSigned) approval["signed"] = {{"nonce", "n-1"}, {"action", "run"}};
    return {{"id", id}, {"title", "Run it"}, {"approval", approval}, {"extra", {1, 2}}};
}

TEST(ApprovalDecision, PlainDecisions) {
    using K = BoardAction::Kind;
    const struct {
        const char* what;
        BoardAction action;
        Json task;
        Status status;
        std::optional<std::string> reason;
        std::optional<std::string> stateAfter;
    } cases[] = {
        {"approve pending unsigned", decision(K::approve), task("req-1", "pending"), Status::applied, {}, "approved"},
        {"deny pending", decision(K::deny), task("req-1", "pending"), Status::applied, {}, "denied"},
        {"approve approved", decision(K::approve), task("req-1", "approved"), Status::duplicate, {}, "approved"},
        {"deny approved", decision(K::deny), task("req-1", "approved"), Status::skipped, "it was already approved", "approved"},
        {"approve denied", decision(K::approve), task("req-1", "denied"), Status::skipped,
         "it was already denied (or it expired)", "denied"},
        {"approve expired", decision(K::approve), task("req-1", "expired"), Status::skipped,
         "it was already denied (or it expired)", "expired"},
        {"approve without state", decision(K::approve), task("req-1", std::nullopt), Status::skipped,
         "it was already denied (or it expired)", std::nullopt},
        {"deny without state", decision(K::deny), task("req-1", std::nullopt), Status::skipped,
         "it was already denied (or it expired)", std::nullopt},
        {"no such task", decision(K::approve, "req-2"), task("req-1", "pending"), Status::skipped, "the request is gone", "pending"},
        {"no itemId", decision(K::approve, std::nullopt), task("req-1", "pending"), Status::skipped, "the request is gone", "pending"},
        {"not a decision kind", decision(K::pin), task("req-1", "pending"), Status::skipped, "the request is gone", "pending"},
        {"signed without signature", decision(K::approve), task("req-1", "pending", true), Status::skipped,
         "needs a signature", "pending"},
        {"signed with a declining signature", decision(K::approve, "req-1", signature("deny")),
         task("req-1", "pending", true), Status::skipped, "needs a signature", "pending"},
        {"signed with approving signature", decision(K::approve, "req-1", signature("approve")),
         task("req-1", "pending", true), Status::applied, {}, "approved"},
        {"deny signed without signature", decision(K::deny), task("req-1", "pending", true), Status::applied, {}, "denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json tasks = Json::array({Json{{"id", "other"}}, c.task});
        const Json before = tasks;
        const auto result = BoardActions::decide(c.action, tasks, kNow, std::nullopt);
        EXPECT_EQ(result.id, c.action.id);
        EXPECT_EQ(result.at, kNow);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_FALSE(result.redirectedTo);
        const auto& approval = tasks[1]["approval"];
        EXPECT_EQ(approval.contains("state") ? std::optional(approval["state"].get<std::string>()) : std::nullopt,
                  c.stateAfter);
        if (c.status != Status::applied) {
            EXPECT_EQ(tasks, before);
            continue;
        }
        EXPECT_EQ(approval["decidedAt"], kNow);
        EXPECT_EQ(tasks[1]["updatedAt"], kNow);
        EXPECT_EQ(tasks[1]["extra"], Json({1, 2}));
        EXPECT_EQ(approval["question"], "Run it?");
        EXPECT_EQ(tasks[0], before[0]);
        EXPECT_FALSE(approval.contains("signedVia"));
    }
}

TEST(ApprovalDecision, StoresTheSignatureOnlyBesideASignedRequest) {
    {
        Json tasks = Json::array({task("req-1", "pending", true)});
        ASSERT_EQ(BoardActions::decide(decision(BoardAction::Kind::deny, "req-1", signature("deny")), tasks, kNow,
                                       std::nullopt).status,
                  Status::applied);
        EXPECT_EQ(tasks[0]["approval"]["signature"], signature("deny").toJson());
    }
    {
        Json tasks = Json::array({task("req-1", "pending")});
        ASSERT_EQ(BoardActions::decide(decision(BoardAction::Kind::approve, "req-1", signature("approve")), tasks, kNow,
                                       std::nullopt).status,
                  Status::applied);
        EXPECT_FALSE(tasks[0]["approval"].contains("signature"));
    }
}

TEST(ApprovalDecision, ApprovingTwiceWritesOnce) {
    Json tasks = Json::array({task("req-1", "pending")});
    const auto action = decision(BoardAction::Kind::approve);
    EXPECT_EQ(BoardActions::decide(action, tasks, kNow, std::nullopt).status, Status::applied);
    const Json after = tasks;
    EXPECT_EQ(BoardActions::decide(action, tasks, "2026-02-01T11:00:00.000Z", std::nullopt).status, Status::duplicate);
    EXPECT_EQ(tasks, after);
}

TEST(ApprovalDecision, OnlyTheFirstTaskOfAnIdIsDecided) {
    Json tasks = Json::array({"not a task", task("req-1", "pending"), task("req-1", "pending")});
    EXPECT_EQ(BoardActions::decide(decision(BoardAction::Kind::deny), tasks, kNow, std::nullopt).status, Status::applied);
    EXPECT_EQ(tasks[1]["approval"]["state"], "denied");
    EXPECT_EQ(tasks[2]["approval"]["state"], "pending");

    // The first task of the id decides, also when it has no approval to decide.
    Json first = Json::array({Json{{"id", "req-1"}}, task("req-1", "pending")});
    EXPECT_EQ(BoardActions::decide(decision(BoardAction::Kind::deny), first, kNow, std::nullopt).reason,
              "the request is gone");
    EXPECT_EQ(first[1]["approval"]["state"], "pending");
}

TEST(ApprovalDecision, WorkModeGate) {
    const std::string needsCheck = "a Work mode signature needs this Mac’s Work mode check";
    auto attested = decision(BoardAction::Kind::approve, "req-1", signature("approve"));
    attested.workMode = attestation();
    const auto plain = decision(BoardAction::Kind::approve, "req-1", signature("approve"));
    const struct {
        const char* what;
        BoardAction action;
        std::optional<Verdict> verdict;
        Status status;
        std::optional<std::string> reason;
    } cases[] = {
        {"attestation without a check", attested, std::nullopt, Status::skipped, needsCheck},
        {"refused with attestation", attested, Verdict::refuse("the Work-mode log can’t be written: nothing was approved"),
         Status::skipped, "the Work-mode log can’t be written: nothing was approved"},
        {"refused without attestation", plain, Verdict::refuse("too risky"), Status::skipped, "too risky"},
        {"accepted without attestation", plain, Verdict::accept("work-1", "session-1"), Status::skipped, needsCheck},
        {"accepted with attestation", attested, Verdict::accept("work-1", "session-1"), Status::applied, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json tasks = Json::array({task("req-1", "pending", true)});
        const Json before = tasks;
        const auto result = BoardActions::decide(c.action, tasks, kNow, c.verdict);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.reason, c.reason);
        if (c.status != Status::applied) {
            EXPECT_EQ(tasks, before);
            continue;
        }
        const auto& approval = tasks[0]["approval"];
        EXPECT_EQ(approval["state"], "approved");
        EXPECT_EQ(approval["decidedAt"], kNow);
        EXPECT_EQ(approval["signature"], signature("approve").toJson());
        EXPECT_EQ(approval["signedVia"],
                  Json({{"mode", "work"}, {"deviceId", "work-1"}, {"sessionId", "session-1"}, {"at", kNow}}));
    }
}

TEST(ApprovalDecision, AcceptedWorkModeDecisionThatIsNotAppliedGetsNoMark) {
    auto attested = decision(BoardAction::Kind::approve);
    attested.workMode = attestation();
    Json tasks = Json::array({task("req-1", "approved")});
    const Json before = tasks;
    EXPECT_EQ(BoardActions::decide(attested, tasks, kNow, Verdict::accept("work-1", "session-1")).status,
              Status::duplicate);
    EXPECT_EQ(tasks, before);
}

TEST(ApprovalDecision, KeepsTheFileOrderOfKeys) {
    auto tasks = *platform::parseOrderedJson(
        R"([{"zeta": 1, "id": "req-1", "approval": {"state": "pending", "b": 2, "a": 1}, "alpha": 0}])");
    ASSERT_EQ(BoardActions::decide(decision(BoardAction::Kind::approve), tasks, kNow, std::nullopt).status,
              Status::applied);
    EXPECT_EQ(platform::writeJson(tasks, platform::JsonLayout::Compact),
              R"([{"zeta":1,"id":"req-1","approval":{"state":"approved","b":2,"a":1,"decidedAt":")" + kNow +
                  R"("},"alpha":0,"updatedAt":")" + kNow + R"("}])");
}

}  // namespace
}  // namespace OstrelCore
