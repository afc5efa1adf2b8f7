#pragma once
// The small line charts of the goal views, computed once so that every view puts the same
// points at the same spots: a goal's actual and plan lines, today's mark, the target line,
// experiment markers and the date and value ticks; and the simpler line of one metric.
// Coordinates are unit coordinates that each view scales to its own size: x runs from 0 at the
// left edge of the time window to 1 at its right edge, y from 0 at the bottom of the value axis
// to 1 at its top, with room up to 1.1 above it. Which markers a goal's chart shows, and the
// caption of a lone experiment, are members of FleetRole (Fleet.h) computed in FleetChart.cpp.
#include "OstrelCore/Fleet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct FleetChart {
    struct Pt {
        double x = 0;
        double y = 0;
        bool operator==(const Pt&) const = default;
    };
    // An experiment marker: its label, else its id.
    struct Mark {
        std::string id;
        double x = 0;
        bool operator==(const Mark&) const = default;
    };
    // A date tick between the edges.
    struct Tick {
        double x = 0;
        std::string label;
        bool operator==(const Tick&) const = default;
    };
    // A value tick along the side.
    struct YTick {
        double y = 0;
        double value = 0;
        std::string label;
        bool operator==(const YTick&) const = default;
    };

    std::vector<Pt> actual;
    std::vector<Pt> plan;
    double todayX = 0;
    std::optional<double> planNow;
    std::optional<double> actualNow;
    double targetY = 0;
    std::vector<Mark> markers;
    std::string startLabel;
    std::string endLabel;  // "Goal · Mar 7", empty without a goal day
    double yMax = 1;       // the value at y = 1
    double yMin = 0;       // the value at y = 0
    std::vector<Tick> ticks;
    std::string endDayLabel;
    std::vector<YTick> yTicks;
    std::optional<std::string> axisUnit;

    bool operator==(const FleetChart&) const = default;

    // The chart of a goal on `today` ("yyyy-MM-dd"); none when today does not read as a day.
    static std::optional<FleetChart> of(const FleetRole& role, std::string_view today);

    // Round values from a multiple of a 1, 2, 2.5 or 5 step at or below `from` (0 when `from`
    // is 0 or below) up to `to`, in at most `maxSteps` steps, each rounded to six decimals.
    // An empty or unreadable range gives the single value `from`, or 0 for a negative one.
    static std::vector<double> niceTicks(double from, double to, int maxSteps);
    static std::vector<double> niceTicks(double top, int maxSteps) { return niceTicks(0, top, maxSteps); }
    // The value at the bottom of a value axis: 0, unless the lowest value stays at or above 40
    // percent of a positive top, when the axis starts at a round value a little below it.
    static double axisStart(double low, double top);
    // "1,500", "2.35": US English, at most two decimals.
    static std::string tickLabel(double value);
    // Money units print as amounts ("$1.5K"); any other unit leaves the plain label.
    static std::string tickLabel(double value, const std::optional<std::string>& unit);
};

// One metric's line: x from 0 on the first day to 1 on the last, y from `lo` to `hi`, a
// margin of 12 percent of the values' range kept below and above. Nothing is clamped.
struct FleetMetricChart {
    using Pt = FleetChart::Pt;

    std::vector<Pt> points;
    std::optional<double> targetY;
    double lo = 0;
    double hi = 1;

    bool operator==(const FleetMetricChart&) const = default;

    // None when the series is empty or any of its days does not read.
    static std::optional<FleetMetricChart> of(const FleetMetric& metric);
};

}  // namespace OstrelCore
