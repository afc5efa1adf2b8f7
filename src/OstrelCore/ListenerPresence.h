#pragma once
// What one device says about the Claude session that listens to the board on it, in the JSON
// form that travels to the other devices (the cloud's side state under "listener", and
// "remote-listener.json" under "presence").
#include "OstrelCore/BuilderLine.h"
#include "OstrelCore/ListenerStatus.h"
#include "OstrelCore/ListenerUsage.h"
#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OstrelCore {

struct ListenerPresence {
    static constexpr const char* sideKey = "listener";
    static constexpr double fresh = 300;          // seconds: an older presence no longer counts as live
    static constexpr double republishEvery = 90;  // seconds: an unchanged status is published again
    static constexpr double usageEvery = 300;     // seconds: a publisher re-reads its usage at most this often

    std::optional<std::string> deviceId;    // the publisher's identifier in the cloud account
    std::optional<std::string> deviceName;  // the publisher's name as its user sees it
    ListenerState state = ListenerState::notListening;
    std::optional<platform::TimePoint> since;  // when the current state began
    platform::TimePoint beatAt;                // when the publisher made this presence, by its own clock
    std::optional<std::string> cwd;
    int64_t handed = 0;
    std::optional<bool> autoResponder;  // absent when the publisher does not say
    std::optional<ListenerUsage> usage;
    std::optional<BuilderLine> builder;

    // A device's own presence from its status; the status's disk flag and host do not travel.
    static ListenerPresence fromStatus(const ListenerStatus& status, std::optional<std::string> deviceId,
                                       std::optional<std::string> deviceName, platform::TimePoint beatAt,
                                       std::optional<bool> autoResponder);

    // "v": 1, "state" and "beatAt" always; "handed" only when 1 or more; the rest when present.
    platform::Json toJson() const;
    // Absent unless the value is an object with a time "beatAt" and a text "state"; any state but
    // "listening" and "answering" reads as not listening. A malformed usage or builder drops
    // only itself.
    static std::optional<ListenerPresence> fromJson(const platform::Json& value);

    // Listening or answering.
    bool covers() const;
    // Covers, and made less than five minutes from `now` either way (clocks may run ahead).
    bool isFresh(platform::TimePoint now) const;
    // The presence as a status shown for this board, the publisher's display name as its host.
    ListenerStatus status() const;

    // A device's display name: the trimmed text, or "another Mac" when nothing is left.
    static std::string name(const std::optional<std::string>& deviceName);

    bool operator==(const ListenerPresence&) const = default;
};

// The builder line of another device's presence: its topic, listening only when the carried line
// says so and the presence was made less than five minutes from `now` either way. The
// presence's state plays no part.
std::optional<BuilderLine> remoteBuilderLine(const ListenerPresence& presence, platform::TimePoint now);

}  // namespace OstrelCore
