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

}  // namespace OstrelCore
