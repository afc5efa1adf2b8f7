#include "ListenerCore/ActivityHold.h"

namespace ListenerCore {
namespace {

platform::TimePoint orPast(const std::optional<platform::TimePoint>& time) {
    return time.value_or(platform::TimePoint::min());
}

}  // namespace

ActivityByTopic ActivityHold::apply(const ActivityByTopic& input, platform::TimePoint now, double grace) {
    std::map<std::string, std::map<std::string, Seen>> next;
    for (const auto& [topicId, items] : input) {
        const auto heldTopic = seen.find(topicId);
        for (const auto& item : items) {
            // Settled against the state before this call, so two reports of one id in one list
            // are each compared with the held version, and the later one's outcome stands.
            const ActivityItem* held = nullptr;
            if (heldTopic != seen.end()) {
                const auto record = heldTopic->second.find(item.id);
                if (record != heldTopic->second.end()) held = &record->second.item;
            }
            const bool keepHeld = held && orPast(held->updatedAt) > orPast(item.updatedAt);
            next[topicId].insert_or_assign(item.id, Seen{keepHeld ? *held : item, std::nullopt});
        }
    }

    for (const auto& [topicId, records] : seen) {
        for (const auto& [itemId, record] : records) {
            const auto topic = next.find(topicId);
            if (topic != next.end() && topic->second.count(itemId)) continue;
            const auto since = record.missingSince.value_or(now);
            if (platform::secondsBetween(since, now) < grace) next[topicId].emplace(itemId, Seen{record.item, since});
        }
    }

    seen = std::move(next);
    ActivityByTopic shown;
    for (const auto& [topicId, records] : seen) {
        std::vector<ActivityItem> items;
        for (const auto& [itemId, record] : records) items.push_back(record.item);
        shown.emplace(topicId, ActivityFile::sorted(std::move(items)));
    }
    return shown;
}

}  // namespace ListenerCore
