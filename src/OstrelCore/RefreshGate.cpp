#include "OstrelCore/RefreshGate.h"

namespace OstrelCore {

double RefreshGate::gap(Reason reason) {
    switch (reason) {
    case Reason::foreground: return 2;
    case Reason::goalsOpened: return 5;
    case Reason::pullToRefresh: return 0;
    }
    return 0;
}

bool RefreshGate::allow(Reason reason, platform::TimePoint now) {
    // A clock that went back gives a negative elapsed time, which is below every gap.
    if (lastPull && platform::secondsBetween(*lastPull, now) < gap(reason)) return false;
    lastPull = now;
    return true;
}

std::string toString(RefreshGate::Reason reason) {
    switch (reason) {
    case RefreshGate::Reason::foreground: return "foreground";
    case RefreshGate::Reason::goalsOpened: return "goalsOpened";
    case RefreshGate::Reason::pullToRefresh: return "pullToRefresh";
    }
    return {};
}

std::optional<RefreshGate::Reason> refreshReason(std::string_view raw) {
    for (auto reason : {RefreshGate::Reason::foreground, RefreshGate::Reason::goalsOpened,
                        RefreshGate::Reason::pullToRefresh}) {
        if (toString(reason) == raw) return reason;
    }
    return std::nullopt;
}

}  // namespace OstrelCore
