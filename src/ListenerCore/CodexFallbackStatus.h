#pragma once
// The Codex fallback runner's own report ("codex-fallback.json" in the support folder), read
// only: whether Codex answers the person's messages while Claude is unavailable.
#include "platform/Time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ListenerCore {

struct CodexFallbackStatus {
    static constexpr std::string_view fileName = "codex-fallback.json";
    static constexpr double fresh = 60;  // seconds within which the runner's beat must lie
    static constexpr std::string_view topicLine = "Codex is answering while Claude is unavailable";

    std::string state;  // "answering" while it answers
    std::optional<std::int32_t> pid = std::nullopt;
    std::optional<platform::TimePoint> beatAt = std::nullopt;
    std::optional<platform::TimePoint> startedAt = std::nullopt;
    std::optional<platform::TimePoint> endedAt = std::nullopt;
    std::optional<std::string> endReason = std::nullopt;
    std::optional<std::string> reason = std::nullopt;
    std::vector<std::string> topics = {};
    bool codexMissing = false;  // the Codex command-line tool was not found

    // The file's bytes; absent when they are not a JSON object with a text "state". Other bad
    // members only leave their own field empty.
    static std::optional<CodexFallbackStatus> fromJson(std::string_view bytes);
    // The whole file; absent when it cannot be read.
    static std::optional<CodexFallbackStatus> read(const std::filesystem::path& file);

    // State "answering", a beat less than `fresh` seconds old (a future beat counts), and a pid
    // that `pidAlive`, asked last, finds alive.
    bool isAnswering(platform::TimePoint now, const std::function<bool(std::int32_t)>& pidAlive) const;

    bool operator==(const CodexFallbackStatus&) const = default;
};

}  // namespace ListenerCore
