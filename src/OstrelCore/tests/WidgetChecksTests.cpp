#include "OstrelCore/BlockItem.h"

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace {

BlockItem item(const std::string& text) { return *BlockItem::fromJson(*platform::parseJson(text)); }

}  // namespace

TEST(WidgetChecksTests, WhichBlocksAskThePerson) {
    struct Case {
        std::string json;
        bool widgetCard;
        bool asks;
    };
    const std::vector<Case> cases{
        {R"({"type":"table","rows":[{"id":"r","cells":["a"]},{"id":"s","cells":["b"],"actions":[{"label":"Go","op":"go"}]}]})", false, true},
        {R"({"type":"table","rows":[{"id":"r","cells":["a"]}]})", false, false},
        {R"({"type":"table"})", false, false},
        {R"({"type":"decision","id":"d"})", true, true},
        {R"({"type":"agents","id":"g","agents":[{"id":"a","role":"R","state":"running"}]})", true, false},
        {R"({"type":"open_items","id":"i","waiting":[{"what":"w"}]})", true, false},
        {R"({"type":"open_items","id":"i","yours":[{"what":"w"}]})", true, true},
        {R"({"type":"compare","id":"c","mode":"side","recommended":"a","choose":false,"items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:2"}]})",
         true, false},
        {R"({"type":"compare","id":"c","mode":"side","items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:2"}]})",
         true, false},
        {R"({"type":"release","id":"r","version":"1.0","steps":[{"id":"s","name":"Ship","state":"waiting"}]})", true, true},
        {R"({"type":"release","id":"r","version":"1.0","steps":[{"id":"s","name":"Ship","state":"done"}]})", true, false},
        {R"({"type":"text","text":"Which one?"})", false, false},
        {R"({"type":"decision","id":" "})", false, false},  // not a widget at all
    };
    for (const auto& c : cases) {
        const auto block = item(c.json);
        EXPECT_EQ(block.isWidgetCard(), c.widgetCard) << c.json;
        EXPECT_EQ(block.asksHim(), c.asks) << c.json;
    }
}

TEST(WidgetChecksTests, AnswerLabelsThePersonMayType) {
    struct Case {
        std::string json;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {R"({"type":"decision","id":"d","answers":[{"id":"y","label":"Yes"},{"id":"n","label":"No"}]})", {"Yes", "No", "Decide later"}},
        {R"({"type":"decision","id":"d","answers":[{"id":"y","label":"Yes"}],"later":{"label":"Next week"}})",
         {"Yes", "Decide later", "Next week"}},
        {R"({"type":"options","id":"o","options":[{"id":"a","label":"Red"},{"id":"b","label":"Blue"}]})", {"Red", "Blue"}},
        {R"({"type":"compare","id":"c","actions":[{"id":"k","label":"Keep both"}],"items":[{"id":"a","label":"Old","image":"att:1"},{"id":"b","label":"New","image":"att:2"}]})",
         {"Keep both", "Old", "New"}},
        {R"({"type":"batch","id":"b","rows":[{"id":"r","who":"A","amount":1}]})", {}},
        {R"({"type":"inbox","id":"i","rows":[]})", {}},
        {R"({"type":"table","rows":[{"id":"r","cells":["a"],"actions":[{"label":"Go"}]}]})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.json).answerLabels(), c.labels) << c.json;
}

TEST(WidgetChecksTests, MoneyRowsSignedOnlyThroughTheActionsList) {
    struct Case {
        std::string json;
        bool signs;
    };
    const std::vector<Case> cases{
        {R"({"type":"table","rows":[{"id":"r","cells":["a"],"amount":5,"actions":[{"label":"Skip","op":"skip"},{"label":"Pay","op":"approve"}]}]})", true},
        {R"({"type":"table","rows":[{"cells":["a"],"amount":5,"actions":[{"label":"Pay","op":"approve"}]}]})", false},
        {R"({"type":"table","rows":[{"id":"r","cells":["a"],"actions":[{"label":"Pay","op":"approve"}]}]})", false},
        {R"({"type":"table","rows":[{"id":"r","cells":["a"],"amount":5,"actions":[{"label":"Pay","op":"pay"}]}]})", false},
        {R"({"type":"batch","id":"b","rows":[{"id":"r","who":"A","amount":1}]})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.json).signsMoneyRows(), c.signs) << c.json;

    // A row whose one action was never listed among its actions does not count.
    auto block = item(R"({"type":"table","rows":[{"id":"r","cells":["a"],"amount":5}]})");
    auto* table = block.block.as<OverviewBlock::Table>();
    ASSERT_TRUE(table);
    table->rows[0].action = OverviewRowAction{"Pay", "primary", "approve"};
    table->rows[0].actions.clear();
    EXPECT_FALSE(block.signsMoneyRows());
}

TEST(WidgetChecksTests, AccessibilityTextIsOneLine) {
    struct Case {
        std::string json;
        std::string text;
    };
    const std::vector<Case> cases{
        {R"({"type":"text","alt":"Chart of sales","fallback":"ignored","text":"x"})", "Chart of sales"},
        {R"({"type":"text","alt":"","fallback":"\n\n**Ship** it now\nmore lines","text":"x"})", "Ship it now"},
        {R"({"type":"text","fallback":"a***b****c"})", "a*bc"},
        {R"({"type":"text","text":"Plain text\nsecond"})", "Plain text"},
        {R"({"type":"options","id":"d","title":"Pick one","alt":""})", "Pick one"},
        {R"({"type":"decision","id":"d","title":"Pick one","question":"Ship **now**?"})", "Ship now?"},
        {R"({"type":"text","fallback":"   "})", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.json).accessibilityText(), c.text) << c.json;
}

TEST(WidgetChecksTests, EmptyTextIsTheEnvelopes) {
    EXPECT_EQ(item(R"({"type":"table","empty":"No rows yet"})").emptyText(), "No rows yet");
    EXPECT_FALSE(item(R"({"type":"table"})").emptyText());
}
