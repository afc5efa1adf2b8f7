#pragma once
// When the banner that says the listener is down may appear: only after the listener has been
// down for 20 seconds without a break, so that a session restarting does not flash it. Its owner
// keeps one gate for its lifetime and feeds it every polled status.
#include "ListenerCore/ListenerTypes.h"

#include <optional>

namespace ListenerCore {

class ListenerBannerGate {
public:
    static constexpr double grace = 20;  // seconds

    // When the gate started to count the listener as down; absent while the status is fine.
    const std::optional<platform::TimePoint>& offSince() const { return offSince_; }

    // Feeds one polled status; whether the banner shows now. On the very first look the count
    // starts when the status says the listener was last seen, so a listener that was down
    // before the owner started shows its banner at once.
    bool update(const ListenerStatus& status, platform::TimePoint now);
    // Whether the banner shows, without changing the gate.
    bool visible(platform::TimePoint now) const;
    // When a pending banner will appear if the status keeps wanting it; absent when none is
    // pending or it already shows.
    std::optional<platform::TimePoint> showsAt(platform::TimePoint now) const;

    bool operator==(const ListenerBannerGate&) const = default;

private:
    std::optional<platform::TimePoint> offSince_;
    bool looked_ = false;
};

}  // namespace ListenerCore
