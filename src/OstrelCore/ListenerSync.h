#pragma once
// The Mac's listener state as it travels to the phone: whether a Claude session listens to the
// board, answers handed-over messages, or nobody does. It comes in two forms with one JSON
// shape. The older form has no beat time, so the phone judges it by when it last saw the Mac;
// the presence form carries its own beat time ("beatAt") and is judged by that.
#include "OstrelCore/BuilderLine.h"
#include "OstrelCore/ListenerPresence.h"
#include "OstrelCore/ListenerRule.h"
#include "OstrelCore/ListenerStatus.h"
#include "OstrelCore/WatcherFolder.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace OstrelCore {

struct ListenerSync {
    // Seconds after which the phone stops trusting an older-form record of a Mac it has not seen.
    static constexpr double macStaleAfter = 600;
    // The horizon of the watchers folder read for the record: six hours.
    static constexpr double watcherHorizon = 21600;

    ListenerState state = ListenerState::notListening;
    std::optional<std::string> since;  // stamp text; unreadable text counts as no time
    std::optional<std::string> cwd;
    std::optional<int64_t> handed;
    std::optional<bool> autoResponder;
    std::optional<bool> diskLow;
    std::optional<std::string> beatAt;  // present and readable only in the presence form
    std::optional<std::string> host;
    std::optional<std::string> deviceId;
    std::optional<std::string> builderTopic;
    std::optional<bool> builderListening;

    // The record from the support folder `dir`, or absent when it has no "watchers" folder.
    // `freeBytes` absent means measure the volume that holds `dir`. The result is always the
    // older form plus the builder members. Nothing is cached between calls.
    static std::optional<ListenerSync> read(const std::filesystem::path& dir, platform::TimePoint now,
                                            const PidAlive& pidAlive = WatcherFolder::pidAlive,
                                            std::optional<int64_t> freeBytes = std::nullopt);

    // Whether the Mac's auto-responder is on: "worker.json" is an object whose "enabled" is the
    // boolean true, and no "worker.disabled" file exists. Any failure reads as off.
    static bool workerOn(const std::filesystem::path& dir);

    // The older form from a computed status; the status's host is not carried, and `handed` and
    // `diskLow` are written only when they say something (more than 0, true).
    static ListenerSync fromStatus(const ListenerStatus& status, bool autoResponder);
    // The presence form; the presence's usage is not carried.
    static ListenerSync fromPresence(const ListenerPresence& presence);

    // The presence this record carries, or absent for the older form.
    std::optional<ListenerPresence> presence() const;
    // The record read back as a status, as the older form means it.
    ListenerStatus status() const;

    // The builder line the record names (absent without `builderTopic`; a missing listening
    // flag counts as not listening), and its reverse: none clears both builder members.
    std::optional<BuilderLine> builder() const;
    void setBuilder(const std::optional<BuilderLine>& line);

    // The phone's view of the Mac's listener. A presence-form record is judged by its own beat;
    // an older-form one is trusted only while the Mac was seen less than `staleAfter` seconds ago.
    static ListenerStatus status(const std::optional<ListenerSync>& sync,
                                 const std::optional<platform::TimePoint>& macSeenAt, platform::TimePoint now,
                                 double staleAfter);
    // The phone's view of the builder line, judged the same way.
    static std::optional<BuilderLine> builder(const std::optional<ListenerSync>& sync,
                                              const std::optional<platform::TimePoint>& macSeenAt,
                                              platform::TimePoint now, double staleAfter);

    // "state" always, every other member only when present.
    platform::Json toJson() const;
    // Absent unless the value is an object with a text "state" and every other member either
    // missing, null, or of its type. Unknown keys are ignored; unknown state text reads as
    // not listening.
    static std::optional<ListenerSync> fromJson(const platform::Json& value);

    bool operator==(const ListenerSync&) const = default;
};

}  // namespace OstrelCore
