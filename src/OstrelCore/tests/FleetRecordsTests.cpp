#include "OstrelCore/FleetRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using Cell = FleetTable::Cell;

Json parsed(const char* text) { return Json::parse(text); }

std::vector<FleetPoint> points(std::vector<std::pair<std::string, double>> pairs) {
    std::vector<FleetPoint> result;
    for (auto& [day, value] : pairs) result.push_back({day, value});
    return result;
}

const char* const mixedPoints =
    R"([["2025-03-02", 5], ["2025-03-01", 4], "2025-03-04", ["2025-03-01", 3], ["2025-03-03"]])";

TEST(FleetKeysTest, ReadingRules) {
    const Json object = parsed(R"({"s": "a ", "empty": "", "n": 2.5, "i": 7, "f": 2.0, "frac": 2.5, "big": 1e19,
        "neg": -3, "t": true, "one": 1, "texts": ["a", ""], "mixed": ["a", 1], "null": null})");
    const FleetKeys keys(object);
    EXPECT_EQ(keys.str("s"), "a ");
    EXPECT_EQ(keys.str("empty"), std::nullopt);
    EXPECT_EQ(keys.plainString("empty"), "");
    EXPECT_EQ(keys.str("n"), std::nullopt);
    EXPECT_EQ(keys.number("n"), 2.5);
    EXPECT_EQ(keys.number("s"), std::nullopt);
    EXPECT_EQ(keys.whole("i"), 7);
    EXPECT_EQ(keys.whole("f"), 2);
    EXPECT_EQ(keys.whole("frac"), std::nullopt);
    EXPECT_EQ(keys.whole("big"), std::nullopt);
    EXPECT_EQ(keys.whole("neg"), -3);
    EXPECT_TRUE(keys.flag("t"));
    EXPECT_FALSE(keys.flag("one"));
    EXPECT_FALSE(keys.flag("missing"));
    EXPECT_EQ(keys.texts("texts"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(keys.texts("mixed").empty());
    EXPECT_EQ(keys.str("null"), std::nullopt);
    EXPECT_EQ(FleetKeys(Json::array()).str("s"), std::nullopt) << "a value that is not an object has no keys";
}

TEST(FleetPointTest, ReadsOnlyADayAndANumber) {
    EXPECT_EQ(FleetPoint::fromJson(parsed(R"(["2025-03-07", 412.5])")), (FleetPoint{"2025-03-07", 412.5}));
    EXPECT_EQ(FleetPoint::fromJson(parsed(R"(["", 1, "extra"])")), (FleetPoint{"", 1}));
    for (const char* text : {R"(["2025-03-07", "5"])", R"(["2025-03-07"])", R"({"day": "2025-03-07", "value": 5})",
                             R"([5, "2025-03-07"])", "[]", "null"})
        EXPECT_FALSE(FleetPoint::fromJson(parsed(text))) << text;
}

TEST(FleetGoalTest, FallbacksAndPlanInStoredOrder) {
    const auto goal = FleetGoal::fromJson(parsed(
        (std::string(R"({"target": "100", "baseline": "5", "direction": "Down", "unit": "$", "plan": )") + mixedPoints +
         "}")
            .c_str()));
    ASSERT_TRUE(goal);
    EXPECT_EQ(goal->metric, "Goal");
    EXPECT_EQ(goal->target, 0);
    EXPECT_EQ(goal->baseline, std::nullopt);
    EXPECT_EQ(goal->direction, FleetDirection::up);
    EXPECT_EQ(goal->unit, "$");
    EXPECT_EQ(goal->plan, points({{"2025-03-02", 5}, {"2025-03-01", 4}, {"2025-03-01", 3}}));

    const auto down = FleetGoal::fromJson(parsed(R"({"direction": "down", "target": -5, "byDay": "soon"})"));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->direction, FleetDirection::down);
    EXPECT_EQ(down->target, -5) << "values are not clamped";
    EXPECT_EQ(down->byDay, "soon") << "day texts are not validated";
    EXPECT_FALSE(FleetGoal::fromJson(Json(3)));
}

TEST(FleetMetricTest, NamesFallBackThroughLabelAndSeriesSortStably) {
    const auto labelled = FleetMetric::fromJson(parsed(R"({"label": "Signups", "name": ""})"));
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->name, "Signups");
    EXPECT_EQ(labelled->id, "Signups");

    const auto bare = FleetMetric::fromJson(parsed(
        (std::string(R"({"series": )") + mixedPoints + R"(, "target": 9, "note": "n", "direction": "down"})").c_str()));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Metric");
    EXPECT_EQ(bare->id, "Metric");
    EXPECT_EQ(bare->series, points({{"2025-03-01", 4}, {"2025-03-01", 3}, {"2025-03-02", 5}}));
    EXPECT_EQ(bare->target, 9);
    EXPECT_EQ(bare->direction, FleetDirection::down);

    const auto named = FleetMetric::fromJson(parsed(R"({"id": "m1", "name": "Revenue", "label": "ignored"})"));
    EXPECT_EQ(named->id, "m1");
    EXPECT_EQ(named->name, "Revenue");
}

TEST(FleetMarkerTest, MarkersWithoutIdAllKeepTheLetterE) {
    const Json object = parsed(R"({"markers": [{"day": "2025-03-01"}, {"label": "Launch"}, 4]})");
    const auto markers = FleetKeys(object).list<FleetMarker>("markers");
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], (FleetMarker{"E", "2025-03-01", std::nullopt}));
    EXPECT_EQ(markers[1], (FleetMarker{"E", "", "Launch"}));
}

TEST(FleetTableTest, CapsColumnsUnitsAndRows) {
    const auto table = FleetTable::fromJson(parsed(R"({
        "title": "", "note": "n",
        "columns": ["a", "b", "c", "d", "e", "f", "g", "h"],
        "units": ["$", null, " ", "%", "h", "d", "x"],
        "rows": [["x", 1, "  "], [1, 2, 3, 4, 5, 6, 7, 8, 9], [" 12 ", 12, true, null, [], {}]]
    })"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->title, "");
    EXPECT_EQ(table->note, "n");
    EXPECT_EQ(table->columns, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(table->units, (std::vector<std::optional<std::string>>{"$", std::nullopt, std::nullopt, "%", "h", "d"}));
    ASSERT_EQ(table->rows.size(), 3u);
    const Cell blank = Cell::ofText("");
    EXPECT_EQ(table->rows[0], (std::vector<Cell>{Cell::ofText("x"), Cell::ofNumber(1), blank, blank, blank, blank}));
    EXPECT_EQ(table->rows[1], (std::vector<Cell>{Cell::ofNumber(1), Cell::ofNumber(2), Cell::ofNumber(3),
                                                 Cell::ofNumber(4), Cell::ofNumber(5), Cell::ofNumber(6)}));
    EXPECT_EQ(table->rows[2],
              (std::vector<Cell>{Cell::ofText(" 12 "), Cell::ofNumber(12), blank, blank, blank, blank}));
}

TEST(FleetTableTest, BadColumnsOrRowsEmptyTheWholeList) {
    const std::vector<std::pair<const char*, std::pair<std::size_t, std::size_t>>> cases = {
        {R"({"columns": ["a", 1], "rows": [["x"]]})", {0, 1}},
        {R"({"columns": ["a"], "rows": []})", {1, 0}},
        {R"({"columns": ["a"], "rows": [["x"], "y"]})", {1, 0}},
        {R"({"columns": ["a"], "rows": "x"})", {1, 0}},
        {R"({"columns": ["a"], "rows": [[], [], [], [], [], [], [], [], [], [], [], [], [], []]})", {1, 12}},
    };
    for (const auto& [text, sizes] : cases) {
        const auto table = FleetTable::fromJson(parsed(text));
        ASSERT_TRUE(table) << text;
        EXPECT_EQ(table->columns.size(), sizes.first) << text;
        EXPECT_EQ(table->rows.size(), sizes.second) << text;
    }
    const auto noColumns = FleetTable::fromJson(parsed(R"({"rows": [["a", "b"]]})"));
    ASSERT_EQ(noColumns->rows.size(), 1u);
    EXPECT_TRUE(noColumns->rows[0].empty()) << "without columns every row is empty";
}

TEST(FleetTableTest, TextAndNumberCellsNeverEqual) {
    EXPECT_NE(Cell::ofText("5"), Cell::ofNumber(5));
    EXPECT_EQ(Cell::ofNumber(5), Cell::ofNumber(5.0));
    EXPECT_EQ(Cell::ofText("e\u0301"), Cell::ofText("\u00e9"));
}

TEST(FleetDetailTest, KeepsEightReadableBlocksAndNumbersTablesAmongThem) {
    Json detail = Json::array();
    detail.push_back(1);
    detail.push_back("not a block");
    for (int i = 0; i < 8; ++i) {
        if (i == 3) detail.push_back(parsed(R"({"type": "table", "rows": [{"cells": ["a"]}]})"));
        else detail.push_back(Json{{"type", "text"}, {"text", "block " + std::to_string(i)}});
    }
    const Json object{{"detail", detail}};
    const auto blocks = FleetKeys(object).detail();
    ASSERT_EQ(blocks.size(), FleetDetail::maxBlocks);
    const auto* table = blocks[3].block.as<OverviewBlock::Table>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->index, 3) << "the position among kept blocks, not in the stored array";

    Json longer = detail;
    longer.push_back(Json{{"type", "text"}, {"text", "ninth"}});
    EXPECT_EQ(FleetKeys(Json{{"detail", longer}}).detail().size(), FleetDetail::maxBlocks);
    EXPECT_EQ(FleetKeys(Json{{"detail", longer}}).detail().back(), blocks.back());
    EXPECT_TRUE(FleetKeys(Json{{"detail", "x"}}).detail().empty());
}

TEST(FleetEqualTest, TextsCompareByCanonicalEquivalence) {
    const auto composed = FleetMetric::fromJson(parsed(R"({"name": "Caf\u00e9"})"));
    const auto decomposed = FleetMetric::fromJson(parsed(R"({"name": "Cafe\u0301"})"));
    EXPECT_EQ(*composed, *decomposed);
    EXPECT_NE(*composed, *FleetMetric::fromJson(parsed(R"({"name": "Cafe"})")));
    EXPECT_NE(*composed, *FleetMetric::fromJson(parsed(R"({"name": "Caf\u00e9", "unit": "$"})")));
}

}  // namespace
}  // namespace OstrelCore
