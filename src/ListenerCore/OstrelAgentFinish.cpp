#include "ListenerCore/OstrelAgentFinish.h"

#include "OstrelCore/OstrelAgentFinish.h"
#include "platform/Text.h"

namespace ListenerCore {

std::optional<OstrelAgentFinish> OstrelAgentFinish::of(const std::vector<ActivityItem>& items) {
    std::int64_t stillWorking = 0;
    const ActivityItem* shown = nullptr;
    auto shownKey = platform::TimePoint::min();
    for (const auto& item : items) {
        if (item.kind != ActivityKind::agent || isSupervisorRun(item)) continue;
        if (!isFinished(item.state)) ++stillWorking;
        if (item.state != ActivityState::done && item.state != ActivityState::stopped) continue;
        const auto key = item.endedAt ? *item.endedAt : item.updatedAt.value_or(platform::TimePoint::min());
        // Strictly later only, so the first of equal finishes stays.
        if (!shown || key > shownKey) {
            shown = &item;
            shownKey = key;
        }
    }
    if (!shown) return std::nullopt;
    const auto at = shown->endedAt ? shown->endedAt : shown->updatedAt;
    if (!at) return std::nullopt;
    return OstrelAgentFinish{.at = *at, .name = plainName(shown->title), .stillWorking = stillWorking};
}

std::optional<std::string> OstrelAgentFinish::plainName(std::string_view title) {
    return OstrelCore::OstrelAgentFinish::plainName(title);
}

bool OstrelAgentFinish::isSupervisorRun(const ActivityItem& item) { return platform::startsWith(item.id, "talvo-"); }

std::string OstrelAgentFinish::label() const {
    if (stillWorking < 1) return "All agents finished";
    if (!name) return "An agent finished";
    return *name + " finished";
}

std::string OstrelAgentFinish::detail() const {
    if (stillWorking < 1) return "waiting for Claude";
    return std::to_string(stillWorking) + " still working";
}

std::string OstrelAgentFinish::text() const { return label() + " \u00B7 " + detail(); }

bool OstrelAgentFinish::shows(const std::optional<platform::TimePoint>& lastSaidAt, platform::TimePoint now) const {
    const double age = platform::secondsBetween(at, now);
    if (age < -60 || age > 3600) return false;
    return !lastSaidAt || *lastSaidAt < at;
}

}  // namespace ListenerCore
