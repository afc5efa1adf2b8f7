#pragma once
// The goal cockpit, the screen of one goal: its headline number over the big chart, its metric
// tiles and the lines about the context the person saved for the agents. Every operation is a
// pure function of the goal and the day passed in; nothing reads a clock.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetRuns.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::GoalCockpit {

// One day of an agent's run strip.
enum class Cell { ran, missed, none };

// The headline number of a goal and the data of its big chart. Horizontal positions are
// fractions of the chart's day range: 0 its first day, 1 its last.
struct Number {
    std::string big;                  // the latest value, or "—" without data
    std::string label;                // "of 500 Sign-ups"
    std::optional<std::string> plan;  // "Plan says 13 by today"
    std::optional<std::string> due;   // "due Mar 7"
    std::vector<double> actual;
    std::vector<double> actualX;
    std::vector<double> planLine;
    std::vector<double> planX;
    std::vector<std::string> axis;  // five day labels, left to right

    bool operator==(const Number&) const = default;
};

// One metric tile, identified by `id`.
struct Metric {
    std::string id;
    std::string label;
    std::string value;                // "—" without points
    std::optional<std::string> unit;  // absent without points
    FleetTrendDir dir = FleetTrendDir::flat;
    std::string delta;  // "Flat", a signed amount, or empty with fewer than two points
    std::vector<double> series;

    bool operator==(const Metric&) const = default;
};

// `today` is a "yyyy-MM-dd" day text; the goal's numbers roll up from its sub-goals for it.
Number number(const FleetRole& role, std::string_view today);
Metric metric(const FleetMetric& m);
// "nothing saved yet", "3 saved".
std::string contextLine(const std::vector<FleetContextItem>& items);
// "Not read by any agent", "Read by Scout, Writer".
std::string readBy(const FleetContextItem& item);

// Shared with the outlook: the first present of the goal's start day, the first day of the
// goal's own series, the first day of the rolled-up series, and `today`.
std::string startDayText(const FleetRole& role, const FleetRole& rolled, std::string_view today);
// The goal's metric name with spaces and tabs trimmed (line breaks kept).
std::string metricName(const FleetGoal& goal);

}  // namespace OstrelCore::GoalCockpit
