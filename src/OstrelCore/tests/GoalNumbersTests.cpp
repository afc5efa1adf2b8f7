#include "OstrelCore/GoalNumbers.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;

const std::string minus = "\u2212";
const std::string nbsp = "\u00A0";

TEST(FleetDayTest, DayNumbersCountFromTheEpochBothWays) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"1970-01-01", 0},       {"1970-01-02", 1},  {"1969-12-31", -1},
        {"2025-03-07", 20154},   {"2024-02-29", 19782},
        {"2025-13-01", std::nullopt}, {"2025-02-30", std::nullopt}, {"2025-03-07T10:00", std::nullopt},
        {"", std::nullopt},      {"soon", std::nullopt}, {"2025-03-07 ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(FleetDay::number(text), expected) << text;
}

TEST(FleetDayTest, DayTextsRoundTripThroughNumbers) {
    EXPECT_EQ(FleetDay::string(0), "1970-01-01");
    EXPECT_EQ(FleetDay::string(20154), "2025-03-07");
    EXPECT_EQ(FleetDay::string(-1), "1969-12-31");
    for (std::int64_t n : {-400, -1, 0, 59, 20154, 30000}) EXPECT_EQ(FleetDay::number(FleetDay::string(n)), n) << n;
}

TEST(FleetDayTest, TheSharedParserServesManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (std::int64_t n = t * 1000; n < t * 1000 + 500; ++n) {
                if (FleetDay::number(FleetDay::string(n)) != n) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(FleetDayTest, ShortAndLongFormsLeaveNonDaysAlone) {
    EXPECT_EQ(FleetDay::shortText("2025-03-07"), "Mar 7");
    EXPECT_EQ(FleetDay::longText("2025-03-07"), "Mar 7, 2025");
    EXPECT_EQ(FleetDay::shortText("2025-12-25"), "Dec 25");
    EXPECT_EQ(FleetDay::shortText("soon"), "soon");
    EXPECT_EQ(FleetDay::longText("soon"), "soon");
    EXPECT_EQ(FleetDay::longText("2025-13-01"), "2025-13-01");
}

TEST(FleetDayTest, TodayFollowsTheZonesMidnight) {
    const auto noon = at("2025-03-07T12:00:00Z");
    EXPECT_EQ(FleetDay::today(std::string("Pacific/Auckland"), noon), "2025-03-08");
    EXPECT_EQ(FleetDay::today(std::string("America/Los_Angeles"), at("2025-03-07T05:00:00Z")), "2025-03-06");
    EXPECT_EQ(FleetDay::today(std::string("UTC"), noon), "2025-03-07");
    EXPECT_EQ(FleetDay::today(std::string("Not/AZone"), noon), FleetDay::today(std::nullopt, noon));
}

TEST(FleetFormatTest, PlainNumbers) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"},         {0.04, "0.04"},    {0.004, "0.00"}, {0.05, "0.1"},      {2, "2"},
        {2.25, "2.3"},    {9.96, "10"},      {12.5, "13"},    {10.45, "11"},      {1234.4, "1,234"},
        {-3.14, "-3.1"},  {-1234, "-1,234"}, {3.14, "3.1"},   {-0.0, "0"},        {1234567, "1,234,567"},
        {-0.04, "-0.04"}, {9.94, "9.9"},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(FleetFormat::number(x), expected) << x;
}

TEST(FleetFormatTest, SignedChangesUseTheMinusSign) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.04, "0"},  {0.95, "+1"},         {-0.5, minus + "0.5"}, {2.6, "+3"},
        {0.26, "+0.3"}, {-1500.2, minus + "1,500"}, {0, "0"}, {-0.04, "0"},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(FleetFormat::signedChange(x), expected) << x;
}

TEST(FleetFormatTest, MoneyUnits) {
    using Money = FleetFormat::Money;
    const std::vector<std::pair<std::optional<std::string>, std::optional<Money>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"usd", std::nullopt},
        {"%", std::nullopt},
        {"EURO", std::nullopt},
        {"hrs", std::nullopt},
        {" USD ", Money{"US$", 1}},
        {"\tUSD\u00A0", Money{"US$", 1}},
        {"US$", Money{"US$", 1}},
        {"$k", Money{"$", 1000}},
        {"$ K", Money{"$", 1000}},
        {"MXN m", Money{"MXN ", 1000000}},
        {"MX$", Money{"MX$", 1}},
        {"€M", Money{"€", 1000000}},
        {"EUR", Money{"€", 1}},
        {"GBP", Money{"£", 1}},
        {"£k", Money{"£", 1000}},
        {"$kk", std::nullopt},
    };
    for (const auto& [unit, expected] : cases) EXPECT_EQ(FleetFormat::money(unit), expected) << unit.value_or("(none)");
}

TEST(FleetFormatTest, AmountsCompactMoneyWithThousandsAndMillions) {
    struct Case {
        double x;
        std::optional<std::string> unit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {999, "$", "$999"},
        {999.6, "$", "$1,000"},
        {9960, "$", "$10K"},
        {1500, "USD", "US$1.5K"},
        {25000, "$", "$25K"},
        {999499, "$", "$999K"},
        {999500, "$", "$1M"},
        {1234567, "€", "€1.23M"},
        {-2.5, "$k", minus + "$2.5K"},
        {42, "MXN", "MXN 42"},
        {2.5, "$M", "$2.5M"},
        {12.5, "%", "13%"},
        {3.14, "hrs", "3.1"},
        {1500, std::nullopt, "1,500"},
    };
    for (const auto& c : cases) EXPECT_EQ(FleetFormat::amount(c.x, c.unit), c.expected) << c.x << " " << c.unit.value_or("");
}

TEST(FleetFormatTest, ValuesCarryTheirUnit) {
    struct Case {
        double x;
        std::optional<std::string> unit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1500, "", "1,500"},        {1500, std::nullopt, "1,500"}, {50, "%", "50%"},
        {1500, "$", "$1.5K"},       {3.14, "hrs", "3.1 hrs"},     {12, " kg", "12  kg"},
        {-7, "USD", minus + "US$7"},
    };
    for (const auto& c : cases) EXPECT_EQ(FleetFormat::value(c.x, c.unit), c.expected) << c.x;
}

TEST(FleetFormatTest, KeepDatesBindsOnlyTheBlanksInsideDates) {
    EXPECT_EQ(FleetFormat::keepDates("Due Mar 7, 2025 or Apr 10 2026"),
              "Due Mar" + nbsp + "7," + nbsp + "2025 or Apr" + nbsp + "10" + nbsp + "2026");
    for (const std::string text : {"due mar 7, 2025", "Mar 7, 25", "no dates here", "", "March 7, 2025"})
        EXPECT_EQ(FleetFormat::keepDates(text), text);
}

}  // namespace
}  // namespace OstrelCore
