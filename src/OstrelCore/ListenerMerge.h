#pragma once
// The status a device shows for the board when its own listener and another device's presence
// may both say something: the own live listener wins, a fresh remote listener stands in when
// the own one is off, and when nobody listens the result says since when, from the latest
// moment either side was seen.
#include "OstrelCore/ListenerPresence.h"
#include "OstrelCore/ListenerStatus.h"

#include <optional>
#include <string>

namespace OstrelCore::ListenerMerge {

// A remote presence that carries this device's own identifier (both given, exactly equal) is
// this device's own presence come back through the cloud and is ignored.
ListenerStatus merge(const std::optional<ListenerStatus>& local, const std::optional<ListenerPresence>& remote,
                     const std::optional<std::string>& selfDeviceId, platform::TimePoint now);

}  // namespace OstrelCore::ListenerMerge
