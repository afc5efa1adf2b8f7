#include "OstrelCore/TableColumns.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;
using TableColumns::Role;

namespace {

OverviewBlock::Table table(const std::string& json) {
    const auto block = OverviewBlock::fromJson(*platform::parseJson(json));
    const auto* read = block->as<OverviewBlock::Table>();
    EXPECT_TRUE(read) << json;
    return read ? *read : OverviewBlock::Table{};
}

}  // namespace

TEST(TableColumnsTest, CountTakesHeadersOrTheLongestRow) {
    EXPECT_EQ(TableColumns::count(table(R"({"type": "table", "columns": ["a", "b"], "rows": [{"cells": ["1", "2", "3"]}]})")), 3u);
    EXPECT_EQ(TableColumns::count(table(R"({"type": "table", "rows": [{"cells": ["1"]}, {"cells": ["1", "2", "3", "4"]}]})")), 4u);
    EXPECT_EQ(TableColumns::count(table(R"({"type": "table", "columns": ["a", "b", "c"], "rows": [{"cells": ["1"]}]})")), 3u);
    EXPECT_EQ(TableColumns::count(table(R"({"type": "table"})")), 0u);
    EXPECT_TRUE(TableColumns::roles(table(R"({"type": "table"})")).empty());
}

TEST(TableColumnsTest, AlignmentFallsBackByPosition) {
    const auto oneRight = table(R"({"type": "table", "align": ["right"]})");
    EXPECT_EQ(TableColumns::align(oneRight, 0), "right");
    EXPECT_EQ(TableColumns::align(oneRight, 1), "right");
    const auto capital = table(R"({"type": "table", "align": ["Right", "center", "", "middle"]})");
    EXPECT_EQ(TableColumns::align(capital, 0), "left");
    EXPECT_EQ(TableColumns::align(capital, 1), "center");
    EXPECT_EQ(TableColumns::align(capital, 2), "left");
    EXPECT_EQ(TableColumns::align(capital, 3), "left");
    EXPECT_EQ(TableColumns::align(capital, 4), "right");
    EXPECT_EQ(TableColumns::align(table(R"({"type": "table"})"), 0), "left");
}

TEST(TableColumnsTest, EmptyCellsShowNothingOrADash) {
    struct Case {
        const char* cell;
        bool empty;
    };
    const std::vector<Case> cases{
        {"", true},       {" \u2014 ", true}, {"\u2013", true},     {"-", true},       {"\t-\u00A0", true},
        {"0", false},     {"none", false},    {"\n", false},        {"--", false},     {"- 1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TableColumns::isEmpty(c.cell), c.empty) << c.cell;
}

TEST(TableColumnsTest, FigureColumnsHoldOnlyShortCells) {
    EXPECT_TRUE(TableColumns::isFigureColumn({}));
    EXPECT_TRUE(TableColumns::isFigureColumn({"1234567890123456"}));
    EXPECT_FALSE(TableColumns::isFigureColumn({"1", "12345678901234567"}));
    // Characters as a person counts them: sixteen accented letters are sixteen characters.
    std::string accented;
    for (int i = 0; i < 16; ++i) accented += "e\u0301";
    EXPECT_TRUE(TableColumns::isFigureColumn({accented}));
}

TEST(TableColumnsTest, RolesByColumn) {
    struct Case {
        const char* json;
        std::vector<Role> roles;
    };
    const std::vector<Case> cases{
        {R"({"type": "table", "columns": ["#", "Name", "Amount"], "align": ["left", "left", "right"],
             "rows": [{"cells": ["1", "Anna", "120"]}, {"cells": ["2", "Ben", "75"]}]})",
         {Role::index, Role::label, Role::figure}},
        {R"({"type": "table", "columns": ["#", "Name", "Amount"],
             "rows": [{"cells": ["1", "Anna", "120"]}, {"cells": ["2", "Ben", "75"]}]})",
         {Role::index, Role::figure, Role::figure}},
        {R"({"type": "table", "rows": [{"cells": ["1"]}, {"cells": ["2"]}]})", {Role::label}},
        {R"({"type": "table", "columns": ["#", "Name"]})", {Role::label, Role::figure}},
        {R"({"type": "table", "rows": [{"cells": [" ", "a"]}, {"cells": ["", "b"]}, {"cells": []}]})",
         {Role::index, Role::figure}},
        {R"({"type": "table", "rows": [{"cells": ["1000", "a"]}]})", {Role::label, Role::figure}},
        {R"({"type": "table", "rows": [{"cells": ["\u00BD", "x"]}, {"cells": ["\u2167", "y"]}]})",
         {Role::index, Role::figure}},
        {R"({"type": "table", "rows": [{"cells": ["1a", "x"]}]})", {Role::label, Role::figure}},
        {R"({"type": "table", "align": ["left", "right", "left", "left"],
             "rows": [{"cells": ["Anna", "12345678901234567", "x", "y"]}]})",
         {Role::label, Role::text, Role::text, Role::text}},
        {R"({"type": "table", "align": ["right", "center"], "rows": [{"cells": ["x", "y"]}]})",
         {Role::figure, Role::figure}},
    };
    for (const auto& c : cases) EXPECT_EQ(TableColumns::roles(table(c.json)), c.roles) << c.json;
}

TEST(TableColumnsTest, MinimumWidths) {
    struct Case {
        Role role;
        double ideal;
        double header;
        double minimum;
    };
    const std::vector<Case> cases{
        {Role::label, 300, 80, 120}, {Role::label, 300, 150, 150}, {Role::label, 90, 60, 90},
        {Role::text, 300, 80, 100},  {Role::text, 50, 20, 50},     {Role::figure, 300, 999, 300},
        {Role::index, 12, 40, 12},   {Role::slot, 44, 0, 44},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableColumns::minWidth(c.role, c.ideal, c.header, 120, 100), c.minimum) << static_cast<int>(c.role);
    }
}

TEST(TableColumnsTest, WidthsFitTheTable) {
    struct Case {
        std::vector<double> ideals;
        std::vector<double> mins;
        std::vector<Role> roles;
        double available;
        double gap;
        std::optional<std::vector<double>> widths;
    };
    const std::vector<Case> cases{
        // Spare width: to the label, else the last text column, else the last that is no slot.
        {{40, 100, 60}, {40, 50, 60}, {Role::index, Role::label, Role::figure}, 300, 14, std::vector<double>{40, 172, 60}},
        {{40, 100, 60}, {40, 50, 60}, {Role::text, Role::text, Role::figure}, 300, 0, std::vector<double>{40, 200, 60}},
        {{40, 60, 30}, {40, 60, 30}, {Role::figure, Role::figure, Role::slot}, 200, 0, std::vector<double>{40, 130, 30}},
        {{30, 30}, {30, 30}, {Role::slot, Role::slot}, 100, 0, std::vector<double>{30, 70}},
        // Too wide: the label comes down to the text column, then both come down together.
        {{100, 80, 50}, {60, 40, 50}, {Role::label, Role::text, Role::figure}, 200, 10, std::vector<double>{65, 65, 50}},
        // A column stops at its minimum and the others carry the rest.
        {{100, 100, 40}, {90, 40, 40}, {Role::label, Role::text, Role::index}, 200, 0, std::vector<double>{90, 70, 40}},
        {{100, 100}, {100, 100}, {Role::label, Role::text}, 150, 0, std::nullopt},
        {{100, 100}, {100, 100}, {Role::figure, Role::index}, 150, 0, std::nullopt},
        {{100, 100}, {50, 50}, {Role::slot, Role::label}, 120, 0, std::nullopt},
        // Over by no more than the tolerance: the ideals stand.
        {{100, 100}, {10, 10}, {Role::label, Role::text}, 199.995, 0, std::vector<double>{100, 100}},
        {{100, 100}, {10}, {Role::label, Role::text}, 500, 0, std::nullopt},
        {{100}, {10}, {Role::label, Role::text}, 500, 0, std::nullopt},
        {{}, {}, {}, 500, 0, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto widths = TableColumns::widths(c.ideals, c.mins, c.roles, c.available, c.gap);
        ASSERT_EQ(widths.has_value(), c.widths.has_value()) << "case " << i;
        if (!widths) continue;
        ASSERT_EQ(widths->size(), c.widths->size()) << "case " << i;
        for (std::size_t column = 0; column < widths->size(); ++column) {
            EXPECT_NEAR((*widths)[column], (*c.widths)[column], 1e-9) << "case " << i << " column " << column;
        }
    }
}
