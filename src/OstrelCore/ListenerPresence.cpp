#include "OstrelCore/ListenerPresence.h"

#include "OstrelCore/WatcherBeat.h"
#include "platform/Text.h"

#include <cmath>
#include <limits>

namespace OstrelCore {
namespace {

const platform::Json& member(const platform::Json& object, const char* key) {
    static const platform::Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::optional<std::string> text(const platform::Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

// Any JSON number, truncated; one too large for a count reads as none.
int64_t count(const platform::Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            return 0;
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(truncated) || std::fabs(truncated) >= 9223372036854775808.0) return 0;
        return static_cast<int64_t>(truncated);
    }
    return 0;
}

bool withinFresh(platform::TimePoint beatAt, platform::TimePoint now) {
    return std::fabs(platform::secondsBetween(beatAt, now)) < ListenerPresence::fresh;
}

}  // namespace

ListenerPresence ListenerPresence::fromStatus(const ListenerStatus& status, std::optional<std::string> deviceId,
                                              std::optional<std::string> deviceName, platform::TimePoint beatAt,
                                              std::optional<bool> autoResponder) {
    ListenerPresence presence;
    presence.deviceId = std::move(deviceId);
    presence.deviceName = std::move(deviceName);
    presence.state = status.state;
    presence.since = status.since;
    presence.beatAt = beatAt;
    presence.cwd = status.cwd;
    presence.handed = status.handed;
    presence.autoResponder = autoResponder;
    return presence;
}

platform::Json ListenerPresence::toJson() const {
    platform::Json object = {{"v", 1}, {"state", toString(state)}, {"beatAt", platform::stampMillis(beatAt)}};
    if (deviceId) object["deviceId"] = *deviceId;
    if (deviceName) object["deviceName"] = *deviceName;
    if (since) object["since"] = platform::stampMillis(*since);
    if (cwd) object["cwd"] = *cwd;
    if (handed >= 1) object["handed"] = handed;
    if (autoResponder) object["autoResponder"] = *autoResponder;
    if (usage) object["usage"] = usage->toJson();
    if (builder) object["builder"] = builder->json();
    return object;
}

std::optional<ListenerPresence> ListenerPresence::fromJson(const platform::Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto beatAt = WatcherBeat::date(member(value, "beatAt"));
    if (!beatAt) return std::nullopt;
    const auto stateText = text(value, "state");
    if (!stateText) return std::nullopt;

    ListenerPresence presence;
    presence.beatAt = *beatAt;
    if (*stateText == "listening") {
        presence.state = ListenerState::listening;
    } else if (*stateText == "answering") {
        presence.state = ListenerState::answering;
    } else {
        presence.state = ListenerState::notListening;
    }
    presence.deviceId = text(value, "deviceId");
    presence.deviceName = text(value, "deviceName");
    presence.cwd = text(value, "cwd");
    presence.since = WatcherBeat::date(member(value, "since"));
    presence.handed = count(member(value, "handed"));
    const auto& autoResponder = member(value, "autoResponder");
    if (autoResponder.is_boolean()) presence.autoResponder = autoResponder.get<bool>();
    presence.usage = ListenerUsage::fromJson(member(value, "usage"));
    presence.builder = BuilderLine::fromJson(member(value, "builder"));
    return presence;
}

bool ListenerPresence::covers() const { return state != ListenerState::notListening; }

bool ListenerPresence::isFresh(platform::TimePoint now) const { return covers() && withinFresh(beatAt, now); }

ListenerStatus ListenerPresence::status() const {
    ListenerStatus status;
    status.state = state;
    status.since = since;
    status.cwd = cwd;
    status.handed = handed;
    status.host = name(deviceName);
    return status;
}

std::string ListenerPresence::name(const std::optional<std::string>& deviceName) {
    if (!deviceName) return "another Mac";
    auto trimmed = platform::trimWhitespaceAndNewlines(*deviceName);
    return trimmed.empty() ? "another Mac" : trimmed;
}

std::optional<BuilderLine> remoteBuilderLine(const ListenerPresence& presence, platform::TimePoint now) {
    if (!presence.builder) return std::nullopt;
    return BuilderLine{presence.builder->topicId, presence.builder->listening && withinFresh(presence.beatAt, now)};
}

}  // namespace OstrelCore
