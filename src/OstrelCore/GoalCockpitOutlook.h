#pragma once
// The cockpit's forecast of one goal on a given day: the distance from today's plan, the days
// left, what is still needed by the due day and at what weekly pace, and a chart from the goal's
// start to the later of today and the due day. Pure, like the rest of the cockpit.
#include "OstrelCore/Fleet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::GoalCockpit {

// Horizontal positions are fractions of the chart's day range: 0 its first day, 1 its last.
// The three reach texts are all present or all absent.
struct Outlook {
    std::string big;
    std::string label;
    std::optional<std::string> gapText;   // "3 over plan", "on plan"
    std::optional<std::string> daysLeft;  // "1 day left", "12 days left"
    std::optional<std::string> due;
    std::vector<double> actual;
    std::vector<double> actualX;
    std::vector<double> planLine;
    std::vector<double> planX;
    double todayX = 0;
    std::optional<double> planToday;
    std::optional<std::string> planTodayText;  // "Plan 100"
    std::optional<std::string> deltaText;      // the signed difference from today's plan
    bool deltaBehind = false;                  // the difference lies on the goal's bad side
    double target = 0;
    std::vector<std::string> yAxis;  // bottom, middle, top
    double yLow = 0;
    double yHigh = 0;
    std::vector<std::string> axis;  // first, middle and last day
    std::vector<double> axisX;
    std::optional<std::string> reachLead;    // "To reach 100 by Mar 7:"
    std::optional<std::string> reachStrong;  // "40 more in 28 days"
    std::optional<std::string> reachTail;    // "." or ", about 10 a week."

    bool operator==(const Outlook&) const = default;
};

// `today` is a "yyyy-MM-dd" day text; one that does not read counts as day number 0.
Outlook outlook(const FleetRole& role, std::string_view today);

}  // namespace OstrelCore::GoalCockpit
