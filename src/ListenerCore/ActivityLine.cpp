#include "ListenerCore/ActivityLine.h"

#include "ListenerCore/ActivityFile.h"
#include "OstrelCore/ModelLine.h"
#include "OstrelCore/RunningNow.h"
#include "platform/Text.h"

#include <algorithm>

namespace ListenerCore {
namespace {

constexpr std::string_view separator = " · ";

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

platform::TimePoint orPast(const std::optional<platform::TimePoint>& time) {
    return time.value_or(platform::TimePoint::min());
}

std::optional<platform::TimePoint> endOf(const ActivityItem& item) { return item.endedAt ? item.endedAt : item.updatedAt; }

}  // namespace

std::string toString(ActivityTone tone) {
    switch (tone) {
        case ActivityTone::working: return "working";
        case ActivityTone::needsYou: return "needsYou";
        case ActivityTone::failed: return "failed";
        case ActivityTone::done: return "done";
    }
    return "working";
}

std::string ActivityLine::text() const { return joined({label, detail}); }

std::string ActivityLine::minutes(double seconds) { return OstrelCore::ChatUIRule::durationLabel(seconds); }

bool ActivityLine::isSameJob(const std::string& a, const std::string& b) {
    return OstrelCore::ChatUIRule::isSameJob(a, b);
}

std::vector<ActivityItem> ActivityLine::distinctJobs(const std::vector<ActivityItem>& items) {
    std::vector<ActivityItem> kept;
    for (const auto& item : items) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const ActivityItem& job) {
            return job.id == item.id || isSameJob(job.title, item.title);
        });
        if (!known) kept.push_back(item);
    }
    return kept;
}

std::vector<ActivityItem> ActivityLine::recentFailures(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                                       const std::optional<platform::TimePoint>& quietSince) {
    std::vector<ActivityItem> failures;
    for (const auto& item : items) {
        if (item.state != ActivityState::failed) continue;
        const auto end = endOf(item);
        if (!end || platform::secondsBetween(*end, now) >= failedHold) continue;
        if (quietSince && *quietSince > *end) continue;
        // Anything started after the failure (a retry, the next job) makes it old news.
        const bool startedSince = std::any_of(items.begin(), items.end(),
                                              [&](const ActivityItem& other) { return orPast(other.startedAt) > *end; });
        if (!startedSince) failures.push_back(item);
    }
    return failures;
}

std::optional<ActivityLine> ActivityLine::resolve(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                                  const std::optional<platform::TimePoint>& quietSince, bool row) {
    const int count = static_cast<int>(items.size());
    const auto line = [count](ActivityTone tone, std::string label, std::string detail) {
        return ActivityLine{tone, std::move(label), std::move(detail), count};
    };

    std::vector<ActivityItem> live;
    std::vector<ActivityItem> liveAgents;
    std::vector<ActivityItem> planSteps;
    for (const auto& item : items) {
        if (item.kind == ActivityKind::planStep) {
            planSteps.push_back(item);
        } else if (!isFinished(item.state)) {
            live.push_back(item);
            if (item.kind == ActivityKind::agent) liveAgents.push_back(item);
        }
    }
    const auto jobs = distinctJobs(liveAgents);

    const auto asks = std::count_if(items.begin(), items.end(),
                                    [](const ActivityItem& item) { return item.state == ActivityState::needsYou; });
    if (asks > 0) return line(ActivityTone::needsYou, "Working", std::to_string(asks) + " needs you");

    const auto failures = recentFailures(items, now, quietSince);
    if (!failures.empty() && jobs.empty()) {
        const auto failed = failures.size();
        return line(ActivityTone::failed, "Failed", std::to_string(failed) + (failed == 1 ? " agent" : " agents"));
    }

    if (jobs.size() >= 2) return line(ActivityTone::working, "Working", std::to_string(jobs.size()) + " agents");
    if (jobs.size() == 1) {
        const auto& job = jobs.front();
        return line(ActivityTone::working, "Working", row ? "1 agent" : joined({job.shownTitle(), job.elapsed(now)}));
    }

    const auto step = std::find_if(planSteps.begin(), planSteps.end(), [](const ActivityItem& item) {
        return item.state == ActivityState::running || item.state == ActivityState::waiting;
    });
    if (step != planSteps.end()) {
        const auto position = step - planSteps.begin() + 1;
        return line(ActivityTone::working, "Working",
                    platform::lowercased(step->title) + " " + std::to_string(position) + "/" +
                        std::to_string(planSteps.size()));
    }

    if (live.size() == 1) return line(ActivityTone::working, "Working", live.front().shownTitle());
    if (live.size() >= 2) return line(ActivityTone::working, "Working", std::to_string(live.size()) + " tasks");

    const ActivityItem* latest = nullptr;
    for (const auto& item : items) {
        if (item.state != ActivityState::done || !item.summary) continue;
        if (!latest || orPast(item.endedAt) > orPast(latest->endedAt)) latest = &item;
    }
    if (latest && latest->endedAt && platform::secondsBetween(*latest->endedAt, now) < doneHold) {
        return line(ActivityTone::done, "Done", *latest->summary);
    }
    return std::nullopt;
}

std::vector<ActivityItem> ActivityLine::popoverRows(const std::vector<ActivityItem>& items, platform::TimePoint now,
                                                    double beat) {
    std::vector<ActivityItem> kept;
    for (const auto& item : items) {
        const bool over = item.state == ActivityState::done || item.state == ActivityState::stopped;
        if (over && (!item.endedAt || platform::secondsBetween(*item.endedAt, now) >= beat)) continue;
        kept.push_back(item);
    }
    return ActivityFile::sorted(std::move(kept));
}

}  // namespace ListenerCore
