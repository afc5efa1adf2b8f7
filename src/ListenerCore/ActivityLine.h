#pragma once
// What the screens say about a topic's activity records: one short line with a tone, the rows of
// the behind-the-scenes popover, the failures that still count, and which agent records are one job.
#include "ListenerCore/ActivityItem.h"

#include <optional>
#include <string>
#include <vector>

namespace ListenerCore {

enum class ActivityTone { working, needsYou, failed, done };
std::string toString(ActivityTone tone);

struct ActivityLine {
    static constexpr double doneHold = 90;      // seconds a summarised done record still gives "Done"
    static constexpr double failedHold = 1800;  // seconds a failure stays recent
    static constexpr int maxRows = 6;           // rows of the popover before it scrolls

    ActivityTone tone = ActivityTone::working;
    std::string label;   // "Working", "Failed" or "Done"
    std::string detail;  // a count, a name with its running time, a plan step or a summary
    int count = 0;       // every record the line was made from, finished ones included

    // The label and the detail, the non-empty ones, joined by " · ".
    std::string text() const;
    bool operator==(const ActivityLine&) const = default;

    // "0 min" … "59 min", "1 h", "1 h 05": whole minutes of a finite, non-negative span.
    static std::string minutes(double seconds);
    // Whether two titles name one job (their leading words agree; see OstrelCore's isSameJob).
    static bool isSameJob(const std::string& a, const std::string& b);
    // The first record of each job, in input order; records with one id are one job too.
    static std::vector<ActivityItem> distinctJobs(const std::vector<ActivityItem>& items);
    // Failures that ended less than `failedHold` ago, not before `quietSince`, and after which
    // nothing of the list has started; in input order.
    static std::vector<ActivityItem> recentFailures(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                                    const std::optional<platform::TimePoint>& quietSince);
    // The topic's line, or absent when there is nothing to say. `row` asks for the compact form
    // of a list row ("1 agent" rather than the agent's name and running time).
    static std::optional<ActivityLine> resolve(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                               const std::optional<platform::TimePoint>& quietSince, bool row);
    // Every record but done and stopped ones that ended `beat` seconds or more ago, in display order.
    static std::vector<ActivityItem> popoverRows(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                                 double beat);
};

}  // namespace ListenerCore
