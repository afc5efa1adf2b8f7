#include "ListenerCore/SwarmMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ListenerCore::SwarmMotion {
namespace {

// Breathing follows the wall clock counted from 1 January 2001, 00:00 UTC, so that every mark
// with the same phase and period breathes in step whichever strip draws it.
constexpr std::chrono::seconds referenceDate{978307200};

double secondsSinceReference(platform::TimePoint now) {
    return std::chrono::duration<double>(now.time_since_epoch() - referenceDate).count();
}

}  // namespace

double ease(double t) {
    const double c = std::clamp(t, 0.0, 1.0);
    return c * c * (3 - 2 * c);
}

SwarmTone tone(SwarmState state) {
    switch (state) {
        case SwarmState::running: return SwarmTone::claude;
        case SwarmState::done: return SwarmTone::done;
        case SwarmState::failed: return SwarmTone::blocked;
        case SwarmState::needsYou: return SwarmTone::his;
        case SwarmState::queued:
        case SwarmState::stopped: return SwarmTone::tertiary;
    }
    return SwarmTone::tertiary;
}

const OstrelCore::ThemePair& token(SwarmTone tone) {
    switch (tone) {
        case SwarmTone::claude: return OstrelCore::ThemeTokens::claude;
        case SwarmTone::done: return OstrelCore::ThemeTokens::done;
        case SwarmTone::blocked: return OstrelCore::ThemeTokens::blocked;
        case SwarmTone::his: return OstrelCore::ThemeTokens::his;
        case SwarmTone::tertiary: return OstrelCore::ThemeTokens::tertiary;
    }
    return OstrelCore::ThemeTokens::tertiary;
}

SwarmMarkFrame frame(const SwarmAgent& agent, platform::TimePoint now, ReduceMotion reduceMotion, Stale stale) {
    const bool reduced = reduceMotion == ReduceMotion::yes;
    const bool isStale = stale == Stale::yes;
    const double e = platform::secondsBetween(agent.since, now);

    SwarmMarkFrame look;
    look.to = isStale ? SwarmTone::tertiary : tone(agent.state);
    look.from = look.to;
    if (e < 0) {
        look.visible = false;
        return look;
    }

    if (agent.prev && !isStale) {
        const double window = reduced ? blendBeatReduced : blendBeat;
        if (e < window) {
            look.from = tone(*agent.prev);
            look.blend = ease(e / window);
        }
    }

    switch (agent.state) {
        case SwarmState::running:
            if (reduced) {
                look.alpha = agent.spawn ? std::min(0.78 * ease(e / blendBeatReduced), 0.78) : 0.78;
            } else if (isStale) {
                look.alpha = 0.55;
            } else {
                const double t = secondsSinceReference(now);
                const double s = 0.5 + 0.5 * std::sin(agent.phase + 2 * std::numbers::pi * t / agent.period);
                look.scale = 0.86 + 0.18 * s;
                look.alpha = 0.5 + 0.5 * s;
                look.halo = SwarmMarkFrame::Glow{1.55 + 0.55 * s, 0.16 * s};
                if (agent.spawn) {
                    // A pop from nothing with a damped bounce.
                    look.scale *= std::max(0.0, 1 - std::exp(-9 * e) * std::cos(16 * e));
                    if (e < spawnBeat)
                        look.ring = SwarmMarkFrame::Glow{1 + 1.7 * ease(e / spawnBeat), 0.38 * (1 - e / spawnBeat)};
                }
            }
            break;
        case SwarmState::done:
            if (!reduced && !isStale) {
                look.scale = 1 + 0.3 * std::exp(-9 * e) * std::cos(18 * e);
                if (e < doneBeat)
                    look.ring = SwarmMarkFrame::Glow{1 + 1.5 * ease(e / doneBeat), 0.34 * (1 - e / doneBeat)};
            }
            break;
        case SwarmState::failed:
            if (!reduced && !isStale && e < failBeat) look.dx = 1.7 * std::sin(44 * e) * std::exp(-8 * e);
            break;
        case SwarmState::needsYou:
            look.hollow = true;
            // The ring calls the person even when the reports are stale.
            if (!reduced && e < waitBeat)
                look.ring = SwarmMarkFrame::Glow{1 + 1.8 * ease(e / waitBeat), 0.4 * (1 - e / waitBeat)};
            break;
        case SwarmState::queued:
        case SwarmState::stopped: break;
    }

    look.visible = true;
    look.scale = std::max(look.scale, 0.01);
    return look;
}

bool animates(const SwarmAgent& agent, platform::TimePoint now, ReduceMotion reduceMotion, Stale stale) {
    const double e = platform::secondsBetween(agent.since, now);
    if (e < 0) return true;
    if (reduceMotion == ReduceMotion::yes) return e < blendBeatReduced;
    if (stale == Stale::yes) return false;
    switch (agent.state) {
        case SwarmState::running: return true;
        case SwarmState::done: return e < doneBeat;
        case SwarmState::failed: return e < failBeat;
        case SwarmState::needsYou: return e < waitBeat;
        case SwarmState::queued:
        case SwarmState::stopped: return e < blendBeat;
    }
    return false;
}

}  // namespace ListenerCore::SwarmMotion
