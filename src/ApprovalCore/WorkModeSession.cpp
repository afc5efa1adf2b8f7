#include "ApprovalCore/WorkModeSession.h"

#include "ApprovalCore/WorkMode.h"

namespace ApprovalCore {

namespace {

using Kind = WorkModeSession::Event::Kind;

// The reason an ending event records; absent for the events that do not end a session.
std::optional<std::string> endingReason(Kind kind) {
    switch (kind) {
        case Kind::screenLocked: return "lock";
        case Kind::screenSlept: return "sleep";
        case Kind::systemSleep: return "sleep";
        case Kind::lidClosed: return "lid";
        case Kind::sessionResigned: return "logout";
        case Kind::logout: return "logout";
        case Kind::quit: return "quit";
        case Kind::userEnded: return "user";
        case Kind::screensaverStarted: return "screensaver";
        case Kind::displayDimmed: return "dim";
        case Kind::failure: return "failed";
        case Kind::authenticated:
        case Kind::tick: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool WorkModeSession::handle(const Event& event, platform::TimePoint now) {
    const auto end = [this](const std::string& reason) {
        switch (state.kind) {
            case State::Kind::active: state = State::ended(reason); return true;
            case State::Kind::paused: state = State::ended(reason); return false;
            case State::Kind::ended:
            case State::Kind::off: return false;
        }
        return false;
    };

    if (event.kind == Kind::authenticated) {
        if (event.text.empty()) return false;
        // A start while a session runs replaces it; the caller already holds the new id.
        state = State::active();
        sessionId = event.text;
        startedAt = now;
        seq = 0;
        return false;
    }
    if (event.kind == Kind::tick) {
        if (event.locked) return end("lock");
        if (event.lidClosed) return end("lid");
        if (!isActive()) return false;
        // The cap comes first and counts from the start, so pauses never extend a session.
        if (startedAt && platform::secondsBetween(*startedAt, now) >= WorkMode::sessionMaxAge) {
            state = State::ended("max");
            return true;
        }
        if (event.idleSeconds >= WorkMode::idleLimit) {
            state = State::paused("idle");
            return true;
        }
        return false;
    }
    if (const auto reason = endingReason(event.kind)) return end(*reason);
    return false;
}

std::int64_t WorkModeSession::nextSeq() { return ++seq; }

std::optional<std::string> WorkModeSession::mayAutoSign(bool locked, bool lidClosed, double idleSeconds,
                                                        bool released, platform::TimePoint now) const {
    if (!released) return "Work mode isn’t available in this version.";
    if (!isActive() || !sessionId) return "Work mode is off.";
    if (locked) return "The screen is locked.";
    if (lidClosed) return "The lid is closed.";
    if (idleSeconds >= WorkMode::idleLimit) return "Work mode is paused (idle).";
    if (startedAt && platform::secondsBetween(*startedAt, now) >= WorkMode::sessionMaxAge) {
        return "Work mode reached its 3-hour limit.";
    }
    return std::nullopt;
}

std::pair<WorkModeBeat::State, std::optional<std::string>> WorkModeSession::beatState() const {
    switch (state.kind) {
        case State::Kind::active: return {WorkModeBeat::State::active, std::nullopt};
        case State::Kind::paused: return {WorkModeBeat::State::paused, state.reason};
        case State::Kind::ended: return {WorkModeBeat::State::ended, state.reason};
        case State::Kind::off: return {WorkModeBeat::State::ended, "off"};
    }
    return {WorkModeBeat::State::ended, "off"};
}

}  // namespace ApprovalCore
