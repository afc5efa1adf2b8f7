#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BlockText.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }

BlockOp op(const std::string& surface, std::optional<std::string> of, const std::string& block,
           std::optional<std::string> target, const std::string& action) {
    BlockOp made;
    made.surface = surface;
    made.of = std::move(of);
    made.block = block;
    made.target = std::move(target);
    made.action = action;
    return made;
}

}  // namespace

TEST(BlockOpTests, ReadsLenientlyAndWritesOnlyWhatIsPresent) {
    const auto read = BlockOp::fromJson(parse(R"({"surface":"message","value":null,"label":"","block":5})"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->value);
    EXPECT_FALSE(read->label);
    EXPECT_EQ(read->block, "");
    EXPECT_EQ(platform::writeJson(read->toJson(), platform::JsonLayout::Compact),
              R"({"action":"","block":"","surface":"message","topic":""})");
    EXPECT_FALSE(BlockOp::fromJson(Json::array()));

    const Json full = parse(
        R"({"surface":"message","topic":"t","of":"m","block":"b","rev":"r","target":"row:1","action":"approve","value":{"rows":["a"]},"label":"L","signs":"S"})");
    const auto round = BlockOp::fromJson(full);
    ASSERT_TRUE(round);
    EXPECT_EQ(round->toJson(), full);
    EXPECT_EQ(BlockOp::fromJson(round->toJson()), round);
}

TEST(BlockOpTests, EqualityComparesValuesByJsonValue) {
    auto a = op("message", "m", "b", "row:1", "approve");
    auto b = a;
    a.value = JSONValue(Json(1));
    b.value = JSONValue(Json("1"));
    EXPECT_NE(a, b);
    b.value = JSONValue(Json(1.0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(BlockOpTests, RowBuilders) {
    const auto shown = *BlockItem::fromJson(parse(R"({"type":"table","rows":[{"id":"r1","cells":["a"],"actions":[{"label":"A","op":"approve"}]}]})"));
    auto positioned = shown;
    positioned.setIndex(2);
    const auto& table = *positioned.block.as<OverviewBlock::Table>();

    const auto single = BlockOp::row("overview", "t", std::nullopt, table, nullptr, "r1", OverviewRowAction{"A", "secondary", {}});
    EXPECT_EQ(single.block, "2");
    EXPECT_FALSE(single.rev);
    EXPECT_EQ(single.action, "");
    EXPECT_EQ(single.target, "row:r1");

    const auto withRev = BlockOp::row("message", "t", "m", table, &positioned, "r1", table.rows[0].actions[0]);
    EXPECT_EQ(withRev.rev, BlockRev::of(positioned));
    EXPECT_EQ(withRev.action, "approve");

    const auto many = BlockOp::rows("t", "m", table, nullptr, {"r2", "r1", "r2"});
    EXPECT_EQ(many.surface, "message");
    EXPECT_EQ(many.target, "rows");
    EXPECT_EQ(many.action, "approve");
    EXPECT_EQ(many.value->any(), parse(R"({"rows":["r2","r1","r2"]})"));
}

TEST(BlockOpTests, RowIdOnlyForRowTargets) {
    struct Case {
        std::optional<std::string> target;
        std::optional<std::string> row;
    };
    const std::vector<Case> cases{{"row:", ""}, {"row:r1", "r1"}, {"rows", std::nullopt}, {"Row:r1", std::nullopt},
                                  {std::nullopt, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(op("message", {}, "b", c.target, "x").rowId(), c.row);
}

TEST(BlockOpTests, RowChoicesKeepTheLastActionPerRow) {
    const std::vector<std::optional<BlockOp>> ops{
        op("message", "m", "b", "row:r1", "approve"), std::nullopt, op("message", "m", "b", "row:r1", "deny"),
        op("message", "m", "b", "row:r1", "approve"), op("message", "other", "b", "row:r2", "deny"),
        op("overview", "m", "b", "row:r3", "deny"),   op("message", "m", "b", "rows", "approve"),
    };
    EXPECT_EQ(BlockViews::rowChoices(ops, "message", "m"), (std::map<std::string, std::string>{{"b#r1", "approve"}}));

    const std::vector<std::optional<BlockOp>> overview{op("overview", "x", "b", "row:r1", "a"),
                                                       op("overview", "y", "b", "row:r2", "c")};
    EXPECT_EQ(BlockViews::rowChoices(overview, "overview", std::nullopt),
              (std::map<std::string, std::string>{{"b#r1", "a"}, {"b#r2", "c"}}));
}

TEST(BlockOpTests, SupersededCopiesOfABlock) {
    const std::vector<BlockCarrier> messages{{"m1", false, {"b1", "b2"}}, {"m2", true, {"b1"}}, {"m3", false, {"b1"}}};
    EXPECT_EQ(BlockViews::superseded(messages), (std::set<std::string>{"m1#b1"}));
    EXPECT_TRUE(BlockViews::superseded({{"m1", false, {"b", "b"}}}).empty());
}
