#include "OstrelCore/WatcherBeat.h"

#include <cmath>
#include <limits>

namespace OstrelCore {
namespace {

// Numbers are taken as 32-bit process ids with any fraction dropped; the writers' JSON may hold
// booleans where a number was meant, and those count as 1 and 0. A value outside the 32-bit
// range names no process and is refused.
std::optional<int32_t> processIdNumber(const platform::Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        const auto wide = value.is_number_unsigned() ? static_cast<long double>(value.get<uint64_t>())
                                                     : static_cast<long double>(value.get<int64_t>());
        if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(wide);
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        if (!std::isfinite(truncated) || truncated < std::numeric_limits<int32_t>::min() ||
            truncated > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(truncated);
    }
    return std::nullopt;
}

// An optional sign and one or more ASCII digits, nothing else, within the 32-bit range.
std::optional<int32_t> processIdText(std::string_view text) {
    size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        position = 1;
    }
    if (position == text.size()) return std::nullopt;
    int64_t magnitude = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<std::string> textMember(const platform::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

const platform::Json& member(const platform::Json& object, const char* key) {
    static const platform::Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

}  // namespace

std::optional<platform::TimePoint> WatcherBeat::date(const platform::Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    if (auto withFraction = platform::parseStampFractional(text)) return withFraction;
    return platform::parseStampPlain(text);
}

std::optional<WatcherBeat> WatcherBeat::read(std::string_view bytes) {
    const auto parsed = platform::parseJson(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& object = *parsed;

    const auto& pidValue = member(object, "pid");
    std::optional<int32_t> pid;
    if (pidValue.is_string()) {
        pid = processIdText(pidValue.get_ref<const std::string&>());
    } else {
        pid = processIdNumber(pidValue);
    }
    if (!pid) return std::nullopt;

    WatcherBeat beat;
    beat.pid = *pid;
    beat.startedAt = date(member(object, "startedAt"));
    beat.beatAt = date(member(object, "beatAt"));
    beat.exitedAt = date(member(object, "exitedAt"));
    beat.cwd = textMember(object, "cwd");
    beat.scope = textMember(object, "scope");
    const auto& handed = member(object, "handed");
    beat.handedCount = handed.is_array() ? static_cast<int64_t>(handed.size()) : 0;
    // Unlike "pid", a text is not accepted for the session's process.
    beat.sessionPid = processIdNumber(member(object, "sessionPid"));
    return beat;
}

}  // namespace OstrelCore
