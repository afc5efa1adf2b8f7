#include "OstrelCore/ListenerMerge.h"

namespace OstrelCore::ListenerMerge {

ListenerStatus merge(const std::optional<ListenerStatus>& local, const std::optional<ListenerPresence>& remote,
                     const std::optional<std::string>& selfDeviceId, platform::TimePoint now) {
    if (local && local->state != ListenerState::notListening) return *local;

    std::optional<ListenerPresence> candidate = remote;
    if (candidate && candidate->deviceId && selfDeviceId && *candidate->deviceId == *selfDeviceId) {
        candidate.reset();
    }

    if (candidate && candidate->isFresh(now)) return candidate->status();
    if (!candidate) return local.value_or(ListenerStatus{});

    // The remote listener is off or stale: the result is off, and says since when from whichever
    // side was seen last.
    ListenerStatus base;
    if (local) {
        base = *local;
    } else {
        base.cwd = candidate->cwd;
    }
    const auto remoteOff = candidate->covers() ? std::optional(candidate->beatAt) : candidate->since;
    if (remoteOff && base.since.value_or(platform::distantPast()) < *remoteOff) {
        base.since = remoteOff;
        base.cwd = candidate->cwd;
    }
    return base;
}

}  // namespace OstrelCore::ListenerMerge
