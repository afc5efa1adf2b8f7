#include "ListenerCore/SwarmStrip.h"

#include "ListenerCore/ActivityFile.h"
#include "ListenerCore/ActivityLine.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>
#include <set>

namespace ListenerCore::SwarmStrip {
namespace {

std::optional<platform::TimePoint> endOf(const ActivityItem& item) { return item.endedAt ? item.endedAt : item.updatedAt; }

// Oldest start first, an agent without a start after every dated one; equal starts by id.
bool startsBefore(const ActivityItem& a, const ActivityItem& b) {
    if (a.startedAt != b.startedAt) {
        if (!a.startedAt) return false;
        if (!b.startedAt) return true;
        return *a.startedAt < *b.startedAt;
    }
    return ActivityFile::idBefore(a.id, b.id);
}

}  // namespace

Layout layout(int count) {
    Layout result;
    result.shown = std::clamp(count, 0, maxDots);
    if (count <= 0) return result;
    if (count > oneLine) {
        result.rows = 2;
        result.cols = (result.shown + 1) / 2;
    } else {
        result.rows = 1;
        result.cols = result.shown;
    }
    result.width = (result.cols - 1) * pitch + dot;
    result.height = (result.rows - 1) * pitch + dot;
    return result;
}

Point center(int index, const Layout& layout) {
    const int columns = std::max(layout.cols, 1);
    const double offset = pad + dot / 2;
    return Point{(index % columns) * pitch + offset, (index / columns) * pitch + offset};
}

std::vector<SwarmInput> inputs(const std::vector<ActivityItem>& items, platform::TimePoint now) {
    std::vector<ActivityItem> active;
    std::vector<ActivityItem> finished;
    for (const auto& item : items) {
        if (item.kind != ActivityKind::agent) continue;
        (isFinished(item.state) ? finished : active).push_back(item);
    }

    const auto keptActive = ActivityLine::distinctJobs(active);
    std::set<std::string> activeIds;
    for (const auto& item : keptActive) activeIds.insert(item.id);
    std::erase_if(finished, [&](const ActivityItem& item) { return activeIds.count(item.id) > 0; });
    const auto keptFinished = ActivityLine::distinctJobs(finished);

    std::optional<platform::TimePoint> latest;
    for (const auto& item : keptFinished) {
        const auto end = endOf(item);
        if (end && (!latest || *end > *latest)) latest = end;
    }

    auto endedWithin = [](const ActivityItem& item, platform::TimePoint reference) {
        const auto end = endOf(item);
        return end && platform::secondsBetween(*end, reference) < finishedKeep;
    };

    std::vector<ActivityItem> chosen;
    if (!keptActive.empty()) {
        chosen = keptActive;
        for (const auto& item : keptFinished) {
            if (endedWithin(item, now)) chosen.push_back(item);
        }
    } else if (latest && platform::secondsBetween(*latest, now) < doneLinger) {
        // The finishes kept are measured from the last one, so the group that ended together stays
        // together until the strip empties.
        for (const auto& item : keptFinished) {
            if (endedWithin(item, *latest)) chosen.push_back(item);
        }
    }

    std::stable_sort(chosen.begin(), chosen.end(), startsBefore);
    std::vector<SwarmInput> result;
    result.reserve(chosen.size());
    for (const auto& item : chosen) {
        result.push_back(SwarmInput{.id = item.id,
                                    .state = swarmState(item.state),
                                    .startedAt = item.startedAt,
                                    .endedAt = item.endedAt,
                                    .updatedAt = item.updatedAt});
    }
    return result;
}

std::vector<SwarmInput> rowInputs(const std::vector<ActivityItem>& items, platform::TimePoint now) {
    auto result = inputs(items, now);
    std::erase_if(result, [](const SwarmInput& input) { return input.state != SwarmState::running; });
    return result;
}

bool isStale(const std::vector<SwarmInput>& inputs, platform::TimePoint now) {
    bool anyRunning = false;
    for (const auto& input : inputs) {
        if (input.state != SwarmState::running) continue;
        anyRunning = true;
        const auto lastReport = input.updatedAt ? input.updatedAt : input.startedAt;
        if (lastReport && platform::secondsBetween(*lastReport, now) <= staleAfter) return false;
    }
    return anyRunning;
}

std::string spoken(const std::vector<SwarmInput>& inputs) {
    auto countOf = [&](SwarmState state) {
        return std::count_if(inputs.begin(), inputs.end(), [&](const SwarmInput& input) { return input.state == state; });
    };
    const auto n = inputs.size();
    std::string text = std::to_string(n) + " agent" + (n == 1 ? "" : "s") + ": ";
    text += std::to_string(countOf(SwarmState::running)) + " running, ";
    text += std::to_string(countOf(SwarmState::done)) + " done, ";
    text += std::to_string(countOf(SwarmState::needsYou)) + " waiting for you, ";
    text += std::to_string(countOf(SwarmState::failed)) + " failed";
    const auto idle = countOf(SwarmState::queued) + countOf(SwarmState::stopped);
    if (idle > 0) text += ", " + std::to_string(idle) + " idle";
    return text;
}

}  // namespace ListenerCore::SwarmStrip
