#include "OstrelCore/TodayStatus.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace OstrelCore {
namespace {

using TestSupport::at;

const BoardCalendar utc = BoardCalendar::utc();
const auto now = at("2025-03-10T15:00:00Z");

BoardItem topic(const std::string& id, const std::string& text = "A topic") {
    BoardItem item;
    item.id = id;
    item.text = text;
    item.status = "open";
    return item;
}

BoardMessage said(const std::string& from, const std::string& text) {
    BoardMessage message;
    message.id = "m-" + text;
    message.from = from;
    message.text = text;
    return message;
}

BoardMessage quietly(BoardMessage message) {
    message.quiet = true;
    return message;
}

BoardItem onTurn(const std::string& turn, std::vector<BoardMessage> thread, const std::string& id = "t") {
    BoardItem item = topic(id);
    item.turnRaw = turn;
    item.thread = std::move(thread);
    return item;
}

TEST(TodayStatusTest, StatesRoundTripTheirRawValues) {
    for (auto state : {TodayState::your, TodayState::claude, TodayState::queued, TodayState::done}) {
        EXPECT_EQ(todayStateFrom(toString(state)), state);
    }
    EXPECT_EQ(todayStateFrom("Your"), std::nullopt);
    EXPECT_EQ(label(TodayState::your), "Your turn");
    EXPECT_EQ(label(TodayState::queued), "Up next");
}

TEST(TodayStatusTest, Shortened) {
    const std::string title45 = "Renew the passport before the summer trip now";
    ASSERT_EQ(title45.size(), 45u);
    EXPECT_EQ(BoardViews::shortened(title45, 40), "Renew the passport before the summer tr\u2026");
    EXPECT_EQ(BoardViews::shortened("Ends with a space here", 13), "Ends with a\u2026");  // 12 kept, trimmed
    EXPECT_EQ(BoardViews::shortened("exactly ten", 11), "exactly ten");
    EXPECT_EQ(BoardViews::shortened("e\u0301e\u0301e\u0301", 3), "e\u0301e\u0301e\u0301");  // characters, not scalars
}

TEST(TodayStatusTest, DoneShowsTheCloseTimeOnATwelveHourClock) {
    BoardItem item = topic("a");
    item.status = "done";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now), (TodayStatus{TodayState::done, "", {}}));
    item.updatedAt = "not a time";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now).detail, "");
    item.checkedAt = "2025-03-10T21:05:00Z";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now).detail, "At 9:05");
    EXPECT_EQ(BoardViews::todayStatus(item, {}, BoardCalendar::inZone("America/New_York"), now).detail, "At 5:05");
}

TEST(TodayStatusTest, QueuedBehindTheFirstOpenDependency) {
    BoardItem doneOne = topic("done-one", "Finished");
    doneOne.status = "done";
    const BoardItem bold = topic("bold", "**Book the venue**\nwith details");
    const BoardItem longer = topic("long", "Renew the passport before the summer trip now");
    const std::vector<BoardItem> all = {doneOne, bold, longer};

    BoardItem item = onTurn("claude", {});
    item.dependsOn = std::vector<std::string>{"missing", "done-one"};
    EXPECT_EQ(BoardViews::todayStatus(item, all, utc, now).state, TodayState::claude);

    item.dependsOn = std::vector<std::string>{"missing", "done-one", "bold", "long"};
    EXPECT_EQ(BoardViews::todayStatus(item, all, utc, now),
              (TodayStatus{TodayState::queued, "Starts after Book the venue", {}}));

    item.dependsOn = std::vector<std::string>{"long"};
    EXPECT_EQ(BoardViews::todayStatus(item, all, utc, now).detail,
              "Starts after Renew the passport before the summer tr\u2026");
}

TEST(TodayStatusTest, DetailsByTurnAndThread) {
    BoardMessage blockAnswer = said("velmo", "Yes, book it \u00B7 \u201CShall I book?\u201D");
    blockAnswer.blockOp = BlockOp{};
    blockAnswer.blockOp->surface = "message";
    BoardItem agentChat = onTurn("velmo", {said("claude", "Rules noted. More later.")}, "agent-chat-x");
    const std::string longSentence(80, 'w');
    const struct {
        const char* what;
        BoardItem item;
        TodayStatus expected;
    } cases[] = {
        {"your turn quotes the closing question",
         onTurn("velmo", {said("claude", "Prices below.\n\n| Item | Cost |\n|---|---|\n| Ads | $4 |\n\nShall I pay?"),
                          said("nelka", "I think so.")}),
         {TodayState::your, "Shall I pay?", {}}},
        {"your turn without a question takes the first sentence",
         onTurn("velmo", {said("claude", "Done with **step one**. Next is two."), said("velmo", "ok")}),
         {TodayState::your, "Done with step one.", {}}},
        {"your turn counts quiet messages",
         onTurn("velmo", {said("claude", "First."), quietly(said("claude", "Quiet note."))}),
         {TodayState::your, "Quiet note.", {}}},
        {"your turn with only the person's messages", onTurn("velmo", {said("velmo", "Me.")}), {TodayState::your, "", {}}},
        {"your turn is shortened to 60",
         onTurn("velmo", {said("claude", longSentence)}),
         {TodayState::your, std::string(59, 'w') + "\u2026", {}}},
        {"agent chat on the person's turn is with Claude", agentChat, {TodayState::claude, "Rules noted.", {}}},
        {"Claude's turn: the person's answer to a block", onTurn("claude", {said("claude", "Shall I book?"), blockAnswer}),
         {TodayState::claude, "You: Yes, book it", {}}},
        {"Claude's turn: a plain last message from the person",
         onTurn("claude", {said("claude", "Working."), said("velmo", "Thanks")}), {TodayState::claude, "", {}}},
        {"Claude's turn: the second person and quiet messages are passed over",
         onTurn("claude", {said("claude", "On it. Soon."), said("nelka", "Hi!"), quietly(said("claude", "psst."))}),
         {TodayState::claude, "On it.", {}}},
        {"Claude's turn with no thread", onTurn("claude", {}), {TodayState::claude, "", {}}},
    };
    for (const auto& c : cases) {
        const auto status = BoardViews::todayStatus(c.item, {}, utc, now);
        EXPECT_EQ(status, c.expected) << c.what << ": " << toString(status.state) << " \"" << status.detail << '"';
    }
}

TEST(TodayStatusTest, CarriedHintGoesWithAnyState) {
    BoardItem item = onTurn("claude", {});
    item.today = "2025-03-09";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now).carried, "From yesterday");
    item.today = "2025-03-03";
    item.status = "done";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now).carried, "From Mon, Mar 3");
    item.today = "2025-03-10";
    EXPECT_EQ(BoardViews::todayStatus(item, {}, utc, now).carried, std::nullopt);
}

TEST(TodayStatusTest, PlainTitle) {
    EXPECT_EQ(BoardViews::plainTitle(topic("a", "  **Bold** title \nsecond")), "Bold title");
    EXPECT_EQ(BoardViews::plainTitle(topic("a", "")), "");
}

TEST(TodayStatusTest, FirstSentence) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"## The **plan** is set. Then more!", "The plan is set."},
        {"| a | b |\nSecond line here. Yes.", "Second line here."},
        {"\n  \nNo end to `this` line", "No end to this line"},
        {"- Item one! Two", "Item one!"},
        {"\u2022 # Both markers. x", "Both markers."},
        {"### Why?", "Why?"},
        {"Version 1.5 is out. Now", "Version 1.5 is out."},
        {"```\ncode here. x\n```", "code here."},
        {"", ""},
        {"| only | table |", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::firstSentence(c.text), c.expected) << c.text;
}

TEST(TodayStatusTest, ActiveAsk) {
    BoardMessage fyi = said("claude", "FYI.");
    fyi.fyi = true;
    BoardItem done = onTurn("velmo", {said("claude", "Ask?")});
    done.status = "done";
    const struct {
        const char* what;
        BoardItem item;
        std::optional<std::string> ask;
    } cases[] = {
        {"Claude's last message on the person's turn",
         onTurn("velmo", {said("claude", "Ask?"), said("nelka", "hm"), quietly(said("claude", "q"))}), "Ask?"},
        {"done topic", done, {}},
        {"Claude's turn", onTurn("claude", {said("claude", "Ask?")}), {}},
        {"agent chat", onTurn("velmo", {said("claude", "Ask?")}, "agent-chat-a"), {}},
        {"last is the person's", onTurn("velmo", {said("claude", "Ask?"), said("velmo", "ok")}), {}},
        {"informational", onTurn("velmo", {said("claude", "Ask?"), fyi}), {}},
        {"no thread", onTurn("velmo", {}), {}},
    };
    for (const auto& c : cases) {
        const auto ask = BoardViews::activeAsk(c.item);
        EXPECT_EQ(ask ? std::optional(ask->text) : std::nullopt, c.ask) << c.what;
    }
}

TEST(TodayStatusTest, AskIsCardAndRepliesAboveComposer) {
    BoardMessage plain = said("claude", "Shall I?");
    BoardMessage openPlan = plain;
    openPlan.proposal = BoardProposal{};
    BoardMessage acceptedPlan = openPlan;
    acceptedPlan.proposal->acceptedAt = "2025-03-01T00:00:00Z";
    BoardMessage withBlock = plain;
    withBlock.blocks = {platform::Json::object()};
    BoardMessage withTable = said("claude", "| a | 1 |\n| b | 2 |");
    BoardMessage headerOnly = said("claude", "| a | b |\n|---|---|");
    const struct {
        const char* what;
        BoardMessage message;
        bool pending;
        bool card;
    } cases[] = {
        {"plain text", plain, false, false},
        {"pending approval", plain, true, true},
        {"open plan", openPlan, false, true},
        {"accepted plan", acceptedPlan, false, false},
        {"blocks", withBlock, false, true},
        {"table rows", withTable, false, true},
        {"a header is no table", headerOnly, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardViews::askIsCard(c.message, c.pending), c.card) << c.what;
        EXPECT_FALSE(BoardViews::repliesAboveComposer(c.message, c.pending)) << c.what;
        BoardMessage withReplies = c.message;
        withReplies.replies = {"Yes"};
        EXPECT_EQ(BoardViews::repliesAboveComposer(withReplies, c.pending), c.card) << c.what;
    }
}

TEST(TodayStatusTest, ReplyKind) {
    const struct {
        const char* reply;
        std::size_t index;
        ReplyKind kind;
    } cases[] = {
        {"Why? ", 0, ReplyKind::question}, {"Why?", 3, ReplyKind::question}, {"Yes", 0, ReplyKind::primary},
        {"No", 1, ReplyKind::secondary},   {"Not? really", 0, ReplyKind::primary},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::replyKind(c.reply, c.index), c.kind) << c.reply;
}

TEST(TodayStatusTest, ApprovalNames) {
    const struct {
        const char* what;
        BoardItem item;
        const char* title;
        std::optional<std::string> question;
        bool names;
    } cases[] = {
        {"id in the question, any case", topic("T-42", "Pay"), "Approve payment", "For t-42?", true},
        {"title of eight or more", topic("x1", "Renew **lease**"), "Sign: renew LEASE now", {}, true},
        {"short title is not enough", topic("x1", "Pay rent"), "Pay ren", {}, false},
        {"seven-character title", topic("x1", "Pay fee"), "pay fee", {}, false},
        {"seven-character title with the id", topic("x1", "Pay fee"), "pay fee", "x1", true},
        {"nothing in common", topic("x1", "Renew the lease"), "Something else", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::approvalNames(c.item, c.title, c.question), c.names) << c.what;
}

TEST(TodayStatusTest, ClockFormatterIsCachedPerZoneAndSharedAcrossThreads) {
    const auto first = BoardViews::clockFormatter("Europe/Paris");
    EXPECT_EQ(first, BoardViews::clockFormatter("Europe/Paris"));
    EXPECT_NE(first, BoardViews::clockFormatter("Asia/Tokyo"));
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] {
            for (int n = 0; n < 200; ++n) results[i] = BoardViews::clockFormatter("Europe/Paris")->format(at("2025-03-10T12:30:00Z"));
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, "1:30");
}

}  // namespace
}  // namespace OstrelCore
