#include "OstrelCore/ProposalPromotion.h"

#include "ActionBoards.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using namespace ActionBoards;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

Json aProposal() {
    return {{"title", "Launch Plan"},
            {"note", "why"},
            {"steps", Json::array({Json{{"id", "s-a"}, {"text", "First"}},
                                   Json{{"id", "s-b"},
                                        {"text", "Second"},
                                        {"owner", "velmo"},
                                        {"dependsOn", {"s-a"}},
                                        {"detail", "more"}}})}};
}

// Topic t9, first in Requests and on the person's turn, holds the proposal in message c-p,
// timed a minute after now so that the person's answer must follow it.
Json proposalBoard(const Json& proposal, const Json& extra = Json::object()) {
    Json root = board();
    Json t9 = topic("t9", {{"turn", "velmo"}, {"turnAt", "2026-02-01T09:30:00.000Z"}});
    for (const auto& [key, value] : extra.items()) t9[key] = value;
    t9["thread"].push_back(message("c-p", "claude", "2026-02-01T10:01:00.000Z", {{"proposal", proposal}}));
    root["sections"][1]["items"].push_back(t9);
    return root;
}

BoardAction proposalAction(const std::string& id, Kind kind) {
    auto a = action(id, kind, "t9");
    a.messageId = "c-p";
    return a;
}

const std::string kAfterProposal = "2026-02-01T10:01:00.001Z";

TEST(ProposalPromotion, PromoteMakesASectionAboveTheTopicsSection) {
    Json root = proposalBoard(aProposal());
    const auto result = BoardActions::apply(proposalAction("v-p1", Kind::promote), root, kNow);
    ASSERT_EQ(result.status, Status::applied);
    EXPECT_FALSE(result.reason);
    EXPECT_FALSE(result.redirectedTo);
    ASSERT_EQ(root["sections"].size(), 3u);
    EXPECT_EQ(root["sections"][0]["id"], "s1");
    EXPECT_EQ(root["sections"][2]["id"], "pedidos");
    const std::string sectionId = BoardActions::slug("Launch Plan", "v-p1");
    EXPECT_EQ(root["sections"][1],
              Json({{"id", sectionId},
                    {"title", "Launch Plan"},
                    {"ordered", true},
                    {"fromTopic", "t9"},
                    {"note", "why"},
                    {"items", Json::array({Json{{"id", "s-a"},
                                                {"text", "First"},
                                                {"owner", "claude"},
                                                {"status", "open"},
                                                {"updatedAt", kAfterProposal}},
                                           Json{{"id", "s-b"},
                                                {"text", "Second"},
                                                {"owner", "velmo"},
                                                {"status", "open"},
                                                {"updatedAt", kAfterProposal},
                                                {"dependsOn", {"s-a"}},
                                                {"detail", "more"}}})}}));

    // The topic was open and the person's turn; promoting still finishes it.
    const auto& t9 = *find(root, "t9");
    EXPECT_EQ(t9["status"], "done");
    EXPECT_EQ(t9["checkedBy"], "velmo");
    EXPECT_EQ(t9["checkedAt"], kAfterProposal);
    EXPECT_EQ(t9["resolvedAt"], kAfterProposal);
    EXPECT_EQ(t9["turn"], "claude");
    EXPECT_EQ(t9["turnAt"], kAfterProposal);
    EXPECT_EQ(t9["updatedAt"], kAfterProposal);
    EXPECT_EQ(t9["promotedTo"], sectionId);
    const auto& last = t9["thread"].back();
    EXPECT_EQ(last["id"], "v-p1");
    EXPECT_EQ(last["from"], "velmo");
    EXPECT_EQ(last["text"], "Convert to project: Launch Plan");
    EXPECT_EQ(last["at"], kAfterProposal);
    EXPECT_EQ(t9["thread"][1]["proposal"]["acceptedAt"], kAfterProposal);
    EXPECT_EQ(t9["thread"][1]["proposal"]["section"], sectionId);
    EXPECT_EQ(t9["thread"][1]["proposal"]["title"], "Launch Plan");
    EXPECT_EQ(root["updatedAt"], kNow);

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(proposalAction("v-p1", Kind::promote), root, kNow).status, Status::duplicate);
    EXPECT_EQ(BoardActions::apply(proposalAction("v-p2", Kind::promote), root, kNow).reason, "it’s already a project");
    EXPECT_EQ(BoardActions::apply(proposalAction("v-p3", Kind::declineProposal), root, kNow).reason,
              "it’s already a project");
    EXPECT_EQ(root, after);
}

TEST(ProposalPromotion, TheNewSectionCanBecomeTheFirst) {
    Json root = proposalBoard(aProposal());
    root["sections"].erase(0);  // Requests, holding the topic, is now first
    ASSERT_EQ(BoardActions::apply(proposalAction("v-p6", Kind::promote), root, kNow).status, Status::applied);
    EXPECT_EQ(root["sections"][0]["fromTopic"], "t9");
    EXPECT_EQ(root["sections"][1]["id"], "pedidos");
}

TEST(ProposalPromotion, PromoteRefusalsWriteNothing) {
    Json noSteps = aProposal();
    noSteps["steps"] = Json::array();
    Json declined = aProposal();
    declined["declinedAt"] = "2026-02-01T09:20:00.000Z";
    Json accepted = aProposal();
    accepted["acceptedAt"] = "2026-02-01T09:20:00.000Z";
    Json clash = aProposal();
    clash["steps"][1]["id"] = "t1";  // a topic of another section
    const struct {
        const char* what;
        Json root;
        std::string messageId;
        std::string reason;
    } cases[] = {
        {"no steps", proposalBoard(noSteps), "c-p", "the proposal has no steps"},
        {"declined", proposalBoard(declined), "c-p", "you already declined it"},
        {"accepted", proposalBoard(accepted), "c-p", "it’s already a project"},
        {"a step id is a topic", proposalBoard(clash), "c-p", "a step already exists on the board"},
        {"a message without proposal", proposalBoard(aProposal()), "c-1", "the proposal is gone"},
        {"no such message", proposalBoard(aProposal()), "c-none", "the proposal is gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.root;
        auto promote = proposalAction("v-p4", Kind::promote);
        promote.messageId = c.messageId;
        const auto result = BoardActions::apply(promote, root, kNow);
        EXPECT_EQ(result.status, Status::skipped);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(root, c.root);
    }
}

TEST(ProposalPromotion, SectionIdsNeverRepeat) {
    const struct {
        const char* what;
        std::vector<std::string> takenSeeds;
        std::string seed;
    } cases[] = {
        {"free", {}, "v-p5"},
        {"taken once", {"v-p5"}, "v-p5#1"},
        {"taken twice", {"v-p5", "v-p5#1"}, "v-p5#2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = proposalBoard(aProposal());
        for (const auto& seed : c.takenSeeds) {
            root["sections"].push_back({{"id", BoardActions::slug("Launch Plan", seed)}, {"items", Json::array()}});
        }
        ASSERT_EQ(BoardActions::apply(proposalAction("v-p5", Kind::promote), root, kNow).status, Status::applied);
        EXPECT_EQ(root["sections"][1]["id"], BoardActions::slug("Launch Plan", c.seed));
    }
}

TEST(ProposalPromotion, DeclineHandsTheTopicBack) {
    Json root = proposalBoard(aProposal());
    const auto sectionsBefore = root["sections"].size();
    const auto result = BoardActions::apply(proposalAction("v-d1", Kind::declineProposal), root, kNow);
    ASSERT_EQ(result.status, Status::applied);
    EXPECT_EQ(root["sections"].size(), sectionsBefore);
    const auto& t9 = *find(root, "t9");
    const auto& last = t9["thread"].back();
    EXPECT_EQ(last["id"], "v-d1");
    EXPECT_EQ(last["text"], "Better to keep it as a topic.");
    EXPECT_EQ(last["at"], kAfterProposal);
    EXPECT_EQ(t9["thread"][1]["proposal"]["declinedAt"], kAfterProposal);
    EXPECT_EQ(t9["turn"], "claude");
    EXPECT_EQ(t9["turnAt"], kAfterProposal);
    EXPECT_EQ(t9["resolvedAt"], kAfterProposal);
    EXPECT_EQ(t9["status"], "open");
    EXPECT_EQ(root["updatedAt"], kNow);

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(proposalAction("v-d1", Kind::declineProposal), root, kNow).status, Status::duplicate);
    EXPECT_EQ(BoardActions::apply(proposalAction("v-d2", Kind::declineProposal), root, kNow).reason,
              "you already declined it");
    EXPECT_EQ(BoardActions::apply(proposalAction("v-d3", Kind::promote), root, kNow).reason, "you already declined it");
    EXPECT_EQ(root, after);
}

TEST(ProposalPromotion, DeclineResolvesOnlyAnOpenTopicOnThePersonsTurn) {
    Json noSteps = aProposal();
    noSteps["steps"] = Json::array();
    const struct {
        const char* what;
        Json extra;
        Json proposal;
        bool resolved;
        std::string status;
    } cases[] = {
        {"done topic", {{"status", "done"}}, aProposal(), false, "done"},
        {"agent chat", {{"kind", "agent-chat"}}, aProposal(), false, "open"},
        {"Claude's turn", {{"turn", "claude"}, {"turnAt", "2026-02-01T10:30:00.000Z"}}, aProposal(), false, "open"},
        {"a proposal without steps", Json::object(), noSteps, true, "open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = proposalBoard(c.proposal, c.extra);
        ASSERT_EQ(BoardActions::apply(proposalAction("v-d4", Kind::declineProposal), root, kNow).status,
                  Status::applied);
        const auto& t9 = *find(root, "t9");
        EXPECT_EQ(t9.contains("resolvedAt"), c.resolved);
        EXPECT_EQ(t9["status"], c.status);
        EXPECT_EQ(t9["turn"], "claude");
    }
}

TEST(ProposalPromotion, AProposalThatIsNoObjectGivesWayToTheMarks) {
    Json root = proposalBoard(aProposal());
    // Two raw messages share the id: the first decodes with the proposal, both get the mark.
    auto& thread = root["sections"][1]["items"][0]["thread"];
    thread.push_back(message("c-p", "claude", "2026-02-01T10:01:00.000Z", {{"proposal", "old form"}}));
    ASSERT_EQ(BoardActions::apply(proposalAction("v-d5", Kind::declineProposal), root, kNow).status, Status::applied);
    const auto& after = (*find(root, "t9"))["thread"];
    EXPECT_EQ(after[1]["proposal"]["declinedAt"], kAfterProposal);
    EXPECT_EQ(after[2]["proposal"], Json({{"declinedAt", kAfterProposal}}));
}

}  // namespace
}  // namespace OstrelCore
