// The sub-to-do actions of the phone and the cards, applied through the action engine.
#include "OstrelCore/BoardActionsEngine.h"

#include "ActionBoards.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using namespace ActionBoards;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

// t1 carries an open plan of sub-to-dos from Claude.
Json planBoard() {
    Json root = board();
    Json plan = message("plan", "claude", "2026-02-01T09:30:00.000Z",
                        {{"proposal", {{"kind", "subtodos"}, {"title", "Split"}, {"steps", Json::array({{{"id", "a"}, {"text", "A"}}})}}}});
    root["sections"][0]["items"][0]["thread"].push_back(plan);
    return root;
}

BoardAction planAction(const std::string& id, Kind kind, std::optional<std::vector<PlanStep>> plan = std::nullopt) {
    auto made = action(id, kind, "t1");
    made.messageId = "plan";
    made.plan = std::move(plan);
    return made;
}

void expectStamped(const Json& root) {
    EXPECT_EQ(root["updatedAt"], kNow);
    EXPECT_EQ(root["updatedBy"], "iphone");
    EXPECT_EQ(root["unknownKey"], "kept");
}

TEST(SubtodoActions, AcceptMakesTheSubtodosOnce) {
    Json root = planBoard();
    const auto accept = planAction("as-1", Kind::acceptSubtodos,
                                   std::vector<PlanStep>{{"a", "Write", "velmo", std::nullopt},
                                                         {"b", "Check", "claude", std::vector<std::string>{"a"}}});
    const auto result = BoardActions::apply(accept, root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    expectStamped(root);
    ASSERT_NE(find(root, "a"), nullptr);
    EXPECT_EQ((*find(root, "a"))["parent"], "t1");
    EXPECT_EQ((*find(root, "b"))["dependsOn"], Json::array({"a"}));
    EXPECT_EQ((*find(root, "t1"))["thread"].back()["text"], "Create 2 sub-to-dos: Write · Check");

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(accept, root, kNow).status, Status::duplicate);
    auto again = accept;
    again.id = "as-2";
    const auto second = BoardActions::apply(again, root, kNow);
    EXPECT_EQ(second.status, Status::skipped);
    EXPECT_EQ(second.reason, std::optional<std::string>("already created"));
    EXPECT_EQ(root, after);
}

TEST(SubtodoActions, DeclineKeepsOneTodoAndBlocksALaterAccept) {
    Json root = planBoard();
    const auto result = BoardActions::apply(planAction("ds-1", Kind::declineSubtodos), root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    expectStamped(root);
    const Json& t1 = *find(root, "t1");
    EXPECT_EQ(t1["thread"].back()["text"], "Keep it as one to-do.");
    EXPECT_EQ(t1["turn"], "claude");

    const Json after = root;
    const auto accept = BoardActions::apply(
        planAction("as-1", Kind::acceptSubtodos, std::vector<PlanStep>{{"a", "A", "claude", std::nullopt}}), root, kNow);
    EXPECT_EQ(accept.status, Status::skipped);
    EXPECT_EQ(accept.reason, std::optional<std::string>("already kept as one"));
    EXPECT_EQ(root, after);
}

TEST(SubtodoActions, CheckOffClosesTheParentWithItsLastSubtodo) {
    Json root = board();
    root["sections"][0]["items"].push_back(topic("s1", {{"parent", "t1"}, {"pinned", 1}}));
    root["sections"][0]["items"][0]["pinned"] = 2;
    const auto result = BoardActions::apply(action("k-1", Kind::checkOff, "s1"), root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    expectStamped(root);
    for (const char* id : {"s1", "t1"}) {
        EXPECT_EQ((*find(root, id))["status"], "done") << id;
        EXPECT_EQ((*find(root, id))["checkedAt"], kNow) << id;
        EXPECT_FALSE(find(root, id)->contains("pinned")) << id;
    }
    EXPECT_EQ((*find(root, "t2"))["status"], "open");

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(action("k-2", Kind::checkOff, "s1"), root, kNow).status, Status::duplicate);
    EXPECT_EQ(root, after);
}

TEST(SubtodoActions, AddTellsTypedFromPickedByTheText) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        std::string posted;
        bool handedToClaude;
    };
    const Case cases[] = {
        {"typed", "Buy milk", "Add a sub-to-do: Buy milk", false},
        {"typed with an empty text", "", "Add a sub-to-do: Buy milk", false},
        {"picked", std::nullopt, "→ Sub-to-do", true},
    };
    for (const auto& c : cases) {
        Json root = board();
        auto add = action("ad-1", Kind::addSubtodos, "t1", c.text);
        add.plan = std::vector<PlanStep>{{"", "Buy milk", "velmo", std::nullopt}};
        add.quotes = std::vector<BoardQuote>{{"c-1", "hello c-1", std::nullopt, "ignored", std::nullopt}};
        add.replyTo = "c-1";
        const auto result = BoardActions::apply(add, root, kNow);
        EXPECT_EQ(result.status, Status::applied) << c.what;
        expectStamped(root);
        const Json& t1 = *find(root, "t1");
        const Json& posted = t1["thread"].back();
        EXPECT_EQ(posted["text"], c.posted) << c.what;
        EXPECT_EQ(posted["replyTo"], "c-1") << c.what;
        EXPECT_FALSE(posted["quotes"][0].contains("note")) << c.what;
        EXPECT_EQ(t1.contains("turn"), c.handedToClaude) << c.what;
        ASSERT_NE(find(root, "t1-s1"), nullptr) << c.what;
        EXPECT_EQ((*find(root, "t1-s1"))["owner"], "velmo") << c.what;
        EXPECT_EQ(BoardActions::apply(add, root, kNow).status, Status::duplicate) << c.what;
    }
}

TEST(SubtodoActions, RefusalsOfTheWritesPassOnTheirReason) {
    auto addGone = action("ad-1", Kind::addSubtodos, "zz");
    addGone.plan = std::vector<PlanStep>{{"", "A", "claude", std::nullopt}};
    auto acceptGone = planAction("as-1", Kind::acceptSubtodos, std::vector<PlanStep>{{"a", "A", "claude", std::nullopt}});
    acceptGone.messageId = "nope";
    const std::pair<BoardAction, std::string> cases[] = {
        {addGone, "the topic is gone"},
        {acceptGone, "the plan is gone"},
    };
    for (const auto& [act, reason] : cases) {
        Json root = planBoard();
        const Json before = root;
        const auto result = BoardActions::apply(act, root, kNow);
        EXPECT_EQ(result.status, Status::skipped) << reason;
        EXPECT_EQ(result.reason, std::optional<std::string>(reason));
        EXPECT_EQ(root, before) << reason;
    }
}

}  // namespace
}  // namespace OstrelCore
