#pragma once
// Whether the goals screens may pull the goals afresh now. Several triggers in quick succession
// (coming to the foreground, opening the goals screen, pulling to refresh) should lead to one
// pull, so the screen model keeps one gate and asks it before every pull. The gate keeps a single
// time: any allowed pull restarts the gap for every reason.
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct RefreshGate {
    enum class Reason { foreground, goalsOpened, pullToRefresh };

    std::optional<platform::TimePoint> lastPull;  // when the last allowed pull happened

    RefreshGate() = default;
    explicit RefreshGate(std::optional<platform::TimePoint> lastPull) : lastPull(lastPull) {}

    // The minimum gap in seconds since the last pull before a pull for `reason` may happen.
    static double gap(Reason reason);

    // Whether a pull may happen now; an allowed pull records `now`, a refused one changes
    // nothing, so a burst of refusals never postpones the next allowed pull.
    bool allow(Reason reason, platform::TimePoint now);

    bool operator==(const RefreshGate&) const = default;
};

std::string toString(RefreshGate::Reason reason);
// The reason of a raw text; any other text gives none.
std::optional<RefreshGate::Reason> refreshReason(std::string_view raw);

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::RefreshGate::Reason> {
    std::size_t operator()(OstrelCore::RefreshGate::Reason reason) const noexcept {
        return std::hash<int>()(static_cast<int>(reason));
    }
};
