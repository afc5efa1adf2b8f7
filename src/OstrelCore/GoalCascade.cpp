#include "OstrelCore/GoalCascade.h"

#include "OstrelCore/GoalAsk.h"
#include "OstrelCore/GoalCockpitAgents.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/GoalNumbers.h"
#include "OstrelCore/GoalTimes.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace OstrelCore::GoalCascade {

namespace {

constexpr std::string_view kDot = " · ";
constexpr std::string_view kAbout = "about:";

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::string label(std::string_view text) {
    const auto trimmed = platform::trimHorizontalWhitespace(text);
    if (trimmed.empty()) return "Progress";
    const auto characters = platform::characters(trimmed);
    return platform::uppercased(characters.front()) + trimmed.substr(characters.front().size());
}

Chartable chartable(const FleetMetric& metric) {
    Chartable chart;
    chart.id = metric.id;
    chart.label = metric.name;
    chart.unit = metric.unit;
    for (const auto& point : metric.series) chart.series.push_back(point.value);
    if (metric.series.empty()) {
        chart.value = "—";
        return chart;
    }
    const auto& last = metric.series.back();
    chart.value = metric.format(last.value);
    chart.from = FleetDay::shortText(metric.series.front().day);
    chart.to = FleetDay::shortText(last.day);
    if (metric.series.size() >= 2) {
        const double change = last.value - metric.series[metric.series.size() - 2].value;
        if (change > 0) {
            chart.delta = "+" + metric.format(change) + " vs last";
        } else if (change < 0) {
            chart.delta = "−" + metric.format(-change) + " vs last";
        } else {
            // No change, or a value that is no number.
            chart.delta = "Flat vs last";
        }
    }
    return chart;
}

std::vector<Chartable> chartables(const FleetSubGoal& sub) {
    std::vector<Chartable> charts;
    if (!sub.series.empty()) {
        FleetMetric progress;
        progress.id = std::string(progressId);
        progress.name = label(sub.goal.metric);
        progress.unit = sub.goal.unit;
        progress.direction = FleetDirection::up;
        progress.series = sub.series;
        charts.push_back(chartable(progress));
    }
    for (const auto& metric : sub.metrics) {
        // A metric may not pose as the progress chart, even when the sub-goal has none.
        if (metric.series.empty() || metric.id == progressId) continue;
        charts.push_back(chartable(metric));
    }
    return charts;
}

std::vector<Chartable> pinned(const std::vector<std::string>& ids, const FleetSubGoal& sub) {
    const auto charts = chartables(sub);
    std::vector<Chartable> result;
    for (const auto& id : ids) {
        const auto found = std::find_if(charts.begin(), charts.end(), [&](const Chartable& c) { return c.id == id; });
        if (found != charts.end()) result.push_back(*found);
    }
    return result;
}

std::vector<Chartable> addable(const std::vector<std::string>& ids, const FleetSubGoal& sub) {
    auto charts = chartables(sub);
    std::erase_if(charts, [&](const Chartable& c) { return contains(ids, c.id); });
    return charts;
}

std::string pinsKey(std::string_view role, std::string_view sub) {
    return "goalCascade.charts.v1." + std::string(role) + "." + std::string(sub);
}

std::vector<std::string> loadPins(std::string_view role, std::string_view sub, const Settings& defaults) {
    const auto stored = defaults.value(pinsKey(role, sub));
    if (!stored || !stored->is_array()) return {};
    std::vector<std::string> ids;
    for (const auto& element : *stored) {
        if (!element.is_string()) return {};
        ids.push_back(element.get<std::string>());
    }
    return ids;
}

void savePins(const std::vector<std::string>& ids, std::string_view role, std::string_view sub, Settings& defaults) {
    std::vector<std::string> unique;
    for (const auto& id : ids) {
        if (!contains(unique, id)) unique.push_back(id);
    }
    const auto key = pinsKey(role, sub);
    if (unique.empty()) {
        defaults.remove(key);
        return;
    }
    auto list = platform::Json::array();
    for (const auto& id : unique) list.push_back(id);
    defaults.set(key, std::move(list));
}

std::string agentName(const FleetSubGoal& sub) {
    if (!sub.workstreams.empty()) return sub.workstreams.front().name;
    return sub.name + " agent";
}

std::string subline(const FleetSubGoal& sub) {
    if (sub.workstreams.empty()) return sub.name + " agent";
    const auto& first = sub.workstreams.front();
    if (first.schedule && first.schedule->cadence) return first.name + std::string(kDot) + *first.schedule->cadence;
    return first.name;
}

std::string goalLine(std::string_view value, std::string_view status) {
    if (value.empty()) return std::string(status);
    if (status.empty()) return std::string(value);
    return std::string(value) + std::string(kDot) + std::string(status);
}

bool needsYou(const FleetSubGoal& sub, platform::TimePoint now, const BoardCalendar& cal) {
    return GoalCockpit::strategy(sub, now, cal).attention.has_value();
}

std::optional<platform::TimePoint> updated(const FleetSubGoal& sub) {
    std::optional<platform::TimePoint> latest = GoalCockpit::parse(sub.updatedAt);
    for (const auto& workstream : sub.workstreams) {
        const auto moment = GoalCockpit::parse(workstream.updatedAt);
        if (moment && (!latest || *moment > *latest)) latest = moment;
    }
    return latest;
}

std::map<std::string, GoalPart> effectiveParts(const std::vector<GoalThreadEntry>& entries,
                                               const std::map<std::string, GoalPart>& parts) {
    auto result = parts;
    // Per topic, the part of the person's latest message there; a message without a part clears it.
    std::unordered_map<std::string, std::optional<GoalPart>> latestOfPerson;
    for (const auto& entry : entries) {
        if (entry.isVelmo) {
            const auto own = parts.find(entry.id);
            latestOfPerson[entry.topicId] = own == parts.end() ? std::nullopt : std::optional<GoalPart>(own->second);
            continue;
        }
        if (!entry.isClaude || result.contains(entry.id)) continue;
        // The answered message is looked up among the parts given on their own, so a chain of
        // replies does not carry an inherited part further.
        const auto answered = std::find_if(entry.answers.begin(), entry.answers.end(),
                                           [&](const std::string& id) { return parts.contains(id); });
        if (answered != entry.answers.end()) {
            result.emplace(entry.id, parts.at(*answered));
            continue;
        }
        const auto latest = latestOfPerson.find(entry.topicId);
        if (latest != latestOfPerson.end() && latest->second) result.emplace(entry.id, *latest->second);
    }
    return result;
}

std::vector<BoardMessage> strategyThread(const BoardItem& topic, const std::vector<BoardItem>& items,
                                         const FleetRole& role, std::string_view sub) {
    std::vector<GoalThreadTopic> described;
    described.reserve(items.size());
    for (const auto& item : items) described.push_back({item.id, item.goal, item.parent});
    const auto sources = GoalThread::sources(role, topic.id, described);

    std::map<std::string, GoalPart> parts;
    std::unordered_map<std::string, BoardMessage> messages;
    std::vector<std::vector<GoalThreadEntry>> lists;
    for (const auto& source : sources) {
        const BoardItem* item = nullptr;
        if (source.topicId == topic.id) {
            item = &topic;
        } else {
            const auto found =
                std::find_if(items.begin(), items.end(), [&](const BoardItem& i) { return i.id == source.topicId; });
            if (found != items.end()) item = &*found;
        }
        if (item == nullptr) continue;
        std::vector<GoalThreadEntry> list;
        for (const auto& message : item->thread) {
            auto entry = goalEntry(message, item->id);
            if (auto part = GoalThread::part(entry, source.level, role)) parts.insert_or_assign(message.id, *part);
            messages.insert_or_assign(message.id, message);
            list.push_back(std::move(entry));
        }
        lists.push_back(std::move(list));
    }

    const auto merged = GoalThread::merge(lists);
    const auto effective = effectiveParts(merged, parts);
    const auto strategyKey = GoalLevelKey{role.id, std::string(sub), std::nullopt}.encoded();

    std::vector<BoardMessage> result;
    for (const auto& entry : merged) {
        const auto part = effective.find(entry.id);
        if (part == effective.end()) continue;
        const auto& key = part->second.key;
        if (key != strategyKey && !platform::startsWith(key, strategyKey + "/")) continue;
        const auto message = messages.find(entry.id);
        if (message != messages.end()) result.push_back(message->second);
    }
    return result;
}

std::string displayText(std::string_view text, std::string_view strategy) {
    const std::string name(strategy);
    const std::string prefixes[] = {name + std::string(kDot), "**" + name + "** · ", "**" + name + " ·** "};
    for (const auto& prefix : prefixes) {
        if (!platform::startsWith(text, prefix)) continue;
        const auto rest = text.substr(prefix.size());
        if (platform::trimHorizontalWhitespace(rest).empty()) return std::string(text);
        return std::string(rest);
    }
    return std::string(text);
}

bool isRedundantAbout(const std::optional<std::string>& src, std::string_view strategyKey) {
    if (!src || !platform::startsWith(*src, kAbout)) return false;
    const std::string_view key = std::string_view(*src).substr(kAbout.size());
    if (key.empty()) return false;
    return key == strategyKey || platform::startsWith(key, std::string(strategyKey) + "/");
}

}  // namespace OstrelCore::GoalCascade
