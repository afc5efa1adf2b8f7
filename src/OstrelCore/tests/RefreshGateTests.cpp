#include "OstrelCore/RefreshGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using Reason = RefreshGate::Reason;
using std::chrono::milliseconds;

const platform::TimePoint start = platform::TimePoint{} + std::chrono::hours(24 * 365 * 55);

TEST(RefreshGateTest, FirstRequestOfAnyReasonIsAllowedAndRecorded) {
    for (auto reason : {Reason::foreground, Reason::goalsOpened, Reason::pullToRefresh}) {
        RefreshGate gate;
        EXPECT_TRUE(gate.allow(reason, start)) << toString(reason);
        EXPECT_EQ(gate.lastPull, start) << toString(reason);
    }
}

TEST(RefreshGateTest, SecondRequestDependsOnReasonAndElapsedTime) {
    struct Case {
        Reason second;
        milliseconds after;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {Reason::foreground, milliseconds(1900), false},
        {Reason::foreground, milliseconds(2000), true},
        {Reason::foreground, milliseconds(2001), true},
        {Reason::goalsOpened, milliseconds(3000), false},
        {Reason::goalsOpened, milliseconds(4999), false},
        {Reason::goalsOpened, milliseconds(5000), true},
        {Reason::pullToRefresh, milliseconds(0), true},
        {Reason::pullToRefresh, milliseconds(1), true},
        {Reason::pullToRefresh, milliseconds(-1), false},
        {Reason::foreground, milliseconds(-5000), false},
    };
    for (const auto& c : cases) {
        RefreshGate gate(start);
        const auto now = start + c.after;
        EXPECT_EQ(gate.allow(c.second, now), c.allowed) << toString(c.second) << " " << c.after.count();
        EXPECT_EQ(gate.lastPull, c.allowed ? now : start) << toString(c.second) << " " << c.after.count();
    }
}

TEST(RefreshGateTest, AnyAllowedPullRestartsTheGapForEveryReason) {
    RefreshGate gate(start);
    ASSERT_TRUE(gate.allow(Reason::pullToRefresh, start + milliseconds(10000)));
    EXPECT_FALSE(gate.allow(Reason::foreground, start + milliseconds(11000)));
    EXPECT_TRUE(gate.allow(Reason::foreground, start + milliseconds(12000)));
}

TEST(RefreshGateTest, RefusedRequestsDoNotPostponeTheNextAllowedOne) {
    RefreshGate gate(start);
    for (int ms : {1000, 2000, 3000, 4000, 4900}) EXPECT_FALSE(gate.allow(Reason::goalsOpened, start + milliseconds(ms)));
    EXPECT_EQ(gate.lastPull, start);
    EXPECT_TRUE(gate.allow(Reason::goalsOpened, start + milliseconds(5000)));
}

TEST(RefreshGateTest, GapsAndRawTexts) {
    EXPECT_EQ(RefreshGate::gap(Reason::foreground), 2.0);
    EXPECT_EQ(RefreshGate::gap(Reason::goalsOpened), 5.0);
    EXPECT_EQ(RefreshGate::gap(Reason::pullToRefresh), 0.0);
    for (auto reason : {Reason::foreground, Reason::goalsOpened, Reason::pullToRefresh}) {
        EXPECT_EQ(refreshReason(toString(reason)), reason);
    }
    EXPECT_EQ(toString(Reason::goalsOpened), "goalsOpened");
    EXPECT_EQ(refreshReason("GoalsOpened"), std::nullopt);
    EXPECT_EQ(refreshReason(""), std::nullopt);
}

TEST(RefreshGateTest, EqualityFollowsTheLastPull) {
    EXPECT_EQ(RefreshGate(), RefreshGate(std::nullopt));
    EXPECT_EQ(RefreshGate(start), RefreshGate(start));
    EXPECT_NE(RefreshGate(start), RefreshGate());
    EXPECT_NE(RefreshGate(start), RefreshGate(start + milliseconds(1)));
}

}  // namespace
}  // namespace OstrelCore
