#include "OstrelCore/BuilderLine.h"

#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <cmath>

namespace OstrelCore {
namespace {

std::optional<platform::Json> objectFile(const std::filesystem::path& path) {
    const auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    auto json = platform::parseJson(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

// The writer trims only spaces and tabs; line breaks stay part of the text.
using platform::trimSpacesAndTabs;

}  // namespace

std::string BuilderLine::text() const { return std::string(listening ? listeningText : notListeningText); }

bool BuilderLine::covers(std::string_view id, const std::optional<std::string>& parent) const {
    return id == topicId || (parent && *parent == topicId);
}

std::optional<std::string> BuilderLine::configuredTopic(const std::filesystem::path& dir) {
    const auto settings = objectFile(dir / settingsFileName);
    if (!settings) return std::nullopt;
    if (platform::boolMember(*settings, "enabled") != true) return std::nullopt;
    const auto raw = platform::stringMember(*settings, "topicId");
    if (!raw) return std::nullopt;
    auto topic = trimSpacesAndTabs(*raw);
    if (topic.empty()) return std::nullopt;

    const auto mode = objectFile(dir / modeFileName);
    if (!mode || platform::stringMember(*mode, "mode") != "own") return std::nullopt;
    return topic;
}

bool BuilderLine::isLiveBuilder(const std::optional<std::string>& scope,
                                const std::optional<platform::TimePoint>& exitedAt,
                                const std::optional<platform::TimePoint>& beatAt, std::int32_t pid,
                                platform::TimePoint now, const PidAlive& pidAlive) {
    if (scope != "builder" || exitedAt || !beatAt) return false;
    if (std::abs(platform::secondsBetween(*beatAt, now)) >= fresh) return false;
    return pidAlive(pid);
}

platform::Json BuilderLine::json() const { return {{"topic", topicId}, {"listening", listening}}; }

std::optional<BuilderLine> BuilderLine::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto topic = platform::stringMember(json, "topic");
    if (!topic || topic->empty()) return std::nullopt;
    return BuilderLine{.topicId = *topic, .listening = platform::boolMember(json, "listening").value_or(false)};
}

}  // namespace OstrelCore
