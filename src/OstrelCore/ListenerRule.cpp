#include "OstrelCore/ListenerRule.h"

#include <algorithm>

namespace OstrelCore::ListenerRule {
namespace {

using platform::TimePoint;

double age(TimePoint time, TimePoint now) { return platform::secondsBetween(time, now); }

// The first element with the greatest time: a later element wins only with a strictly later time.
// Elements whose time is absent take `absent` (or are skipped when it is not given).
template <typename Time>
const WatcherBeat* latest(const std::vector<WatcherBeat>& beats, Time timeOf,
                          std::optional<TimePoint> absent = std::nullopt) {
    const WatcherBeat* best = nullptr;
    TimePoint bestTime{};
    for (const auto& beat : beats) {
        auto time = timeOf(beat);
        if (!time) time = absent;
        if (!time) continue;
        if (!best || *time > bestTime) {
            best = &beat;
            bestTime = *time;
        }
    }
    return best;
}

}  // namespace

bool isLive(const WatcherBeat& beat, TimePoint now, const PidAlive& pidAlive) {
    if (beat.exitedAt || !beat.beatAt) return false;
    if (!(age(*beat.beatAt, now) < heartbeatFresh)) return false;
    return pidAlive(beat.pid);
}

std::optional<TimePoint> chainStart(const WatcherBeat& from, const std::vector<WatcherBeat>& in,
                                    const std::vector<WatcherBeat>& live) {
    if (!from.startedAt) return std::nullopt;
    TimePoint start = *from.startedAt;
    for (const auto& beat : live) {
        if (beat.startedAt && *beat.startedAt < start) start = *beat.startedAt;
    }

    std::vector<const WatcherBeat*> earlier;
    for (const auto& beat : in) {
        if (beat.startedAt && *beat.startedAt < start) earlier.push_back(&beat);
    }
    std::stable_sort(earlier.begin(), earlier.end(),
                     [](const WatcherBeat* a, const WatcherBeat* b) { return *a->startedAt > *b->startedAt; });

    for (const auto* beat : earlier) {
        const auto ended = beat->endedAt();
        if (!ended) continue;
        // An earlier session that overlaps the start, or ended at most the gap before it, joins the chain.
        if (!(platform::secondsBetween(*ended, start) <= chainGap)) break;
        if (*beat->startedAt < start) start = *beat->startedAt;
    }
    return start;
}

ListenerStatus state(const std::vector<WatcherBeat>& beats, TimePoint now, const PidAlive& pidAlive, double window) {
    std::vector<WatcherBeat> live;
    for (const auto& beat : beats) {
        if (isLive(beat, now, pidAlive)) live.push_back(beat);
    }

    if (!live.empty()) {
        const auto* newest =
            latest(live, [](const WatcherBeat& beat) { return beat.startedAt; }, platform::distantPast());
        ListenerStatus status;
        status.state = ListenerState::listening;
        status.since = chainStart(*newest, beats, live);
        status.cwd = newest->cwd;
        return status;
    }

    if (const auto* lastExit = latest(beats, [](const WatcherBeat& beat) { return beat.exitedAt; })) {
        const TimePoint exited = *lastExit->exitedAt;
        const bool recent = age(exited, now) < window;
        const bool runAlive = recent && (!lastExit->sessionPid || pidAlive(*lastExit->sessionPid));
        const bool nothingStartedSince =
            runAlive && std::none_of(beats.begin(), beats.end(), [&](const WatcherBeat& beat) {
                return beat.startedAt && *beat.startedAt > exited;
            });
        if (nothingStartedSince) {
            ListenerStatus status;
            status.state = ListenerState::answering;
            status.since = exited;
            status.cwd = lastExit->cwd;
            status.handed = lastExit->handedCount;
            return status;
        }
    }

    ListenerStatus status;
    if (const auto* lastSeen = latest(beats, [](const WatcherBeat& beat) { return beat.endedAt(); })) {
        status.since = lastSeen->endedAt();
        status.cwd = lastSeen->cwd;
    }
    return status;
}

std::optional<WatcherBeat> sessionEnded(const std::vector<WatcherBeat>& beats, const PidAlive& pidAlive) {
    const auto* last =
        latest(beats, [](const WatcherBeat& beat) { return beat.endedAt(); }, platform::distantPast());
    if (!last || !last->sessionPid || pidAlive(*last->sessionPid)) return std::nullopt;
    return *last;
}

ListenerStatus evaluate(const std::vector<WatcherBeat>& beats, TimePoint now, const PidAlive& pidAlive,
                        std::optional<int64_t> freeBytes) {
    auto status = state(beats, now, pidAlive, answeringWindow);
    status.diskLow = freeBytes && *freeBytes < diskLowBytes;
    return status;
}

}  // namespace OstrelCore::ListenerRule
