#include "ListenerCore/WorkEntry.h"

#include "ListenerCore/WorkFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ListenerCore {
namespace {

double clampedUnit(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A JSON number that is a whole signed 64-bit value (3 and 3.0 alike); absent otherwise.
std::optional<std::int64_t> wholeNumber(const platform::Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 || number > 9.2e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Decodes an optional member: missing and null are absent, a mistyped value fails the record.
template <typename T, typename Read>
bool optionalMember(const platform::Json& json, const char* key, std::optional<T>& field, Read read) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) return true;
    field = read(*found);
    return field.has_value();
}

std::optional<std::string> textOf(const platform::Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<double> numberOf(const platform::Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

}  // namespace

std::optional<platform::TimePoint> WorkEntry::updatedDate() const { return WorkFile::date(updatedAt); }

std::optional<platform::TimePoint> WorkEntry::sinceDate() const {
    if (!since) return std::nullopt;
    return WorkFile::date(*since);
}

std::optional<double> WorkEntry::fraction() const {
    if (done && total && *total > 0) return clampedUnit(static_cast<double>(*done) / static_cast<double>(*total));
    if (pct) return clampedUnit(*pct / 100);
    return std::nullopt;
}

std::optional<std::string> WorkEntry::progressText() const {
    if (done && total && *total > 0) return std::to_string(*done) + "/" + std::to_string(*total);
    if (!pct) return std::nullopt;
    // Only a record from another device can hold a percentage beyond 0…100; it is shown at the
    // nearest end of the 64-bit range rather than overflowing.
    const double rounded = std::round(*pct);
    std::int64_t whole = 0;
    if (rounded >= 9.2e18) {
        whole = std::numeric_limits<std::int64_t>::max();
    } else if (rounded <= -9.2e18) {
        whole = std::numeric_limits<std::int64_t>::min();
    } else if (!std::isnan(rounded)) {
        whole = static_cast<std::int64_t>(rounded);
    }
    return std::to_string(whole) + "%";
}

bool WorkEntry::isCompacting() const {
    return who == WorkFile::autoWho && platform::lowercased(line) == compactingLine;
}

std::string WorkEntry::detail() const {
    if (isCompacting()) return std::string(compactingText);
    std::string text = line;
    const auto progress = progressText().value_or("");
    if (!progress.empty()) text += text.empty() ? progress : " \u00B7 " + progress;
    return text;
}

bool WorkEntry::isRunLine() const { return platform::startsWith(who, "run-") || platform::startsWith(who, "cmd-"); }

std::optional<std::string> WorkEntry::quietNote(platform::TimePoint now) const {
    if (!isRunLine()) return std::nullopt;
    std::optional<platform::TimePoint> reference;
    if (progressAt) reference = WorkFile::date(*progressAt);
    if (!reference) reference = sinceDate();
    if (!reference) return std::nullopt;
    const double quiet = platform::secondsBetween(*reference, now);
    if (quiet < quietAfter) return std::nullopt;
    const auto minutes = static_cast<std::int64_t>(quiet / 60);
    if (minutes > 59) {
        const auto hours = minutes / 60;
        const auto rest = minutes % 60;
        if (rest != 0) return "last update " + std::to_string(hours) + " h " + twoDigits(rest) + " ago";
        return "last update " + std::to_string(hours) + " h ago";
    }
    return "last update " + std::to_string(minutes) + " min ago";
}

bool WorkEntry::isStale(platform::TimePoint now) const {
    const auto updated = updatedDate();
    if (!updated) return true;
    const double timeToLive = (ttlMin && *ttlMin > 0 ? *ttlMin : WorkFile::defaultTTLMin) * 60;
    return platform::secondsBetween(*updated, now) > timeToLive;
}

platform::Json WorkEntry::toJson() const {
    platform::Json json = {{"topicId", topicId}, {"who", who}, {"line", line}, {"updatedAt", updatedAt}};
    if (done) json["done"] = *done;
    if (total) json["total"] = *total;
    if (pct) json["pct"] = *pct;
    if (since) json["since"] = *since;
    if (ttlMin) json["ttlMin"] = *ttlMin;
    if (progressAt) json["progressAt"] = *progressAt;
    return json;
}

std::optional<WorkEntry> WorkEntry::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto topicId = platform::stringMember(json, "topicId");
    const auto who = platform::stringMember(json, "who");
    const auto line = platform::stringMember(json, "line");
    const auto updatedAt = platform::stringMember(json, "updatedAt");
    if (!topicId || !who || !line || !updatedAt) return std::nullopt;
    WorkEntry entry{.topicId = *topicId, .who = *who, .line = *line, .updatedAt = *updatedAt};
    const bool typed = optionalMember(json, "done", entry.done, wholeNumber) &&
                       optionalMember(json, "total", entry.total, wholeNumber) &&
                       optionalMember(json, "pct", entry.pct, numberOf) &&
                       optionalMember(json, "since", entry.since, textOf) &&
                       optionalMember(json, "ttlMin", entry.ttlMin, numberOf) &&
                       optionalMember(json, "progressAt", entry.progressAt, textOf);
    if (!typed) return std::nullopt;
    return entry;
}

}  // namespace ListenerCore
