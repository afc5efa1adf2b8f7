#include "OstrelCore/WidgetThread.h"

#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace OstrelCore;
using platform::Json;
using Thread = WidgetThread::Thread;

namespace {

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

// A message of Claude's carrying the given block objects.
WidgetThreadMessage claude(std::string id, const std::vector<std::string>& blocks = {}) {
    WidgetThreadMessage message;
    message.widgetMessageId = std::move(id);
    Json list = Json::array();
    for (const auto& block : blocks) list.push_back(parse(block));
    message.widgetBlocks = BlockItem::list(&list, 8);
    message.widgetBodyText = "Claude";
    return message;
}

WidgetThreadMessage approvalCard(std::string id, std::string approval) {
    auto message = claude(std::move(id));
    message.widgetApproval = ApprovalCore::ThreadApprovalRef{std::move(approval), std::nullopt, std::nullopt};
    return message;
}

WidgetThreadMessage typed(std::string id, std::string text) {
    WidgetThreadMessage message;
    message.widgetMessageId = std::move(id);
    message.widgetIsHis = true;
    message.widgetBodyText = std::move(text);
    return message;
}

WidgetThreadMessage tapped(std::string id, std::string of, std::string block, std::string action,
                           std::optional<std::string> value = std::nullopt, std::string text = "tap",
                           std::optional<std::string> target = std::nullopt) {
    auto message = typed(std::move(id), std::move(text));
    message.widgetAt = "2026-01-01T10:00:00.000Z";
    BlockOp op;
    op.surface = "message";
    op.topic = "t";
    op.of = std::move(of);
    op.block = std::move(block);
    op.target = std::move(target);
    op.action = std::move(action);
    if (value) op.value = JSONValue(parse(*value));
    message.widgetBlockOp = op;
    return message;
}

const std::string decision =
    R"({"type":"decision","id":"b","question":"Which?","answers":[{"id":"y","label":"Yes"},{"id":"n","label":"Été"}]})";
const std::vector<std::string> labels = {"Yes", "Été"};

}  // namespace

TEST(WidgetThreadTests, AnsweredByTypingALabel) {
    struct Case {
        std::string name;
        Thread thread;
        std::vector<std::string> labels;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"typed label, then Claude", {claude("w", {decision}), typed("v1", "Yes"), claude("c1")}, labels, true},
        {"case and surrounding blanks do not matter",
         {claude("w", {decision}), typed("v1", " \n yES\t\n"), claude("c1")}, labels, true},
        {"lower-casing is not only ASCII", {claude("w", {decision}), typed("v1", "ÉTÉ"), claude("c1")}, labels, true},
        {"empty label list", {claude("w", {decision}), typed("v1", "Yes"), claude("c1")}, {}, false},
        {"label plus other words", {claude("w", {decision}), typed("v1", "Yes please"), claude("c1")}, labels, false},
        {"inner spaces count", {claude("w", {decision}), typed("v1", "É  té")}, {"É té"}, false},
        {"no reply of Claude yet", {claude("w", {decision}), typed("v1", "Yes")}, labels, false},
        {"only an approval card after", {claude("w", {decision}), typed("v1", "Yes"), approvalCard("c1", "A")}, labels, false},
        {"a plain message after the approval card",
         {claude("w", {decision}), typed("v1", "Yes"), approvalCard("c1", "A"), claude("c2")}, labels, true},
        {"Claude before the typing", {claude("w", {decision}), claude("c1"), typed("v1", "Yes")}, labels, false},
        {"tapped and typed", {claude("w", {decision}), typed("v1", "Yes"), claude("c1"), tapped("v2", "w", "b", "pick")},
         labels, false},
        {"a tap's own text is not typing",
         {claude("w", {decision}), tapped("v1", "w", "other", "pick", std::nullopt, "Yes"), claude("c1")}, labels, false},
        {"the widget is not in the thread", {typed("v1", "Yes"), claude("c1")}, labels, false},
        {"typing before the widget", {typed("v1", "Yes"), claude("w", {decision}), claude("c1")}, labels, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetThread::answeredInThread(c.thread, "w", "b", c.labels), c.answered) << c.name;
    }
}

TEST(WidgetThreadTests, TypedAnswerIsTheFirstMatchingMessage) {
    const Thread thread = {typed("v0", "Yes"), claude("w", {decision}), typed("v1", "maybe"),
                           tapped("v2", "w", "b", "pick", std::nullopt, "Yes"), typed("v3", " yes "), typed("v4", "Été")};
    const auto found = WidgetThread::typedAnswer(thread, "w", labels);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->widgetMessageId, "v3");
    EXPECT_FALSE(WidgetThread::typedAnswer(thread, "w", {}));
    EXPECT_FALSE(WidgetThread::typedAnswer(thread, "missing", labels));
    EXPECT_FALSE(WidgetThread::typedAnswer(thread, "w", {"no"}));
}

TEST(WidgetThreadTests, AnsweredByAnyTyping) {
    struct Case {
        std::string name;
        Thread thread;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"typing then Claude", {claude("w", {decision}), typed("v1", "whatever"), claude("c1")}, true},
        {"only blanks", {claude("w", {decision}), typed("v1", " \n\t "), claude("c1")}, false},
        {"typing, Claude, then a tap on the block",
         {claude("w", {decision}), typed("v1", "hm"), claude("c1"), tapped("v2", "w", "b", "pick")}, true},
        {"a tap on the block before Claude",
         {claude("w", {decision}), typed("v1", "hm"), tapped("v2", "w", "b", "pick"), claude("c1")}, false},
        {"a tap on another block changes nothing",
         {claude("w", {decision}), typed("v1", "hm"), tapped("v2", "w", "c", "pick"), claude("c1")}, true},
        {"only an approval card", {claude("w", {decision}), typed("v1", "hm"), approvalCard("c1", "A")}, false},
        {"the widget is not in the thread", {typed("v1", "hm"), claude("c1")}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetThread::answeredByAnyTyping(c.thread, "w", "b"), c.answered) << c.name;
}

TEST(WidgetThreadTests, TapsComeFromThePersonsMessagesWithTheirTimes) {
    auto first = tapped("v1", "w", "b", "pick", R"({"k":1})", "tap", "answer:y");
    first.widgetAt = "2026-01-01T00:00:00.000Z";
    auto notHis = tapped("c1", "w", "b", "pick");
    notHis.widgetIsHis = false;
    const Thread thread = {claude("w", {decision}), first, notHis, tapped("v2", "w", "x", "pick"), tapped("v3", "w", "b", "later")};
    const std::vector<WidgetTap> expected = {
        WidgetTap{"answer:y", "pick", JSONValue(parse(R"({"k":1})")), "2026-01-01T00:00:00.000Z"},
        WidgetTap{"", "later", std::nullopt, "2026-01-01T10:00:00.000Z"},
    };
    EXPECT_EQ(WidgetThread::taps(thread, "w", "b"), expected);
}

TEST(WidgetThreadTests, WaitsClosesAndInFlight) {
    const std::string agents = R"({"type":"agents","id":"a","agents":[{"id":"x","role":"R","state":"running"}]})";
    const std::string openClose = R"({"type":"open_items","id":"o","close":{}})";
    const std::string openNoClose = R"({"type":"open_items","id":"o","yours":[{"id":"1","what":"x"}]})";
    const std::string tryitClose = R"({"type":"tryit","id":"t","on_all_ok":"close_topic","steps":[{"id":"s","text":"x"}]})";
    const std::string statusLeft = R"({"type":"topic_status","id":"s","left":[{"id":"1","what":"x","owner":"claude"}]})";
    const std::string statusDone = R"({"type":"topic_status","id":"s"})";
    const std::string batch = R"({"type":"batch","id":"bt","rows":[{"id":"r1","who":"A","amount":1,"state":"sent"},
        {"id":"r2","who":"B","amount":2},{"id":"r3","who":"C","amount":3,"state":"failed"}]})";
    const std::string batchOver = R"({"type":"batch","id":"bt","rows":[{"id":"r1","who":"A","amount":1,"state":"sent"},
        {"id":"r2","who":"B","amount":2,"state":"failed"}]})";
    const std::string release = R"({"type":"release","id":"rl","version":"1","steps":[{"id":"a","name":"A","state":"running"}]})";
    const std::string inbox = R"({"type":"inbox","id":"in","rows":[{"id":"e1","from":"a","subject":"A","proposal":"reply"},
        {"id":"e2","from":"b","subject":"B","proposal":"reply","state":"sent"}]})";
    const std::string scorecard = R"({"type":"scorecard","id":"k","period":"March"})";
    const auto approve = [](std::string id, std::string rows) {
        return tapped(std::move(id), "w", "bt", "approve", R"({"rows":)" + rows + R"(,"total":0})");
    };
    struct Case {
        std::string name;
        Thread thread;
        bool waits;  // with the person's turn
        bool closes;
        bool inFlight;
    };
    const std::vector<Case> cases = {
        {"a decision waits", {claude("w", {decision})}, true, false, false},
        {"an agents card asks nothing", {claude("w", {agents})}, false, false, false},
        {"an older card does not wait", {claude("w", {decision}), claude("c1")}, false, false, false},
        {"a typed label waits for Claude's reply", {claude("w", {decision}), typed("v1", "Yes")}, true, false, false},
        {"the second block of the last message waits", {claude("w", {agents, decision})}, true, false, false},
        {"open items with close", {claude("w", {openClose})}, false, true, false},
        {"open items without close", {claude("w", {openNoClose})}, true, false, false},
        {"try-it that closes", {claude("w", {tryitClose}), typed("v1", "ok")}, true, true, false},
        {"a status card with one left", {claude("w", {statusLeft})}, false, false, false},
        {"a status card with none left", {claude("w", {statusDone})}, false, true, false},
        {"a closing card in an older message", {claude("w", {openClose}), claude("c1")}, false, false, false},
        {"approved rows not yet sent", {claude("w", {batch}), approve("v1", R"(["r1","r2"])")}, true, false, true},
        {"approved rows all sent or failed", {claude("w", {batch}), approve("v1", R"(["r1","r3"])")}, true, false, false},
        {"a batch whose rows are over", {claude("w", {batchOver}), approve("v1", R"(["r1","r2"])")}, true, false, false},
        {"cancelled after approving",
         {claude("w", {batch}), approve("v1", R"(["r2"])"), tapped("v2", "w", "bt", "cancel")}, true, false, false},
        {"approval withdrawn", {claude("w", {batch}), approve("v1", R"(["r2"])"), tapped("v2", "w", "bt", "withdraw")}, true, false,
         false},
        {"a batch nobody approved", {claude("w", {batch})}, true, false, false},
        {"a running release", {claude("w", {release})}, false, false, true},
        {"a stopped release", {claude("w", {release}), tapped("v1", "w", "rl", "stop")}, false, false, false},
        {"an inbox reply sent and not back", {claude("w", {inbox}), tapped("v1", "w", "in", "send", std::nullopt, "tap", "row:e1")},
         true, false, true},
        {"an inbox reply already sent", {claude("w", {inbox}), tapped("v1", "w", "in", "send", std::nullopt, "tap", "row:e2")},
         true, false, false},
        {"a scorecard is never in flight", {claude("w", {scorecard})}, false, false, false},
        {"an empty thread", {}, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetThread::waits(c.thread, true), c.waits) << c.name;
        EXPECT_FALSE(WidgetThread::waits(c.thread, false)) << c.name;
        EXPECT_EQ(WidgetThread::closes(c.thread), c.closes) << c.name;
        EXPECT_EQ(WidgetThread::inFlight(c.thread), c.inFlight) << c.name;
        EXPECT_EQ(WidgetThread::hidesDone(c.thread, true), c.waits || c.closes || c.inFlight) << c.name;
        EXPECT_EQ(WidgetThread::hidesDone(c.thread, false), c.closes || c.inFlight) << c.name;
        EXPECT_FALSE(WidgetThread::hidesHeaderCheck(c.thread, true)) << c.name;
    }
}

TEST(WidgetThreadTests, PinnedCardAndHeader) {
    const auto status = [](const std::string& id, int left, int yours) {
        std::string items;
        for (int i = 0; i < left; ++i) {
            if (i) items += ",";
            items += R"({"id":")" + std::to_string(i) + R"(","what":"x","owner":")" + (i < yours ? "you" : "claude") + R"("})";
        }
        return R"({"type":"topic_status",)" + (id.empty() ? std::string() : R"("id":")" + id + R"(",)") + R"("left":[)" + items +
               "]}";
    };
    const Thread thread = {claude("c0", {status("old", 1, 0)}),
                           claude("c1", {status("first", 2, 0), decision, status("second", 3, 1)}),
                           claude("c2", {decision}), typed("v1", "hi")};
    const auto pinned = WidgetThread::pin(thread);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->messageId, "c1");
    EXPECT_EQ(pinned->key, "second");
    EXPECT_EQ(WidgetThread::headerSuffix(thread), "· 3 left");

    EXPECT_FALSE(WidgetThread::pin({claude("c0", {decision}), typed("v1", "x")}));
    EXPECT_FALSE(WidgetThread::headerSuffix({claude("c0", {decision})}));
    EXPECT_FALSE(WidgetThread::headerSuffix({claude("c0", {status("done", 0, 0)})}));
    // The person's own messages never pin a card.
    auto his = claude("v1", {status("his", 2, 0)});
    his.widgetIsHis = true;
    EXPECT_EQ(WidgetThread::pin({claude("c0", {status("mine", 1, 0)}), his})->key, "mine");

    struct Summary {
        int left;
        int yours;
        std::string text;
    };
    for (const auto& c : std::vector<Summary>{{0, 0, "All done"}, {3, 0, "3 left"}, {4, 2, "4 left · 2 yours"}, {1, 1, "1 left · 1 yours"}}) {
        const auto card = WidgetV2::fromJson(JSONValue(parse(status("s", c.left, c.yours))));
        ASSERT_TRUE(card);
        EXPECT_EQ(WidgetThread::pinSummary(std::get<WidgetV2::TopicStatus>(card->body)), c.text);
    }
}

TEST(WidgetThreadTests, PinKeyIsThePositionWhenTheEnvelopeHasNoId) {
    // Cards read from JSON always carry an id; a block built without one is keyed by position.
    WidgetThreadMessage message = claude("c1", {decision});
    BlockItem item;
    item.index = 1;
    item.v2 = WidgetV2::fromJson(JSONValue(parse(R"({"type":"topic_status","id":"s"})")));
    ASSERT_TRUE(item.v2);
    message.widgetBlocks.push_back(item);
    const auto pinned = WidgetThread::pin({message});
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->key, "1");
}

TEST(WidgetThreadTests, StaleCards) {
    const auto now = *ISO8601::date("2026-01-01T12:00:00.000Z");
    struct Case {
        std::string name;
        std::optional<std::string> updatedAt;
        std::optional<std::string> sentAt;
        double minutes;
        bool stale;
    };
    const std::vector<Case> cases = {
        {"no stamps", std::nullopt, std::nullopt, 1, false},
        {"unreadable stamp", "yesterday", "2026-01-01T00:00:00Z", 1, false},
        {"exactly the limit", "2026-01-01T11:50:00Z", std::nullopt, 10, false},
        {"just past the limit", "2026-01-01T11:49:59.999Z", std::nullopt, 10, true},
        {"sent stamp when not updated", std::nullopt, "2026-01-01T11:00:00Z", 30, true},
        {"the update wins over the sending", "2026-01-01T11:55:00Z", "2026-01-01T11:00:00Z", 30, false},
        {"a stamp in the future", "2026-01-02T00:00:00Z", std::nullopt, 0, false},
        {"a stamp in the future against negative minutes", "2026-01-01T12:00:30Z", std::nullopt, -1, false},
        {"now against negative minutes", "2026-01-01T12:00:00Z", std::nullopt, -1, true},
        {"fractional minutes", "2026-01-01T11:59:29Z", std::nullopt, 0.5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetThread::isStale(c.updatedAt, c.sentAt, now, c.minutes), c.stale) << c.name;
    }
}

TEST(WidgetThreadTests, ViewOfABoardMessage) {
    const auto message = BoardMessage::fromJson(parse(R"({"id":"m","from":"velmo","text":"hi","at":"2026-01-01T00:00:00Z",
        "approval":{"id":"A","widget":"b"},"blocks":[{"type":"decision","question":"Q?","answers":[{"id":"y","label":"Y"}]},
        {"type":"decision","id":"d2","question":"Q?","answers":[{"id":"y","label":"Y"}]}],
        "blockOp":{"surface":"message","topic":"t","of":"w","block":"b","action":"pick"}})"));
    ASSERT_TRUE(message);
    const auto view = WidgetThreadMessage::of(*message);
    EXPECT_EQ(view.widgetMessageId, "m");
    EXPECT_TRUE(view.widgetIsHis);
    EXPECT_EQ(view.widgetBodyText, "hi");
    EXPECT_EQ(view.widgetAt, "2026-01-01T00:00:00Z");
    EXPECT_EQ(view.widgetApproval, (ApprovalCore::ThreadApprovalRef{"A", std::nullopt, "b"}));
    ASSERT_TRUE(view.widgetBlockOp);
    EXPECT_EQ(view.widgetBlockOp->action, "pick");
    ASSERT_EQ(view.widgetBlocks.size(), 2u);
    EXPECT_EQ(view.widgetBlocks[0].key(), "0");
    EXPECT_EQ(view.widgetBlocks[1].key(), "d2");

    for (const std::string from : {"nelka", "claude", "Velmo"}) {
        auto other = *message;
        other.from = from;
        EXPECT_FALSE(WidgetThreadMessage::of(other).widgetIsHis) << from;
    }
}

namespace {

BoardItem topic(const std::string& extra, const std::string& thread) {
    auto item = BoardItem::fromJson(parse(R"({"id":"t1","text":"Topic","owner":"claude",)" + extra + R"("thread":)" + thread + "}"));
    EXPECT_TRUE(item);
    return item ? *item : BoardItem{};
}

}  // namespace

TEST(WidgetThreadTests, TopicFlags) {
    const std::string decisionMessage = R"({"id":"w","from":"claude","text":"Pick","blocks":[)" + decision + "]}";
    const std::string closing = R"({"id":"w","from":"claude","text":"Done?","blocks":[{"type":"open_items","id":"o","close":{}}]})";
    const std::string statusDone = R"({"id":"w","from":"claude","text":"Status","blocks":[{"type":"topic_status","id":"s"}]})";
    const std::string batch = R"({"id":"w","from":"claude","text":"Pay","blocks":[{"type":"batch","id":"bt","rows":[{"id":"r1","who":"A","amount":1}]}]})";
    const std::string approve = R"({"id":"v1","from":"velmo","text":"Approve","blockOp":{"surface":"message","topic":"t1","of":"w","block":"bt","action":"approve","value":{"rows":["r1"],"total":1}}})";
    const std::string approval = R"({"id":"c2","from":"claude","text":"Sign","approval":{"id":"A1"}})";
    const std::string widgetApproval = R"({"id":"c2","from":"claude","text":"Sign","approval":{"id":"A2","widget":"bt"}})";
    const std::string nelka = R"({"id":"n1","from":"nelka","text":"Hello"})";
    struct Case {
        std::string name;
        std::string extra;  // topic keys before the thread
        std::string thread;
        bool waits;
        bool batchInFlight;
        bool closes;
    };
    const std::string his = R"("turn":"velmo",)";
    const std::vector<Case> cases = {
        {"a decision on the person's turn", his, "[" + decisionMessage + "]", true, false, false},
        {"a decision on Claude's turn", R"("turn":"claude",)", "[" + decisionMessage + "]", false, false, false},
        {"a done topic", his + R"("status":"done",)", "[" + decisionMessage + "]", false, false, false},
        {"an agent chat", his + R"("kind":"agent-chat",)", "[" + decisionMessage + "]", false, false, false},
        {"the second person's message is the last not his", his, "[" + decisionMessage + "," + nelka + "]", false, false, false},
        {"an approval that a widget asked for", his, "[" + widgetApproval + "]", true, false, false},
        {"an approval after a batch approval", his, "[" + batch + "," + approve + "," + approval + "]", true, true, false},
        {"an approval on its own", his, "[" + decisionMessage + "," + approval + "]", false, false, false},
        {"approved batch on Claude's turn", R"("turn":"claude",)", "[" + batch + "," + approve + "]", false, true, false},
        {"an open-items card that closes", his, "[" + closing + "]", false, false, true},
        {"a finished status card closes no topic here", his, "[" + statusDone + "]", false, false, false},
        {"no messages", his, "[]", false, false, false},
    };
    for (const auto& c : cases) {
        const auto item = topic(c.extra, c.thread);
        EXPECT_EQ(TopicWidgets::widgetWaits(item), c.waits) << c.name;
        EXPECT_EQ(TopicWidgets::widgetBatchInFlight(item), c.batchInFlight) << c.name;
        EXPECT_EQ(TopicWidgets::widgetCloses(item), c.closes) << c.name;
        EXPECT_FALSE(TopicWidgets::widgetHidesDone(item)) << c.name;
    }
}
