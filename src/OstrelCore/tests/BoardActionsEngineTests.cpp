#include "OstrelCore/BoardActionsEngine.h"
#include "OstrelCore/BoardActionsReply.h"

#include "ActionBoards.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using namespace ActionBoards;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

struct Case {
    const char* what;
    BoardAction action;
    Status status;
    std::optional<std::string> reason;
};

// Checks the result's fixed fields, and that the board changed and was stamped exactly when the
// action applied.
void expectAnswer(const Case& c, const Json& before, const Json& root, const ActionResult& result) {
    EXPECT_EQ(result.id, c.action.id);
    EXPECT_EQ(result.at, kNow);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.reason, c.reason);
    if (c.status == Status::applied) {
        EXPECT_NE(root, before);
        EXPECT_EQ(root["updatedAt"], kNow);
        EXPECT_EQ(root["updatedBy"], "iphone");
        EXPECT_EQ(root["schemaVersion"], 4);
        EXPECT_EQ(root["unknownKey"], "kept");
    } else {
        EXPECT_EQ(root, before);
    }
}

Json missionAction(const std::string& id, const std::string& missionId) {
    return {{"id", id}, {"op", "pause"}, {"at", kTapped}, {"missionId", missionId}};
}

TEST(BoardActionsEngine, EveryKindAnswersWithItsResult) {
    auto orderOn = action("os-1", Kind::orderSwitch, std::nullopt, "on");
    orderOn.version = 1;
    auto orderOnNoKey = orderOn;
    orderOn.orderKey = ApprovalCore::OrderKeyRecord{};
    auto orderOff = action("os-2", Kind::orderSwitch, std::nullopt, "off");
    orderOff.version = 2;
    auto orderNoVersion = action("os-3", Kind::orderSwitch, std::nullopt, "off");
    auto orderZeroVersion = orderOff;
    orderZeroVersion.version = 0;
    auto orderOnStale = orderOn;
    orderOnStale.version = 5;
    auto orderMaybe = orderOff;
    orderMaybe.text = "On";
    auto movePin = action("mp-1", Kind::movePin, "t1");
    auto rename = action("rn-1", Kind::rename, "t1");
    rename.title = "New name";
    auto renameSame = rename;
    renameSame.title = "Topic t1";
    auto renameGone = rename;
    renameGone.itemId = "zz";
    auto missionOtherId = action("m-1", Kind::mission, "mission-1");
    missionOtherId.mission = missionAction("m-other", "mission-1");
    auto missionOtherTopic = action("m-1", Kind::mission, "mission-2");
    missionOtherTopic.mission = missionAction("m-1", "mission-1");
    auto missionNoOp = action("m-1", Kind::mission);
    missionNoOp.mission = Json{{"id", "m-1"}, {"at", kTapped}, {"missionId", "mission-1"}};
    auto missionOk = action("m-1", Kind::mission, "mission-1");
    missionOk.mission = missionAction("m-1", "mission-1");
    auto missionNoTopic = missionOk;
    missionNoTopic.itemId.reset();
    auto missionBadOp = missionOk;
    (*missionBadOp.mission)["op"] = "Pause";
    BlockOp blockOp;
    blockOp.topic = "t2";
    auto blockOther = action("bl-1", Kind::block, "t1");
    blockOther.blockOp = blockOp;
    auto blockOk = blockOther;
    blockOk.itemId = "t2";
    auto chipFtp = action("ch-1", Kind::chipNote, "t1");
    chipFtp.chip = ReplyChip{"Docs", "ftp://example.com/a", std::nullopt, true};
    auto chipNoUrl = chipFtp;
    chipNoUrl.chip = ReplyChip{"Yes", std::nullopt, std::nullopt, true};
    auto chipApproves = chipFtp;
    chipApproves.chip = ReplyChip{"Approve", "https://example.com/a", "req-1", true};
    auto chipGone = chipFtp;
    chipGone.itemId = "zz";
    chipGone.chip = ReplyChip{"Docs", "https://example.com/a", std::nullopt, true};
    auto chipOk = chipGone;
    chipOk.itemId = "t1";
    auto declineNoMessage = action("d-1", Kind::declineProposal, "t1");
    auto declineGone = declineNoMessage;
    declineGone.itemId = "zz";
    declineGone.messageId = "c-1";
    auto declineNoProposal = declineGone;
    declineNoProposal.itemId = "t1";
    auto promoteGone = declineGone;
    promoteGone.id = "p-2";
    promoteGone.kind = Kind::promote;
    auto acceptNoPlan = action("as-1", Kind::acceptSubtodos, "t1");
    acceptNoPlan.messageId = "c-1";
    auto accept = acceptNoPlan;
    accept.plan = std::vector<PlanStep>{};
    auto declineSubtodos = action("ds-2", Kind::declineSubtodos, "t1");
    declineSubtodos.messageId = "c-1";
    auto declineSubtodosGone = declineSubtodos;
    declineSubtodosGone.itemId = "zz";
    auto addSubtodos = action("ad-2", Kind::addSubtodos, "t1");
    addSubtodos.plan = std::vector<PlanStep>{};
    auto builderNoTopic = action("sb-1", Kind::sendToBuilder, "t1");
    builderNoTopic.messageId = "c-1";
    builderNoTopic.builderTopic = "";
    auto builderGone = builderNoTopic;
    builderGone.builderTopic = "builder";
    auto builder = builderNoTopic;
    builder.builderTopic = "t2";
    auto builderSelf = builder;
    builderSelf.itemId = "t2";
    auto newTopicEmpty = action("v-4", Kind::newTopic, "v-abc", "   ");
    newTopicEmpty.title = "Title";
    auto newTopicNoId = newTopicEmpty;
    newTopicNoId.itemId.reset();
    newTopicNoId.text = "text";
    auto newTopicOnlyLostFile = newTopicEmpty;
    newTopicOnlyLostFile.files = std::vector<ActionFile>{{"huge.mov", "video/mp4", 20'000'000, std::nullopt}};
    auto replyOnlyLostFile = action("v-5", Kind::reply, "t1");
    replyOnlyLostFile.files = newTopicOnlyLostFile.files;
    auto replySpaces = action("v-1", Kind::reply, std::nullopt, "   ");
    replySpaces.quotes = std::vector<BoardQuote>{{std::nullopt, " \n ", std::nullopt, std::nullopt, std::nullopt}};
    const std::string tooLong(301, 'x');
    const std::string tooLongLink = "https://example.com/" + std::string(281, 'a');

    const Case cases[] = {
        {"reply of spaces and a blank quote, no topic", replySpaces, Status::skipped, "empty message"},
        {"reply without topic", action("v-2", Kind::reply, std::nullopt, "hi"), Status::skipped, "no topic"},
        {"reply whose only file is too large", replyOnlyLostFile, Status::skipped, "a file didn’t arrive: huge.mov"},
        {"reply", action("v-3", Kind::reply, "t1", "hi"), Status::applied, std::nullopt},
        {"archive without topic", action("a-1", Kind::archive), Status::skipped, "no topic"},
        {"archive of a gone topic", action("a-2", Kind::archive, "zz"), Status::skipped, "the topic is gone"},
        {"archive", action("a-3", Kind::archive, "t1"), Status::applied, std::nullopt},
        {"reopen without topic", action("o-0", Kind::reopen), Status::skipped, "no topic"},
        {"reopen of an open topic", action("o-1", Kind::reopen, "t1"), Status::duplicate, std::nullopt},
        {"reopen of a gone topic", action("o-2", Kind::reopen, "zz"), Status::skipped, "the topic is gone"},
        {"new topic without title", action("v-4", Kind::newTopic, "v-abc", "text"), Status::skipped,
         "the title or the message is missing"},
        {"new topic without id", newTopicNoId, Status::skipped, "the title or the message is missing"},
        {"new topic of spaces", newTopicEmpty, Status::skipped, "the title or the message is missing"},
        {"new topic whose only file is too large", newTopicOnlyLostFile, Status::skipped, "empty message"},
        {"promote without message", action("p-1", Kind::promote, "t1"), Status::skipped, "no proposal"},
        {"promote of a gone topic", promoteGone, Status::skipped, "the topic is gone"},
        {"decline without message", declineNoMessage, Status::skipped, "no proposal"},
        {"decline of a gone topic", declineGone, Status::skipped, "the topic is gone"},
        {"decline of a message without proposal", declineNoProposal, Status::skipped, "the proposal is gone"},
        {"empty batch", action("b-1", Kind::batch), Status::skipped, "empty batch"},
        {"approve", action("ap-1", Kind::approve, "req"), Status::skipped, "not a board action"},
        {"deny", action("dn-1", Kind::deny, "req"), Status::skipped, "not a board action"},
        {"enrollApprover", action("en-1", Kind::enrollApprover), Status::skipped, "not a board action"},
        {"client", action("cl-1", Kind::client), Status::skipped, "not a board action"},
        {"pass.revoke", action("pr-1", Kind::passRevoke, "pass"), Status::skipped, "not a board action"},
        {"orderSession", action("wo-1", Kind::orderSession), Status::skipped, "not a board action"},
        {"orderSessionEnd", action("we-1", Kind::orderSessionEnd), Status::skipped, "not a board action"},
        {"refresh", action("rf-1", Kind::refresh), Status::applied, std::nullopt},
        {"leaveToday without today", action("lt-1", Kind::leaveToday, "t1"), Status::duplicate, std::nullopt},
        {"leaveToday without topic", action("lt-2", Kind::leaveToday), Status::skipped, "no topic"},
        {"leaveToday of a gone topic", action("lt-3", Kind::leaveToday, "zz"), Status::skipped, "the topic is gone"},
        {"mission without mission action", action("m-1", Kind::mission, "mission-1"), Status::skipped,
         "unreadable mission action"},
        {"mission of another id", missionOtherId, Status::skipped, "unreadable mission action"},
        {"mission of another mission", missionOtherTopic, Status::skipped, "unreadable mission action"},
        {"mission action without op", missionNoOp, Status::skipped, "unreadable mission action"},
        {"mission not on the board", missionOk, Status::skipped, "The mission is gone"},
        {"mission not on the board, without itemId", missionNoTopic, Status::skipped, "The mission is gone"},
        {"mission action with an unknown op", missionBadOp, Status::skipped, "unreadable mission action"},
        {"acceptSubtodos without plan", acceptNoPlan, Status::skipped, "no plan"},
        {"acceptSubtodos of an empty plan", accept, Status::skipped, "the plan is empty"},
        {"declineSubtodos without message", action("ds-1", Kind::declineSubtodos, "t1"), Status::skipped, "no plan"},
        {"declineSubtodos of a gone topic", declineSubtodosGone, Status::skipped, "the topic is gone"},
        {"declineSubtodos of a message without plan", declineSubtodos, Status::skipped, "the plan is gone"},
        {"checkOff without topic", action("k-0", Kind::checkOff), Status::skipped, "no topic"},
        {"checkOff of a gone topic", action("k-1", Kind::checkOff, "zz"), Status::skipped, "the topic is gone"},
        {"checkOff", action("k-2", Kind::checkOff, "t1"), Status::applied, std::nullopt},
        {"addSubtodos without plan", action("ad-1", Kind::addSubtodos, "t1"), Status::skipped, "no sub-to-dos"},
        {"addSubtodos without steps", addSubtodos, Status::skipped, "nothing to add"},
        {"block of another topic", blockOther, Status::skipped, "unreadable block action"},
        {"block without operation", action("bl-2", Kind::block, "t1"), Status::skipped, "unreadable block action"},
        {"block the topic does not carry", blockOk, Status::skipped, "That changed"},
        {"chip without chip", action("ch-0", Kind::chipNote, "t1"), Status::skipped, "no chip"},
        {"chip without topic", action("ch-0", Kind::chipNote), Status::skipped, "no chip"},
        {"chip without link", chipNoUrl, Status::skipped, "no chip"},
        {"chip with ftp link", chipFtp, Status::skipped, "the chip's link isn't allowed"},
        {"chip that approves", chipApproves, Status::skipped, "the chip's link isn't allowed"},
        {"chip of a gone topic", chipGone, Status::skipped, "the topic is gone"},
        {"chip", chipOk, Status::applied, std::nullopt},
        {"pin without topic", action("pn-1", Kind::pin), Status::skipped, "no topic"},
        {"pin", action("pn-2", Kind::pin, "t1"), Status::applied, std::nullopt},
        {"pin of a gone topic", action("pn-3", Kind::pin, "zz"), Status::skipped, "the topic is gone"},
        {"unpin without topic", action("up-0", Kind::unpin), Status::skipped, "no topic"},
        {"unpin of a gone topic", action("up-1", Kind::unpin, "zz"), Status::skipped, "the topic is gone"},
        {"movePin without topic", action("mp-0", Kind::movePin), Status::skipped, "no topic"},
        {"movePin of an unpinned topic", movePin, Status::skipped, "not pinned"},
        {"goalsUndo without a move", action("gu-1", Kind::goalsUndo), Status::skipped, "nothing was moved"},
        {"sendToBuilder without builder topic", builderNoTopic, Status::skipped, "no message"},
        {"sendToBuilder without message", action("sb-2", Kind::sendToBuilder, "t1"), Status::skipped, "no message"},
        {"sendToBuilder to a gone builder topic", builderGone, Status::skipped, "the builder topic is gone"},
        {"sendToBuilder from the builder topic", builderSelf, Status::skipped, "this is the builder topic"},
        {"sendToBuilder", builder, Status::applied, std::nullopt},
        {"viewed without topic", action("vw-1", Kind::viewed), Status::skipped, "no topic"},
        {"viewed of a gone topic", action("vw-2", Kind::viewed, "zz"), Status::skipped, "the topic is gone"},
        {"viewed", action("vw-3", Kind::viewed, "t1"), Status::applied, std::nullopt},
        {"rename without topic", action("rn-0", Kind::rename), Status::skipped, "no topic"},
        {"rename of a gone topic", renameGone, Status::skipped, "the topic is gone"},
        {"rename to the same title", renameSame, Status::duplicate, std::nullopt},
        {"rename without title", action("rn-2", Kind::rename, "t1"), Status::skipped, "a topic needs a name"},
        {"rename", rename, Status::applied, std::nullopt},
        {"goalContext without role", action("ctx-0", Kind::goalContext, std::nullopt, "a note"), Status::skipped,
         "nothing to add"},
        {"goalContext of spaces", action("ctx-1", Kind::goalContext, "role", "  "), Status::skipped, "nothing to add"},
        {"goalContext too long", action("ctx-2", Kind::goalContext, "role", tooLongLink), Status::skipped,
         "that link is too long"},
        {"goalContext too long without role", action("ctx-4", Kind::goalContext, std::nullopt, tooLongLink),
         Status::skipped, "that link is too long"},
        {"goalContext of a long note", action("ctx-5", Kind::goalContext, "role", tooLong), Status::skipped,
         "the goal is no longer here"},
        {"goalContext without goals", action("ctx-3", Kind::goalContext, "role", std::string(300, 'x')), Status::skipped,
         "the goal is no longer here"},
        {"order switch without value", action("os-0", Kind::orderSwitch), Status::skipped, "no switch value"},
        {"order switch of another word", orderMaybe, Status::skipped, "no switch value"},
        {"order switch without version", orderNoVersion, Status::skipped, "no switch version"},
        {"order switch of version 0", orderZeroVersion, Status::skipped, "no switch version"},
        {"order switch on without key", orderOnNoKey, Status::skipped,
         "turning it on needs this device's endorsed message key"},
        {"order switch on, stale version", orderOnStale, Status::skipped, "the switch changed meanwhile; turn it on again"},
        {"order switch on", orderOn, Status::applied, std::nullopt},
        {"order switch off", orderOff, Status::applied, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        const Json before = root;
        const auto result = BoardActions::apply(c.action, root, kNow);
        expectAnswer(c, before, root, result);
        EXPECT_FALSE(result.redirectedTo);
    }
}

// The phone's hand-off takes every id from the action's own id, and a second delivery of the
// same action finds its post and changes nothing.
TEST(BoardActionsEngine, SendToBuilderPostsWithIdsFromTheAction) {
    auto send = action("c-1700000000000-abcdefgh12", Kind::sendToBuilder, "t1");
    send.messageId = "c-1";
    send.builderTopic = "t2";
    send.listening = true;
    Json root = board();
    ASSERT_EQ(BoardActions::apply(send, root, kNow).status, Status::applied);
    const Json& post = (*find(root, "t2"))["thread"].back();
    EXPECT_EQ(post["id"], send.id);
    EXPECT_EQ(post["handoff"]["id"], "cdefgh12");
    EXPECT_EQ(post["handoff"]["postId"], send.id);
    EXPECT_EQ(post["text"], "From [[topic:t1|Topic t1]]:\n> hello c-1");
    const Json& line = (*find(root, "t1"))["thread"].back();
    EXPECT_EQ(line["id"], send.id + "s");
    EXPECT_EQ(line["text"], "Sent to the builder topic [[topic:t2|Topic t2]]. Desktop Claude is listening.");

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(send, root, kNow).status, Status::duplicate);
    EXPECT_EQ(root, after);
}

TEST(BoardActionsEngine, GoalsUndoMovesTaggedTopicsBackOnce) {
    Json root = board();
    for (auto& section : root["sections"]) {
        for (auto& topic : section["items"]) {
            if (topic["id"] == "t1") topic["goal"] = "rev/s1";
        }
    }
    ASSERT_EQ((*find(root, "t1"))["goal"], "rev/s1");
    root["goalsMove"] = Json{{"at", kTapped}, {"ids", Json::array({"t1", "gone"})}, {"note", "kept"}};
    const Json before = root;
    const Case undo{"goalsUndo", action("gu-2", Kind::goalsUndo), Status::applied, std::nullopt};
    expectAnswer(undo, before, root, BoardActions::apply(undo.action, root, kNow));
    EXPECT_EQ((*find(root, "t1"))["goal"], "");
    EXPECT_EQ(root["goalsMove"]["undoneAt"], kNow);
    EXPECT_EQ(root["goalsMove"]["note"], "kept");

    const Json undone = root;
    const Case again{"goalsUndo again", action("gu-3", Kind::goalsUndo), Status::duplicate, std::nullopt};
    expectAnswer(again, undone, root, BoardActions::apply(again.action, root, kNow));
}

TEST(BoardActionsEngine, GoalContextAddsToTheGoalOnce) {
    Json root = board();
    root["fleet"] = Json{{"roles", Json::array({Json{{"id", "rev"}, {"name", "Revenue"}, {"extra", 1}}})}, {"v", 1}};
    const Json before = root;
    const Case link{"goalContext link", action("ctx-9", Kind::goalContext, "rev", "  www.Example.com/plan/  "),
                    Status::applied, std::nullopt};
    expectAnswer(link, before, root, BoardActions::apply(link.action, root, kNow));
    const Json& role = root["fleet"]["roles"][0];
    EXPECT_EQ(role["context"], Json::array({Json{{"id", "ctx-9"},
                                                 {"kind", "link"},
                                                 {"text", "example.com/plan"},
                                                 {"url", "https://www.Example.com/plan/"}}}));
    EXPECT_EQ(role["updatedAt"], kNow);
    EXPECT_EQ(role["extra"], 1);
    EXPECT_EQ(root["fleet"]["updatedAt"], kNow);
    EXPECT_EQ(root["fleet"]["v"], 1);

    const Json added = root;
    const Case again{"goalContext replayed", link.action, Status::duplicate, std::nullopt};
    expectAnswer(again, added, root, BoardActions::apply(again.action, root, kNow));
    const Case gone{"goalContext of another goal", action("ctx-10", Kind::goalContext, "gone", "a note"),
                    Status::skipped, "the goal is no longer here"};
    expectAnswer(gone, added, root, BoardActions::apply(gone.action, root, kNow));

    for (int i = 0; i < 19; ++i) root["fleet"]["roles"][0]["context"].push_back(Json{{"id", "n" + std::to_string(i)}});
    const Json full = root;
    const Case over{"goalContext to a full goal", action("ctx-11", Kind::goalContext, "rev", "one more"),
                    Status::skipped, "this goal already has 20 context items"};
    expectAnswer(over, full, root, BoardActions::apply(over.action, root, kNow));
}

TEST(BoardActionsEngine, ReplayedActionsAnswerDuplicate) {
    auto newTopic = action("v-k5x0001", Kind::newTopic, "v-k5x0", "first words");
    newTopic.title = "A topic";
    auto chip = action("ch-3", Kind::chipNote, "t1");
    chip.chip = ReplyChip{"Docs", "https://docs.example.com", std::nullopt, true};
    auto orderOff = action("os-4", Kind::orderSwitch, std::nullopt, "off");
    orderOff.version = 1;
    const BoardAction actions[] = {action("v-9", Kind::reply, "t1", "hi"),   action("v-8", Kind::reply, "gone", "hi"),
                                   newTopic,
                                   action("a-9", Kind::archive, "t2"),       action("rf-2", Kind::refresh),
                                   action("pn-9", Kind::pin, "t1"),          chip,
                                   action("vw-9", Kind::viewed, "t1")};
    for (const auto& a : actions) {
        SCOPED_TRACE(a.id);
        Json root = board();
        ASSERT_EQ(BoardActions::apply(a, root, kNow).status, Status::applied);
        const Json after = root;
        const auto again = BoardActions::apply(a, root, "2026-02-01T10:05:00.000Z");
        EXPECT_EQ(again.status, Status::duplicate);
        EXPECT_EQ(again.at, "2026-02-01T10:05:00.000Z");
        EXPECT_EQ(root, after);
    }
}

TEST(BoardActionsEngine, ReopenAndLeaveTodayChangeOnlyWhatTheyAskFor) {
    Json root = board();
    auto& t1 = root["sections"][0]["items"][0];
    t1["status"] = "done";
    t1["resolvedAt"] = "2026-02-01T09:10:00.000Z";
    t1["pinned"] = 1;
    t1["today"] = "2026-02-01";
    ASSERT_EQ(BoardActions::apply(action("o-3", Kind::reopen, "t1"), root, kNow).status, Status::applied);
    ASSERT_EQ(BoardActions::apply(action("lt-4", Kind::leaveToday, "t1"), root, kNow).status, Status::applied);
    const auto& topic = *find(root, "t1");
    EXPECT_EQ(topic["status"], "open");
    EXPECT_EQ(topic["checkedBy"], "velmo");
    EXPECT_EQ(topic["checkedAt"], kNow);
    EXPECT_EQ(topic["updatedAt"], kNow);
    EXPECT_FALSE(topic.contains("resolvedAt"));
    EXPECT_FALSE(topic.contains("pinned"));
    EXPECT_FALSE(topic.contains("today"));
}

TEST(BoardActionsEngine, RefreshIsNewOnlyWhenTheTapCameLater) {
    Json root = board();
    root["refreshRequestedAt"] = "2026-02-01T09:59:00.000Z";
    EXPECT_EQ(BoardActions::apply(action("rf-3", Kind::refresh), root, kNow).status, Status::duplicate);
    auto later = action("rf-4", Kind::refresh);
    later.at = "2026-02-01T09:59:00.001Z";
    EXPECT_EQ(BoardActions::apply(later, root, kNow).status, Status::applied);
    EXPECT_EQ(root["refreshRequestedAt"], kNow);
}

TEST(BoardActionsEngine, Pins) {
    Json root = board();
    auto& items = root["sections"][0]["items"];
    items.push_back(topic("t3"));
    items.push_back(topic("t4"));
    for (const auto* id : {"t1", "t2", "t3"}) {
        ASSERT_EQ(BoardActions::apply(action(std::string("pn-") + id, Kind::pin, id), root, kNow).status, Status::applied);
    }
    const Json full = root;
    const auto fourth = BoardActions::apply(action("pn-t4", Kind::pin, "t4"), root, kNow);
    EXPECT_EQ(fourth.status, Status::skipped);
    EXPECT_EQ(fourth.reason, "Pin limit is 3 · Unpin one to pin another");
    EXPECT_EQ(root, full);

    // Without an index the topic moves to the first place.
    ASSERT_EQ(BoardActions::apply(action("mp-t3", Kind::movePin, "t3"), root, kNow).status, Status::applied);
    EXPECT_EQ((*find(root, "t3"))["pinned"], 1);
    EXPECT_EQ((*find(root, "t1"))["pinned"], 2);
    EXPECT_EQ((*find(root, "t2"))["pinned"], 3);

    // Archiving a pinned topic takes its pin and renumbers the others.
    ASSERT_EQ(BoardActions::apply(action("a-t3", Kind::archive, "t3"), root, kNow).status, Status::applied);
    EXPECT_FALSE(find(root, "t3")->contains("pinned"));
    EXPECT_EQ((*find(root, "t1"))["pinned"], 1);
    EXPECT_EQ((*find(root, "t2"))["pinned"], 2);
}

TEST(BoardActionsEngine, ArchiveLooksOnlyAtClaudesLastWord) {
    const struct {
        const char* what;
        Json extraMessage;
        Status status;
    } cases[] = {
        {"Claude wrote after the tap", message("c-9", "claude", "2026-02-01T09:59:30.000Z"), Status::skipped},
        {"the person wrote after the tap", message("v-9", "velmo", "2026-02-01T09:59:30.000Z"), Status::applied},
        {"an aside came after the tap", message("c-9", "claude", "2026-02-01T09:59:30.000Z", {{"fyi", true}}),
         Status::applied},
        {"a legacy message after the tap", message("legacy-note", "claude", "2026-02-01T09:59:30.000Z"),
         Status::applied},
        {"Claude wrote before the tap", message("c-9", "claude", "2026-02-01T09:58:30.000Z"), Status::applied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        root["sections"][0]["items"][0]["thread"].push_back(c.extraMessage);
        const auto result = BoardActions::apply(action("a-5", Kind::archive, "t1"), root, kNow);
        EXPECT_EQ(result.status, c.status);
        if (c.status == Status::skipped) {
            EXPECT_EQ(result.reason, "Claude wrote after that; it stays in Your turn");
            continue;
        }
        const auto& t1 = *find(root, "t1");
        EXPECT_EQ(t1["status"], "done");
        EXPECT_EQ(t1["checkedBy"], "velmo");
        EXPECT_EQ(t1["checkedAt"], kNow);
        EXPECT_EQ(t1["resolvedAt"], kNow);
    }
}

TEST(BoardActionsEngine, OrderSwitch) {
    Json root = board();
    root["orderApproval"] = {{"on", true}, {"version", 3}};
    auto off = action("os-5", Kind::orderSwitch, std::nullopt, "off");
    off.version = 2;
    ASSERT_EQ(BoardActions::apply(off, root, kNow).status, Status::applied);
    EXPECT_EQ(root["orderApproval"], Json({{"on", false}, {"version", 4}, {"changedAt", kNow}, {"by", "iphone"}}));

    auto on = action("os-6", Kind::orderSwitch, std::nullopt, "on");
    on.version = 5;
    on.title = "Phone";
    on.orderKey = ApprovalCore::OrderKeyRecord{};
    on.orderKey->deviceId = "phone-1";
    ASSERT_EQ(BoardActions::apply(on, root, kNow).status, Status::applied);
    // The key is only shown, never stored.
    EXPECT_EQ(root["orderApproval"], Json({{"on", true}, {"version", 5}, {"changedAt", kNow}, {"by", "Phone"}}));
}

// ---- replies

TEST(BoardActionsEngine, ReplyHandsTheTopicToClaude) {
    Json root = board();
    auto& t1 = root["sections"][0]["items"][0];
    t1["thread"].push_back(message("c-2", "claude", "2026-02-01T10:01:00.000Z"));  // a minute ahead
    auto reply = action("v-aa", Kind::reply, "t1", "  answer  ");
    reply.replyTo = "missing";
    const auto result = BoardActions::apply(reply, root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    EXPECT_EQ(result.at, kNow);
    const auto& topic = *find(root, "t1");
    const auto& last = topic["thread"].back();
    EXPECT_EQ(last["id"], "v-aa");
    EXPECT_EQ(last["from"], "velmo");
    EXPECT_EQ(last["text"], "answer");
    EXPECT_EQ(last["at"], "2026-02-01T10:01:00.001Z");
    EXPECT_FALSE(last.contains("replyTo"));
    EXPECT_EQ(topic["turn"], "claude");
    EXPECT_EQ(topic["turnAt"], "2026-02-01T10:01:00.001Z");
    EXPECT_EQ(topic["updatedAt"], "2026-02-01T10:01:00.001Z");
    EXPECT_EQ(topic["reply"], "answer");
    EXPECT_EQ(topic["repliedAt"], "2026-02-01T10:01:00.001Z");

    auto answering = action("v-ab", Kind::reply, "t1", "to that");
    answering.replyTo = "c-2";
    ASSERT_EQ(BoardActions::apply(answering, root, kNow).status, Status::applied);
    EXPECT_EQ((*find(root, "t1"))["thread"].back()["replyTo"], "c-2");
    EXPECT_EQ((*find(root, "t1"))["thread"].back()["at"], "2026-02-01T10:01:00.002Z");
}

TEST(BoardActionsEngine, ReplyCarriesATypedOrDictatedOrder) {
    for (const std::string origin : {"typed", "dictated", "pasted"}) {
        SCOPED_TRACE(origin);
        Json root = board();
        auto reply = action("v-or", Kind::reply, "t1", "do it");
        reply.order = ApprovalCore::OrderSignature{};
        reply.order->origin = origin;
        reply.order->deviceId = "phone-1";
        ASSERT_EQ(BoardActions::apply(reply, root, kNow).status, Status::applied);
        const auto& last = (*find(root, "t1"))["thread"].back();
        if (origin == "pasted") {
            EXPECT_FALSE(last.contains("order"));
            EXPECT_FALSE(last.contains("origin"));
        } else {
            EXPECT_EQ(last["origin"], origin);
            EXPECT_EQ(last["order"], reply.order->toJson());
        }
    }
}

TEST(BoardActionsEngine, ReplyResolvesOnlyOnThePersonsTurnInAnOpenTopic) {
    const struct {
        const char* what;
        Json extra;
        bool resolved;
    } cases[] = {
        {"the person's turn", {{"turn", "velmo"}, {"turnAt", "2026-02-01T09:30:00.000Z"}}, true},
        {"an agent chat", {{"turn", "velmo"}, {"turnAt", "2026-02-01T09:30:00.000Z"}, {"kind", "agent-chat"}}, false},
        {"Claude's turn", {{"turn", "claude"}, {"turnAt", "2026-02-01T09:30:00.000Z"}}, false},
        {"a done topic", {{"turn", "velmo"}, {"status", "done"}, {"resolvedAt", "2026-02-01T09:10:00.000Z"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        for (const auto& [key, value] : c.extra.items()) root["sections"][0]["items"][0][key] = value;
        ASSERT_EQ(BoardActions::apply(action("v-ac", Kind::reply, "t1", "ok"), root, kNow).status, Status::applied);
        const auto& t1 = *find(root, "t1");
        EXPECT_EQ(t1.contains("resolvedAt"), c.resolved);
        if (c.resolved) {
            EXPECT_EQ(t1["resolvedAt"], kNow);
        }
        // A done topic is reopened by the reply.
        EXPECT_EQ(t1["status"], "open");
        EXPECT_EQ(t1["turn"], "claude");
    }
}

TEST(BoardActionsEngine, ReplyFilesThatDidNotArrive) {
    auto reply = action("v-f", Kind::reply, "t1", "see files");
    reply.files = std::vector<ActionFile>{{"a.png", "image/png", 10, {}}, {"b.png", "image/png", 10, {}},
                                          {"c.png", "image/png", 10, {}}};
    int calls = 0;
    const BoardActions::AttachResolver onlyFirst = [&](const ActionFile& file, std::size_t position)
        -> std::optional<BoardAttachment> {
        ++calls;
        if (position != 0) return std::nullopt;
        BoardAttachment attachment;
        attachment.kind = "file";
        attachment.title = file.name;
        return attachment;
    };
    Json root = board();
    const auto result = BoardActions::apply(reply, root, kNow, onlyFirst);
    EXPECT_EQ(result.status, Status::applied);
    EXPECT_EQ(result.reason, "2 files didn’t arrive: b.png, c.png");
    const auto& attachments = (*find(root, "t1"))["thread"].back()["attachments"];
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0]["title"], "a.png");
    EXPECT_EQ(calls, 3);

    // A replay is recognised before any file is looked for.
    EXPECT_EQ(BoardActions::apply(reply, root, kNow, onlyFirst).status, Status::duplicate);
    EXPECT_EQ(calls, 3);
    // So is a reply without a topic.
    auto lost = reply;
    lost.id = "v-g";
    lost.itemId.reset();
    EXPECT_EQ(BoardActions::apply(lost, root, kNow, onlyFirst).reason, "no topic");
    EXPECT_EQ(calls, 3);
}

TEST(BoardActionsEngine, ReplyQuotes) {
    const std::vector<BoardQuote> quotes = {{"c-1", "a\nb", std::nullopt, "why", std::nullopt},
                                            {std::nullopt, "   ", std::nullopt, std::nullopt, std::nullopt}};
    const struct {
        const char* what;
        BoardActions::QuoteStorage storage;
        std::optional<int> schemaVersion;
        bool structured;
    } cases[] = {
        {"structured", BoardActions::QuoteStorage::structured, std::nullopt, true},
        {"inline", BoardActions::QuoteStorage::inlineMarkdown, 4, false},
        {"by a board of version 4", BoardActions::QuoteStorage::byBoardVersion, 4, true},
        {"by a board of version 3", BoardActions::QuoteStorage::byBoardVersion, 3, false},
        {"by a board without version", BoardActions::QuoteStorage::byBoardVersion, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuoteStorageScope scope(c.storage);
        Json root = board();
        if (c.schemaVersion) root["schemaVersion"] = *c.schemaVersion;
        auto reply = action("v-q", Kind::reply, "t1", "ok");
        reply.quotes = quotes;
        ASSERT_EQ(BoardActions::apply(reply, root, kNow).status, Status::applied);
        const auto& last = (*find(root, "t1"))["thread"].back();
        if (c.structured) {
            EXPECT_EQ(last["text"], "ok");
            ASSERT_EQ(last["quotes"].size(), 1u);  // the blank quote is left out
            EXPECT_EQ(last["quotes"][0]["text"], "a\nb");
        } else {
            EXPECT_EQ(last["text"], "> a\n> b\n\nwhy\n\nok");
            EXPECT_FALSE(last.contains("quotes"));
        }
    }
}

TEST(BoardActionsEngine, ReplyGivesQuotedOpenSubtodosBackToClaude) {
    Json root = board();
    auto& items = root["sections"][0]["items"];
    items.push_back(topic("s-open", {{"parent", "t1"}, {"turn", "velmo"}, {"reviewAt", "2026-02-02T00:00:00.000Z"}}));
    items.push_back(topic("s-done", {{"parent", "t1"}, {"turn", "velmo"}, {"status", "done"}}));
    items.push_back(topic("s-other", {{"parent", "t2"}, {"turn", "velmo"}}));
    const Json doneBefore = items[3];
    const Json otherBefore = items[4];
    auto reply = action("v-s", Kind::reply, "t1", "these two");
    reply.quotes = std::vector<BoardQuote>{{std::nullopt, "open one", std::nullopt, std::nullopt, "subtodo:s-open"},
                                           {std::nullopt, "done one", std::nullopt, std::nullopt, "subtodo:s-done"},
                                           {std::nullopt, "other", std::nullopt, std::nullopt, "subtodo:s-other"}};
    ASSERT_EQ(BoardActions::apply(reply, root, kNow).status, Status::applied);
    const auto& open = *find(root, "s-open");
    EXPECT_EQ(open["turn"], "claude");
    EXPECT_EQ(open["turnAt"], kNow);
    EXPECT_FALSE(open.contains("reviewAt"));
    EXPECT_EQ(*find(root, "s-done"), doneBefore);
    EXPECT_EQ(*find(root, "s-other"), otherBefore);
}

TEST(BoardActionsEngine, ReplyToAVanishedTopicGoesToANewOne) {
    const struct {
        const char* what;
        std::optional<std::string> title;
        bool requestsSection;
        std::string text;
    } cases[] = {
        {"titled, Requests present", "Old topic", true, "Re: Old topic"},
        {"untitled, Requests missing", std::nullopt, false, "Re: a topic that’s gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        if (!c.requestsSection) root["sections"].erase(1);
        auto reply = action("v-xyz1", Kind::reply, "gone", "still here");
        reply.title = c.title;
        reply.files = std::vector<ActionFile>{{"x.bin", "application/octet-stream", 20'000'000, std::nullopt}};
        const auto result = BoardActions::apply(reply, root, kNow);
        EXPECT_EQ(result.status, Status::applied);
        EXPECT_EQ(result.reason, "the topic was gone: it went in as a new topic; a file didn’t arrive: x.bin");
        EXPECT_EQ(result.redirectedTo, "v-rxyz1");
        const auto& requests = c.requestsSection ? root["sections"][1] : root["sections"][0];
        ASSERT_EQ(requests["id"], "pedidos");
        EXPECT_EQ(requests["title"], "Requests");
        const auto& made = requests["items"][0];
        EXPECT_EQ(made["id"], "v-rxyz1");
        EXPECT_EQ(made["text"], c.text);
        EXPECT_EQ(made["owner"], "claude");
        EXPECT_EQ(made["turn"], "claude");
        EXPECT_EQ(made["thread"][0]["id"], "v-xyz1");
        EXPECT_EQ(made["thread"][0]["at"], kNow);
        EXPECT_EQ(root["sections"][c.requestsSection ? 0 : 1]["id"], "s1");
        const Json after = root;
        const auto again = BoardActions::apply(reply, root, kNow);
        EXPECT_EQ(again.status, Status::duplicate);
        EXPECT_EQ(again.redirectedTo, "v-rxyz1");
        EXPECT_EQ(root, after);
    }
}

// ---- new topics

TEST(BoardActionsEngine, NewTopicCleansItsOptionalValues) {
    const struct {
        const char* what;
        std::optional<std::string> owner, priority, today, project, goal;
        Json expected;  // the keys expected on the topic, null for absent
    } cases[] = {
        {"kept", "velmo", "alta", " 2026-03-04 ", "  Big   move ", " ops/launch ",
         {{"owner", "velmo"}, {"turn", "velmo"}, {"priority", "alta"}, {"today", "2026-03-04"}, {"project", "Big move"},
          {"goal", "ops/launch"}}},
        {"dropped", "claude", "Alta", "tomorrow", std::string(61, 'p'), "/x",
         {{"owner", "claude"}, {"turn", "claude"}, {"priority", nullptr}, {"today", nullptr}, {"project", nullptr},
          {"goal", nullptr}}},
        {"absent", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ops//",
         {{"owner", "claude"}, {"priority", nullptr}, {"today", nullptr}, {"project", nullptr}, {"goal", "ops"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        auto newTopic = action("v-k5x0002", Kind::newTopic, "v-k5x0", " body ");
        newTopic.title = "  New one ";
        newTopic.owner = c.owner;
        newTopic.priority = c.priority;
        newTopic.today = c.today;
        newTopic.project = c.project;
        newTopic.goal = c.goal;
        const auto result = BoardActions::apply(newTopic, root, kNow);
        ASSERT_EQ(result.status, Status::applied);
        EXPECT_FALSE(result.reason);
        const auto& made = *find(root, "v-k5x0");
        EXPECT_EQ(&made, &root["sections"][1]["items"][0]);
        EXPECT_EQ(made["text"], "New one");
        EXPECT_EQ(made["thread"][0]["text"], "body");
        EXPECT_EQ(made["thread"][0]["id"], "v-k5x0002");
        EXPECT_EQ(made["status"], "open");
        EXPECT_EQ(made["createdBy"], "velmo");
        for (const auto& [key, value] : c.expected.items()) {
            SCOPED_TRACE(key);
            if (value.is_null()) {
                EXPECT_FALSE(made.contains(key));
            } else {
                EXPECT_EQ(made[key], value);
            }
        }
    }
}

TEST(BoardActionsEngine, NewTopicGoesIntoItsSection) {
    Json root = board();
    auto newTopic = action("v-k5x0003", Kind::newTopic, "v-k5x0", "body");
    newTopic.title = "Here";
    newTopic.sectionId = "s1";
    ASSERT_EQ(BoardActions::apply(newTopic, root, kNow).status, Status::applied);
    EXPECT_EQ(root["sections"][0]["items"][0]["id"], "v-k5x0");
    EXPECT_EQ(root["sections"][0]["items"].size(), 3u);
}

TEST(BoardActionsEngine, NewTopicsOfOneMillisecondEachGetTheirOwnId) {
    Json root = board();
    auto first = action("v-k5x0aaaa", Kind::newTopic, "v-k5x0", "first");
    first.title = "First";
    auto second = action("v-k5x0bbbb", Kind::newTopic, "v-k5x0", "second");
    second.title = "Second";
    auto third = action("v-k5x0cccc", Kind::newTopic, "v-k5x0", "third");
    third.title = "Third";
    EXPECT_EQ(BoardActions::apply(first, root, kNow).status, Status::applied);
    const auto result = BoardActions::apply(second, root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    EXPECT_EQ(result.redirectedTo, "v-k5x1");
    EXPECT_EQ(BoardActions::apply(third, root, kNow).redirectedTo, "v-k5x2");
    EXPECT_EQ((*find(root, "v-k5x0"))["text"], "First");
    EXPECT_EQ((*find(root, "v-k5x1"))["text"], "Second");
    EXPECT_EQ((*find(root, "v-k5x2"))["text"], "Third");
    // Replays find their own topics.
    const Json after = root;
    EXPECT_EQ(BoardActions::apply(first, root, kNow).status, Status::duplicate);
    const auto replay = BoardActions::apply(second, root, kNow);
    EXPECT_EQ(replay.status, Status::duplicate);
    EXPECT_EQ(replay.redirectedTo, "v-k5x1");
    EXPECT_EQ(root, after);
}

TEST(BoardActionsEngine, NewTopicOnAnIdNotMadeFromTheClockIsADuplicate) {
    Json root = board();
    auto taken = action("v-k5x0dddd", Kind::newTopic, "t1", "body");
    taken.title = "Clash";
    const Json before = root;
    const auto result = BoardActions::apply(taken, root, kNow);
    EXPECT_EQ(result.status, Status::duplicate);
    EXPECT_FALSE(result.redirectedTo);
    EXPECT_EQ(root, before);
}

TEST(BoardActionsEngine, ASecondMessageToAnAgentChatIsAReply) {
    Json root = board();
    auto chat = action("v-k5y0aaaa", Kind::newTopic, "agent-chat-ops", "hello");
    chat.title = "Chat · Ops";
    chat.agentChat = "ops";
    ASSERT_EQ(BoardActions::apply(chat, root, kNow).status, Status::applied);
    EXPECT_EQ((*find(root, "agent-chat-ops"))["kind"], "agent-chat");
    EXPECT_EQ((*find(root, "agent-chat-ops"))["agentId"], "ops");
    auto more = chat;
    more.id = "v-k5y0bbbb";
    more.text = "more";
    const auto result = BoardActions::apply(more, root, kNow);
    ASSERT_EQ(result.status, Status::applied);
    EXPECT_EQ(result.id, "v-k5y0bbbb");
    const auto& thread = (*find(root, "agent-chat-ops"))["thread"];
    ASSERT_EQ(thread.size(), 2u);
    EXPECT_EQ(thread.back()["text"], "more");
    EXPECT_EQ(BoardActions::apply(more, root, kNow).status, Status::duplicate);
}

// ---- chip notes

TEST(BoardActionsEngine, ChipNoteIsQuiet) {
    Json root = board();
    root["sections"][0]["items"][0]["thread"].push_back(message("c-2", "claude", "2026-02-01T10:01:00.000Z"));
    root["sections"][0]["items"][0]["repliedAt"] = "2026-02-01T11:00:00.000Z";
    auto chip = action("ch-2", Kind::chipNote, "t1");
    chip.chip = ReplyChip{"Docs", "https://docs.example.com/x", std::nullopt, true};
    chip.messageId = "c-1";
    const Json before = *find(root, "t1");
    ASSERT_EQ(BoardActions::apply(chip, root, kNow).status, Status::applied);
    const auto& topic = *find(root, "t1");
    // Only the thread changes; the note is timed after the messages, not after the reply stamp.
    Json expected = before;
    expected["thread"].push_back({{"id", "ch-2"},
                                  {"from", "velmo"},
                                  {"text", "Opened docs.example.com"},
                                  {"at", "2026-02-01T10:01:00.001Z"},
                                  {"quiet", true},
                                  {"chipOp",
                                   {{"kind", "url"}, {"label", "Docs"}, {"host", "docs.example.com"},
                                    {"url", "https://docs.example.com/x"}, {"of", "c-1"}}}});
    EXPECT_EQ(topic, expected);
    EXPECT_EQ(BoardActions::apply(chip, root, kNow).status, Status::duplicate);

    auto elsewhere = chip;
    elsewhere.id = "ch-3";
    elsewhere.messageId = "c-missing";
    ASSERT_EQ(BoardActions::apply(elsewhere, root, kNow).status, Status::applied);
    EXPECT_FALSE((*find(root, "t1"))["thread"].back()["chipOp"].contains("of"));
}

// ---- faults that must stay mended

// A thread element that is no message stays where it is when anything writes to the topic.
TEST(BoardActionsEngine, AThreadElementThatIsNoMessageLosesNothing) {
    auto chip = action("ch-9", Kind::chipNote, "t1");
    chip.chip = ReplyChip{"Docs", "https://example.com", std::nullopt, true};
    auto decline = action("v-dc", Kind::declineProposal, "t1");
    decline.messageId = "c-p";
    auto promote = action("v-pr", Kind::promote, "t1");
    promote.messageId = "c-p";
    auto batch = action("b-9", Kind::batch);
    batch.replies = std::vector<BoardAction::BatchReply>{{"v-bt", "t1", "in a batch", std::nullopt, std::nullopt}};
    const struct {
        BoardAction action;
        std::string messageId;
    } cases[] = {{action("v-ad", Kind::reply, "t1", "ok"), "v-ad"},
                 {chip, "ch-9"},
                 {decline, "v-dc"},
                 {promote, "v-pr"},
                 {batch, "v-bt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.messageId);
        Json root = board();
        auto& thread = root["sections"][0]["items"][0]["thread"];
        thread.push_back("a foreign element");
        thread.push_back(message("c-p", "claude", "2026-02-01T10:02:00.000Z",
                                 {{"proposal", {{"title", "Plan"}, {"steps", Json::array({Json{{"id", "p-1"}, {"text", "Step"}}})}}}}));
        thread.push_back(Json::array({1, 2}));
        ASSERT_EQ(BoardActions::apply(c.action, root, kNow).status, Status::applied);
        const auto& after = (*find(root, "t1"))["thread"];
        ASSERT_EQ(after.size(), 5u);
        EXPECT_EQ(after[0]["id"], "c-1");
        EXPECT_EQ(after[1], "a foreign element");
        EXPECT_EQ(after[2]["id"], "c-p");
        EXPECT_EQ(after[3], Json::array({1, 2}));
        EXPECT_EQ(after[4]["id"], c.messageId);
        EXPECT_EQ(after[4]["at"], "2026-02-01T10:02:00.001Z");  // after the messages around the elements
        EXPECT_EQ(BoardActions::apply(c.action, root, kNow).status, Status::duplicate);
    }
}

// A topic whose "thread" is no list at all is never overwritten by a write.
TEST(BoardActionsEngine, AThreadThatIsNoListIsNotReplaced) {
    auto chip = action("ch-9", Kind::chipNote, "t1");
    chip.chip = ReplyChip{"Docs", "https://example.com", std::nullopt, true};
    auto decline = action("v-dc", Kind::declineProposal, "t1");
    decline.messageId = "c-1";
    auto promote = action("v-pr", Kind::promote, "t1");
    promote.messageId = "c-1";
    const Case cases[] = {
        {"reply", action("v-ad", Kind::reply, "t1", "ok"), Status::skipped, "unreadable topic"},
        {"chip note", chip, Status::skipped, "the topic is gone"},
        {"decline", decline, Status::skipped, "unreadable topic"},
        {"promote", promote, Status::skipped, "unreadable topic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        root["sections"][0]["items"][0]["thread"] = {{"written", "by something newer"}};
        const Json before = root;
        expectAnswer(c, before, root, BoardActions::apply(c.action, root, kNow));
    }
}

// Sections or items of an unexpected shape never make the board look empty: every section
// stays, and a new topic goes first into Requests.
TEST(BoardActionsEngine, MalformedSectionsStayWhenATopicIsAdded) {
    auto newTopic = action("v-k6a0aaaa", Kind::newTopic, "v-k6a0", "body");
    newTopic.title = "New";
    auto batch = action("b-7", Kind::batch);
    batch.replies = std::vector<BoardAction::BatchReply>{{"v-k6a0bbbb", "gone", "text", std::nullopt, "Old"}};
    const struct {
        const char* what;
        BoardAction action;
        std::string madeId;
    } actions[] = {
        {"new topic", newTopic, "v-k6a0"},
        {"reply to a gone topic", action("v-k6a0cccc", Kind::reply, "gone", "text"), "v-rk6a0cccc"},
        {"batch reply to a gone topic", batch, "v-rk6a0bbbb"},
    };
    const struct {
        const char* what;
        void (*spoil)(Json& root);
    } boards[] = {
        {"a section that is no object", [](Json& root) { root["sections"].insert(root["sections"].begin(), "bad"); }},
        {"items that are no list", [](Json& root) { root["sections"][0]["items"] = "bad"; }},
        {"an item that is no object", [](Json& root) { root["sections"][1]["items"].push_back(42); }},
        {"a section without id", [](Json& root) { root["sections"].push_back({{"title", "No id"}}); }},
    };
    for (const auto& b : boards) {
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(b.what) + ", " + a.what);
            Json root = board();
            b.spoil(root);
            const Json before = root;
            ASSERT_EQ(BoardActions::apply(a.action, root, kNow).status, Status::applied);
            ASSERT_EQ(root["sections"].size(), before["sections"].size());
            for (std::size_t i = 0; i < before["sections"].size(); ++i) {
                const auto& was = before["sections"][i];
                auto& now = root["sections"][i];
                if (was.is_object() && was.value("id", "") == "pedidos") {
                    ASSERT_EQ(now["items"][0]["id"], a.madeId);
                    Json rest = now;
                    rest["items"].erase(0);
                    EXPECT_EQ(rest, was);
                } else {
                    EXPECT_EQ(now, was);
                }
            }
        }
    }
}

}  // namespace
TEST(BoardActionsEngine, ABlockTapGoesThroughTheBlockModelAndStampsTheBoard) {
    Json root = board();
    Json table = {{"type", "table"},
                  {"id", "inv"},
                  {"title", "Invoices"},
                  {"columns", Json::array({"Who"})},
                  {"rows", Json::array({Json{{"id", "r1"},
                                             {"cells", Json::array({"Acme"})},
                                             {"actions", Json::array({Json{{"label", "Keep"}, {"op", "keep"}}})}}})}};
    root["sections"][0]["items"][0]["thread"][0]["blocks"] = Json::array({table});
    BlockOp op;
    op.surface = "message";
    op.topic = "t1";
    op.of = "c-1";
    op.block = "inv";
    op.target = "row:r1";
    op.action = "keep";
    auto tap = action("bl-9", Kind::block, "t1");
    tap.blockOp = op;

    const auto result = BoardActions::apply(tap, root, kNow);
    ASSERT_EQ(result.status, Status::applied) << result.reason.value_or("");
    EXPECT_EQ(root["updatedAt"], kNow);
    const Json& thread = (*find(root, "t1"))["thread"];
    ASSERT_EQ(thread.size(), 2u);
    EXPECT_EQ(thread[1]["id"], "bl-9");
    EXPECT_EQ(thread[1]["text"], "Keep · row 1 of “Invoices”");

    // The same tap again is a repeat: nothing changes.
    const Json after = root;
    EXPECT_EQ(BoardActions::apply(tap, root, kNow).status, Status::duplicate);
    EXPECT_EQ(root, after);
}

// A mission action from the phone goes through the missions model, with the engine's own test of
// whose turn it is: an open topic whose last word is Claude's waits on the person, an agent chat
// never does. Its status and reason pass on unchanged; only an applied one stamps the board.
TEST(BoardActionsEngine, AMissionActionGoesThroughTheMissionsModel) {
    const auto sent = [](const std::string& id, const std::string& op, std::optional<std::string> itemId) {
        auto made = action(id, Kind::mission, std::move(itemId));
        made.mission = Json{{"id", id}, {"op", op}, {"at", kTapped}, {"missionId", "mission-1"}, {"text", "Grow it"}};
        return made;
    };
    const struct {
        const char* what;
        Json topicExtra;
        BoardAction action;
        Case expected;
        std::optional<std::string> resolvedAt;
    } cases[] = {
        {"pause a running mission", {{"mission", {{"state", "running"}}}}, sent("m-1", "pause", "mission-1"),
         {"", {}, Status::applied, std::nullopt}, kNow},
        {"pause the mission of an agent chat", {{"mission", {{"state", "running"}}}, {"kind", "agent-chat"}},
         sent("m-1", "pause", std::nullopt), {"", {}, Status::applied, std::nullopt}, std::nullopt},
        {"pause a draft", {{"mission", {{"state", "draft"}}}}, sent("m-1", "pause", "mission-1"),
         {"", {}, Status::skipped, "The mission is draft"}, std::nullopt},
        {"resume a running mission", {{"mission", {{"state", "running"}}}}, sent("m-1", "resume", "mission-1"),
         {"", {}, Status::duplicate, std::nullopt}, std::nullopt},
        {"pause a topic without a mission", Json::object(), sent("m-1", "pause", "mission-1"),
         {"", {}, Status::skipped, "Not a mission"}, std::nullopt},
        {"create over an existing topic", Json::object(), sent("m-1", "create", std::nullopt),
         {"", {}, Status::duplicate, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        root["sections"][0]["items"].push_back(topic("mission-1", c.topicExtra));
        const Json before = root;
        Case expected = c.expected;
        expected.action = c.action;
        const auto result = BoardActions::apply(c.action, root, kNow);
        expectAnswer(expected, before, root, result);
        if (result.status != Status::applied) continue;
        const Json& mission = *find(root, "mission-1");
        EXPECT_EQ(mission["thread"].back()["id"], "m-1");
        EXPECT_EQ(mission["turn"], "claude");
        EXPECT_EQ(mission.contains("resolvedAt") ? std::optional(mission["resolvedAt"].get<std::string>()) : std::nullopt,
                  c.resolvedAt);
        // The same action again is a repeat and changes nothing.
        const Json after = root;
        EXPECT_EQ(BoardActions::apply(c.action, root, kNow).status, Status::duplicate);
        EXPECT_EQ(root, after);
    }
}

TEST(BoardActionsEngine, AMissionCreatedFromThePhoneGoesIntoTheMissionsSection) {
    auto create = action("m-2", Kind::mission);
    create.mission = Json{{"id", "m-2"}, {"op", "create"}, {"at", kTapped}, {"missionId", "mission-k9"}, {"text", "Grow it"}};
    Json root = board();
    const Json before = root;
    const Case c{"create", create, Status::applied, std::nullopt};
    expectAnswer(c, before, root, BoardActions::apply(create, root, kNow));
    ASSERT_EQ(root["sections"].size(), 3u);
    EXPECT_EQ(root["sections"][2]["id"], "missions");
    EXPECT_EQ(root["sections"][2]["items"][0]["id"], "mission-k9");
    EXPECT_EQ(root["sections"][2]["items"][0]["mission"]["state"], "draft");
}

}  // namespace OstrelCore
