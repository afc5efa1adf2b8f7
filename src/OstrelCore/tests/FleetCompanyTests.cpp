#include "OstrelCore/FleetCompany.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using Cell = FleetTable::Cell;

FleetTable tableOf(std::vector<std::vector<Cell>> rows, std::vector<std::optional<std::string>> units = {}) {
    std::vector<std::string> columns;
    if (!rows.empty()) columns.assign(rows.front().size(), "Column");
    return FleetTable(std::nullopt, columns, std::move(units), std::move(rows), std::nullopt);
}

TEST(FleetTableTest, Emptiness) {
    EXPECT_TRUE(FleetTable(std::nullopt, {"A", "B"}, {}, {}, std::nullopt).isEmpty());
    EXPECT_TRUE(FleetTable(std::nullopt, {}, {}, {{}, {}}, std::nullopt).isEmpty());
    EXPECT_FALSE(tableOf({{Cell::ofText("x")}}).isEmpty());
}

TEST(FleetTableTest, CellsPrintInTheirColumnsUnit) {
    const auto table = tableOf({{Cell::ofText("North"), Cell::ofNumber(40), Cell::ofNumber(1.5), Cell::ofNumber(1200),
                                 Cell::ofNumber(-2500), Cell::ofText("")}},
                               {std::nullopt, "%", "$K", std::nullopt, "USD"});
    const std::vector<std::string> expected{"North", "40%", "$1.5K", "1,200", "\u2212US$2.5K", ""};
    for (std::size_t column = 0; column < expected.size(); ++column)
        EXPECT_EQ(table.text(0, column), expected[column]) << column;
    // A column past the end of the units has none, and prints its numbers plain.
    EXPECT_EQ(table.unit(1), "%");
    EXPECT_EQ(table.unit(0), std::nullopt);
    EXPECT_EQ(table.unit(5), std::nullopt);
    EXPECT_EQ(table.unit(500), std::nullopt);
    // Any other unit prints the plain number without its unit text.
    EXPECT_EQ(tableOf({{Cell::ofNumber(3.26)}}, {"visits"}).text(0, 0), "3.3");
}

TEST(FleetTableTest, NumericColumns) {
    struct Case {
        std::vector<Cell> column;
        bool numeric;
    };
    const std::vector<Case> cases{
        {{Cell::ofNumber(3), Cell::ofText(""), Cell::ofNumber(7)}, true},
        {{Cell::ofNumber(0)}, true},
        {{Cell::ofText(""), Cell::ofText("")}, false},
        {{Cell::ofNumber(3), Cell::ofText("n/a")}, false},
        {{Cell::ofText("n/a"), Cell::ofNumber(3)}, false},
        {{Cell::ofText(" "), Cell::ofNumber(3)}, false},
        {{Cell::ofText("North"), Cell::ofText("South")}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<Cell>> rows;
        for (const auto& cell : c.column) rows.push_back({Cell::ofText("label"), cell});
        const auto table = tableOf(rows);
        EXPECT_EQ(table.isNumeric(1), c.numeric) << c.column.size();
        EXPECT_FALSE(table.isNumeric(0));
    }
}

TEST(FleetTableTest, CellKinds) {
    EXPECT_TRUE(Cell::ofNumber(0).isNumber());
    EXPECT_FALSE(Cell::ofText("12").isNumber());
}

// A goal whose plan is its target every day, so its standing follows its last value alone.
FleetRole goalNamed(std::string name, std::optional<double> value) {
    FleetRole role;
    role.id = name;
    role.name = std::move(name);
    role.goal.target = 100;
    if (value) role.series = {{"2026-03-01", *value}};
    return role;
}

constexpr double behindValue = 50;
constexpr double onPlanValue = 100;
constexpr double aheadValue = 200;

std::vector<std::string> namesOf(const std::vector<FleetRole>& roles) {
    std::vector<std::string> names;
    for (const auto& role : roles) names.push_back(role.name);
    return names;
}

TEST(FleetCompanyTest, NoFleet) {
    const FleetCompany company(std::nullopt, "2026-03-10");
    EXPECT_EQ(company, FleetCompany());
    EXPECT_EQ(company.total, 0u);
    EXPECT_EQ(company.headline(), "No goals yet");
    EXPECT_FALSE(company.onPlanLine());
    EXPECT_EQ(FleetCompany(FleetState(), "2026-03-10").headline(), "No goals yet");
}

TEST(FleetCompanyTest, HeadlinesAndOnPlanLines) {
    struct Case {
        std::vector<FleetRole> roles;
        std::string headline;
        std::optional<std::string> onPlanLine;
    };
    const std::vector<Case> cases{
        {{goalNamed("A", onPlanValue)}, "On plan", std::nullopt},
        {{goalNamed("A", behindValue)}, "Behind on 1 of 1 goal", std::nullopt},
        {{goalNamed("X", behindValue), goalNamed("A", onPlanValue), goalNamed("B", aheadValue)},
         "Behind on 1 of 3 goals",
         "A and B on plan"},
        {{goalNamed("A", onPlanValue), goalNamed("N", std::nullopt)}, "On plan on 1 of 2 goals", "A on plan"},
        {{goalNamed("A", onPlanValue), goalNamed("B", onPlanValue), goalNamed("N", std::nullopt),
          goalNamed("C", aheadValue), goalNamed("D", onPlanValue)},
         "On plan on 4 of 5 goals",
         "A, B, C and D on plan"},
        {{goalNamed("A", aheadValue), goalNamed("B", onPlanValue)}, "On plan on all 2 goals", std::nullopt},
        {{goalNamed("N", std::nullopt), goalNamed("M", std::nullopt)}, "No numbers yet", std::nullopt},
        {{goalNamed("N", std::nullopt)}, "No numbers yet", std::nullopt},
        {{goalNamed("X", behindValue), goalNamed("N", std::nullopt)}, "Behind on 1 of 2 goals", std::nullopt},
        {{goalNamed("X", behindValue), goalNamed("Y", behindValue), goalNamed("A", onPlanValue)},
         "Behind on 2 of 3 goals",
         "A on plan"},
    };
    for (const auto& c : cases) {
        const FleetCompany company(FleetState(1, c.roles, std::nullopt, std::nullopt), "2026-03-10");
        EXPECT_EQ(company.total, c.roles.size());
        EXPECT_EQ(company.behind.size() + company.onPlan.size() + company.unknown.size(), c.roles.size());
        EXPECT_EQ(company.headline(), c.headline);
        EXPECT_EQ(company.onPlanLine(), c.onPlanLine) << c.headline;
    }
}

TEST(FleetCompanyTest, GroupsKeepTheFleetsOrder) {
    const std::vector<FleetRole> roles{goalNamed("B1", behindValue), goalNamed("P1", aheadValue),
                                       goalNamed("U1", std::nullopt), goalNamed("P2", onPlanValue),
                                       goalNamed("B2", behindValue), goalNamed("U2", std::nullopt)};
    const FleetCompany company(FleetState(1, roles, std::nullopt, std::nullopt), "2026-03-10");
    EXPECT_EQ(namesOf(company.behind), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(namesOf(company.onPlan), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(namesOf(company.unknown), (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(company.onPlan[0], roles[1]);
}

TEST(FleetSamplesTest, HomeListsOnlyRealGoals) {
    const auto samples = FleetSamples::goals("2026-03-10");
    EXPECT_TRUE(FleetSamples::home(samples).empty());
    const std::vector<FleetRole> mixed{goalNamed("A", 1), samples[0], goalNamed("B", 2), samples[1]};
    EXPECT_EQ(namesOf(FleetSamples::home(mixed)), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(FleetSamples::home({}).empty());
}

TEST(FleetSamplesTest, SampleGoalsAreDatedAroundToday) {
    const auto samples = FleetSamples::goals("2026-03-10");
    ASSERT_EQ(samples.size(), 2u);

    const FleetRole& claims = samples[0];
    EXPECT_EQ(claims.id, "sample-claims");
    EXPECT_EQ(claims.name, "Claims paid in 30 days");
    EXPECT_EQ(claims.goal.metric, "Claims paid");
    EXPECT_EQ(claims.goal.unit, "%");
    EXPECT_EQ(claims.goal.target, 85);
    EXPECT_EQ(claims.goal.baseline, 66);
    EXPECT_EQ(claims.goal.startDay, "2026-01-29");
    EXPECT_EQ(claims.goal.byDay, "2026-05-14");
    EXPECT_EQ(claims.goal.direction, FleetDirection::up);
    EXPECT_TRUE(claims.goal.plan.empty());
    EXPECT_EQ(claims.series,
              (std::vector<FleetPoint>{{"2026-01-29", 66}, {"2026-02-18", 65}, {"2026-03-10", 66}}));
    EXPECT_EQ(claims.current()->value, *claims.goal.baseline);

    const FleetRole& visits = samples[1];
    EXPECT_EQ(visits.id, "sample-visits");
    EXPECT_EQ(visits.name, "Visits a day");
    EXPECT_EQ(visits.goal.metric, "Visits");
    EXPECT_FALSE(visits.goal.unit);
    EXPECT_EQ(visits.goal.target, 100);
    EXPECT_EQ(visits.goal.baseline, 12);
    EXPECT_EQ(visits.goal.startDay, "2026-02-08");
    EXPECT_EQ(visits.goal.byDay, "2026-05-14");
    EXPECT_EQ(visits.series, (std::vector<FleetPoint>{{"2026-02-08", 12}, {"2026-02-23", 26}, {"2026-03-10", 38}}));

    for (const auto& sample : samples) {
        EXPECT_TRUE(sample.isSample);
        EXPECT_FALSE(sample.sentence);
        EXPECT_TRUE(sample.markers.empty());
        EXPECT_FALSE(sample.decision);
        EXPECT_TRUE(sample.workstreams.empty());
        EXPECT_FALSE(sample.updatedAt);
        EXPECT_FALSE(sample.topic);
        EXPECT_TRUE(sample.subgoals.empty());
        EXPECT_FALSE(sample.existing);
        EXPECT_TRUE(sample.metrics.empty());
        EXPECT_TRUE(sample.detail.empty());
        EXPECT_FALSE(sample.table);
        EXPECT_TRUE(sample.context.empty());
    }
}

TEST(FleetSamplesTest, UnreadableTodayDatesFromTheEpoch) {
    const auto samples = FleetSamples::goals("not a day");
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].goal.startDay, "1969-11-22");
    EXPECT_EQ(samples[0].goal.byDay, "1970-03-07");
    EXPECT_EQ(samples[0].series.back().day, "1970-01-01");
    EXPECT_EQ(samples[1].series.front().day, "1969-12-02");
}

}  // namespace
}  // namespace OstrelCore
