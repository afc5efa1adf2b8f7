#pragma once
// One compact row per mission in the missions list: the status label and tone, one short fact,
// and a small figure on the right, read from the overview's drawable blocks: a sparkline of the
// main chart against its plan, a progress ring, a bare number with its goal, or an action key.
#include "OstrelCore/Mission.h"
#include "OstrelCore/MissionCard.h"
#include "OstrelCore/MissionTone.h"
#include "OstrelCore/MissionViews.h"
#include "OstrelCore/OverviewBlock.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OstrelCore {

struct MissionListFigure {
    // A point scaled into the unit square; y grows upward.
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Spark {
        std::vector<Point> actual;
        std::vector<Point> plan;  // empty when the plan does not cover the actual range
        bool operator==(const Spark&) const = default;
    };
    struct Ring {
        double fraction = 0;  // between 0 and 1
        bool operator==(const Ring&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Visual = std::variant<None, Spark, Ring>;

    Visual visual = None{};
    std::optional<std::string> number;   // already formatted
    std::optional<std::string> goal;     // already formatted
    std::optional<std::string> keyText;  // an action key shown instead of a figure
    bool keyIsAction = false;

    // "30 / 40", the number alone, or none.
    std::optional<std::string> figureText() const;
    bool operator==(const MissionListFigure&) const = default;
};

struct MissionListRow {
    std::string label;
    MissionTone tone = MissionTone::Neutral;
    std::string fact;  // may be empty
    MissionListFigure figure;

    std::string line() const;
    bool operator==(const MissionListRow&) const = default;
};

namespace MissionList {

using Points = std::vector<std::array<double, 2>>;

// A sparkline covers at most the last 14 days of a day-based chart, else the last 14 points.
inline constexpr int sparkDays = 14;

// The caller passes the status line from MissionViews::rowLine and the card from
// MissionViews::openCard; hisTurn is accepted and not used.
MissionListRow row(const Mission& mission, const MissionStatusLine& status, bool hisTurn,
                   const std::optional<MissionCard>& openCard);
MissionListFigure figure(const Mission& mission, const std::vector<OverviewBlock>& blocks, bool hisTurn,
                         const std::optional<MissionCard>& openCard);
MissionListFigure::Visual spark(const OverviewBlock::Line& line);
// How far the actual series is behind its plan, with the unit ("120 leads").
std::optional<std::string> planGap(const std::vector<OverviewBlock>& blocks);
std::optional<OverviewSeries> actualSeries(const OverviewBlock::Line& line);
std::optional<OverviewSeries> planSeries(const OverviewBlock::Line& line);
// The plan's value at x; the points are sorted by x and not empty.
double interpolate(const Points& points, double x);
// "1,235", "12.3", "7"; "—" for a value that is not finite.
std::string format(double value);
std::string firstSentence(std::string_view text);

}  // namespace MissionList

}  // namespace OstrelCore
