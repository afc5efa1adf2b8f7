#pragma once
// The goal shown as a cascade: the goal on top, its sub-goals below as strategies, each run by
// one or more agents. Behind the screens: the charts a strategy offers and the ones the person
// pinned (kept per goal and sub-goal in the user's settings store), the short texts of a strategy
// row, and the strategy's own slice of the goal's conversation. Everything but the two pin-storage
// operations is pure; those read and write the store the caller hands in.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalThread.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::GoalCascade {

// The id of the chart of a sub-goal's own progress.
inline constexpr std::string_view progressId = "_progress";

// One chart offered for a sub-goal, identified by `id`.
struct Chartable {
    std::string id;                   // the metric's id, or progressId
    std::string label;                // the chart's title
    std::string value;                // the latest value formatted, "—" without points
    std::optional<std::string> unit;
    std::string delta;                // "+2 vs last", "Flat vs last"; empty below two points
    std::vector<double> series;
    std::string from;                 // the first point's short day; empty without points
    std::string to;                   // the last point's short day; empty without points

    bool operator==(const Chartable&) const = default;
};

// The per-user settings store as far as the pins need it: JSON values by key.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<platform::Json> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, platform::Json value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// A metric name as a chart title: trimmed of spaces and tabs, first character upper-cased;
// "Progress" when nothing is left.
std::string label(std::string_view text);
Chartable chartable(const FleetMetric& metric);
// The sub-goal's progress chart (when it has a series), then its metrics that have points.
std::vector<Chartable> chartables(const FleetSubGoal& sub);
// The charts of the pinned ids, in pin order; ids whose chart is gone are skipped.
std::vector<Chartable> pinned(const std::vector<std::string>& ids, const FleetSubGoal& sub);
// The charts not pinned yet, in chart order.
std::vector<Chartable> addable(const std::vector<std::string>& ids, const FleetSubGoal& sub);

// "goalCascade.charts.v1.<goal id>.<sub-goal id>".
std::string pinsKey(std::string_view role, std::string_view sub);
// Empty when nothing is stored or the entry is not a list of texts.
std::vector<std::string> loadPins(std::string_view role, std::string_view sub, const Settings& defaults);
// Repeated ids are dropped (first kept); an empty list removes the entry.
void savePins(const std::vector<std::string>& ids, std::string_view role, std::string_view sub, Settings& defaults);

// The first workstream's name, else the sub-goal's name with " agent".
std::string agentName(const FleetSubGoal& sub);
// The first workstream's name with its schedule's cadence, else the sub-goal's name with " agent".
std::string subline(const FleetSubGoal& sub);
// The non-empty texts joined with " · ".
std::string goalLine(std::string_view value, std::string_view status);
// Whether the sub-goal's strategy card has something for the person.
bool needsYou(const FleetSubGoal& sub, platform::TimePoint now, const BoardCalendar& cal);
// The latest readable update time of the sub-goal and its workstreams.
std::optional<platform::TimePoint> updated(const FleetSubGoal& sub);

// The parts of a conversation once Claude's replies inherit the part of the message they answer,
// else of the person's latest message in the same topic. Parts given on their own stay.
std::map<std::string, GoalPart> effectiveParts(const std::vector<GoalThreadEntry>& entries,
                                               const std::map<std::string, GoalPart>& parts);
// The messages of the goal's conversation that belong to the sub-goal `sub` or its workstreams,
// oldest first.
std::vector<BoardMessage> strategyThread(const BoardItem& topic, const std::vector<BoardItem>& items,
                                         const FleetRole& role, std::string_view sub);
// A reply's text without its leading "<strategy> · " label (plain or bold); the whole text when
// nothing would be left.
std::string displayText(std::string_view text, std::string_view strategy);
// Whether an "about:" quote only points at the strategy already shown or one of its workstreams.
bool isRedundantAbout(const std::optional<std::string>& src, std::string_view strategyKey);

}  // namespace OstrelCore::GoalCascade
