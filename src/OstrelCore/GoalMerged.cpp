#include "OstrelCore/GoalMerged.h"

#include "OstrelCore/GoalAsk.h"

#include <algorithm>
#include <set>
#include <utility>

namespace OstrelCore::GoalThread {

namespace {

std::vector<GoalThreadTopic> described(const std::vector<BoardItem>& items) {
    std::vector<GoalThreadTopic> topics;
    topics.reserve(items.size());
    for (const auto& item : items) topics.push_back({item.id, item.goal, item.parent});
    return topics;
}

bool isSubtodo(const BoardItem& item) { return item.parent && !item.parent->empty(); }

const BoardItem* findItem(const std::vector<BoardItem>& items, const std::string& id) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const BoardItem& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

}  // namespace

std::optional<GoalMerged> merged(const BoardItem& topic, const std::vector<BoardItem>& items, const FleetState* fleet,
                                 const std::optional<std::string>& filter) {
    if (!fleet || fleet->roles.empty()) return std::nullopt;
    const auto role = std::find_if(fleet->roles.begin(), fleet->roles.end(), [&](const FleetRole& candidate) {
        return candidate.topic == topic.id || (topic.goal && candidate.id == *topic.goal);
    });
    if (role == fleet->roles.end()) return std::nullopt;

    const auto sourceList = sources(*role, topic.id, described(items));
    if (sourceList.size() < 2) return std::nullopt;

    GoalMerged result;
    std::map<std::string, BoardMessage> messages;
    std::vector<std::vector<GoalThreadEntry>> lists;
    for (const auto& source : sourceList) {
        result.sources.push_back(source.topicId);
        // The given topic may be a fresher copy than the board's, or missing from it.
        const BoardItem* sourceTopic = source.topicId == topic.id ? &topic : findItem(items, source.topicId);
        if (!sourceTopic) continue;
        std::vector<GoalThreadEntry> list;
        for (const auto& message : sourceTopic->thread) {
            auto entry = goalEntry(message, sourceTopic->id);
            if (auto found = part(entry, source.level, *role)) result.parts.insert_or_assign(message.id, *found);
            messages.insert_or_assign(message.id, message);
            list.push_back(std::move(entry));
        }
        lists.push_back(std::move(list));
    }

    std::vector<BoardMessage> thread;
    for (const auto& entry : merge(lists)) {
        const auto at = result.parts.find(entry.id);
        const auto entryPart = at == result.parts.end() ? std::nullopt : std::optional<GoalPart>(at->second);
        if (!shows(entryPart, filter)) continue;
        if (const auto message = messages.find(entry.id); message != messages.end()) thread.push_back(message->second);
    }

    std::set<std::pair<std::string, std::string>> distinct;
    for (const auto& [id, found] : result.parts) distinct.emplace(found.key, found.label);
    std::vector<GoalPart> present;
    for (const auto& [key, label] : distinct) present.push_back(GoalPart{key, label});
    result.filters = filters(present, *role);

    result.item = topic;
    result.item.thread = std::move(thread);
    return result;
}

std::string conversation(const std::string& id, const std::vector<BoardItem>& items, const FleetState* fleet) {
    if (!fleet || items.empty()) return id;
    const auto* item = findItem(items, id);
    if (!item || isSubtodo(*item)) return id;

    const auto topics = described(items);
    for (const auto& role : fleet->roles) {
        const BoardItem* chat = role.topic ? findItem(items, *role.topic) : nullptr;
        if (!chat) {
            const auto found = std::find_if(items.begin(), items.end(), [&](const BoardItem& candidate) {
                return !isSubtodo(candidate) && candidate.goal == role.id;
            });
            if (found != items.end()) chat = &*found;
        }
        if (!chat || chat->id == id) continue;
        const auto streams = role.allWorkstreams();
        if (std::any_of(streams.begin(), streams.end(),
                        [&](const FleetWorkstream& ws) { return ws.missionId == id; }))
            continue;
        const auto listed = sources(role, chat->id, topics);
        if (std::any_of(listed.begin(), listed.end(), [&](const GoalThreadSource& s) { return s.topicId == id; }))
            return chat->id;
    }
    return id;
}

}  // namespace OstrelCore::GoalThread
