#include "OstrelCore/RuleChange.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

std::optional<RuleChange> read(const std::string& text) { return RuleChange::fromJson(JSONValue(Json::parse(text))); }

WidgetTap tap(std::string action, std::optional<std::string> at = std::nullopt, std::optional<JSONValue> value = std::nullopt,
              std::string target = "") {
    return WidgetTap{std::move(target), std::move(action), std::move(value), std::move(at)};
}

JSONValue textValue(const std::string& text) { return JSONValue(Json{{"text", text}}); }

RuleChange pendingEdit() { return RuleChange::make("scout", RuleChange::Op::edit, RuleChange::State::pending, "r1", 2, "old", "proposed"); }

}  // namespace

TEST(RuleChangeTest, ReadsAWholeBlock) {
    const auto change = read(R"({"type":"rule_change","id":"b1","agentId":"  scout \n","op":"edit","index":3,
        "state":"applied","ruleId":"r7","now":"Be brief","new":"Be very brief","why":"Too long"})");
    ASSERT_TRUE(change);
    EXPECT_EQ(*change, RuleChange::make("scout", RuleChange::Op::edit, RuleChange::State::applied, "r7", 3, "Be brief",
                                        "Be very brief", "Too long"));
    EXPECT_EQ(change->op(), RuleChange::Op::edit);
    EXPECT_EQ(change->state(), RuleChange::State::applied);
    EXPECT_FALSE(change->readOnly());
}

TEST(RuleChangeTest, ValidityByOperation) {
    struct Case {
        std::string json;
        bool valid;
    };
    const std::vector<Case> cases{
        {R"({"agentId":"a","op":"edit","ruleId":"r"})", false},
        {R"({"agentId":"a","op":"edit","new":"x"})", false},
        {R"({"agentId":"a","op":"edit","ruleId":"r","new":"x"})", true},
        {R"({"agentId":"a","op":"edit","ruleId":"r","new":"   "})", false},
        {R"({"agentId":"a","op":"delete","ruleId":"r"})", true},
        {R"({"agentId":"a","op":"delete","new":"x"})", false},
        {R"({"agentId":"a","op":"add","new":"x"})", true},
        {R"({"agentId":"a","op":"add","ruleId":"r"})", false},
        {R"({"agentId":"a","op":"rename"})", true},
        {R"({"agentId":"   ","op":"add","new":"x"})", false},
        {R"({"agentId":"a","op":"  ","new":"x"})", false},
        {R"({"agentId":7,"op":"add","new":"x"})", false},
        {R"({"op":"add","new":"x"})", false},
        {R"({"agentId":"a","new":"x"})", false},
        {R"(["agentId","a"])", false},
        {R"("add")", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json).has_value(), c.valid) << c.json;
}

TEST(RuleChangeTest, IndexOnlyWholeNumbersOneTo9999) {
    struct Case {
        std::string index;
        std::optional<std::int64_t> read;
    };
    const std::vector<Case> cases{
        {"0", std::nullopt},     {"10000", std::nullopt}, {"2.5", std::nullopt}, {R"("3")", std::nullopt},
        {"-1", std::nullopt},    {"null", std::nullopt},  {"1", 1},              {"9999", 9999},
        {"3.0", 3},
    };
    for (const auto& c : cases) {
        const auto change = read(R"({"agentId":"a","op":"delete","ruleId":"r","index":)" + c.index + "}");
        ASSERT_TRUE(change) << c.index;
        EXPECT_EQ(change->index, c.read) << c.index;
    }
}

TEST(RuleChangeTest, StateDefaultsToPendingAndUnknownIsKeptReadOnly) {
    const auto plain = read(R"({"agentId":"a","op":"add","new":"x"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->stateRaw, "pending");
    EXPECT_FALSE(plain->readOnly());

    const auto odd = read(R"({"agentId":"a","op":"add","new":"x","state":"archived"})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->stateRaw, "archived");
    EXPECT_TRUE(odd->readOnly());
    EXPECT_EQ(RuleChangeView::derive(*odd, {tap("apply", "t1")}).phase, RuleChangeView::Phase::readOnly);

    const auto unknownOp = read(R"({"agentId":"a","op":"rename"})");
    ASSERT_TRUE(unknownOp);
    EXPECT_EQ(unknownOp->opRaw, "rename");
    EXPECT_TRUE(unknownOp->readOnly());
    EXPECT_EQ(unknownOp->title(), "Rule change");
}

TEST(RuleChangeTest, TextsAreCutByCharactersNowIsKeptWhole) {
    const std::string flag = "\U0001F1E9\U0001F1EA";  // one character, eight bytes
    std::string longNew;
    for (int i = 0; i < 301; ++i) longNew += flag;
    const std::string longWhy(250, 'w');
    const std::string longNow(1000, 'n');
    Json block{{"agentId", "a"}, {"op", "add"}, {"new", longNew}, {"why", longWhy}, {"now", longNow}};
    const auto change = RuleChange::fromJson(JSONValue(block));
    ASSERT_TRUE(change);
    EXPECT_EQ(*change->newText, longNew.substr(0, 300 * flag.size()));
    EXPECT_EQ(*change->why, std::string(200, 'w'));
    EXPECT_EQ(*change->now, longNow);
}

TEST(RuleChangeTest, Headings) {
    struct Case {
        RuleChange::Op op;
        std::optional<std::int64_t> index;
        std::string title;
    };
    const std::vector<Case> cases{
        {RuleChange::Op::edit, std::nullopt, "Change rule"}, {RuleChange::Op::edit, 3, "Change rule 3"},
        {RuleChange::Op::add, 4, "New rule"},                {RuleChange::Op::delete_, std::nullopt, "Remove rule"},
        {RuleChange::Op::delete_, 12, "Remove rule 12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuleChange::make("a", c.op, RuleChange::State::pending, "r", c.index).title(), c.title) << c.title;
    }
}

TEST(RuleChangeTest, PlainTextLines) {
    auto change = RuleChange::make("a", RuleChange::Op::delete_, RuleChange::State::pending, "r", 2);
    EXPECT_EQ(change.text(), "Remove rule 2");
    change.now = "Old";
    EXPECT_EQ(change.text(), "Remove rule 2\nNow: Old");
    change.newText = "Fresh";
    change.why = "Because";
    EXPECT_EQ(change.text(), "Remove rule 2\nNow: Old\nNew: Fresh");
}

TEST(RuleChangeViewTest, PendingCardFoldsTaps) {
    using Phase = RuleChangeView::Phase;
    struct Case {
        std::string name;
        std::vector<WidgetTap> taps;
        RuleChangeView view;
    };
    const std::vector<Case> cases{
        {"no taps", {}, {Phase::pending, "proposed", std::nullopt}},
        {"edit then apply", {tap("edit", "t0", textValue("A")), tap("apply", "t1")}, {Phase::applying, "A", "t1"}},
        {"apply then decline", {tap("apply", "t1"), tap("decline", "t2")}, {Phase::declined, "proposed", "t2"}},
        {"edit of blanks ignored", {tap("edit", "t0", textValue("  \n"))}, {Phase::pending, "proposed", std::nullopt}},
        {"edit text kept untrimmed", {tap("edit", "t0", textValue(" B "))}, {Phase::pending, " B ", std::nullopt}},
        {"edit without object ignored", {tap("edit", "t0", JSONValue::string("C"))}, {Phase::pending, "proposed", std::nullopt}},
        {"edit with a number ignored", {tap("edit", "t0", JSONValue(Json{{"text", 4}}))}, {Phase::pending, "proposed", std::nullopt}},
        {"apply withdrawn", {tap("apply", "t1"), tap("withdraw", "t2")}, {Phase::pending, "proposed", std::nullopt}},
        {"withdraw with a target does not take back", {tap("apply", "t1"), tap("withdraw", "t2", std::nullopt, "x")},
         {Phase::applying, "proposed", "t1"}},
        {"edit after apply keeps applying", {tap("apply", "t1"), tap("edit", "t2", textValue("D"))}, {Phase::applying, "D", "t1"}},
        {"apply without a time", {tap("apply")}, {Phase::applying, "proposed", std::nullopt}},
        {"other actions ignored", {tap("like", "t1")}, {Phase::pending, "proposed", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleChangeView::derive(pendingEdit(), c.taps), c.view) << c.name;
}

TEST(RuleChangeViewTest, DecidedChangesIgnoreTaps) {
    const std::vector<WidgetTap> taps{tap("edit", "t0", textValue("A")), tap("decline", "t1"), tap("apply", "t2")};
    auto change = pendingEdit();
    change.stateRaw = "applied";
    EXPECT_EQ(RuleChangeView::derive(change, taps), (RuleChangeView{RuleChangeView::Phase::applied, "proposed", std::nullopt}));
    change.stateRaw = "declined";
    EXPECT_EQ(RuleChangeView::derive(change, taps), (RuleChangeView{RuleChangeView::Phase::declined, "proposed", std::nullopt}));
}

TEST(RuleChangeViewTest, TapOperation) {
    const auto apply = RuleChangeView::op(RuleChangeView::apply, "agent-chat-scout", "m1", "b1", std::nullopt, "rev9");
    BlockOp expected;
    expected.surface = "message";
    expected.topic = "agent-chat-scout";
    expected.of = "m1";
    expected.block = "b1";
    expected.rev = "rev9";
    expected.action = "apply";
    expected.label = "Apply";
    EXPECT_EQ(apply, expected);

    const auto edit = RuleChangeView::op(RuleChangeView::edit, "t", "m", "b", " new text ", std::nullopt);
    EXPECT_EQ(edit.value, JSONValue(Json{{"text", " new text "}}));
    EXPECT_EQ(edit.label, "Edit");
    EXPECT_FALSE(edit.rev);
    EXPECT_FALSE(edit.target);
    EXPECT_FALSE(edit.signs);

    struct Case {
        std::string action;
        std::string label;
    };
    const std::vector<Case> labels{{"apply", "Apply"}, {"decline", "Decline"}, {"edit", "Edit"}, {"undo", "Edit"}};
    for (const auto& c : labels) {
        const auto op = RuleChangeView::op(c.action, "t", "m", "b", std::nullopt, std::nullopt);
        EXPECT_EQ(op.label, c.label) << c.action;
        EXPECT_EQ(op.action, c.action);
        EXPECT_FALSE(op.value) << c.action;
    }
}
