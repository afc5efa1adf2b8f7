#include "ListenerCore/SwarmTracker.h"

#include "ListenerCore/SwarmMotion.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace ListenerCore {
namespace {

// How far back a mark's timing starts when its entry animation should not play.
constexpr double settledAge = 60;
// The finish, the hold and the fade end to end (doneBeat + fadeHold + fadeDuration), written out
// so that the sum carries no rounding of its parts.
constexpr double finaleLength = 2.55;

// Breathing rhythms spread by a golden-angle step, so that neighbouring marks never pulse together.
void setRhythm(SwarmAgent& agent, std::size_t position) {
    agent.phase = std::fmod(static_cast<double>(position) * 2.399, 6.283);
    agent.period = static_cast<double>((position * 397) % 900) / 1000 + 2.3;
}

std::vector<SwarmInput> firstOfEachId(const std::vector<SwarmInput>& inputs) {
    std::vector<SwarmInput> unique;
    std::set<std::string> ids;
    for (const auto& input : inputs) {
        if (ids.insert(input.id).second) unique.push_back(input);
    }
    return unique;
}

}  // namespace

void SwarmTracker::update(const std::vector<SwarmInput>& inputs, platform::TimePoint now) {
    const auto unique = firstOfEachId(inputs);

    std::map<std::string, SwarmAgent> tracked;
    for (const auto& agent : agents_) tracked.emplace(agent.id, agent);

    const bool anyActive =
        std::any_of(unique.begin(), unique.end(), [](const SwarmInput& input) { return !isFinished(input.state); });
    int join = 0;
    int ripple = 0;

    std::vector<SwarmAgent> next;
    next.reserve(unique.size());
    for (std::size_t position = 0; position < unique.size(); ++position) {
        const auto& input = unique[position];
        SwarmAgent agent;
        if (auto known = tracked.find(input.id); known != tracked.end()) {
            agent = known->second;
            if (input.state != agent.state) {
                const SwarmState old = agent.state;
                agent.prev = old;
                agent.state = input.state;
                // The last finishers ripple one after another, rather than all at once.
                if (!anyActive && !isFinished(old) && isFinished(input.state)) {
                    agent.since = platform::addSeconds(now, ripple * SwarmMotion::rippleStagger);
                    ++ripple;
                } else {
                    agent.since = now;
                }
                agent.spawn = input.state == SwarmState::running;
            }
        } else {
            agent.id = input.id;
            agent.state = input.state;
            agent.since = platform::addSeconds(now, -settledAge);
            agent.spawn = false;
            const bool fresh =
                input.startedAt && platform::secondsBetween(*input.startedAt, now) < SwarmMotion::freshStart;
            if (input.state == SwarmState::running && (fresh || seen_)) {
                agent.since = platform::addSeconds(now, join * SwarmMotion::joinStagger);
                agent.spawn = true;
                ++join;
            } else if (isFinished(input.state)) {
                // A just-ended agent plays its finish from the real moment it ended.
                const auto end = input.endedAt ? input.endedAt : input.updatedAt;
                if (end && platform::secondsBetween(*end, now) < SwarmMotion::doneBeat) agent.since = *end;
            }
        }
        setRhythm(agent, position);
        next.push_back(std::move(agent));
    }

    agents_ = std::move(next);
    seen_ = seen_ || !unique.empty();
    allDoneAt_.reset();
    const bool allFinished =
        std::all_of(agents_.begin(), agents_.end(), [](const SwarmAgent& agent) { return isFinished(agent.state); });
    if (!agents_.empty() && allFinished) {
        allDoneAt_ = std::max_element(agents_.begin(), agents_.end(), [](const SwarmAgent& a, const SwarmAgent& b) {
                         return a.since < b.since;
                     })->since;
    }
}

double SwarmTracker::opacity(platform::TimePoint now) const {
    if (!allDoneAt_) return 1;
    const double x = platform::secondsBetween(*allDoneAt_, now) - SwarmMotion::doneBeat - SwarmMotion::fadeHold;
    if (x <= 0) return 1;
    return std::max(0.0, 1 - x / SwarmMotion::fadeDuration);
}

bool SwarmTracker::needsClock(platform::TimePoint now, ReduceMotion reduceMotion, Stale stale) const {
    if (allDoneAt_ && platform::secondsBetween(*allDoneAt_, now) < finaleLength) {
        if (reduceMotion == ReduceMotion::no) return true;
        // Under reduced motion the fade shows without ticks; only a fresh tone change needs them.
        return std::any_of(agents_.begin(), agents_.end(), [&](const SwarmAgent& agent) {
            return platform::secondsBetween(agent.since, now) < SwarmMotion::blendBeatReduced;
        });
    }
    return std::any_of(agents_.begin(), agents_.end(), [&](const SwarmAgent& agent) {
        return SwarmMotion::animates(agent, now, reduceMotion, stale);
    });
}

namespace SwarmPolicy {

bool shouldRun(bool windowVisible, bool appActive, int animatingOnScreen) {
    return windowVisible && appActive && animatingOnScreen > 0;
}

bool strip(bool needsClock, bool onScreen) { return needsClock && onScreen; }

}  // namespace SwarmPolicy
}  // namespace ListenerCore
