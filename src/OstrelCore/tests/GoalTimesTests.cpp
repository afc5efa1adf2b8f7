#include "OstrelCore/GoalTimes.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;
using namespace std::chrono_literals;

const BoardCalendar utc = BoardCalendar::utc();

TEST(GoalCockpitTimesTest, ParseReadsBothStampFormsAndBareDaysAtNoon) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"2026-03-04", "2026-03-04T12:00:00Z"},
        {"2026-03-04T10:20:30.250Z", "2026-03-04T10:20:30.250Z"},
        {"2026-03-04T10:20:30+01:00", "2026-03-04T09:20:30Z"},
        {"2026-03-04T10:20:30Z", "2026-03-04T10:20:30Z"},
        {"2026-03-04T10:20:30.5-02:00", "2026-03-04T12:20:30.500Z"},
        {"2026-3-4", std::nullopt},
        {" 2026-03-04", std::nullopt},
        {"2026-03-04 ", std::nullopt},
        {"2026-13-04", std::nullopt},
        {"every Monday", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = GoalCockpit::parse(text);
        if (expected) {
            ASSERT_TRUE(parsed) << *text;
            EXPECT_EQ(*parsed, at(*expected)) << *text;
        } else {
            EXPECT_FALSE(parsed) << text.value_or("(none)");
        }
    }
}

TEST(GoalCockpitTimesTest, AgoTextSteps) {
    const auto now = at("2025-03-07T18:00:00Z");  // a Friday
    struct Case {
        std::chrono::duration<double> before;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {-300s, "just now"},          {0s, "just now"},         {59.9s, "just now"},
        {60s, "1 min ago"},           {3599s, "59 min ago"},    {3600s, "1 h ago"},
        {17h + 59min, "17 h ago"},    {20h, "yesterday"},       {5 * 24h, "Sun"},
        {6 * 24h, "Mar 1"},           {40 * 24h, "Jan 26"},
    };
    for (const auto& c : cases) {
        const auto moment = now - std::chrono::duration_cast<platform::Clock::duration>(c.before);
        EXPECT_EQ(GoalCockpit::agoText(moment, now, utc), c.expected) << c.before.count();
    }
}

TEST(GoalCockpitTimesTest, AgoTextCountsDaysInTheCalendarsZone) {
    const auto now = at("2025-03-07T01:00:00Z");
    const auto lateYesterday = at("2025-03-06T23:00:00Z");
    EXPECT_EQ(GoalCockpit::agoText(lateYesterday, now, utc), "yesterday");
    // In Madrid both moments fall on the 7th (00:00 and 02:00), so it is hours ago.
    EXPECT_EQ(GoalCockpit::agoText(lateYesterday, now, BoardCalendar::inZone(std::string("Europe/Madrid"))), "2 h ago");
}

TEST(GoalCockpitTimesTest, NextTextSteps) {
    const auto now = at("2025-03-07T08:00:00Z");  // a Friday
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"every Monday", "every Monday"},
        {"2025-03-07T08:00:00Z", "overdue"},
        {"2025-03-06T08:00:00Z", "overdue"},
        {"2025-03-07T09:30:00Z", "in 1 h 30 min"},
        {"2025-03-07T08:00:20Z", "in 1 min"},
        {"2025-03-07T21:05:00Z", "today 9:05 PM"},
        {"2025-03-08T09:05:00Z", "tomorrow 9:05 AM"},
        {"2025-03-10T09:05:00Z", "Mon 9:05 AM"},
        {"2025-03-20", "Mar 20"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GoalCockpit::nextText(text, now, utc), expected) << text.value_or("(none)");
}

TEST(GoalCockpitTimesTest, NextTextNamesTomorrowEvenWithinTwelveHours) {
    const auto lateEvening = at("2025-03-07T23:00:00Z");
    EXPECT_EQ(GoalCockpit::nextText(std::string("2025-03-08T01:00:00Z"), lateEvening, utc), "tomorrow 1:00 AM");
}

TEST(GoalCockpitTimesTest, Durations) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "1 min"},    {89, "1 min"},      {90, "2 min"},     {3540, "59 min"},  {3600, "1 h"},
        {3660, "1 h 1 min"}, {3570, "1 h"},  {86399, "1 d"},    {86400, "1 d"},    {172799, "2 d"},
        {-500, "1 min"}, {7170, "2 h"},      {5400, "1 h 30 min"},
    };
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(GoalCockpit::duration(seconds), expected) << seconds;
}

TEST(GoalCockpitTimesTest, DaysBetweenCalendarDaysNeverNegative) {
    const auto lateMonday = at("2025-03-03T23:30:00Z");
    const auto earlyTuesday = at("2025-03-04T00:30:00Z");
    EXPECT_EQ(GoalCockpit::days(lateMonday, earlyTuesday, utc), 1);
    EXPECT_EQ(GoalCockpit::days(earlyTuesday, lateMonday, utc), 0);
    EXPECT_EQ(GoalCockpit::days(lateMonday, at("2025-03-13T00:00:00Z"), utc), 10);
    // In Madrid both moments are on Tuesday.
    EXPECT_EQ(GoalCockpit::days(lateMonday, earlyTuesday, BoardCalendar::inZone(std::string("Europe/Madrid"))), 0);
}

TEST(GoalCockpitTimesTest, FormatsInTheCalendarsZone) {
    const auto moment = at("2025-03-14T09:05:00Z");
    EXPECT_EQ(GoalCockpit::fmt("EEE h:mm a", moment, utc), "Fri 9:05 AM");
    EXPECT_EQ(GoalCockpit::fmt("h:mm a", moment, BoardCalendar::inZone(std::string("America/New_York"))), "5:05 AM");
    EXPECT_EQ(GoalCockpit::fmt("MMM d", moment, utc), "Mar 14");
}

}  // namespace
}  // namespace OstrelCore
