#pragma once
// When a device must publish its listener presence again: at once when the state or its since
// time changes, every 90 seconds while nothing changes, and exactly once when the listener goes
// off. Its owner asks `due`, publishes, and records a successful publication with `sent`.
#include "ListenerCore/ListenerTypes.h"

#include <optional>

namespace ListenerCore {

class ListenerPublishGate {
public:
    const std::optional<ListenerState>& lastState() const { return lastState_; }  // absent before the first publication
    const std::optional<platform::TimePoint>& lastSince() const { return lastSince_; }
    const std::optional<platform::TimePoint>& lastAt() const { return lastAt_; }

    // Whether the presence for `status` must be published now. An off status is due only right
    // after a live one was published, so a first publication is never an off one.
    bool due(const ListenerStatus& status, platform::TimePoint now) const;
    // Records that the presence for `status` was published at `now`.
    void sent(const ListenerStatus& status, platform::TimePoint now);

    bool operator==(const ListenerPublishGate&) const = default;

private:
    std::optional<ListenerState> lastState_;
    std::optional<platform::TimePoint> lastSince_;
    std::optional<platform::TimePoint> lastAt_;
};

}  // namespace ListenerCore
