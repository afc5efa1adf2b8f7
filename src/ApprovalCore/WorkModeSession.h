#pragma once
// This computer's account of one Work-mode session: it starts when the person confirms Work
// mode, ends on anything that suggests the person has left, pauses when idle, stops after three
// hours, and says whether the computer may sign by itself right now.
#include "ApprovalCore/WorkModeBeat.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ApprovalCore {

struct WorkModeSession {
    struct State {
        enum class Kind { off, active, paused, ended };
        Kind kind = Kind::off;
        std::string reason;  // "idle" when paused; why it ended when ended; empty otherwise

        static State off() { return {Kind::off, {}}; }
        static State active() { return {Kind::active, {}}; }
        static State paused(std::string reason) { return {Kind::paused, std::move(reason)}; }
        static State ended(std::string reason) { return {Kind::ended, std::move(reason)}; }

        bool operator==(const State&) const = default;
    };

    struct Event {
        enum class Kind {
            authenticated,  // the person confirmed Work mode; `text` is the new session id
            failure,        // something failed; `text` is not kept
            tick,           // the periodic sample
            screenLocked,
            screenSlept,
            systemSleep,
            lidClosed,
            sessionResigned,
            logout,
            quit,
            userEnded,
            screensaverStarted,
            displayDimmed,
        };
        Kind kind = Kind::tick;
        std::string text;
        bool locked = false;
        bool lidClosed = false;
        double idleSeconds = 0;

        static Event authenticated(std::string sessionId) { return {Kind::authenticated, std::move(sessionId)}; }
        static Event failure(std::string text) { return {Kind::failure, std::move(text)}; }
        static Event tick(bool locked, bool lidClosed, double idleSeconds) {
            return {Kind::tick, {}, locked, lidClosed, idleSeconds};
        }
        static Event of(Kind kind) { return {kind, {}}; }

        bool operator==(const Event&) const = default;
    };

    State state = State::off();
    std::optional<std::string> sessionId;
    std::optional<platform::TimePoint> startedAt;
    std::int64_t seq = 0;

    bool isActive() const { return state.kind == State::Kind::active; }

    // Applies the event at `now`; true exactly when the session was active before and is not
    // active after, so the caller can close what belongs to the session.
    bool handle(const Event& event, platform::TimePoint now);

    // The next attestation's sequence number: 1 for the first of a session.
    std::int64_t nextSeq();

    // Absent when the computer may sign by itself now, otherwise the sentence for the person.
    // Changes nothing.
    std::optional<std::string> mayAutoSign(bool locked, bool lidClosed, double idleSeconds, bool released,
                                           platform::TimePoint now) const;

    // The state and reason a presence beat for this session carries.
    std::pair<WorkModeBeat::State, std::optional<std::string>> beatState() const;

    bool operator==(const WorkModeSession&) const = default;
};

}  // namespace ApprovalCore
