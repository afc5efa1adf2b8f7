#pragma once
// The small records that hang off the goal tree: a sub-goal's trend, a workstream's run
// schedule with its history, and a goal's saved context. Their texts are trimmed before the
// empty test, and a list with one element of another JSON type reads as an empty list.
#include "OstrelCore/FleetRecords.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace OstrelCore {

enum class FleetTrendDir { up, down, flat };
enum class FleetRunOutcome { ok, missed, failed, running };
enum class FleetContextKind { x, link, note, file };

std::string toString(FleetTrendDir dir);
std::string toString(FleetRunOutcome outcome);
std::string toString(FleetContextKind kind);
// Exactly the JSON text of a case (case-sensitive), else absent.
std::optional<FleetTrendDir> fleetTrendDirFromString(std::string_view text);
std::optional<FleetRunOutcome> fleetRunOutcomeFromString(std::string_view text);
std::optional<FleetContextKind> fleetContextKindFromString(std::string_view text);

// Which way a sub-goal's figure moves.
struct FleetTrend {
    FleetTrendDir dir = FleetTrendDir::flat;
    std::string text;            // trimmed
    std::vector<double> series;  // finite values only

    static std::optional<FleetTrend> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(dir, text, series); }
    bool operator==(const FleetTrend& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// One entry of a schedule's history.
struct FleetRun {
    std::string at;  // a time text, exactly as stored
    FleetRunOutcome outcome = FleetRunOutcome::ok;
    std::optional<std::string> note;  // trimmed, never empty

    // Absent when the value is not an object or has no text under "at".
    static std::optional<FleetRun> fromJson(const platform::Json& json);
    std::optional<platform::TimePoint> date() const;
    auto fields() const { return std::tie(at, outcome, note); }
    bool operator==(const FleetRun& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A workstream's run schedule. It has no JSON object of its own: its five values sit in the
// workstream's object.
struct FleetSchedule {
    std::optional<std::string> cadence;
    std::optional<std::string> lastRun;
    std::optional<std::string> nextRun;
    std::int64_t missed = 0;     // never below 0
    std::vector<FleetRun> runs;  // newest first as read; kept in the order given here

    FleetSchedule() = default;
    FleetSchedule(std::optional<std::string> cadence, std::optional<std::string> lastRun,
                  std::optional<std::string> nextRun, std::int64_t missed, std::vector<FleetRun> runs);

    // No schedule when there is no text, no missed run and no run; otherwise the runs sorted
    // newest first, runs whose time does not read last in their stored order.
    static std::optional<FleetSchedule> decode(std::optional<std::string> cadence, std::optional<std::string> lastRun,
                                               std::optional<std::string> nextRun, std::optional<std::int64_t> missed,
                                               std::vector<FleetRun> runs);
    // The last run's time, else the time of the newest run that ended ok or is running.
    std::optional<platform::TimePoint> lastDate() const;

    auto fields() const { return std::tie(cadence, lastRun, nextRun, missed, runs); }
    bool operator==(const FleetSchedule& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// One saved link or note of a goal.
struct FleetContextItem {
    std::string id;  // the text when no id is given
    FleetContextKind kind = FleetContextKind::note;
    std::optional<std::string> who;
    std::string text;
    std::optional<std::string> url;
    std::vector<std::string> readBy;  // agents that have read it, in stored order

    static std::optional<FleetContextItem> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(id, kind, who, text, url, readBy); }
    bool operator==(const FleetContextItem& other) const { return FleetEqual::same(fields(), other.fields()); }
};

}  // namespace OstrelCore
