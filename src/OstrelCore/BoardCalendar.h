#pragma once
// The Gregorian calendar of a time zone, as far as the board's day rules need it.
#include "platform/Time.h"

#include <unicode/calendar.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

class BoardCalendar {
public:
    // The calendar of the named zone when it is a known identifier, else of this device's zone.
    static BoardCalendar inZone(const std::optional<std::string>& zone);
    static BoardCalendar utc() { return BoardCalendar("UTC"); }

    const std::string& zone() const { return zone_; }
    // Whether both instants fall on the same calendar day in the zone.
    bool isSameDay(platform::TimePoint a, platform::TimePoint b) const;
    // ICU's Gregorian calendar of the zone, for the rules that count days or format dates; none
    // when ICU cannot make it.
    std::unique_ptr<icu::Calendar> gregorian(const char* locale = "en_US") const;
    // The instant written with an ICU date pattern in US English, in this zone; empty when
    // ICU cannot make the formatter.
    std::string format(std::string_view pattern, platform::TimePoint time) const;

private:
    explicit BoardCalendar(std::string zone) : zone_(std::move(zone)) {}
    std::string zone_;
};

// An instant as ICU counts it (milliseconds since 1970), and back.
UDate icuDate(platform::TimePoint time);
platform::TimePoint fromICUDate(UDate date);

}  // namespace OstrelCore
