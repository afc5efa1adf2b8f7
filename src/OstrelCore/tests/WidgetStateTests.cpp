#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/WidgetState.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

BlockOp op(std::string action, std::string target = "", std::string of = "m1", std::string block = "d1",
           std::string surface = "message") {
    BlockOp op;
    op.surface = std::move(surface);
    op.topic = "t";
    op.of = std::move(of);
    op.block = std::move(block);
    if (!target.empty()) op.target = std::move(target);
    op.action = std::move(action);
    return op;
}

WidgetTap tap(std::string action, std::string target = "", std::optional<std::string> at = std::nullopt) {
    return {std::move(target), std::move(action), std::nullopt, std::move(at)};
}

ChatWidget widget(const std::string& type) {
    return *ChatWidget::fromJson(JSONValue(Json{{"type", type}, {"id", "w"}}));
}

std::vector<std::string> actions(const std::vector<WidgetTap>& taps) {
    std::vector<std::string> result;
    for (const auto& tap : taps) result.push_back(tap.action + (tap.target.empty() ? "" : "@" + tap.target));
    return result;
}

}  // namespace

TEST(WidgetStateTest, TapsAreThePersonsOperationsOnThatBlockOfThatMessage) {
    BlockOp noOf = op("e");
    noOf.of.reset();
    const std::vector<ThreadEntry> thread{
        {true, op("a", "answer:x"), "t1"},
        {false, op("b"), "t2"},                         // Claude's
        {true, std::nullopt, "t3"},                     // no operation
        {true, op("c", "", "m2"), "t4"},                // another message
        {true, op("d", "", "m1", "d2"), "t5"},          // another block
        {true, noOf, "t6"},                             // no message named
        {true, op("f", "", "m1", "d1", "overview"), "t7"},  // another surface
        {true, op("g"), std::nullopt},
    };
    const auto taps = WidgetState::taps(thread, "m1", "d1");
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0], (WidgetTap{"answer:x", "a", std::nullopt, "t1"}));
    EXPECT_EQ(taps[1], (WidgetTap{"", "g", std::nullopt, std::nullopt}));
    EXPECT_TRUE(WidgetState::taps(std::vector<ThreadEntry>{}, "m1", "d1").empty());
}

TEST(WidgetStateTest, WithdrawTakesBackTheTapsBeforeIt) {
    struct Case {
        std::vector<WidgetTap> taps;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases{
        {{tap("withdraw")}, {}},
        {{tap("a"), tap("b"), tap("withdraw"), tap("withdraw")}, {}},
        {{tap("a"), tap("b"), tap("withdraw"), tap("c")}, {"a", "c"}},
        {{tap("a"), tap("withdraw", "x")}, {"a", "withdraw@x"}},
        {{tap("withdraw"), tap("a")}, {"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(actions(WidgetState::kept(c.taps)), c.kept);
}

TEST(WidgetStateTest, DecisionAndOptionsFolding) {
    struct Case {
        std::string name;
        std::string type;
        std::vector<WidgetTap> taps;
        std::optional<std::string> picked;
        bool later;
    };
    const std::vector<Case> cases{
        {"picked", "decision", {tap("pick", "answer:yes", "t1")}, "yes", false},
        {"pick without the answer prefix", "decision", {tap("pick", "option:yes")}, std::nullopt, false},
        {"later clears the pick", "decision", {tap("pick", "answer:yes"), tap("later")}, std::nullopt, true},
        {"pick after later", "decision", {tap("later"), tap("pick", "answer:no")}, "no", false},
        {"change", "decision", {tap("pick", "answer:yes"), tap("change")}, std::nullopt, false},
        {"pick withdrawn", "decision", {tap("pick", "answer:yes"), tap("withdraw")}, std::nullopt, false},
        {"option picked", "options", {tap("pick", "option:b")}, "b", false},
        {"option undone", "options", {tap("pick", "option:b"), tap("undo")}, std::nullopt, false},
        {"later means nothing to options", "options", {tap("later")}, std::nullopt, false},
        {"picks mean nothing to a compare", "compare", {tap("pick", "answer:yes")}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto state = WidgetState::derive(widget(c.type), c.taps);
        EXPECT_EQ(state.picked, c.picked) << c.name;
        EXPECT_EQ(state.later, c.later) << c.name;
    }
    const auto state = WidgetState::derive(widget("decision"), {tap("pick", "answer:yes", "t1"), tap("later", "", "t2")});
    EXPECT_EQ(state.pickedAt, "t1");
    EXPECT_EQ(state.laterAt, "t2");
}

TEST(WidgetStateTest, ThreadEntriesFromMessages) {
    BoardMessage mine;
    mine.id = "m2";
    mine.from = "velmo";
    mine.at = "2026-01-01T00:00:00Z";
    mine.blockOp = op("pick", "answer:yes");
    BoardMessage second = mine;
    second.from = "nelka";
    const auto taps = WidgetState::taps(std::vector<BoardMessage>{mine, second}, "m1", "d1");
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].at, "2026-01-01T00:00:00Z");
}
