#pragma once
// One agents strip's tracked marks, kept from one report of agents to the next: when each mark's
// animation starts, the stagger of marks that enter or finish together, each mark's breathing
// rhythm, the fade-out after all work has ended, and whether the strip still needs the animation
// clock. A value its strip owns, driven by the caller's time.
#include "ListenerCore/SwarmAgent.h"
#include "platform/Time.h"

#include <optional>
#include <vector>

namespace ListenerCore {

class SwarmTracker {
public:
    // The marks in the order of the last inputs.
    const std::vector<SwarmAgent>& agents() const { return agents_; }
    // When every tracked agent has finished: the latest `since` among them; otherwise absent.
    const std::optional<platform::TimePoint>& allDoneAt() const { return allDoneAt_; }

    // Takes the latest report. Repeated ids count once (the first); agents missing from the
    // report disappear at once.
    void update(const std::vector<SwarmInput>& inputs, platform::TimePoint now);
    // The strip's overall opacity: 1, down to 0 while the strip fades after all work has ended.
    double opacity(platform::TimePoint now) const;
    // Whether anything in the strip changes from moment to moment.
    bool needsClock(platform::TimePoint now, ReduceMotion reduceMotion, Stale stale) const;

    bool operator==(const SwarmTracker&) const = default;

private:
    std::vector<SwarmAgent> agents_;
    std::optional<platform::TimePoint> allDoneAt_;
    // Whether any report has named an agent. After that, every running newcomer enters animated;
    // before it, only those that started moments ago do (a strip that opens on old work is calm).
    bool seen_ = false;
};

// The rule for the one animation clock that all strips share.
namespace SwarmPolicy {

inline constexpr int framesPerSecond = 20;

// The clock runs only for a visible window of the active application with a strip that needs it.
bool shouldRun(bool windowVisible, bool appActive, int animatingOnScreen);
// A strip asks for the clock only when it needs it and is on screen.
bool strip(bool needsClock, bool onScreen);

}  // namespace SwarmPolicy
}  // namespace ListenerCore
