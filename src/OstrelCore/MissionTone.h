#pragma once
// The colour class that mission status lines, list rows and some overview blocks share. A stored
// text names a tone only when it equals the raw text exactly, letter case included.
#include "platform/Json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace OstrelCore {

enum class MissionTone { Good, Warn, Bad, Neutral, Info };

inline std::optional<MissionTone> missionToneFromString(std::string_view text) {
    if (text == "good") return MissionTone::Good;
    if (text == "warn") return MissionTone::Warn;
    if (text == "bad") return MissionTone::Bad;
    if (text == "neutral") return MissionTone::Neutral;
    if (text == "info") return MissionTone::Info;
    return std::nullopt;
}

inline std::string toString(MissionTone tone) {
    switch (tone) {
    case MissionTone::Good: return "good";
    case MissionTone::Warn: return "warn";
    case MissionTone::Bad: return "bad";
    case MissionTone::Neutral: return "neutral";
    case MissionTone::Info: return "info";
    }
    return "info";
}

// In JSON a tone is its text; reading one back takes only the five texts.
inline void to_json(platform::Json& json, MissionTone tone) { json = toString(tone); }
inline void from_json(const platform::Json& json, MissionTone& tone) {
    const auto known = json.is_string() ? missionToneFromString(json.get_ref<const std::string&>()) : std::nullopt;
    if (!known) throw std::invalid_argument("not a tone: " + json.dump());
    tone = *known;
}

}  // namespace OstrelCore
