#include "ListenerCore/CodexFallbackStatus.h"

#include "platform/Json.h"
#include "platform/PrivateFile.h"

#include <cmath>
#include <limits>

namespace ListenerCore {
namespace {

// A number's 32-bit value with the fraction dropped; true and false count as 1 and 0. A number
// beyond the 32-bit range reads as no pid rather than as some other process's id.
std::optional<std::int32_t> pidOf(const platform::Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (!value.is_number()) return std::nullopt;
    const double whole = std::trunc(value.get<double>());
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::optional<platform::TimePoint> timeOf(const platform::Json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto text = value.get<std::string>();
    if (text.empty()) return std::nullopt;
    if (auto withFraction = platform::parseStampFractional(text)) return withFraction;
    return platform::parseStampPlain(text);
}

std::vector<std::string> textsOf(const platform::Json& value) {
    if (!value.is_array()) return {};
    std::vector<std::string> texts;
    for (const auto& element : value) {
        if (!element.is_string()) return {};
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

bool flagOf(const platform::Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return value.is_number() && value.get<double>() == 1;
}

template <typename T, typename Read>
auto member(const platform::Json& object, const char* key, Read read, T missing) -> T {
    const auto found = object.find(key);
    if (found == object.end()) return missing;
    return read(*found);
}

}  // namespace

std::optional<CodexFallbackStatus> CodexFallbackStatus::fromJson(std::string_view bytes) {
    const auto json = platform::parseJson(bytes);
    if (!json || !json->is_object()) return std::nullopt;
    const auto state = platform::stringMember(*json, "state");
    if (!state) return std::nullopt;
    using Time = std::optional<platform::TimePoint>;
    using Text = std::optional<std::string>;
    const auto text = [](const platform::Json& value) -> Text {
        if (!value.is_string()) return std::nullopt;
        return value.get<std::string>();
    };
    return CodexFallbackStatus{
        .state = *state,
        .pid = member(*json, "pid", pidOf, std::optional<std::int32_t>()),
        .beatAt = member(*json, "beatAt", timeOf, Time()),
        .startedAt = member(*json, "startedAt", timeOf, Time()),
        .endedAt = member(*json, "endedAt", timeOf, Time()),
        .endReason = member(*json, "endReason", text, Text()),
        .reason = member(*json, "reason", text, Text()),
        .topics = member(*json, "topics", textsOf, std::vector<std::string>()),
        .codexMissing = member(*json, "codexMissing", flagOf, false),
    };
}

std::optional<CodexFallbackStatus> CodexFallbackStatus::read(const std::filesystem::path& file) {
    const auto bytes = platform::readFile(file);
    if (!bytes) return std::nullopt;
    return fromJson(*bytes);
}

bool CodexFallbackStatus::isAnswering(platform::TimePoint now,
                                      const std::function<bool(std::int32_t)>& pidAlive) const {
    if (state != "answering" || !beatAt) return false;
    if (platform::secondsBetween(*beatAt, now) >= fresh) return false;
    if (!pid) return false;
    return pidAlive(*pid);
}

}  // namespace ListenerCore
