#pragma once
// The colour class that mission status lines, list rows and some overview blocks share. A stored
// text names a tone only when it equals the raw text exactly, letter case included.
#include <optional>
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

}  // namespace OstrelCore
