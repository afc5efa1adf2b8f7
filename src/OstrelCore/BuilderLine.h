#pragma once
// The builder topic, which only a desktop Claude session answers, and whether such a session
// listens to it right now.
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct BuilderLine {
    static constexpr double fresh = 45;  // seconds a builder beat may lie before or after now
    static constexpr std::string_view listeningText = "Desktop Claude is listening";
    static constexpr std::string_view notListeningText = "Desktop Claude isn\u2019t listening \u00B7 it waits here";
    static constexpr std::string_view tailText = "desktop Claude";
    static constexpr std::string_view settingsFileName = "claude-builder.json";
    static constexpr std::string_view modeFileName = "claude-mode.json";

    using PidAlive = std::function<bool(std::int32_t)>;

    std::string topicId;  // never empty
    bool listening = false;

    std::string text() const;
    // The builder topic itself or one of its sub-topics.
    bool covers(std::string_view id, const std::optional<std::string>& parent) const;

    // The builder topic that the settings in the support folder name, when the builder is on
    // and the engine mode is "own"; absent otherwise. Read afresh on every call.
    static std::optional<std::string> configuredTopic(const std::filesystem::path& dir);
    // Whether one beat is a live builder session: scope "builder", not exited, beating within
    // `fresh` of now, and (asked last) a live process.
    static bool isLiveBuilder(const std::optional<std::string>& scope,
                              const std::optional<platform::TimePoint>& exitedAt,
                              const std::optional<platform::TimePoint>& beatAt, std::int32_t pid,
                              platform::TimePoint now, const PidAlive& pidAlive);
    // The line from the support folder and the watchers' beats (any list of records with
    // `scope`, `exitedAt`, `beatAt` and `pid`), or absent when there is no builder topic.
    template <typename Beats>
    static std::optional<BuilderLine> read(const std::filesystem::path& dir, const Beats& beats,
                                           platform::TimePoint now, const PidAlive& pidAlive) {
        auto topic = configuredTopic(dir);
        if (!topic) return std::nullopt;
        BuilderLine line{.topicId = std::move(*topic), .listening = false};
        for (const auto& beat : beats) {
            if (isLiveBuilder(beat.scope, beat.exitedAt, beat.beatAt, beat.pid, now, pidAlive)) {
                line.listening = true;
                break;
            }
        }
        return line;
    }

    // {"topic": …, "listening": …}, as a presence carries it.
    platform::Json json() const;
    // Needs an object with a non-empty text "topic"; "listening" counts only as a boolean.
    static std::optional<BuilderLine> fromJson(const platform::Json& json);

    bool operator==(const BuilderLine&) const = default;
};

}  // namespace OstrelCore
