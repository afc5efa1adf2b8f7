#pragma once
// The vocabulary of the agents strip: the state of one agent, the colour role of its mark, an agent
// as reported (the tracker's input) and an agent as tracked and drawn.
#include "ListenerCore/ActivityItem.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace ListenerCore {

enum class SwarmState { running, done, failed, needsYou, queued, stopped };
// The raw value: the case's own name ("running", "needsYou", ...).
std::string toString(SwarmState state);
// Exactly a raw value; anything else is absent.
std::optional<SwarmState> swarmStateFromString(std::string_view raw);
// An activity record's state as the strip shows it. A record that waits (on something other than
// the person) is idle in the strip, so `waiting` becomes `queued`, never `needsYou`.
SwarmState swarmState(ActivityState state);
// The state text of an agents card: "done", "failed", "stopped", and "waiting" for the person;
// every other text, the empty one included, is a running agent. Exact and case-sensitive.
SwarmState swarmStateFromCard(std::string_view card);
// Done, failed and stopped agents are finished.
bool isFinished(SwarmState state);

// The colour role of a mark; the colours themselves are the palette tokens of the same names.
enum class SwarmTone { claude, done, blocked, his, tertiary };

// Whether the person asked the desktop for less motion, and whether the agents' reports have gone
// stale; both select a quieter form of each animation.
enum class ReduceMotion : bool { no = false, yes = true };
enum class Stale : bool { no = false, yes = true };

// One agent as reported.
struct SwarmInput {
    std::string id;
    SwarmState state = SwarmState::running;
    std::optional<platform::TimePoint> startedAt = std::nullopt;
    std::optional<platform::TimePoint> endedAt = std::nullopt;
    std::optional<platform::TimePoint> updatedAt = std::nullopt;  // the agent's last report
    bool operator==(const SwarmInput&) const = default;
};

// One agent as tracked and drawn.
struct SwarmAgent {
    std::string id;
    SwarmState state = SwarmState::running;
    // The state before the last change; the mark's colour blends from its tone.
    std::optional<SwarmState> prev = std::nullopt;
    // The moment the current state's animation is timed from. It may lie ahead, so that marks
    // entering or finishing together play one after another.
    platform::TimePoint since{};
    bool spawn = false;  // the current running state opens with the entry animation
    // The breathing cycle's offset (radians) and length (seconds); the tracker sets both from the
    // mark's position, and these defaults are the first position's, so a hand-made agent never
    // breathes over a zero period.
    double phase = 0;
    double period = 2.3;
    bool operator==(const SwarmAgent&) const = default;
};

}  // namespace ListenerCore
