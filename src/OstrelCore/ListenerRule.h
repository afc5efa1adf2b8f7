#pragma once
// The rules that turn the beats of one watchers folder into a listener status. Pure functions of
// their inputs; the liveness test is passed in (normally WatcherFolder::pidAlive).
#include "OstrelCore/ListenerStatus.h"
#include "OstrelCore/WatcherBeat.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace OstrelCore {

using PidAlive = std::function<bool(int32_t pid)>;

namespace ListenerRule {

inline constexpr double heartbeatFresh = 45;           // seconds: a younger beat can be live
inline constexpr double answeringWindow = 60;          // seconds after a hand-off that can say answering
inline constexpr int64_t diskLowBytes = 2'000'000'000;  // free space below this is low
inline constexpr double chainGap = 180;                // seconds: the longest pause within one chain

// Not exited, beaten less than 45 seconds ago, and its process alive (asked last).
bool isLive(const WatcherBeat& beat, platform::TimePoint now, const PidAlive& pidAlive);

// The status of the beats (in listing order) with `window` seconds for answering; `diskLow`
// false and `host` absent.
ListenerStatus state(const std::vector<WatcherBeat>& beats, platform::TimePoint now, const PidAlive& pidAlive,
                     double window);

// When the listening period that `from` belongs to began: sessions that follow each other with
// pauses of at most 180 seconds count as one period. Absent when `from` has no start.
std::optional<platform::TimePoint> chainStart(const WatcherBeat& from, const std::vector<WatcherBeat>& in,
                                              const std::vector<WatcherBeat>& live);

// The beat that ended last, when it names a session process that is gone.
std::optional<WatcherBeat> sessionEnded(const std::vector<WatcherBeat>& beats, const PidAlive& pidAlive);

// The status with the 60-second window, and `diskLow` when `freeBytes` is given and under the limit.
ListenerStatus evaluate(const std::vector<WatcherBeat>& beats, platform::TimePoint now, const PidAlive& pidAlive,
                        std::optional<int64_t> freeBytes);

}  // namespace ListenerRule
}  // namespace OstrelCore
