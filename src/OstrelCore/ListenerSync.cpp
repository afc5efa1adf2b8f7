#include "OstrelCore/ListenerSync.h"

#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"
#include "OstrelCore/ListenerMerge.h"
#include "platform/PrivateFile.h"

#include <cmath>
#include <system_error>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;

constexpr const char* workerFileName = "worker.json";
constexpr const char* workerKillSwitchName = "worker.disabled";

// A member that is missing or null reads as absent; one of another type clears `ok`.
template <class T, class Accepts>
std::optional<T> strictMember(const platform::Json& object, const char* key, Accepts accepts, bool& ok) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!accepts(*found)) {
        ok = false;
        return std::nullopt;
    }
    return found->get<T>();
}

std::optional<std::string> strictText(const platform::Json& object, const char* key, bool& ok) {
    return strictMember<std::string>(object, key, [](const platform::Json& v) { return v.is_string(); }, ok);
}

std::optional<bool> strictBoolean(const platform::Json& object, const char* key, bool& ok) {
    return strictMember<bool>(object, key, [](const platform::Json& v) { return v.is_boolean(); }, ok);
}

// Whole numbers only, written 2 or 2.0.
std::optional<int64_t> strictInteger(const platform::Json& object, const char* key, bool& ok) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    auto number = JsonRead::wholeNumber(*found);
    if (!number) ok = false;
    return number;
}

std::optional<platform::TimePoint> dateOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ISO8601::date(*text);
}

std::optional<std::string> textOf(const std::optional<platform::TimePoint>& time) {
    if (!time) return std::nullopt;
    return ISO8601::now(*time);
}

std::optional<int64_t> positive(int64_t count) { return count > 0 ? std::optional(count) : std::nullopt; }

// The Mac was seen, and less than `staleAfter` seconds ago (a time ahead of now counts as seen).
bool seenRecently(const std::optional<platform::TimePoint>& macSeenAt, platform::TimePoint now, double staleAfter) {
    return macSeenAt && platform::secondsBetween(*macSeenAt, now) < staleAfter;
}

}  // namespace

std::optional<ListenerSync> ListenerSync::read(const fs::path& dir, platform::TimePoint now, const PidAlive& pidAlive,
                                               std::optional<int64_t> freeBytes) {
    const auto watchers = dir / "watchers";
    std::error_code error;
    if (!fs::is_directory(watchers, error)) return std::nullopt;

    WatcherFolder folder(watchers);
    folder.setHorizon(watcherHorizon);
    const auto beats = folder.beats(now);
    if (!freeBytes) freeBytes = WatcherFolder::freeBytes(dir);

    auto record = fromStatus(ListenerRule::evaluate(beats, now, pidAlive, freeBytes), workerOn(dir));
    record.setBuilder(BuilderLine::read(dir, beats, now, pidAlive));
    return record;
}

bool ListenerSync::workerOn(const fs::path& dir) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(dir / workerKillSwitchName, error))) return false;
    const auto bytes = platform::readFile(dir / workerFileName);
    if (!bytes) return false;
    const auto json = platform::parseJson(*bytes);
    if (!json || !json->is_object()) return false;
    const auto enabled = json->find("enabled");
    return enabled != json->end() && enabled->is_boolean() && enabled->get<bool>();
}

ListenerSync ListenerSync::fromStatus(const ListenerStatus& status, bool autoResponder) {
    ListenerSync record;
    record.state = status.state;
    record.since = textOf(status.since);
    record.cwd = status.cwd;
    record.handed = positive(status.handed);
    record.autoResponder = autoResponder;
    if (status.diskLow) record.diskLow = true;
    return record;
}

ListenerSync ListenerSync::fromPresence(const ListenerPresence& presence) {
    ListenerSync record;
    record.state = presence.state;
    record.since = textOf(presence.since);
    record.cwd = presence.cwd;
    record.handed = positive(presence.handed);
    record.autoResponder = presence.autoResponder;
    record.beatAt = ISO8601::now(presence.beatAt);
    record.host = presence.deviceName;
    record.deviceId = presence.deviceId;
    record.setBuilder(presence.builder);
    return record;
}

std::optional<ListenerPresence> ListenerSync::presence() const {
    const auto beat = dateOf(beatAt);
    if (!beat) return std::nullopt;
    ListenerPresence presence;
    presence.deviceId = deviceId;
    presence.deviceName = host;
    presence.state = state;
    presence.since = dateOf(since);
    presence.beatAt = *beat;
    presence.cwd = cwd;
    presence.handed = handed.value_or(0);
    presence.autoResponder = autoResponder;
    presence.builder = builder();
    return presence;
}

ListenerStatus ListenerSync::status() const {
    ListenerStatus status;
    status.state = state;
    status.since = dateOf(since);
    status.cwd = cwd;
    status.handed = handed.value_or(0);
    status.diskLow = diskLow.value_or(false);
    return status;
}

std::optional<BuilderLine> ListenerSync::builder() const {
    if (!builderTopic) return std::nullopt;
    return BuilderLine{.topicId = *builderTopic, .listening = builderListening.value_or(false)};
}

void ListenerSync::setBuilder(const std::optional<BuilderLine>& line) {
    if (line) {
        builderTopic = line->topicId;
        builderListening = line->listening;
    } else {
        builderTopic.reset();
        builderListening.reset();
    }
}

ListenerStatus ListenerSync::status(const std::optional<ListenerSync>& sync,
                                    const std::optional<platform::TimePoint>& macSeenAt, platform::TimePoint now,
                                    double staleAfter) {
    if (!sync) return ListenerStatus{};
    if (auto presence = sync->presence()) {
        return ListenerMerge::merge(std::nullopt, presence, std::nullopt, now);
    }
    const auto stored = sync->status();
    if (seenRecently(macSeenAt, now, staleAfter)) return stored;

    ListenerStatus off;
    off.since = stored.state == ListenerState::notListening ? stored.since : macSeenAt;
    off.cwd = stored.cwd;
    return off;
}

std::optional<BuilderLine> ListenerSync::builder(const std::optional<ListenerSync>& sync,
                                                 const std::optional<platform::TimePoint>& macSeenAt,
                                                 platform::TimePoint now, double staleAfter) {
    if (!sync || !sync->builderTopic) return std::nullopt;
    if (const auto presence = sync->presence()) return remoteBuilderLine(*presence, now);
    auto line = sync->builder();
    line->listening = line->listening && seenRecently(macSeenAt, now, staleAfter);
    return line;
}

platform::Json ListenerSync::toJson() const {
    platform::Json object = {{"state", toString(state)}};
    if (since) object["since"] = *since;
    if (cwd) object["cwd"] = *cwd;
    if (handed) object["handed"] = *handed;
    if (autoResponder) object["autoResponder"] = *autoResponder;
    if (diskLow) object["diskLow"] = *diskLow;
    if (beatAt) object["beatAt"] = *beatAt;
    if (host) object["host"] = *host;
    if (deviceId) object["deviceId"] = *deviceId;
    if (builderTopic) object["builderTopic"] = *builderTopic;
    if (builderListening) object["builderListening"] = *builderListening;
    return object;
}

std::optional<ListenerSync> ListenerSync::fromJson(const platform::Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto stateValue = value.find("state");
    if (stateValue == value.end() || !stateValue->is_string()) return std::nullopt;

    bool ok = true;
    ListenerSync record;
    record.state = listenerStateFromString(stateValue->get<std::string>()).value_or(ListenerState::notListening);
    record.since = strictText(value, "since", ok);
    record.cwd = strictText(value, "cwd", ok);
    record.handed = strictInteger(value, "handed", ok);
    record.autoResponder = strictBoolean(value, "autoResponder", ok);
    record.diskLow = strictBoolean(value, "diskLow", ok);
    record.beatAt = strictText(value, "beatAt", ok);
    record.host = strictText(value, "host", ok);
    record.deviceId = strictText(value, "deviceId", ok);
    record.builderTopic = strictText(value, "builderTopic", ok);
    record.builderListening = strictBoolean(value, "builderListening", ok);
    if (!ok) return std::nullopt;
    return record;
}

}  // namespace OstrelCore
