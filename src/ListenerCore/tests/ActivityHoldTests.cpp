#include "ListenerCore/ActivityHold.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kStart = at("2026-03-10T12:00:00Z");

platform::TimePoint after(double seconds) { return platform::addSeconds(kStart, seconds); }

ActivityItem item(const std::string& id, std::optional<double> updatedAfter = std::nullopt,
                  const std::string& title = "Build", ActivityState state = ActivityState::running) {
    ActivityItem record{.id = id, .title = title, .state = state};
    if (updatedAfter) record.updatedAt = after(*updatedAfter);
    return record;
}

std::vector<std::string> idsOf(const ActivityByTopic& topics, const std::string& topic) {
    std::vector<std::string> ids;
    const auto found = topics.find(topic);
    if (found == topics.end()) return ids;
    for (const auto& record : found->second) ids.push_back(record.id);
    return ids;
}

TEST(ActivityHoldTest, FirstCallReturnsTheSortedNonEmptyTopics) {
    ActivityHold hold;
    auto ask = item("b");
    ask.state = ActivityState::needsYou;
    const auto shown = hold.apply({{"t1", {item("a"), ask}}, {"t2", {}}}, kStart, ActivityHold::grace);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(idsOf(shown, "t1"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ActivityHold::grace, 120);
}

TEST(ActivityHoldTest, MissingItemIsHeldForTheGracePeriod) {
    const struct {
        double callAt;
        bool held;
    } calls[] = {{10, true}, {60, true}, {129.9, true}, {130, false}, {131, false}};
    ActivityHold hold;
    hold.apply({{"t", {item("a"), item("b")}}}, kStart, 120);
    // Missed first at 10 s: held by every call before 130 s, gone from the first at or after it.
    for (const auto& call : calls) {
        SCOPED_TRACE(call.callAt);
        const auto shown = hold.apply({{"t", {item("b")}}}, after(call.callAt), 120);
        EXPECT_EQ(idsOf(shown, "t"), call.held ? (std::vector<std::string>{"a", "b"}) : std::vector<std::string>{"b"});
        if (call.held) {
            EXPECT_EQ(shown.at("t").front(), item("a")) << "held unchanged";
        }
    }
    // Once dropped it is forgotten: coming back it is new again.
    const auto back = hold.apply({{"t", {item("a", 5, "Renamed")}}}, after(140), 120);
    EXPECT_EQ(back.at("t").front().title, "Renamed");
}

TEST(ActivityHoldTest, ReturningStartsANewGracePeriodAfterTheNextDisappearance) {
    ActivityHold hold;
    hold.apply({{"t", {item("a")}}}, kStart, 120);
    hold.apply({}, after(0), 120);                     // missing since 0
    hold.apply({{"t", {item("a")}}}, after(60), 120);  // back
    hold.apply({}, after(70), 120);                    // missing again since 70
    EXPECT_EQ(idsOf(hold.apply({}, after(189), 120), "t"), std::vector<std::string>{"a"});
    EXPECT_TRUE(hold.apply({}, after(190), 120).empty());
}

TEST(ActivityHoldTest, VanishedTopicStaysWhileAnyItemIsHeld) {
    ActivityHold hold;
    hold.apply({{"t", {item("a")}}, {"u", {item("x")}}}, kStart, 120);
    hold.apply({{"t", {item("a")}}, {"u", {}}}, after(60), 120);  // "u" comes empty: x missing since 60
    hold.apply({{"u", {}}}, after(100), 120);                      // "t" vanishes: a missing since 100
    auto shown = hold.apply({{"u", {}}}, after(179), 120);
    EXPECT_EQ(idsOf(shown, "t"), std::vector<std::string>{"a"});
    EXPECT_EQ(idsOf(shown, "u"), std::vector<std::string>{"x"});
    shown = hold.apply({{"u", {}}}, after(180), 120);
    EXPECT_EQ(shown.count("u"), 0u);
    EXPECT_EQ(idsOf(shown, "t"), std::vector<std::string>{"a"});
    EXPECT_TRUE(hold.apply({}, after(220), 120).empty());
}

TEST(ActivityHoldTest, NoGraceDropsAtOnce) {
    for (const double grace : {0.0, -5.0}) {
        SCOPED_TRACE(grace);
        ActivityHold hold;
        hold.apply({{"t", {item("a"), item("b")}}}, kStart, grace);
        EXPECT_EQ(idsOf(hold.apply({{"t", {item("b")}}}, kStart, grace), "t"), std::vector<std::string>{"b"});
    }
}

TEST(ActivityHoldTest, NeverReplacesByAnOlderVersion) {
    const struct {
        const char* what;
        std::optional<double> held;
        std::optional<double> incoming;
        bool keepsHeld;
    } cases[] = {
        {"older incoming keeps the held", 50, 40, true},
        {"incoming without a time keeps a dated held", 50, std::nullopt, true},
        {"equal times take the incoming", 50, 50, false},
        {"newer incoming", 50, 60, false},
        {"a dated incoming against an undated held", std::nullopt, 10, false},
        {"both undated take the incoming", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ActivityHold hold;
        hold.apply({{"t", {item("a", c.held, "Held")}}}, kStart, 120);
        const auto shown = hold.apply({{"t", {item("a", c.incoming, "Incoming")}}}, after(10), 120);
        EXPECT_EQ(shown.at("t").front().title, c.keepsHeld ? "Held" : "Incoming");
        // The item was present, so no grace period runs: it is still there long after.
        const auto later = hold.apply({{"t", {item("a", c.incoming, "Incoming")}}}, after(1000), 120);
        EXPECT_EQ(later.at("t").front().title, c.keepsHeld ? "Held" : "Incoming");
    }
}

TEST(ActivityHoldTest, OneIdTwiceInOneListSettlesEachAgainstThePreviousState) {
    ActivityHold hold;
    hold.apply({{"t", {item("a", 50, "Held")}}}, kStart, 120);
    // The first occurrence would replace the held version, the second would not; the second's
    // outcome (keeping the held version) is what stands.
    auto shown = hold.apply({{"t", {item("a", 60, "Newer"), item("a", 40, "Older")}}}, after(1), 120);
    ASSERT_EQ(shown.at("t").size(), 1u);
    EXPECT_EQ(shown.at("t").front().title, "Held");
    shown = hold.apply({{"t", {item("a", 40, "Older"), item("a", 60, "Newer")}}}, after(2), 120);
    ASSERT_EQ(shown.at("t").size(), 1u);
    EXPECT_EQ(shown.at("t").front().title, "Newer");
}

TEST(ActivityHoldTest, SameIdUnderTwoTopicsIsTwoRecords) {
    ActivityHold hold;
    hold.apply({{"t", {item("a", 50, "T")}}, {"u", {item("a", 50, "U")}}}, kStart, 120);
    const auto shown = hold.apply({{"u", {item("a", 60, "U2")}}}, after(10), 120);
    EXPECT_EQ(shown.at("t").front().title, "T");
    EXPECT_EQ(shown.at("u").front().title, "U2");
}

TEST(ActivityHoldTest, ClockGoingBackExtendsTheHold) {
    ActivityHold hold;
    hold.apply({{"t", {item("a")}}}, kStart, 120);
    hold.apply({}, after(100), 120);  // missing since 100
    EXPECT_EQ(idsOf(hold.apply({}, after(-500), 120), "t"), std::vector<std::string>{"a"});
    EXPECT_EQ(idsOf(hold.apply({}, after(219), 120), "t"), std::vector<std::string>{"a"});
    EXPECT_TRUE(hold.apply({}, after(220), 120).empty());
}

TEST(ActivityHoldTest, HoldsFinishedItemsLikeAnyOther) {
    ActivityHold hold;
    hold.apply({{"t", {item("d", 1, "Done", ActivityState::done)}}}, kStart, 120);
    const auto shown = hold.apply({}, after(30), 120);
    EXPECT_EQ(shown.at("t").front().state, ActivityState::done);
}

TEST(ActivityHoldTest, EmptyInputs) {
    ActivityHold hold;
    EXPECT_TRUE(hold.apply({}, kStart, 120).empty());
    hold.apply({{"t", {item("a"), item("b")}}}, kStart, 120);
    hold.apply({{"t", {item("b")}}}, after(100), 120);  // a missing since 100
    // a's grace is over; b goes missing now and is held.
    EXPECT_EQ(idsOf(hold.apply({}, after(250), 120), "t"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace ListenerCore
