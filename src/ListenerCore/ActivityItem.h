#pragma once
// One record of what runs for a topic behind the scenes (an agent, a process, a timer, an
// approval waiting for the person, a step of a plan), as the status files report it.
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace ListenerCore {

enum class ActivityKind { agent, process, timer, approval, planStep };
std::string toString(ActivityKind kind);
// Exactly the raw values ("agent", "process", "timer", "approval", "plan-step"); anything else is absent.
std::optional<ActivityKind> activityKindFromString(std::string_view raw);

enum class ActivityState { queued, running, waiting, needsYou, done, failed, stopped };
std::string toString(ActivityState state);
// Exactly the raw values ("queued", "running", "waiting", "needs_you", "done", "failed", "stopped").
std::optional<ActivityState> activityStateFromString(std::string_view raw);
// Done, failed and stopped records are finished.
bool isFinished(ActivityState state);

struct ActivityItem {
    std::string id;  // identity within its topic; never empty
    ActivityKind kind = ActivityKind::agent;
    std::string title;  // trimmed, never empty
    std::optional<std::string> detail = std::nullopt;
    std::optional<std::string> model = std::nullopt;
    std::optional<std::string> effort = std::nullopt;
    ActivityState state = ActivityState::running;
    std::optional<platform::TimePoint> startedAt = std::nullopt;
    std::optional<platform::TimePoint> endedAt = std::nullopt;
    std::optional<std::string> summary = std::nullopt;  // a short result of finished work
    std::optional<platform::TimePoint> updatedAt = std::nullopt;  // when the writer last changed the record

    // The title without topic references, or "Agent" when nothing else is left.
    std::string shownTitle() const;
    // How long the work ran: to its end when finished, else to `now`; empty without a start.
    std::string elapsed(platform::TimePoint now) const;
    bool operator==(const ActivityItem&) const = default;
};

}  // namespace ListenerCore
