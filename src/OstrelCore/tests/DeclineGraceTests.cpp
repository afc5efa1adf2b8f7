#include "OstrelCore/DeclineGrace.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

const platform::TimePoint kStart = TestSupport::at("2026-02-01T10:00:00.000Z");

platform::TimePoint after(double seconds) { return platform::addSeconds(kStart, seconds); }

TEST(DeclineGrace, ASecondBeginKeepsTheFirstNonceAndDeadline) {
    for (const double later : {1.0, 7.0}) {
        DeclineGrace grace;
        grace.begin("r1", "n1", kStart);
        grace.begin("r1", "n2", after(later));
        EXPECT_EQ(grace.entries.at("r1"), (DeclineGrace::Entry{"r1", "n1", after(5)})) << later;
    }
}

TEST(DeclineGrace, UndoInsideTheWindowOnly) {
    DeclineGrace grace;
    grace.begin("r1", std::nullopt, kStart);
    grace.begin("r2", std::nullopt, kStart);
    EXPECT_TRUE(grace.isHeld("r1", after(4.9)));
    EXPECT_TRUE(grace.undo("r1", after(4.9)));
    EXPECT_FALSE(grace.entries.contains("r1"));
    EXPECT_FALSE(grace.isHeld("r2", after(5)));
    EXPECT_FALSE(grace.undo("r2", after(5)));
    const auto due = grace.due(after(5));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].id, "r2");
    EXPECT_TRUE(grace.entries.empty());
}

TEST(DeclineGrace, SecondsLeft) {
    DeclineGrace grace;
    grace.begin("r1", std::nullopt, kStart);
    struct Case {
        double at;
        std::optional<int> left;
    };
    for (const auto& c : std::vector<Case>{{0, 5}, {0.8, 5}, {1.0, 4}, {4.7, 1}, {4.999, 1}, {5, std::nullopt}, {9, std::nullopt}}) {
        EXPECT_EQ(grace.secondsLeft("r1", after(c.at)), c.left) << c.at;
    }
    EXPECT_EQ(grace.secondsLeft("never", kStart), std::nullopt);
    EXPECT_FALSE(grace.isHeld("never", kStart));
    EXPECT_FALSE(grace.undo("never", kStart));
}

TEST(DeclineGrace, DueReturnsThePassedInDeadlineOrder) {
    DeclineGrace grace;
    grace.begin("late", std::nullopt, after(5));    // deadline 10
    grace.begin("middle", std::nullopt, after(-2));  // deadline 3
    grace.begin("early", std::nullopt, after(-4));   // deadline 1
    const auto due = grace.due(after(5));
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].id, "early");
    EXPECT_EQ(due[1].id, "middle");
    EXPECT_EQ(grace.entries.size(), 1u);
    EXPECT_TRUE(grace.entries.contains("late"));
}

TEST(DeclineGrace, MayWrite) {
    struct Case {
        std::optional<std::string> held;
        std::optional<std::string> state;
        std::optional<std::string> nonce;
        bool may;
    };
    const std::vector<Case> cases = {
        {"n1", "approved", "n1", false}, {"n1", "pending", "n2", false},         {"n1", "pending", std::nullopt, false},
        {std::nullopt, "pending", "n1", false}, {std::nullopt, "pending", std::nullopt, true}, {"n1", "pending", "n1", true},
        {"n1", std::nullopt, "n1", false}, {"n1", "Pending", "n1", false},
    };
    for (const auto& c : cases) {
        const DeclineGrace::Entry entry{"r", c.held, kStart};
        EXPECT_EQ(DeclineGrace::mayWrite(entry, c.state, c.nonce), c.may)
            << c.held.value_or("-") << " " << c.state.value_or("-") << " " << c.nonce.value_or("-");
    }
}

}  // namespace
}  // namespace OstrelCore
