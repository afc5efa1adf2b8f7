#pragma once
// The look of one agent's mark at one moment: breathing while it runs, a pop from nothing with a
// ring when it enters, a pop and ring when it finishes, a shake when it fails, a hollow pulse while
// it waits for the person, a blend from the previous state's tone, and quieter forms under reduced
// motion or stale reports. Pure: the caller passes the time of each animation tick.
#include "ListenerCore/SwarmAgent.h"
#include "OstrelCore/ThemeTokens.h"
#include "platform/Time.h"

#include <optional>

namespace ListenerCore {

// Sizes are multiples of the mark's base radius and alphas are factors on the tone colour's
// opacity; `dx` alone is in points.
struct SwarmMarkFrame {
    struct Glow {
        double radius = 0;
        double alpha = 0;
        bool operator==(const Glow&) const = default;
    };

    bool visible = true;
    double dx = 0;  // horizontal offset, points
    double scale = 1;
    double alpha = 1;
    SwarmTone from = SwarmTone::tertiary;
    SwarmTone to = SwarmTone::tertiary;
    double blend = 1;  // 0 shows `from`, 1 shows `to`
    std::optional<Glow> halo = std::nullopt;  // a soft glow behind the mark
    std::optional<Glow> ring = std::nullopt;  // an expanding ring around the mark
    bool hollow = false;                      // drawn as an outline
    bool operator==(const SwarmMarkFrame&) const = default;
};

namespace SwarmMotion {

// Seconds.
inline constexpr double spawnBeat = 0.7;         // entry ring of a running agent that spawns
inline constexpr double doneBeat = 0.65;         // pop and ring of a finished agent
inline constexpr double failBeat = 0.45;         // failure shake
inline constexpr double waitBeat = 0.8;          // ring of an agent that needs the person
inline constexpr double blendBeat = 0.3;         // tone blend after a state change
inline constexpr double blendBeatReduced = 0.2;  // tone blend and entry fade under reduced motion
inline constexpr double joinStagger = 0.3;       // between agents that enter in one update
inline constexpr double rippleStagger = 0.18;    // between agents that finish as the last work ends
inline constexpr double fadeHold = 1.5;          // pause after the finish before the strip fades
inline constexpr double fadeDuration = 0.4;      // the strip's fade-out
inline constexpr double freshStart = 10;         // a running agent younger than this enters animated

// Smoothstep of `t` clamped to 0...1.
double ease(double t);
// Running is Claude's colour, done and failed their own, needs-you the person's, the rest idle.
SwarmTone tone(SwarmState state);
// The palette token that paints a tone.
const OstrelCore::ThemePair& token(SwarmTone tone);
// The look of the agent's mark at `now`; invisible while its `since` lies ahead.
SwarmMarkFrame frame(const SwarmAgent& agent, platform::TimePoint now, ReduceMotion reduceMotion, Stale stale);
// Whether the mark still changes from moment to moment.
bool animates(const SwarmAgent& agent, platform::TimePoint now, ReduceMotion reduceMotion, Stale stale);

}  // namespace SwarmMotion
}  // namespace ListenerCore
