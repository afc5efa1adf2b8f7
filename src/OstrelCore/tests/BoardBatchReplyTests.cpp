#include "OstrelCore/BoardBatchReply.h"

#include "ActionBoards.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace OstrelCore {
namespace {

using namespace ActionBoards;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;
using Reply = BoardAction::BatchReply;

BoardAction batchOf(const std::string& id, std::vector<Reply> replies, std::optional<std::string> note = std::nullopt) {
    auto a = action(id, Kind::batch);
    a.replies = std::move(replies);
    a.note = std::move(note);
    return a;
}

Reply reply(std::string id, std::string itemId, std::string text, std::optional<std::string> quote = std::nullopt,
            std::optional<std::string> title = std::nullopt) {
    return {std::move(id), std::move(itemId), std::move(text), std::move(quote), std::move(title)};
}

TEST(BoardBatchReply, LandsRepliesAndRemembersTheBatch) {
    Json root = board();
    const auto a = batchOf("b-1",
                           {reply("v-1", "t1", " one "), reply("v-2", "t1", "two"), reply("v-3", "t2", "three"),
                            reply("v-4", "", "dropped"), reply("v-5", "t2", "  ", " \n")},
                           "  note  ");
    const auto result = BoardActions::apply(a, root, kNow);
    EXPECT_EQ(result.id, "b-1");
    EXPECT_EQ(result.at, kNow);
    EXPECT_EQ(result.status, Status::applied);
    EXPECT_FALSE(result.reason);
    EXPECT_FALSE(result.redirectedTo);

    const auto& t1 = *find(root, "t1");
    ASSERT_EQ(t1["thread"].size(), 3u);
    EXPECT_EQ(t1["thread"][1]["id"], "v-1");
    EXPECT_EQ(t1["thread"][1]["text"], "one");
    EXPECT_EQ(t1["thread"][1]["from"], "velmo");
    EXPECT_EQ(t1["thread"][1]["batchId"], "b-1");
    EXPECT_EQ(t1["thread"][1]["at"], kNow);
    // The second reply to the same topic is stamped after the first.
    EXPECT_EQ(t1["thread"][2]["id"], "v-2");
    EXPECT_EQ(t1["thread"][2]["at"], "2026-02-01T10:00:00.001Z");
    EXPECT_EQ(t1["turn"], "claude");
    EXPECT_EQ(t1["turnAt"], "2026-02-01T10:00:00.001Z");
    EXPECT_EQ(t1["reply"], "two");
    EXPECT_EQ((*find(root, "t2"))["thread"].size(), 2u);

    ASSERT_EQ(root["batches"].size(), 1u);
    EXPECT_EQ(root["batches"][0], Json({{"id", "b-1"},
                                        {"at", kNow},
                                        {"count", 3},
                                        {"note", "note"},
                                        {"replies", Json::array({Json{{"item", "t1"}, {"msg", "v-1"}},
                                                                 Json{{"item", "t1"}, {"msg", "v-2"}},
                                                                 Json{{"item", "t2"}, {"msg", "v-3"}}})}}));
    EXPECT_EQ(root["updatedAt"], kNow);

    const Json after = root;
    EXPECT_EQ(BoardActions::apply(a, root, "2026-02-01T10:05:00.000Z").status, Status::duplicate);
    EXPECT_EQ(root, after);
}

TEST(BoardBatchReply, RepliesToGoneTopicsGoIntoNewTopics) {
    const struct {
        const char* what;
        std::vector<Reply> replies;
        std::optional<std::string> reason;
        std::optional<std::string> redirectedTo;
    } cases[] = {
        {"none gone", {reply("v-a1", "t1", "x")}, std::nullopt, std::nullopt},
        {"one gone", {reply("v-a1", "t1", "x"), reply("v-a2", "gone", "y", std::nullopt, "Old")},
         "a topic was gone: it went in as a new topic", "v-ra2"},
        {"two gone",
         {reply("v-a2", "gone", "y", std::nullopt, "Old"), reply("v-a3", "also gone", "z", std::nullopt, "")},
         "2 topics were gone: they went in as new topics", "v-ra2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        const auto result = BoardActions::apply(batchOf("b-2", c.replies), root, kNow);
        EXPECT_EQ(result.status, Status::applied);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.redirectedTo, c.redirectedTo);
        EXPECT_EQ(root["batches"][0]["count"], c.replies.size());
    }

    Json root = board();
    root["sections"].erase(1);  // no Requests section yet
    ASSERT_EQ(BoardActions::apply(batchOf("b-3", cases[2].replies), root, kNow).status, Status::applied);
    const auto& requests = root["sections"][0];
    ASSERT_EQ(requests["id"], "pedidos");
    EXPECT_EQ(requests["title"], "Requests");
    // Each went in first, so the later reply's topic stands above the earlier one.
    EXPECT_EQ(requests["items"][0]["id"], "v-ra3");
    EXPECT_EQ(requests["items"][0]["text"], "Re: ");
    const auto& made = requests["items"][1];
    EXPECT_EQ(made["id"], "v-ra2");
    EXPECT_EQ(made["text"], "Re: Old");
    EXPECT_EQ(made["owner"], "claude");
    EXPECT_EQ(made["turn"], "claude");
    EXPECT_EQ(made["status"], "open");
    EXPECT_EQ(made["createdBy"], "velmo");
    EXPECT_EQ(made["repliedAt"], kNow);
    EXPECT_EQ(made["thread"][0]["batchId"], "b-3");
    EXPECT_EQ(root["batches"][0]["replies"][0], Json({{"item", "v-ra2"}, {"msg", "v-a2"}}));

    // A later batch with the same replies finds their topics: nothing lands, it is a duplicate.
    const Json after = root;
    EXPECT_EQ(BoardActions::apply(batchOf("b-4", cases[2].replies), root, kNow).status, Status::duplicate);
    EXPECT_EQ(root, after);
}

TEST(BoardBatchReply, AnUntitledGoneTopicIsNamedAsGone) {
    Json root = board();
    ASSERT_EQ(BoardActions::apply(batchOf("b-5", {reply("v-b1", "gone", "y")}), root, kNow).status, Status::applied);
    EXPECT_EQ((*find(root, "v-rb1"))["text"], "Re: a topic that’s gone");
}

TEST(BoardBatchReply, TheSameReplyTwiceLandsOnce) {
    Json root = board();
    const auto result =
        BoardActions::apply(batchOf("b-6", {reply("v-c1", "t1", "one"), reply("v-c1", "t1", "again")}), root, kNow);
    EXPECT_EQ(result.status, Status::applied);
    EXPECT_EQ((*find(root, "t1"))["thread"].size(), 2u);
    EXPECT_EQ(root["batches"][0]["count"], 1);
}

TEST(BoardBatchReply, ABatchWhoseRecordDroppedOutIsStillADuplicate) {
    Json root = board();
    const auto a = batchOf("b-7", {reply("v-d1", "t1", "one"), reply("v-d2", "gone", "two")});
    ASSERT_EQ(BoardActions::apply(a, root, kNow).status, Status::applied);
    root["batches"] = Json::array();
    const Json before = root;
    EXPECT_EQ(BoardActions::apply(a, root, kNow).status, Status::duplicate);
    EXPECT_EQ(root, before);
}

TEST(BoardBatchReply, KeepsTheLastTwentyRecords) {
    for (const int kept : {19, 20}) {
        SCOPED_TRACE(kept);
        Json root = board();
        root["batches"] = Json::array();
        for (int i = 0; i < kept; ++i) root["batches"].push_back({{"id", "old-" + std::to_string(i)}});
        ASSERT_EQ(BoardActions::apply(batchOf("b-8", {reply("v-e1", "t1", "x")}), root, kNow).status, Status::applied);
        ASSERT_EQ(root["batches"].size(), static_cast<std::size_t>(std::min(kept + 1, 20)));
        EXPECT_EQ(root["batches"][0]["id"], kept == 20 ? "old-1" : "old-0");
        EXPECT_EQ(root["batches"].back()["id"], "b-8");
    }
}

TEST(BoardBatchReply, HandsTopicsToClaude) {
    const struct {
        const char* what;
        Json extra;
        Json expected;  // keys after the reply, null for absent
    } cases[] = {
        {"done topic is reopened",
         {{"status", "done"}, {"resolvedAt", "2026-02-01T09:10:00.000Z"}},
         {{"status", "open"}, {"checkedBy", "velmo"}, {"checkedAt", kNow}, {"resolvedAt", nullptr}}},
        {"the person's turn is resolved",
         {{"turn", "velmo"}, {"turnAt", "2026-02-01T09:30:00.000Z"}},
         {{"status", "open"}, {"resolvedAt", kNow}, {"checkedBy", nullptr}}},
        {"an agent chat is not resolved",
         {{"turn", "velmo"}, {"turnAt", "2026-02-01T09:30:00.000Z"}, {"kind", "agent-chat"}},
         {{"resolvedAt", nullptr}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        for (const auto& [key, value] : c.extra.items()) root["sections"][0]["items"][0][key] = value;
        ASSERT_EQ(BoardActions::apply(batchOf("b-9", {reply("v-f1", "t1", "ok")}), root, kNow).status, Status::applied);
        const auto& t1 = *find(root, "t1");
        EXPECT_EQ(t1["turn"], "claude");
        for (const auto& [key, value] : c.expected.items()) {
            SCOPED_TRACE(key);
            if (value.is_null()) {
                EXPECT_FALSE(t1.contains(key));
            } else {
                EXPECT_EQ(t1[key], value);
            }
        }
    }
}

TEST(BoardBatchReply, Quotes) {
    const struct {
        const char* what;
        BoardActions::QuoteStorage storage;
        std::string text;
        bool structured;
        std::string expectedText;
    } cases[] = {
        {"structured", BoardActions::QuoteStorage::structured, " ok ", true, "ok"},
        {"inline", BoardActions::QuoteStorage::inlineMarkdown, " ok ", false, "> line one\n\nok"},
        {"inline, only the quote", BoardActions::QuoteStorage::inlineMarkdown, "  ", false, "> line one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuoteStorageScope scope(c.storage);
        Json root = board();
        ASSERT_EQ(BoardActions::apply(batchOf("b-10", {reply("v-g1", "t1", c.text, " line one ")}), root, kNow).status,
                  Status::applied);
        const auto& last = (*find(root, "t1"))["thread"].back();
        EXPECT_EQ(last["text"], c.expectedText);
        if (c.structured) {
            EXPECT_EQ(last["quotes"], Json::array({Json{{"text", "line one"}, {"src", "line"}}}));
        } else {
            EXPECT_FALSE(last.contains("quotes"));
        }
    }
}

TEST(BoardBatchReply, NothingLanded) {
    Json unwritable = board();
    unwritable["sections"][0]["items"][0]["thread"] = "not a thread";
    const struct {
        const char* what;
        Json root;
        std::vector<Reply> replies;
        Status status;
        std::optional<std::string> reason;
    } cases[] = {
        {"no replies", board(), {}, Status::skipped, "empty batch"},
        {"only blank or topicless replies", board(), {reply("v-h1", "t1", " \n"), reply("v-h2", "", "text")},
         Status::skipped, "empty batch"},
        {"every topic cannot be written", unwritable, {reply("v-h3", "t1", "x")}, Status::skipped,
         "the topics are gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.root;
        const auto result = BoardActions::apply(batchOf("b-11", c.replies), root, kNow);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(root, c.root);
    }
}

// A reply whose topic is there but cannot be written does not go in, and the batch is not
// reported as applied even though the other replies landed.
TEST(BoardBatchReply, AReplyWhoseTopicCannotBeWrittenIsNotReportedApplied) {
    const struct {
        const char* what;
        std::vector<Reply> replies;
        std::string reason;
        std::optional<std::string> redirectedTo;
    } cases[] = {
        {"one of two", {reply("v-i1", "t1", "lands"), reply("v-i2", "t2", "cannot")},
         "a reply didn’t go in: its topic can’t be read; the other replies went in", std::nullopt},
        {"two, and a gone topic",
         {reply("v-i2", "t2", "cannot"), reply("v-i3", "t3", "cannot either"), reply("v-i4", "gone", "new")},
         "2 replies didn’t go in: their topics can’t be read; the other replies went in; a topic was gone: it went in "
         "as a new topic",
         "v-ri4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = board();
        root["sections"][0]["items"][1]["thread"] = "not a thread";
        root["sections"][0]["items"].push_back(topic("t3", {{"thread", 7}}));
        const auto result = BoardActions::apply(batchOf("b-12", c.replies), root, kNow);
        EXPECT_EQ(result.status, Status::skipped);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.redirectedTo, c.redirectedTo);
        EXPECT_EQ((*find(root, "t2"))["thread"], "not a thread");
        EXPECT_EQ((*find(root, "t3"))["thread"], 7);
        // What did land is recorded, so a replay is recognised.
        ASSERT_EQ(root["batches"].size(), 1u);
        EXPECT_EQ(root["batches"][0]["count"], 1);
        EXPECT_EQ(BoardActions::apply(batchOf("b-12", c.replies), root, kNow).status, Status::duplicate);
    }
}

}  // namespace
}  // namespace OstrelCore
