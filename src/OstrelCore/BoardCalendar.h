#pragma once
// The Gregorian calendar of a time zone, as far as the board's day rules need it.
#include "platform/Time.h"

#include <optional>
#include <string>

namespace OstrelCore {

class BoardCalendar {
public:
    // The calendar of the named zone when it is a known identifier, else of this device's zone.
    static BoardCalendar inZone(const std::optional<std::string>& zone);
    static BoardCalendar utc() { return BoardCalendar("UTC"); }

    const std::string& zone() const { return zone_; }
    // Whether both instants fall on the same calendar day in the zone.
    bool isSameDay(platform::TimePoint a, platform::TimePoint b) const;

private:
    explicit BoardCalendar(std::string zone) : zone_(std::move(zone)) {}
    std::string zone_;
};

}  // namespace OstrelCore
