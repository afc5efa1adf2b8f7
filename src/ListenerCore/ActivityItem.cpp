#include "ListenerCore/ActivityItem.h"

#include "ListenerCore/ActivityLine.h"
#include "OstrelCore/OstrelAgentFinish.h"

#include <algorithm>

namespace ListenerCore {

std::string toString(ActivityKind kind) {
    switch (kind) {
        case ActivityKind::agent: return "agent";
        case ActivityKind::process: return "process";
        case ActivityKind::timer: return "timer";
        case ActivityKind::approval: return "approval";
        case ActivityKind::planStep: return "plan-step";
    }
    return "agent";
}

std::optional<ActivityKind> activityKindFromString(std::string_view raw) {
    for (const auto kind : {ActivityKind::agent, ActivityKind::process, ActivityKind::timer, ActivityKind::approval,
                            ActivityKind::planStep}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::string toString(ActivityState state) {
    switch (state) {
        case ActivityState::queued: return "queued";
        case ActivityState::running: return "running";
        case ActivityState::waiting: return "waiting";
        case ActivityState::needsYou: return "needs_you";
        case ActivityState::done: return "done";
        case ActivityState::failed: return "failed";
        case ActivityState::stopped: return "stopped";
    }
    return "running";
}

std::optional<ActivityState> activityStateFromString(std::string_view raw) {
    for (const auto state : {ActivityState::queued, ActivityState::running, ActivityState::waiting,
                             ActivityState::needsYou, ActivityState::done, ActivityState::failed,
                             ActivityState::stopped}) {
        if (toString(state) == raw) return state;
    }
    return std::nullopt;
}

bool isFinished(ActivityState state) {
    return state == ActivityState::done || state == ActivityState::failed || state == ActivityState::stopped;
}

std::string ActivityItem::shownTitle() const {
    return OstrelCore::OstrelAgentFinish::plainName(title).value_or("Agent");
}

std::string ActivityItem::elapsed(platform::TimePoint now) const {
    if (!startedAt) return "";
    const auto end = isFinished(state) && endedAt ? *endedAt : now;
    return ActivityLine::minutes(std::max(0.0, platform::secondsBetween(*startedAt, end)));
}

}  // namespace ListenerCore
