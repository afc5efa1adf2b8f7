#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetWorkstream.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

const std::string minus = "\u2212";

FleetMetric metric(std::vector<double> values, FleetDirection direction = FleetDirection::up,
                   std::optional<std::string> unit = std::nullopt, std::optional<double> target = std::nullopt) {
    FleetMetric m;
    m.unit = std::move(unit);
    m.direction = direction;
    m.target = target;
    int day = 1;
    for (const double value : values) m.series.push_back({"2025-03-0" + std::to_string(day++), value});
    return m;
}

TEST(FleetMetricTextTest, LatestValueAndChange) {
    const auto up = metric({10, 12});
    EXPECT_EQ(up.current(), (FleetPoint{"2025-03-02", 12}));
    EXPECT_EQ(up.delta(), 2);
    EXPECT_EQ(up.deltaIsGood(), true);
    EXPECT_EQ(up.deltaText(), "+2");
    EXPECT_EQ(metric({10, 12}, FleetDirection::down).deltaIsGood(), false);
    EXPECT_EQ(metric({12, 10}, FleetDirection::down).deltaIsGood(), true);
    EXPECT_EQ(metric({12, 10}).deltaText(), minus + "2");

    const auto still = metric({5, 5.0000005});
    EXPECT_FALSE(still.deltaIsGood());
    EXPECT_EQ(still.deltaText(), "0");
    EXPECT_TRUE(still.delta());

    for (const auto& few : {metric({}), metric({7})}) {
        EXPECT_FALSE(few.delta());
        EXPECT_FALSE(few.deltaIsGood());
        EXPECT_FALSE(few.deltaText());
    }
    EXPECT_FALSE(metric({}).current());
}

TEST(FleetMetricTextTest, MeetsTarget) {
    struct Case {
        FleetMetric metric;
        std::optional<bool> expected;
    };
    const std::vector<Case> cases{
        {metric({5, 3}, FleetDirection::down, std::nullopt, 3), true},
        {metric({3.1}, FleetDirection::down, std::nullopt, 3), false},
        {metric({2.9}, FleetDirection::up, std::nullopt, 3), false},
        {metric({3}, FleetDirection::up, std::nullopt, 3), true},
        {metric({2.9}), std::nullopt},
        {metric({}, FleetDirection::up, std::nullopt, 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.metric.meetsTarget(), c.expected);
}

TEST(FleetMetricTextTest, FormatFollowsTheMetricsOwnPrecision) {
    struct Case {
        std::vector<double> values;
        std::optional<double> target;
        double x;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{0.031, 0.029}, std::nullopt, 0.0314, "0.03"},
        {{12.5, 40}, std::nullopt, 0.0314, "0.0"},
        {{150.5, 98}, std::nullopt, 0.0314, "0.03"},
        {{3, 4}, std::nullopt, 0.0314, "0.03"},
        {{3, 4}, std::nullopt, 1234.4, "1,234"},
        {{}, std::nullopt, 2.25, "2.3"},
        {{3, 4}, 4.5, 1234.4, "1234.40"},  // a fractional target counts
        {{3, 4}, -50.5, 7, "7.0"},         // by absolute size
        {{150.5}, std::nullopt, 12.5, "13"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metric(c.values, FleetDirection::up, std::nullopt, c.target).format(c.x), c.expected) << c.x;
    }
    // Money keeps its prefix and compaction whatever the precision of the values.
    EXPECT_EQ(metric({0.5}, FleetDirection::up, "USD").format(1500), "US$1.5K");
    EXPECT_EQ(metric({0.5}, FleetDirection::up, "$k").format(-2.5), minus + "$2.5K");
}

TEST(FleetMetricTextTest, DisplayWithUnit) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"%", "50%"}, {"hrs", "50 hrs"}, {"USD", "US$50"}, {std::nullopt, "50"}, {"", "50 "}, {" % ", "50  % "},
    };
    for (const auto& [unit, expected] : cases) {
        EXPECT_EQ(metric({1, 2}, FleetDirection::up, unit).display(50), expected) << unit.value_or("(none)");
    }
    EXPECT_EQ(metric({0.5, 0.25}, FleetDirection::up, "%").display(0.314), "0.31%");
}

TEST(FleetMetricTextTest, DeltaTextAtTheMetricsPrecision) {
    EXPECT_EQ(metric({1000, 2500}, FleetDirection::up, "USD").deltaText(), "+US$1.5K");
    EXPECT_EQ(metric({2500, 1000}, FleetDirection::up, "USD").deltaText(), minus + "US$1.5K");
    EXPECT_EQ(metric({0.031, 0.029}, FleetDirection::up, "%").deltaText(), minus + "0.00");
    EXPECT_EQ(metric({12.5, 40}, FleetDirection::up, "hrs").deltaText(), "+27.5");
    EXPECT_EQ(metric({5, 5.000002}).deltaText(), "+0.00");
}

FleetProposal proposal(std::string title, std::string ask) {
    FleetProposal p;
    p.title = std::move(title);
    p.ask = std::move(ask);
    p.agents = {{"Keeper", "churn"}};
    return p;
}

TEST(FleetMetricTextTest, SetAsideProposalsStayHidden) {
    const auto retention = proposal("Retention", "Add a goal?");
    EXPECT_EQ(retention.notNowKey(), "Retention\x1F" "Add a goal?");
    EXPECT_FALSE(FleetProposal::shown(retention, {retention.notNowKey()}));
    EXPECT_EQ(FleetProposal::shown(retention, {proposal("Retention", "Another ask?").notNowKey()}), retention);
    EXPECT_EQ(FleetProposal::shown(retention, {}), retention);
    // The separator keeps a title ending in the ask's start apart from a shifted split.
    EXPECT_NE(proposal("a", "bc").notNowKey(), proposal("ab", "c").notNowKey());
    EXPECT_FALSE(FleetProposal::shown(std::nullopt, {retention.notNowKey()}));
}

}  // namespace
}  // namespace OstrelCore
