#pragma once
// A scheduled wake-up of a topic, stored under the topic's "wake" key.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore {

struct TopicWake {
    std::string at;
    std::optional<std::string> label;
    std::optional<std::string> reason;
    std::optional<std::string> block;
    std::optional<std::string> of;
    std::optional<std::string> msg;

    // Absent when the value is not an object or has no text "at"; the other members read as
    // absent when they are not texts.
    static std::optional<TopicWake> fromJson(const platform::Json& json);
    bool operator==(const TopicWake&) const = default;
};

namespace Wake {

// A wake-up never lies further ahead of the moment it is set than this.
inline constexpr int maxDays = 30;
inline constexpr double maxSeconds = maxDays * 86'400.0;

// The object stored under a topic's "wake": the requested time held between now and now plus
// maxDays (now falls back to the clock when it does not parse, `at` to now), written with
// milliseconds; "label" only when not empty, "of" only when present.
platform::Json entry(const std::string& at, const std::optional<std::string>& label, const std::string& now,
                     const std::string& block, const std::optional<std::string>& of, const std::string& msg,
                     const std::string& reason);

}  // namespace Wake

}  // namespace OstrelCore
