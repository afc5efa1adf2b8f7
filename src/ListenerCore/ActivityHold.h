#pragma once
// Keeps activity that vanished from the listeners' report on screen for a grace period, as it
// was last seen, so that a record does not flicker away between two reports; and never lets an
// older version of a record replace the one already shown.
#include "ListenerCore/ActivityFile.h"

#include <map>
#include <string>

namespace ListenerCore {

class ActivityHold {
public:
    static constexpr double grace = 120;  // seconds; what the application passes

    // Settles a fresh per-topic report against what the hold showed before and returns each
    // topic's records (present or still in their grace period) in display order; topics without
    // records are left out. Time passes for the hold only through `now`.
    ActivityByTopic apply(const ActivityByTopic& input, platform::TimePoint now, double grace);

private:
    struct Seen {
        ActivityItem item;                               // the version shown
        std::optional<platform::TimePoint> missingSince;  // when a report first lacked it
    };
    // Topic id to item id to record; no topic maps to an empty map.
    std::map<std::string, std::map<std::string, Seen>> seen;
};

}  // namespace ListenerCore
