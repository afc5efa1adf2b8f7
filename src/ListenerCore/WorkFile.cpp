#include "ListenerCore/WorkFile.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ListenerCore::WorkFile {
namespace {

// The file's numbers: any JSON number, and true and false as 1 and 0.
std::optional<double> number(const platform::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_boolean()) return found->get<bool>() ? 1.0 : 0.0;
    if (found->is_number()) return found->get<double>();
    return std::nullopt;
}

// The integer value of a number, truncated toward zero and held inside the 64-bit range.
std::int64_t integerValue(double value) {
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

void readProgress(const platform::Json& object, WorkEntry& entry) {
    const auto found = object.find("progress");
    if (found == object.end() || !found->is_object()) return;
    const auto done = number(*found, "done");
    const auto total = number(*found, "total");
    if (done && total && integerValue(*total) >= 1 && integerValue(*done) >= 0) {
        entry.total = integerValue(*total);
        entry.done = std::min(integerValue(*done), *entry.total);
        return;
    }
    if (const auto pct = number(*found, "pct")) entry.pct = std::clamp(*pct, 0.0, 100.0);
}

std::optional<WorkEntry> entryOf(const std::string& key, const platform::Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto topicId = platform::stringMember(object, "topicId");
    const auto doing = platform::stringMember(object, "doing");
    const auto updatedAt = platform::stringMember(object, "updatedAt");
    if (!topicId || topicId->empty() || !doing || !updatedAt) return std::nullopt;
    auto line = platform::trimWhitespaceAndNewlines(*doing);
    if (line.empty()) return std::nullopt;

    WorkEntry entry{.topicId = *topicId,
                    .who = platform::stringMember(object, "who").value_or(key),
                    .line = std::move(line),
                    .since = platform::stringMember(object, "since"),
                    .updatedAt = *updatedAt,
                    .ttlMin = number(object, "ttlMin"),
                    .progressAt = platform::stringMember(object, "progressAt")};
    readProgress(object, entry);
    return entry;
}

bool later(const WorkEntry& candidate, const WorkEntry& kept) {
    const auto candidateTime = candidate.updatedDate();
    const auto keptTime = kept.updatedDate();
    return candidateTime && keptTime && *candidateTime > *keptTime;
}

bool replaces(const WorkEntry& candidate, const WorkEntry& kept) {
    if (kept.isCompacting()) return candidate.isCompacting() && later(candidate, kept);
    if (candidate.isCompacting()) return true;
    const bool candidateAuto = candidate.who == autoWho;
    const bool keptAuto = kept.who == autoWho;
    if (candidateAuto != keptAuto) return keptAuto;
    return later(candidate, kept);
}

}  // namespace

std::optional<platform::TimePoint> date(std::string_view text) {
    if (auto withFraction = platform::parseStampFractional(text)) return withFraction;
    return platform::parseStampPlain(text);
}

std::vector<WorkEntry> parse(std::string_view data) {
    const auto root = platform::parseJson(data);
    if (!root || !root->is_object()) return {};
    const auto entries = root->find("entries");
    if (entries == root->end() || !entries->is_object()) return {};

    std::vector<WorkEntry> result;
    for (const auto& [key, value] : entries->items()) {
        if (auto entry = entryOf(key, value)) result.push_back(std::move(*entry));
    }
    std::stable_sort(result.begin(), result.end(), [](const WorkEntry& a, const WorkEntry& b) {
        if (a.topicId != b.topicId) return a.topicId < b.topicId;
        return a.who < b.who;
    });
    return result;
}

std::map<std::string, WorkEntry> byTopic(const std::vector<WorkEntry>& entries, platform::TimePoint now) {
    std::map<std::string, WorkEntry> shown;
    for (const auto& entry : entries) {
        // isStale also drops an entry whose update time does not read.
        if (entry.isStale(now)) continue;
        const auto kept = shown.find(entry.topicId);
        if (kept == shown.end()) {
            shown.emplace(entry.topicId, entry);
        } else if (replaces(entry, kept->second)) {
            kept->second = entry;
        }
    }
    return shown;
}

}  // namespace ListenerCore::WorkFile
