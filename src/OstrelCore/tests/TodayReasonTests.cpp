#include "OstrelCore/TodayReason.h"

#include "TestSupport/TestSupport.h"
#include "TodayBoards.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using namespace TodayTesting;
using Lead = TodayReason::Lead;
using TestSupport::at;

const BoardCalendar utc = BoardCalendar::utc();
const auto now = at("2025-03-10T15:00:00Z");  // a Monday

class TodayReasonTest : public WithSubtodoRules {
protected:
    struct Row {
        bool sub = false;
        bool parent = false;
        TodayFacts facts{};
        bool unread = false;
        std::optional<std::string> working{};
        bool notListening = false;
        std::optional<BuilderLine> builder{};
    };
    TodayReason reasonOf(const BoardItem& item, const std::vector<BoardItem>& all, const Row& row) {
        return TodayGroups::reason(item, all, utc, now, row.sub, row.parent, row.facts, row.unread, row.working,
                                   row.notListening, row.builder);
    }
};

TodayReason made(Lead lead, std::string text, std::optional<std::string> carried = std::nullopt) {
    TodayReason reason;
    reason.lead = lead;
    reason.text = std::move(text);
    reason.carried = std::move(carried);
    return reason;
}

TEST_F(TodayReasonTest, DoneTopicSpeaksOnlyOfRenewedWork) {
    BoardItem done = closed(topic("d"));
    done.today = "2025-03-09";
    EXPECT_EQ(reasonOf(done, {done}, {.facts = {.active = true}, .working = "Deploying"}),
              made(Lead::working, "Deploying"));
    EXPECT_TRUE(reasonOf(done, {done}, {.facts = {.active = true}, .working = ""}).isEmpty());
    EXPECT_TRUE(reasonOf(done, {done}, {.working = "Deploying"}).isEmpty());
}

TEST_F(TodayReasonTest, FailureBeatsWork) {
    BoardItem item = topic("t");
    item.thread = {message("claude", "2025-03-10T14:00:00Z", "The build broke")};
    EXPECT_EQ(reasonOf(item, {item}, {.facts = {.failed = true, .active = true}, .working = "Building"}),
              made(Lead::failed, "The build broke"));
    EXPECT_EQ(reasonOf(item, {item}, {.facts = {.active = true}, .working = "Building"}),
              made(Lead::working, "Building"));
}

TEST_F(TodayReasonTest, ApprovalAndListening) {
    BoardItem item = topic("t");
    item.thread = {message("claude", "2025-03-10T14:00:00Z", "Approval requested: Push to main \u2014 open the app")};
    const TodayReason shield = reasonOf(item, {item}, {.facts = {.approval = true}});
    EXPECT_EQ(shield, made(Lead::shield, "Push to main"));
    EXPECT_EQ(shield.spoken(), "Needs you \u00b7 Push to main");

    TodayReason muted = made(Lead::none, "Claude isn\u2019t listening");
    muted.muted = true;
    EXPECT_EQ(reasonOf(item, {item}, {.facts = {.approval = true}, .notListening = true}), muted);
    // The builder's own topic has its own line about listening.
    EXPECT_EQ(
        reasonOf(item, {item}, {.facts = {.approval = true}, .notListening = true, .builder = BuilderLine{"t", false}}),
        made(Lead::shield, "Push to main", "desktop Claude"));
}

TEST_F(TodayReasonTest, BuilderTopic) {
    const BoardItem blocker = topic("blocker");
    BoardItem queued = topic("b");
    queued.today = "2025-03-09";
    queued.dependsOn = std::vector<std::string>{"blocker"};
    TodayReason waits = made(Lead::none, "Desktop Claude isn\u2019t listening \u00b7 it waits here", "from yesterday");
    waits.muted = true;
    waits.builder = true;
    EXPECT_EQ(reasonOf(queued, {queued, blocker}, {.builder = BuilderLine{"b", false}}), waits);
    TodayReason listens = waits;
    listens.text = "Desktop Claude is listening";
    listens.muted = false;
    EXPECT_EQ(reasonOf(queued, {queued, blocker}, {.builder = BuilderLine{"b", true}}), listens);
    EXPECT_EQ(BuilderLine({"b", true}).text(), listens.text);
    EXPECT_EQ(BuilderLine({"b", false}).text(), waits.text);

    BoardItem yours = queued;
    yours.dependsOn.reset();
    yours.turnRaw = "velmo";
    EXPECT_EQ(reasonOf(yours, {yours}, {.builder = BuilderLine{"b", false}}),
              made(Lead::none, "", "from yesterday \u00b7 desktop Claude"));

    // A sub-to-do of the builder's topic is the builder's, and a sub row has no tail.
    BoardItem sub = subOf("s", "b", "claude");
    sub.today = "2025-03-09";
    TodayReason subWaits = waits;
    subWaits.carried.reset();
    EXPECT_EQ(reasonOf(sub, {queued, sub}, {.sub = true, .builder = BuilderLine{"b", false}}), subWaits);
    // Another topic is not the builder's: its reason keeps the plain tail.
    BoardItem other = topic("o");
    other.today = "2025-03-09";
    EXPECT_EQ(reasonOf(other, {other}, {.builder = BuilderLine{"b", false}}), made(Lead::none, "", "from yesterday"));
}

TEST_F(TodayReasonTest, QueuedDetailReadsAsAfter) {
    BoardItem blocker = topic("blocker");
    blocker.text = "Deploy the site";
    BoardItem queued = topic("q");
    queued.dependsOn = std::vector<std::string>{"blocker"};
    EXPECT_EQ(reasonOf(queued, {queued, blocker}, {}).text, "After \u201cDeploy the site\u201d");
    EXPECT_EQ(TodayGroups::approvalText("Starts later"), "Starts later");
}

TEST_F(TodayReasonTest, UnreadReplyOnThePersonsTurn) {
    BoardMessage withBlocks = message("claude", "2025-03-10T09:05:00Z", "Body text");
    withBlocks.blocks = {platform::Json::object()};
    withBlocks.lead = "Here is the plan\nand more";
    BoardItem item = topic("t", "velmo");
    item.thread = {withBlocks, message("velmo", "2025-03-10T09:10:00Z"),
                   fyi(message("claude", "2025-03-10T09:20:00Z"))};
    TodayReason expected = made(Lead::none, "Here is the plan");
    expected.emphasis = true;
    EXPECT_EQ(reasonOf(item, {item}, {.unread = true}), expected);

    item.thread = {message("claude", "2025-03-10T09:05:00Z", "")};
    expected.text = "9:05 AM";
    EXPECT_EQ(reasonOf(item, {item}, {.unread = true}), expected);

    item.thread = {message("velmo", "2025-03-10T09:05:00Z")};
    expected.text = "";
    EXPECT_EQ(reasonOf(item, {item}, {.unread = true}), expected);

    // Without unread content the status detail shows.
    item.thread = {message("claude", "2025-03-10T09:05:00Z", "Pick a date")};
    EXPECT_EQ(reasonOf(item, {item}, {}), made(Lead::none, "Pick a date"));
}

TEST_F(TodayReasonTest, StartHereOnlyOnTopLevelRows) {
    BoardItem sub = subOf("s", "p", "velmo");
    sub.thread = {message("claude", std::nullopt, "Start here")};
    EXPECT_EQ(reasonOf(sub, {sub}, {.sub = true}), made(Lead::none, ""));
    BoardItem top = topic("t", "velmo");
    top.thread = sub.thread;
    EXPECT_EQ(reasonOf(top, {top}, {}), made(Lead::none, "Start here"));
}

TEST_F(TodayReasonTest, ParentRowsUseTheParentDetail) {
    const BoardItem parent = topic("p");
    const BoardItem a = closed(subOf("a", "p"));
    EXPECT_EQ(reasonOf(parent, {parent, a}, {.parent = true}).text, "All done \u00b7 Check it off");
}

TEST(TodayReasonTail, CarriedFromEarlierDays) {
    const struct {
        std::optional<std::string> today;
        std::optional<std::string> tail;
    } cases[] = {
        {std::nullopt, std::nullopt},     {"2025-03-10", std::nullopt},        {"2025-03-11", std::nullopt},
        {"2025-03-09", "from yesterday"}, {"2025-03-07", "from Fri"},          {"2025-03-04", "from Tue"},
        {"2025-03-03", "from Mar 3"},     {"2024-12-30", "from Dec 30, 2024"}, {"2025-03", std::nullopt},
        {"2025-03-0x", std::nullopt},
    };
    for (const auto& c : cases) {
        BoardItem item = topic("t");
        item.today = c.today;
        EXPECT_EQ(TodayGroups::carriedTail(item, utc, now), c.tail) << c.today.value_or("(none)");
    }
}

TEST(TodayReasonStamp, ClockYesterdayOrDate) {
    const struct {
        const char* time;
        const char* text;
    } cases[] = {
        {"2025-03-10T09:05:00Z", "9:05 AM"},   {"2025-03-10T00:00:00Z", "12:00 AM"},
        {"2025-03-09T23:59:59Z", "Yesterday"}, {"2025-03-09T00:00:00Z", "Yesterday"},
        {"2025-03-08T23:59:59Z", "Sat Mar 8"}, {"2025-03-04T10:00:00Z", "Tue Mar 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayGroups::stamp(at(c.time), utc, now), c.text) << c.time;
    // The calendar's zone decides the day: 03:00 UTC is still the evening before in New York.
    const BoardCalendar newYork = BoardCalendar::inZone("America/New_York");
    EXPECT_EQ(TodayGroups::stamp(at("2025-03-10T03:00:00Z"), newYork, now), "Yesterday");
    EXPECT_EQ(TodayGroups::stamp(at("2025-03-10T14:00:00Z"), newYork, now), "10:00 AM");
}

TEST_F(TodayReasonTest, ParentDetail) {
    const auto detail = [](const BoardItem& item, const std::vector<BoardItem>& all) {
        return TodayGroups::parentDetail(item, all, utc, now);
    };
    BoardItem parent = topic("p");
    parent.thread = {message("claude", std::nullopt, "Working on the draft")};
    const std::vector<BoardItem> doneSubs{closed(subOf("a", "p")), closed(subOf("b", "p")), closed(subOf("c", "p"))};
    std::vector<BoardItem> all{parent};
    all.insert(all.end(), doneSubs.begin(), doneSubs.end());
    EXPECT_EQ(detail(parent, all), "All done \u00b7 Check it off");
    EXPECT_EQ(detail(parent, {parent}), BoardViews::todayStatus(parent, {parent}, utc, now).detail);
    EXPECT_EQ(detail(parent, {parent}), "Working on the draft");

    BoardItem mine = parent;
    mine.turnRaw = "velmo";
    openPlans.insert("p");
    EXPECT_EQ(detail(mine, all), "Review Claude\u2019s plan");
    EXPECT_EQ(detail(parent, all), "All done \u00b7 Check it off");  // a plan counts only on the person's own topic
    openPlans.clear();

    BoardItem longSub = subOf("long", "p", "velmo");
    longSub.text = "Collect the receipts from the shared drive folders\nsecond line";
    EXPECT_EQ(detail(parent, {parent, longSub}), "Next: collect the receipts from the shared dr\u2026");

    // The person's own topic shows its detail, or nothing when a sub-to-do is on Claude.
    const BoardItem claudeSub = subOf("cs", "p", "claude");
    mine.thread = {message("claude", std::nullopt, "Choose a venue")};
    EXPECT_EQ(detail(mine, {mine, claudeSub}), "Choose a venue");
    mine.thread.clear();
    EXPECT_EQ(detail(mine, {mine, claudeSub}), "");
    EXPECT_EQ(detail(parent, {parent, claudeSub}), "Next: topic cs");

    // Neither on the person nor on Claude: the next sub-to-do names itself.
    BoardItem queuedSub = subOf("qs", "p", "claude");
    queuedSub.text = "Wait for **Nora**";
    queuedSub.dependsOn = std::vector<std::string>{"elsewhere"};
    const BoardItem elsewhere = topic("elsewhere");
    EXPECT_EQ(detail(parent, {parent, queuedSub, elsewhere}), "Next: wait for Nora");
}

TEST(TodayReasonTexts, ApprovalText) {
    const struct {
        const char* given;
        const char* text;
    } cases[] = {
        {"Approval requested: Push to main \u2014 open the app", "Push to main"},
        {"Approval requested: Push", "Push"},
        {"Send it \u2014 open the app now \u2014 open the app", "Send it"},
        {"Nothing to cut", "Nothing to cut"},
        {"approval requested: lower", "approval requested: lower"},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayGroups::approvalText(c.given), c.text) << c.given;
}

TEST(TodayReasonTexts, Spoken) {
    EXPECT_EQ(made(Lead::shield, "").spoken(), "Needs you");
    EXPECT_EQ(made(Lead::none, "", "from yesterday").spoken(), "from yesterday");
    EXPECT_EQ(made(Lead::failed, "Tests failed", "from Mon").spoken(), "Failed \u00b7 Tests failed \u00b7 from Mon");
    EXPECT_EQ(made(Lead::working, "Writing").spoken(), "Working \u00b7 Writing");
    EXPECT_EQ(TodayReason{}.spoken(), "");
    EXPECT_TRUE(TodayReason{}.isEmpty());
    EXPECT_FALSE(made(Lead::none, "", "").isEmpty());  // an empty tail still counts as carried
}

TEST(TodayReasonTexts, UnreadRow) {
    const TodayReason plain = made(Lead::none, "Next: review the draft");
    EXPECT_EQ(UnreadRow::spoken(plain, true), "New reply \u00b7 Next: review the draft");
    EXPECT_EQ(UnreadRow::spoken(plain, false), "Next: review the draft");
    EXPECT_EQ(UnreadRow::spoken(TodayReason{}, true), "New reply");
    TodayReason muted = plain;
    muted.muted = true;
    TodayReason builder = plain;
    builder.builder = true;
    for (const auto& reason : {muted, builder, made(Lead::shield, "Push")}) {
        EXPECT_FALSE(UnreadRow::showsPrefix(reason, true));
        EXPECT_EQ(UnreadRow::spoken(reason, true), reason.spoken());
    }
    const struct {
        bool bold, mark, done, unread;
    } cases[] = {{true, false, false, true},
                 {false, true, false, true},
                 {false, false, false, false},
                 {true, true, true, false}};
    for (const auto& c : cases) EXPECT_EQ(UnreadRow::isUnread(c.bold, c.mark, c.done), c.unread);
}

TEST(TodayReasonTexts, CountsLine) {
    const struct {
        long needYou, inProgress, review;
        const char* text;
    } cases[] = {
        {1, 0, 0, "1 needs you"},
        {3, 0, 0, "3 need you"},
        {2, 1, 3, "2 need you \u00b7 1 in progress \u00b7 3 ready for review"},
        {0, 4, 0, "4 in progress"},
        {0, 0, 1, "1 ready for review"},
        {0, 0, 0, "All clear"},
        {-1, 0, -5, "All clear"},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayCounts::text(c.needYou, c.inProgress, c.review), c.text);
}

TEST(TodayReasonBold, UnreadRowsThatNeedAttention) {
    BoardItem mine = topic("m", "velmo");
    BoardItem reviewed = topic("r");
    reviewed.reviewAt = "2025-03-10T12:00:00.000Z";
    reviewed.thread = {message("velmo", "2025-03-10T11:00:00Z")};
    BoardItem seen = reviewed;
    seen.thread.push_back(message("velmo", "2025-03-10T12:30:00Z"));
    const BoardItem plain = topic("p");
    const struct {
        const char* name;
        BoardItem item;
        bool unread, approval, bold;
    } cases[] = {
        {"own unread", mine, true, false, true},
        {"own read", mine, false, false, false},
        {"own with approval", mine, true, true, false},
        {"done", closed(mine), true, false, false},
        {"review newer than the person", reviewed, true, false, true},
        {"person wrote after review", seen, true, false, false},
        {"Claude's turn without review", plain, true, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayGroups::isBold(c.item, c.unread, c.approval), c.bold) << c.name;
}

TEST(TodayReasonPreview, ReplacesOnlyPlainOrWorkingLines) {
    TodayReason emphasis = made(Lead::none, "Reply");
    emphasis.emphasis = true;
    TodayReason muted = TodayReason{};
    muted.muted = true;
    TodayReason builder = TodayReason{};
    builder.builder = true;
    const struct {
        TodayReason reason;
        bool replaces;
    } cases[] = {{TodayReason{}, true},
                 {made(Lead::working, "Building"), true},
                 {made(Lead::shield, ""), false},
                 {made(Lead::failed, ""), false},
                 {emphasis, false},
                 {muted, false},
                 {builder, false}};
    for (const auto& c : cases) EXPECT_EQ(TodayGroups::previewReplacesSubtitle(c.reason), c.replaces);
}

}  // namespace
}  // namespace OstrelCore
