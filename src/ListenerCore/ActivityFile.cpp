#include "ListenerCore/ActivityFile.h"

#include "platform/Text.h"

#include <algorithm>

namespace ListenerCore::ActivityFile {
namespace {

// An absent, non-string or blank value is absent.
std::optional<std::string> trimmedText(const platform::Json& object, const char* key) {
    const auto value = platform::stringMember(object, key);
    if (!value) return std::nullopt;
    auto trimmed = platform::trimWhitespaceAndNewlines(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<platform::TimePoint> dateMember(const platform::Json& object, const char* key) {
    const auto value = platform::stringMember(object, key);
    if (!value) return std::nullopt;
    return date(platform::trimWhitespaceAndNewlines(*value));
}

int rank(ActivityState state) {
    switch (state) {
        case ActivityState::needsYou: return 0;
        case ActivityState::failed: return 1;
        case ActivityState::running:
        case ActivityState::waiting: return 2;
        case ActivityState::queued: return 3;
        case ActivityState::done:
        case ActivityState::stopped: return 4;
    }
    return 4;
}

platform::TimePoint orPast(const std::optional<platform::TimePoint>& time) {
    return time.value_or(platform::TimePoint::min());
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Plain ASCII ids are already canonical, which spares the normaliser on nearly every comparison.
bool idBefore(const std::string& a, const std::string& b) {
    if (isASCII(a) && isASCII(b)) return a < b;
    return platform::nfc(a) < platform::nfc(b);
}

std::optional<platform::TimePoint> date(std::string_view text) {
    if (auto withFraction = platform::parseStampFractional(text)) return withFraction;
    return platform::parseStampPlain(text);
}

std::optional<ActivityItem> item(const platform::Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = platform::stringMember(object, "id");
    if (!id || id->empty()) return std::nullopt;
    const auto title = trimmedText(object, "title");
    if (!title) return std::nullopt;

    ActivityItem record;
    record.id = *id;
    record.title = *title;
    const auto kind = platform::stringMember(object, "kind");
    record.kind = (kind ? activityKindFromString(*kind) : std::nullopt).value_or(ActivityKind::agent);
    const auto state = platform::stringMember(object, "state");
    record.state = (state ? activityStateFromString(*state) : std::nullopt).value_or(ActivityState::running);
    record.detail = trimmedText(object, "detail");
    record.model = trimmedText(object, "model");
    record.startedAt = dateMember(object, "startedAt");
    record.endedAt = dateMember(object, "endedAt");
    record.summary = trimmedText(object, "summary");
    record.updatedAt = dateMember(object, "updatedAt");
    record.effort = trimmedText(object, "effort");
    return record;
}

bool visible(const ActivityItem& item, platform::TimePoint now) {
    const auto reference = isFinished(item.state) ? (item.endedAt ? item.endedAt : item.updatedAt)
                                                  : (item.updatedAt ? item.updatedAt : item.startedAt);
    if (!reference) return false;
    // Both limits are six hours, so one comparison serves finished and unfinished records.
    static_assert(keepFinished == staleUnfinished);
    return platform::secondsBetween(*reference, now) < keepFinished;
}

bool before(const ActivityItem& a, const ActivityItem& b) {
    const int rankA = rank(a.state);
    const int rankB = rank(b.state);
    if (rankA != rankB) return rankA < rankB;
    if (!isFinished(a.state)) {
        // An absent start counts as the most distant future.
        const auto startA = a.startedAt.value_or(platform::TimePoint::max());
        const auto startB = b.startedAt.value_or(platform::TimePoint::max());
        if (startA == startB) return idBefore(a.id, b.id);
        return startA < startB;
    }
    return orPast(a.endedAt) > orPast(b.endedAt);
}

std::vector<ActivityItem> sorted(std::vector<ActivityItem> items) {
    std::stable_sort(items.begin(), items.end(), before);
    return items;
}

ActivityByTopic parse(std::string_view data, platform::TimePoint now) {
    const auto json = platform::parseJson(data);
    if (!json || !json->is_object()) return {};
    const auto entries = json->find("entries");
    if (entries == json->end() || !entries->is_object()) return {};

    std::map<std::string, std::map<std::string, ActivityItem>> byTopic;
    for (const auto& entry : *entries) {
        if (!entry.is_object() || platform::stringMember(entry, "kind") != "activity") continue;
        const auto topicId = platform::stringMember(entry, "topicId");
        const auto items = entry.find("items");
        if (!topicId || topicId->empty() || items == entry.end() || !items->is_array()) continue;
        for (const auto& element : *items) {
            auto record = item(element);
            if (!record || !visible(*record, now)) continue;
            auto& topic = byTopic[*topicId];
            const auto kept = topic.find(record->id);
            if (kept == topic.end()) {
                topic.emplace(record->id, std::move(*record));
            } else if (orPast(record->updatedAt) > orPast(kept->second.updatedAt)) {
                kept->second = std::move(*record);
            }
        }
    }

    ActivityByTopic result;
    for (auto& [topicId, records] : byTopic) {
        std::vector<ActivityItem> list;
        for (auto& [id, record] : records) list.push_back(std::move(record));
        result.emplace(topicId, sorted(std::move(list)));
    }
    return result;
}

}  // namespace ListenerCore::ActivityFile
