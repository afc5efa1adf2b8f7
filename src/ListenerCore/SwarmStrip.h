#pragma once
// Which agents the agents strip shows and where: the agent records picked out of a topic's
// background activity (finished ones kept for a while beside running ones, and briefly after all
// work has ended), ordered and turned into the tracker's inputs; the marks laid out in one or two
// rows; whether the running agents have gone silent; and the strip's spoken summary.
#include "ListenerCore/ActivityItem.h"
#include "ListenerCore/SwarmAgent.h"
#include "platform/Time.h"

#include <string>
#include <vector>

namespace ListenerCore::SwarmStrip {

inline constexpr double dot = 8;     // diameter of a mark, points
inline constexpr double pitch = 13;  // between neighbouring mark centres, points
inline constexpr double pad = 6;     // margin around the marks, points
inline constexpr int maxDots = 12;   // most marks shown
inline constexpr int oneLine = 6;    // most marks in a single row
inline constexpr double finishedKeep = 1200;  // seconds a finished agent stays beside active ones
inline constexpr double doneLinger = 90;      // seconds the strip stays after the last finish, none active
inline constexpr double staleAfter = 1200;    // seconds without a report before a running agent is stale

// The box around the marks, without the margin.
struct Layout {
    int shown = 0;  // marks drawn
    int cols = 0;
    int rows = 0;
    double width = 0;   // points
    double height = 0;  // points

    double canvasWidth() const { return width + 2 * pad; }
    double canvasHeight() const { return height + 2 * pad; }
    bool operator==(const Layout&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// Up to six marks in one row; seven or more in two rows, at most twelve in all.
Layout layout(int count);
// The centre of mark `index` in canvas points: the first row fills left to right, then the second.
Point center(int index, const Layout& layout);
// The agents to show, as the tracker's inputs, oldest start first.
std::vector<SwarmInput> inputs(const std::vector<ActivityItem>& items, platform::TimePoint now);
// Those of `inputs` that are running, in the same order.
std::vector<SwarmInput> rowInputs(const std::vector<ActivityItem>& items, platform::TimePoint now);
// Whether every running agent has been silent for longer than `staleAfter`; false when none runs.
bool isStale(const std::vector<SwarmInput>& inputs, platform::TimePoint now);
// "3 agents: 1 running, 1 done, 0 waiting for you, 0 failed, 1 idle".
std::string spoken(const std::vector<SwarmInput>& inputs);

}  // namespace ListenerCore::SwarmStrip
