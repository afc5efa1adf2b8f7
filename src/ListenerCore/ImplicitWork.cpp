#include "ListenerCore/ImplicitWork.h"

#include "ListenerCore/TopicActivity.h"
#include "ListenerCore/WorkFile.h"

#include <algorithm>

namespace ListenerCore::ImplicitWork {
namespace {

// From a minute ahead to an hour back, both ends included.
bool recent(platform::TimePoint time, platform::TimePoint now) {
    const double age = platform::secondsBetween(time, now);
    return age >= -60 && age <= 3600;
}

WorkEntry implicitEntry(const std::string& topicId, std::string_view text,
                        const std::optional<platform::TimePoint>& since, platform::TimePoint now) {
    return WorkEntry{.topicId = topicId,
                     .who = std::string(who),
                     .line = std::string(text),
                     .since = since ? std::optional(platform::stampMillis(*since)) : std::nullopt,
                     .updatedAt = platform::stampMillis(now),
                     .ttlMin = windowMin};
}

// A finish outranks the explicit entry only when it is recent, nobody has written since, and
// the entry has not been updated at or after it.
bool counts(const OstrelAgentFinish& finish, const Facts& facts) {
    if (!recent(finish.at, facts.now)) return false;
    if (facts.lastSaidAt && !(*facts.lastSaidAt < finish.at)) return false;
    if (facts.explicitEntry) {
        const auto updated = WorkFile::date(facts.explicitEntry->updatedAt);
        if (updated && *updated >= finish.at) return false;
    }
    return true;
}

bool isTyping(const Facts& facts) {
    if (!facts.typing) return false;
    if (!facts.typingSince) return true;
    const bool fresh = platform::secondsBetween(*facts.typingSince, facts.now) < 180;
    return fresh && (!facts.endsTypingAt || *facts.endsTypingAt < *facts.typingSince);
}

}  // namespace

std::string Line::text() const {
    if (const auto* entry = std::get_if<WorkEntry>(&value)) return TopicActivity::working(*entry).text();
    const auto& quiet = std::get<Quiet>(value);
    const auto detail = quiet.detail.value_or("");
    if (quiet.label.empty()) return detail;
    if (detail.empty()) return quiet.label;
    return quiet.label + " \u00B7 " + detail;
}

std::optional<WorkEntry> Line::work() const {
    if (const auto* entry = std::get_if<WorkEntry>(&value)) return *entry;
    return std::nullopt;
}

std::optional<Line> line(const Facts& facts) {
    if (facts.isDone) return std::nullopt;

    std::optional<OstrelAgentFinish> finish = facts.agentFinish;
    if (!finish && facts.agentFinishedAt) {
        finish = OstrelAgentFinish{.at = *facts.agentFinishedAt, .name = std::nullopt, .stillWorking = 0};
    }
    if (finish && !counts(*finish, facts)) finish.reset();

    if (facts.explicitEntry && !finish) return Line::working(*facts.explicitEntry);
    if (!facts.listening) return std::nullopt;
    if (isTyping(facts)) return Line::working(implicitEntry(facts.topicId, typingLine, std::nullopt, facts.now));
    if (finish) return Line::quiet(finish->label(), finish->detail());
    const auto* his = std::get_if<Last::His>(&facts.last.value);
    if (his && his->readAt && recent(*his->readAt, facts.now)) {
        return Line::working(implicitEntry(facts.topicId, readLine, his->readAt, facts.now));
    }
    const auto* note = std::get_if<Last::ClaudeNote>(&facts.last.value);
    if (note && note->at && recent(*note->at, facts.now)) {
        return Line::quiet(lastUpdateText(*note->at, facts.now), std::nullopt);
    }
    return std::nullopt;
}

std::optional<WorkEntry> entry(const std::string& topicId, bool isDone, const std::optional<WorkEntry>& explicitEntry,
                               bool listening, bool typing, const Last& last, platform::TimePoint now) {
    const auto shown = line(Facts{.topicId = topicId,
                                  .isDone = isDone,
                                  .explicitEntry = explicitEntry,
                                  .listening = listening,
                                  .typing = typing,
                                  .last = last,
                                  .now = now});
    if (!shown) return std::nullopt;
    return shown->work();
}

std::string lastUpdateText(platform::TimePoint since, platform::TimePoint now) {
    const double seconds = std::max(0.0, platform::secondsBetween(since, now));
    const auto minutes = static_cast<long long>(seconds / 60);
    if (minutes <= 0) return "Last update just now";
    if (minutes < 60) return "Last update " + std::to_string(minutes) + " min ago";
    return "Last update " + std::to_string(minutes / 60) + " h ago";
}

std::optional<platform::TimePoint> agentFinishedAt(const std::vector<ActivityItem>& items) {
    bool anyAgent = false;
    std::optional<platform::TimePoint> latest;
    for (const auto& item : items) {
        if (item.kind != ActivityKind::agent) continue;
        if (!isFinished(item.state)) return std::nullopt;
        anyAgent = true;
        const auto time = item.endedAt ? item.endedAt : item.updatedAt;
        if (time && (!latest || *time > *latest)) latest = time;
    }
    if (!anyAgent) return std::nullopt;
    return latest;
}

std::optional<OstrelAgentFinish> agentFinish(const std::vector<ActivityItem>& items) {
    return OstrelAgentFinish::of(items);
}

std::optional<std::string> plainAgentName(std::string_view name) { return OstrelAgentFinish::plainName(name); }

}  // namespace ListenerCore::ImplicitWork
