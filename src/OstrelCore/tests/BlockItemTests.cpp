#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BlockText.h"
#include "OstrelCore/WidgetV2.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
BlockItem item(const std::string& text) { return *BlockItem::fromJson(parse(text)); }

}  // namespace

TEST(BlockItemTests, EnvelopeReadsLeniently) {
    EXPECT_EQ(item(R"({"type":"text","v":0})").envelope.v, 1);
    EXPECT_EQ(item(R"({"type":"text","v":"2"})").envelope.v, 1);
    EXPECT_EQ(item(R"({"type":"text","v":3.7})").envelope.v, 3);
    EXPECT_EQ(item(R"({"type":7})").envelope.type, "");
    EXPECT_EQ(item(R"({"type":"text","fallback":"   "})").envelope.fallback, "");
    EXPECT_FALSE(item(R"({"type":"text","id":""})").envelope.id);
    EXPECT_FALSE(BlockItem::fromJson(Json::array()));
}

TEST(BlockItemTests, RenderableByCatalogVersionAndBody) {
    struct Case {
        std::string json;
        bool renderable;
    };
    const std::vector<Case> cases{
        {R"({"type":"text","text":"hi"})", true},
        {R"({"type":"text","text":"hi","v":2})", false},
        {R"({"type":"table","v":2,"rows":[{"cells":["a"]}]})", false},
        {R"({"type":"table","rows":[{"cells":["a"]}]})", true},
        {R"({"type":"chart","text":"hi"})", false},
        {R"({"type":"status","parts":[]})", false},
        {R"({"type":"status","parts":[{"id":"a","title":"A","last":"ok","state":"done"}]})", true},
        {R"({"type":"rule_change","agentId":"a","op":"edit","new":"x"})", false},
        {R"({"type":"rule_change","agentId":"a","op":"add","new":"x"})", true},
        {R"({"type":"topic_status","id":"w","left":[],"done":[]})", false},
        {R"({"type":"topic_status","id":"w","left":[],"done":["x"]})", true},
        {R"({"type":"topic_status","id":" "})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(item(c.json).isRenderable(), c.renderable) << c.json;
    EXPECT_TRUE(item(R"({"type":"topic_status","id":"w","done":["x"]})").isWidgetCard());
    EXPECT_FALSE(item(R"({"type":"text","text":"hi"})").isWidgetCard());
}

TEST(BlockItemTests, ListsKeepPositionsAcrossNonBlocks) {
    const auto list = BlockList::fromJson(parse(R"([5, {"type":"text","text":"a"}, {"type":"table","id":"t"}, {"type":"table"}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[0].index, 1);
    EXPECT_EQ(list->items[0].key(), "1");
    EXPECT_EQ(list->items[1].key(), "t");
    EXPECT_EQ(list->items[2].block.as<OverviewBlock::Table>()->index, 3);
    EXPECT_FALSE(BlockList::fromJson(parse(R"({"type":"text"})")));

    const Json three = parse(R"([{"type":"text","text":"a"},{"type":"text","text":"b"},{"type":"text","text":"c"}])");
    const auto capped = BlockItem::list(&three, 2);
    ASSERT_EQ(capped.size(), 2u);
    EXPECT_EQ(capped[1].index, 1);
    const Json object = parse(R"({"a":{"type":"text"}})");
    EXPECT_TRUE(BlockItem::list(&object, 8).empty());
    EXPECT_TRUE(BlockItem::list(nullptr, 8).empty());
}

TEST(BlockItemTests, CatalogAndSupportRecords) {
    const auto& supported = BlockCatalog::supported();
    EXPECT_EQ(supported.size(), 24u);
    EXPECT_FALSE(supported.at("line").features);
    EXPECT_EQ(supported.at("table").features,
              (std::vector<std::string>{"detail", "actions", "checkFirst", "blockOp", "working", "money"}));
    for (const auto& [type, support] : BlockCatalog::widgetsV2()) EXPECT_EQ(supported.at(type), support) << type;
    EXPECT_EQ(BlockCatalog::widgetsV2().size(), 4u);

    const auto written = supported.at("bars").toJson();
    EXPECT_EQ(platform::writeJson(written, platform::JsonLayout::Compact), R"({"features":["open"],"v":1})");
    EXPECT_EQ(BlockSupport::fromJson(written), supported.at("bars"));
    EXPECT_FALSE(BlockSupport::fromJson(parse(R"({"features":[]})")));
    EXPECT_FALSE(BlockSupport::fromJson(parse(R"({"v":1,"enabled":"no"})")));
}

TEST(BlockTextTests, TextsByKind) {
    struct Case {
        std::string json;
        std::string text;
    };
    const std::vector<Case> cases{
        {R"({"type":"metric","value":"42","label":"users","delta":"+3"})", "42 users · +3"},
        {R"({"type":"table","title":"T","rows":[{"id":"1","cells":["a|b\n  c"],"actions":[{"label":"Approve"},{"label":"Deny"}]},{"id":"2","cells":["x"],"actions":[{"label":"Approve"}]},{"cells":[" ",""]}]})",
         "**T**\n1. a/b c\n2. x\n3. \n\nReply with the row number and Approve or Deny."},
        {R"({"type":"table","rows":[{"id":"1","cells":["a"],"actions":[{"label":"A"},{"label":"B"},{"label":"C"}]}]})",
         "1. a\n\nReply with the row number and A, B or C."},
        {R"({"type":"table","rows":[{"id":"1","cells":["a"],"actions":[{"label":"","op":"x"}]}]})", "1. a"},
        {R"({"type":"callout","title":"Env","text":"body"})", "**Env**\nbody"},
        {R"({"type":"chart","title":"T","alt":"an alt"})", "**T**\nan alt"},
        {R"({"type":"progress","value":1,"total":3,"steps":[{"name":"a","state":"running","detail":"d"}],"note":"n"})",
         "Progress: 1 of 3\n- a · Running · d\nn"},
        {R"({"type":"list","numbered":true,"items":[{"text":"a","value":"1"},{"text":"b"}]})", "1. a · 1\n2. b"},
        {R"({"type":"line","unit":"ms","series":[{"name":"s","points":[[1,2],[3,4.567]]},{"name":"e"}]})",
         "- s: 4.57 ms at 3\n- e"},
        {R"({"type":"bars","unit":"kg","bars":[{"label":"a","value":2},{"label":"b","value":1,"display":"one"}]})",
         "- a: 2 kg\n- b: one"},
        {R"({"type":"rule_change","title":"T","agentId":"a","op":"edit","ruleId":"r","new":"x","now":"y","index":2})",
         "Change rule 2\nNow: y\nNew: x"},
        {R"({"type":"topic_status","title":"T","id":"w","left":[]})", "**T**\nNothing left"},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockText::text(item(c.json)), c.text) << c.json;

    EXPECT_EQ(item(R"({"type":"text","text":"x","fallback":"   "})").fallbackText(), "x");
    EXPECT_EQ(item(R"({"type":"text","text":"x","fallback":" own "})").fallbackText(), "own");
}

TEST(BlockTextTests, NumbersAndClipping) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {{3.0, "3"}, {2.999, "3"}, {1.0 / 3, "0.33"}, {-0.004, "0"}, {0.125, "0.13"},
                          {-0.125, "-0.12"}, {999999999999999.0, "999999999999999"}, {12.345, "12.35"}, {0.5, "0.5"}};
    for (const auto& c : cases) EXPECT_EQ(BlockText::num(c.x), c.text) << c.x;
    EXPECT_EQ(BlockText::num(std::nan("")), "");

    std::string long1300 = std::string(1194, 'a') + std::string(5, ' ') + std::string(101, 'b');
    const auto clipped = BlockText::clip(long1300, 1200);
    EXPECT_EQ(clipped, std::string(1194, 'a') + "…");
    EXPECT_EQ(platform::utf16Count(clipped), 1195u);
    const std::string exact = "  " + std::string(1200, 'x') + "\n";
    EXPECT_EQ(BlockText::clip(exact, 1200), std::string(1200, 'x'));
}

TEST(BlockTextTests, RevisionStrings) {
    const auto table = item(
        R"({"type":"table","id":"t1","rows":[{"id":"r1","cells":["a"],"actions":[{"label":"A","op":"approve"}]},{"cells":["b"],"actions":[{"label":"B","op":"x"}]}]})");
    EXPECT_EQ(BlockRev::string(table), "table|t1|r1:approve;");
    EXPECT_EQ(BlockRev::of(table), BlockRev::fnv1a("table|t1|r1:approve;"));
    EXPECT_EQ(BlockRev::fnv1a("abc"), "1a47e90b");

    auto money = item(R"({"type":"table","rows":[{"id":"r","amount":12.5,"actions":[{"label":"A","op":"approve"},{"label":"B"}]}]})");
    money.setIndex(3);
    EXPECT_EQ(BlockRev::string(money), "table|3|r:approve,@12.5;");

    const auto renamed = item(
        R"({"type":"table","id":"t1","title":"New","rows":[{"id":"r1","cells":["z"],"actions":[{"label":"Z","op":"approve"}]}]})");
    EXPECT_EQ(BlockRev::of(renamed), BlockRev::of(table));

    EXPECT_EQ(BlockRev::string(item(R"({"type":"release","id":"w","version":"1","steps":[{"id":"a","name":"A","state":"waiting","sign":true}]})")),
              "release|w|a:waiting:1");
}
