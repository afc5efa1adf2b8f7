#include "OstrelCore/TodayGroups.h"

#include "TestSupport/TestSupport.h"
#include "TodayBoards.h"

#include <gtest/gtest.h>

#include <chrono>

namespace OstrelCore {
namespace {

using namespace TodayTesting;
using namespace std::chrono_literals;
using TestSupport::at;
using Ids = std::vector<std::string>;

const BoardCalendar utc = BoardCalendar::utc();
const auto now = at("2025-03-10T15:00:00Z");

class TodayGroupsTest : public WithSubtodoRules {
protected:
    FactTable facts;

    TodayLayout layoutOf(const std::vector<BoardItem>& topics, const TodayGroups::IdSet& revived = {}) {
        return TodayGroups::layout(topics, topics, utc, now, revived, facts.function());
    }
    TodayGroupKind kindOf(const BoardItem& item, const std::vector<BoardItem>& all) {
        return TodayGroups::kind(item, all, utc, now, facts.function());
    }
};

TEST(TodayGroupsValues, IdsAndEmptiness) {
    const TodayIDs ids{{"a"}, {"b", "c"}, {}, {"d"}};
    EXPECT_EQ(ids.all(), (Ids{"a", "b", "c", "d"}));
    EXPECT_FALSE(ids.isEmpty());
    EXPECT_TRUE(TodayIDs{}.isEmpty());
    EXPECT_EQ(toString(TodayGroupKind::waiting), "waiting");
    EXPECT_EQ(toString(TodayGroupKind::progress), "progress");
}

TEST_F(TodayGroupsTest, EmptyListGivesEmptyLayout) {
    const auto result = layoutOf({});
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(result.ids().all().empty());
}

TEST(TodayGroupsRecent, WindowBounds) {
    const struct {
        std::chrono::seconds offset;  // before now
        bool recent;
    } cases[] = {{900s, true}, {901s, false}, {-60s, true}, {-61s, false}, {0s, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(TodayGroups::isRecent({now - c.offset}, now), c.recent) << c.offset.count();
    }
    EXPECT_FALSE(TodayGroups::isRecent({}, now));
    EXPECT_TRUE(TodayGroups::isRecent({now - 5000s, now - 10s}, now));
}

TEST(TodayGroupsUnanswered, LastWordOfThePerson) {
    BoardMessage withBlockOp = message("velmo", "2025-03-10T14:59:00Z");
    withBlockOp.blockOp = BlockOp{};
    const struct {
        const char* name;
        std::vector<BoardMessage> thread;
        bool unanswered;
    } cases[] = {
        {"exactly the window", {message("velmo", "2025-03-10T13:00:00Z")}, true},
        {"one second past", {message("velmo", "2025-03-10T12:59:59Z")}, false},
        {"in the future", {message("velmo", "2025-03-10T16:00:00Z")}, true},
        {"no time", {message("velmo", std::nullopt)}, true},
        {"unreadable time", {message("velmo", "yesterday")}, true},
        {"block answer", {withBlockOp}, false},
        {"Claude answered",
         {message("velmo", "2025-03-10T14:00:00Z"), message("claude", "2025-03-10T14:01:00Z")},
         false},
        {"asides skipped",
         {message("velmo", "2025-03-10T14:00:00Z"), message("nelka", "2025-03-10T14:01:00Z"),
          quiet(message("claude", "2025-03-10T14:02:00Z"))},
         true},
        {"only asides", {message("nelka", "2025-03-10T14:01:00Z")}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        BoardItem item = topic("t");
        item.thread = c.thread;
        EXPECT_EQ(TodayGroups::unansweredMessage(item, now), c.unanswered) << c.name;
    }
}

TEST(TodayGroupsSuperseded, PersonWroteInParentAfterTheAsk) {
    const auto ask = message("claude", "2025-03-10T10:00:00Z", "Which colour?");
    const struct {
        const char* name;
        std::vector<BoardMessage> parentThread;
        std::vector<BoardMessage> subThread;
        std::optional<std::string> subTurnAt;
        bool superseded;
    } cases[] = {
        {"wrote later, fyi last",
         {message("velmo", "2025-03-10T10:05:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {ask},
         {},
         true},
        {"Claude's last word not fyi",
         {message("velmo", "2025-03-10T10:05:00Z"), message("claude", "2025-03-10T10:06:00Z")},
         {ask},
         {},
         false},
        {"person's word last",
         {fyi(message("claude", "2025-03-10T09:00:00Z")), message("velmo", "2025-03-10T10:05:00Z")},
         {ask},
         {},
         false},
        {"wrote before the ask",
         {message("velmo", "2025-03-10T09:55:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {ask},
         {},
         false},
        {"same instant is not later",
         {message("velmo", "2025-03-10T10:00:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {ask},
         {},
         false},
        {"person's time unreadable",
         {message("velmo", std::nullopt), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {ask},
         {},
         false},
        {"asides after fyi ignored",
         {message("velmo", "2025-03-10T10:05:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z")),
          message("nelka", "2025-03-10T10:07:00Z")},
         {ask},
         {},
         true},
        {"turn time stands in for the ask",
         {message("velmo", "2025-03-10T10:05:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {fyi(message("claude", "2025-03-10T11:00:00Z"))},
         "2025-03-10T10:00:00Z",
         true},
        {"no ask time at all",
         {message("velmo", "2025-03-10T10:05:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))},
         {message("claude", std::nullopt)},
         {},
         false},
    };
    for (const auto& c : cases) {
        BoardItem parent = topic("p");
        parent.thread = c.parentThread;
        BoardItem sub = subOf("s", "p", "velmo");
        sub.thread = c.subThread;
        sub.turnAt = c.subTurnAt;
        if (c.subTurnAt) sub.turnRaw = "velmo";
        EXPECT_EQ(TodayGroups::subAskIsSuperseded(sub, parent), c.superseded) << c.name;
    }
}

TEST_F(TodayGroupsTest, WaitingFacts) {
    const BoardItem a = topic("a");
    facts.byId["a"] = {.stalled = true};
    facts.byId["a"].active = true;
    EXPECT_EQ(kindOf(a, {a}), TodayGroupKind::waiting);  // stalled beats active
    facts.byId["a"] = {.approval = true};
    EXPECT_EQ(kindOf(a, {a}), TodayGroupKind::waiting);
    facts.byId["a"] = {.failed = true};
    EXPECT_EQ(kindOf(a, {a}), TodayGroupKind::waiting);
    facts.byId["a"] = {};
    EXPECT_EQ(kindOf(a, {a}), TodayGroupKind::progress);
    const BoardItem mine = topic("m", "velmo");
    EXPECT_EQ(kindOf(mine, {mine}), TodayGroupKind::waiting);
    facts.byId["m"] = {.active = true};
    EXPECT_EQ(kindOf(mine, {mine}), TodayGroupKind::progress);
}

TEST_F(TodayGroupsTest, ClaudesTurnRanksByWhoWrote) {
    BoardItem untouched = topic("untouched");
    untouched.thread = {message("velmo", "2025-03-10T14:00:00Z"), message("nelka", "2025-03-10T14:30:00Z")};
    BoardItem started = topic("started");
    started.thread = {message("claude", "2025-03-10T09:00:00Z")};
    BoardItem empty = topic("empty");
    BoardItem blocker = topic("blocker");
    BoardItem queued = topic("queued");
    queued.dependsOn = std::vector<std::string>{"blocker"};
    queued.thread = {message("claude", "2025-03-10T14:50:00Z")};
    // Rank 3 sinks below rank 1 whatever its activity; an empty thread is untouched too.
    const auto result = layoutOf({untouched, queued, empty, started, blocker});
    EXPECT_EQ(result.ids().progress, (Ids{"started", "queued", "untouched", "empty", "blocker"}));
    EXPECT_TRUE(result.waiting.empty());
}

TEST_F(TodayGroupsTest, SubAskWaitsUntilSuperseded) {
    BoardItem parent = topic("p");
    parent.thread = {message("claude", "2025-03-10T09:00:00Z")};
    BoardItem sub = subOf("s", "p", "velmo");
    sub.thread = {message("claude", "2025-03-10T10:00:00Z", "Which colour?")};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::waiting);
    EXPECT_EQ(layoutOf({parent, sub}).ids().waiting, (Ids{"p", "s"}));

    parent.thread.push_back(message("velmo", "2025-03-10T10:05:00Z"));
    parent.thread.push_back(fyi(message("claude", "2025-03-10T10:06:00Z")));
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::progress);

    // The person's own topic is not moved on by a superseded ask alone.
    parentStatuses["p"] = {TodayState::your, "1 of 1 done", std::nullopt};
    BoardItem mine = parent;
    mine.turnRaw = "velmo";
    EXPECT_EQ(kindOf(mine, {mine, sub}), TodayGroupKind::waiting);
}

TEST_F(TodayGroupsTest, ActiveParentStaysInProgressUnlessASubNeedsApproval) {
    const BoardItem parent = topic("p");
    const BoardItem sub = subOf("s", "p", "velmo");
    facts.byId["p"] = {.active = true};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::progress);
    facts.byId["s"] = {.approval = true};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::waiting);
    facts.byId["s"] = {.failed = true};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::waiting);
    // An open plan stops the shortcut: the waiting sub-to-do decides.
    facts.byId["s"] = {};
    openPlans.insert("p");
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::waiting);
}

TEST_F(TodayGroupsTest, ParentStatusDecidesAtTheEnd) {
    const BoardItem parent = topic("p");
    const BoardItem sub = subOf("s", "p", "claude");
    parentStatuses["p"] = {TodayState::your, "All done · Check it off", std::nullopt};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::waiting);
    parentStatuses["p"] = {TodayState::claude, "", std::nullopt};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::progress);
    // An active sub-to-do is passed over and makes the parent active.
    parentStatuses["p"] = {TodayState::your, "", std::nullopt};
    facts.byId["s"] = {.active = true};
    EXPECT_EQ(kindOf(parent, {parent, sub}), TodayGroupKind::progress);
}

TEST_F(TodayGroupsTest, PinnedTopicsKeepInputOrder) {
    BoardItem second = topic("second");
    second.pinned = 2;
    BoardItem first = topic("first");
    first.pinned = 1;
    BoardItem fresh = topic("fresh");
    fresh.thread = {message("claude", "2025-03-10T14:59:00Z")};
    EXPECT_EQ(layoutOf({fresh, second, first}).ids().progress, (Ids{"second", "first", "fresh"}));

    for (auto* item : {&second, &first, &fresh}) item->turnRaw = "velmo";
    EXPECT_EQ(layoutOf({fresh, second, first}).ids().waiting, (Ids{"second", "first", "fresh"}));
}

TEST_F(TodayGroupsTest, NewestFirstAndTimelessLast) {
    BoardItem old = topic("old");
    old.thread = {message("claude", "2025-03-10T08:00:00Z")};
    BoardItem newer = topic("newer");
    newer.thread = {message("claude", "2025-03-10T12:00:00Z")};
    BoardItem bare1 = topic("bare1");
    bare1.thread = {message("claude", std::nullopt)};
    BoardItem bare2 = topic("bare2");
    bare2.thread = {message("claude", std::nullopt)};
    BoardItem viaSub = topic("viaSub");
    viaSub.thread = {message("claude", "2025-03-10T07:00:00Z")};
    BoardItem doneSub = closed(subOf("ds", "viaSub"));
    doneSub.thread = {message("claude", "2025-03-10T13:00:00Z")};
    facts.byId["viaSub"] = {.active = true};
    const std::vector<BoardItem> all{bare1, old, bare2, newer, viaSub, doneSub};
    const auto result = TodayGroups::layout({bare1, old, bare2, newer, viaSub}, all, utc, now, {}, facts.function());
    EXPECT_EQ(result.ids().progress, (Ids{"viaSub", "newer", "old", "bare1", "bare2"}));
}

TEST(TodayGroupsActivity, LatestOfTopicAndSubs) {
    BoardItem parent = topic("p");
    parent.thread = {message("claude", "2025-03-10T08:00:00Z")};
    BoardItem sub = subOf("s", "p");
    sub.thread = {message("claude", "2025-03-10T09:00:00Z")};
    EXPECT_EQ(TodayGroups::latestActivity(parent, {parent, sub}), at("2025-03-10T09:00:00Z"));
    EXPECT_EQ(TodayGroups::latestActivity(parent, {}), at("2025-03-10T08:00:00Z"));
    BoardItem quietTopic = topic("q");
    quietTopic.updatedAt = "2025-03-09T10:00:00.000Z";
    EXPECT_EQ(TodayGroups::latestActivity(quietTopic, {quietTopic}), at("2025-03-09T10:00:00Z"));
    EXPECT_EQ(TodayGroups::latestActivity(topic("none"), {}), std::nullopt);
}

TEST_F(TodayGroupsTest, ReviewMarkAgainstThePersonsLastMessage) {
    BoardItem item = topic("r");
    item.reviewAt = "2025-03-10T12:00:00.000Z";
    item.thread = {message("velmo", "2025-03-10T11:00:00Z"), message("claude", "2025-03-10T11:30:00Z")};
    EXPECT_EQ(layoutOf({item}).ids().review, (Ids{"r"}));

    BoardItem answered = item;
    answered.thread.push_back(message("velmo", "2025-03-10T12:30:00Z"));
    EXPECT_FALSE(TodayGroups::awaitsReview(answered));
    EXPECT_TRUE(layoutOf({answered}).review.empty());

    BoardItem untimed = item;
    untimed.thread.push_back(message("velmo", std::nullopt));
    EXPECT_TRUE(TodayGroups::awaitsReview(untimed));

    const auto f = facts.function();
    BoardItem sub = subOf("s", "other");
    sub.reviewAt = item.reviewAt;
    EXPECT_FALSE(TodayGroups::isInReview(sub, {sub}, f));
    BoardItem mission = item;
    mission.mission = platform::Json::object();
    EXPECT_FALSE(TodayGroups::isInReview(mission, {mission}, f));
    BoardItem mine = item;
    mine.turnRaw = "velmo";
    EXPECT_FALSE(TodayGroups::isInReview(mine, {mine}, f));
    BoardItem withSub = item;
    const BoardItem openSub = subOf("os", "r");
    EXPECT_FALSE(TodayGroups::isInReview(withSub, {withSub, openSub}, f));
    facts.byId["r"] = {.approval = true};
    EXPECT_FALSE(TodayGroups::isInReview(item, {item}, facts.function()));
    BoardItem unmarked = item;
    unmarked.reviewAt = "soon";
    EXPECT_FALSE(TodayGroups::awaitsReview(unmarked));
}

TEST_F(TodayGroupsTest, SplitIdleMovesQuietProgressToReview) {
    BoardItem idle = topic("idle");
    BoardItem busy = topic("busy");
    BoardItem asking = topic("asking");
    BoardItem askingSub = subOf("as", "asking");
    askingSub.thread = {message("velmo", "2025-03-10T14:00:00Z")};
    BoardItem recentSub = topic("recentSub");
    const BoardItem recentChild = subOf("rc", "recentSub");
    facts.byId["busy"] = {.active = true};
    facts.byId["rc"] = {.recent = true};
    const std::vector<BoardItem> all{idle, busy, asking, askingSub, recentSub, recentChild};
    TodayLayout given;
    given.progress = {idle, busy, asking, recentSub};
    given.review = {topic("reviewed")};
    given.waiting = {topic("w")};
    const auto result = TodayGroups::splitIdle(given, all, now, facts.function());
    EXPECT_EQ(result.ids().progress, (Ids{"busy", "asking", "recentSub"}));
    EXPECT_EQ(result.ids().review, (Ids{"reviewed", "idle"}));
    EXPECT_EQ(result.ids().waiting, (Ids{"w"}));
}

TEST_F(TodayGroupsTest, RevivedTopicsInLayout) {
    const BoardItem revivedActive = closed(topic("ra"));
    const BoardItem revivedIdle = closed(topic("ri"));
    const BoardItem plainDone = closed(topic("pd"));
    facts.byId["ra"] = {.active = true};
    facts.byId["pd"] = {.active = true};
    const auto result = layoutOf({revivedActive, revivedIdle, plainDone}, {"ra", "ri"});
    EXPECT_EQ(result.ids().progress, (Ids{"ra"}));
    EXPECT_EQ(result.ids().done, (Ids{"ri", "pd"}));
}

TEST(TodayGroupsRevived, KeepsOnlyClosedTopicsClaudeWorksOn) {
    auto make = [](const std::string& id) { return closed(topic(id)); };
    BoardItem sub = make("sub");
    sub.parent = "p";
    BoardItem mission = make("mission");
    mission.mission = platform::Json::object();
    BoardItem goal = make("goal");
    goal.goal = " role1 ";
    BoardItem emptyGoal = make("emptyGoal");
    emptyGoal.goal = "";
    BoardItem chat = make("chat");
    chat.kind = "agent-chat";
    const std::vector<BoardItem> topics{make("keep"), make("shown"),    sub,          mission, goal, emptyGoal,
                                        chat,         make("inactive"), topic("open")};
    FactTable facts;
    for (const auto& item : topics) facts.byId[item.id] = {.active = true};
    facts.byId["inactive"] = {};
    TodayLayout kept;
    kept.done = TodayGroups::revived(topics, {"shown"}, facts.function());
    EXPECT_EQ(kept.ids().done, (Ids{"keep", "emptyGoal"}));
}

TEST(TodayGroupsHeld, ClosedTopicsStayWhereTheyWere) {
    const TodayIDs shown{{"a", "b", "c"}, {"p1", "p2", "p3", "p4", "p5", "x"}, {}, {"old"}};
    const TodayIDs target{{"a", "c"}, {"p1", "p2"}, {}, {"b", "x", "gone"}};
    const TodayIDs result = TodayGroups::held(shown, target);
    EXPECT_EQ(result.waiting, (Ids{"a", "b", "c"}));
    EXPECT_EQ(result.progress, (Ids{"p1", "p2", "x"}));
    EXPECT_EQ(result.done, (Ids{"gone"}));
    // Nothing shown before: the target as it is.
    EXPECT_EQ(TodayGroups::held({}, target), target);
    // An id shown in two groups is held once.
    const TodayIDs twice = TodayGroups::held({{"b"}, {"b"}, {}, {}}, {{}, {}, {}, {"b"}});
    EXPECT_EQ(twice.all(), (Ids{"b"}));
}

TEST_F(TodayGroupsTest, SubsNeedingYou) {
    const BoardItem parent = topic("p");
    BoardItem asks = subOf("asks", "p", "velmo");
    asks.thread = {message("claude", "2025-03-10T10:00:00Z")};
    const BoardItem approves = subOf("approves", "p");
    const BoardItem working = subOf("working", "p");
    const BoardItem done = closed(subOf("done", "p", "velmo"));
    facts.byId["approves"] = {.approval = true};
    facts.byId["done"] = {.failed = true};
    const std::vector<BoardItem> all{parent, asks, approves, working, done};
    EXPECT_EQ(TodayGroups::subsNeedingYou(parent, all, utc, now, facts.function()), 2u);
    BoardItem superseding = parent;
    superseding.thread = {message("velmo", "2025-03-10T10:05:00Z"), fyi(message("claude", "2025-03-10T10:06:00Z"))};
    EXPECT_EQ(TodayGroups::subsNeedingYou(superseding, all, utc, now, facts.function()), 1u);
}

TEST(TodayGroupsCaps, NothingIsHidden) {
    EXPECT_EQ(TodayGroups::capped(12, false), (TodayGroups::Capped{12, 0}));
    EXPECT_EQ(TodayGroups::capped(12, true), (TodayGroups::Capped{12, 0}));
    EXPECT_EQ(TodayGroups::waitingSlots(2, 3, 9, false), (TodayGroups::WaitingSlots{2, 3, 9, 0}));
    EXPECT_EQ(TodayGroups::waitingSlots(0, 0, 0, true), (TodayGroups::WaitingSlots{0, 0, 0, 0}));
}

TEST(TodayGroupsRules, MissingSubtodoRulesAreAnError) {
    TodayGroups::installSubtodoRules({});
    const BoardItem item = topic("a");
    FactTable facts;
    EXPECT_THROW(TodayGroups::kind(item, {item}, utc, now, facts.function()), std::logic_error);
}

}  // namespace
}  // namespace OstrelCore
