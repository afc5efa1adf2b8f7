#include "ListenerCore/SwarmAgent.h"

namespace ListenerCore {

std::string toString(SwarmState state) {
    switch (state) {
        case SwarmState::running: return "running";
        case SwarmState::done: return "done";
        case SwarmState::failed: return "failed";
        case SwarmState::needsYou: return "needsYou";
        case SwarmState::queued: return "queued";
        case SwarmState::stopped: return "stopped";
    }
    return "running";
}

std::optional<SwarmState> swarmStateFromString(std::string_view raw) {
    for (auto state : {SwarmState::running, SwarmState::done, SwarmState::failed, SwarmState::needsYou,
                       SwarmState::queued, SwarmState::stopped}) {
        if (toString(state) == raw) return state;
    }
    return std::nullopt;
}

SwarmState swarmState(ActivityState state) {
    switch (state) {
        case ActivityState::queued: return SwarmState::queued;
        case ActivityState::running: return SwarmState::running;
        case ActivityState::waiting: return SwarmState::queued;
        case ActivityState::needsYou: return SwarmState::needsYou;
        case ActivityState::done: return SwarmState::done;
        case ActivityState::failed: return SwarmState::failed;
        case ActivityState::stopped: return SwarmState::stopped;
    }
    return SwarmState::running;
}

SwarmState swarmStateFromCard(std::string_view card) {
    if (card == "done") return SwarmState::done;
    if (card == "failed") return SwarmState::failed;
    if (card == "stopped") return SwarmState::stopped;
    if (card == "waiting") return SwarmState::needsYou;
    return SwarmState::running;
}

bool isFinished(SwarmState state) {
    return state == SwarmState::done || state == SwarmState::failed || state == SwarmState::stopped;
}

}  // namespace ListenerCore
