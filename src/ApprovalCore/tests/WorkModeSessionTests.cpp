// The Work-mode session: starting, ending events, ticks, whether this computer may sign now,
// and the state its presence beats report.
#include "ApprovalCore/WorkModeSession.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using Event = WorkModeSession::Event;
using Kind = WorkModeSession::Event::Kind;
using State = WorkModeSession::State;
using platform::addSeconds;

const platform::TimePoint start = TestSupport::at("2025-03-04T09:00:00.000Z");

WorkModeSession activeSession() {
    WorkModeSession session;
    session.handle(Event::authenticated("session-1"), start);
    return session;
}

TEST(WorkModeSession, NewRecordIsOff) {
    WorkModeSession session;
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(session.beatState(), std::make_pair(WorkModeBeat::State::ended, std::optional<std::string>("off")));
    EXPECT_EQ(session.mayAutoSign(false, false, 0, true, start), "Work mode is off.");
    EXPECT_FALSE(session.handle(Event::authenticated(""), start));
    EXPECT_EQ(session, WorkModeSession{});
}

TEST(WorkModeSession, AuthenticationStartsOrReplacesASession) {
    WorkModeSession session = activeSession();
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.nextSeq(), 1);
    EXPECT_EQ(session.nextSeq(), 2);
    const auto later = addSeconds(start, 60);
    EXPECT_FALSE(session.handle(Event::authenticated("session-2"), later));
    EXPECT_EQ(session.sessionId, "session-2");
    EXPECT_EQ(session.startedAt, later);
    EXPECT_EQ(session.seq, 0);
    EXPECT_EQ(session.beatState(), std::make_pair(WorkModeBeat::State::active, std::optional<std::string>()));
}

TEST(WorkModeSession, EndingEventsRecordTheirReason) {
    const std::vector<std::pair<Event, std::string>> cases = {
        {Event::of(Kind::screenLocked), "lock"},     {Event::of(Kind::screenSlept), "sleep"},
        {Event::of(Kind::systemSleep), "sleep"},     {Event::of(Kind::lidClosed), "lid"},
        {Event::of(Kind::sessionResigned), "logout"}, {Event::of(Kind::logout), "logout"},
        {Event::of(Kind::quit), "quit"},             {Event::of(Kind::userEnded), "user"},
        {Event::of(Kind::screensaverStarted), "screensaver"}, {Event::of(Kind::displayDimmed), "dim"},
        {Event::failure("the key could not be opened"), "failed"},
    };
    for (const auto& [event, reason] : cases) {
        WorkModeSession session = activeSession();
        session.nextSeq();
        EXPECT_TRUE(session.handle(event, start)) << reason;
        EXPECT_EQ(session.state, State::ended(reason));
        EXPECT_EQ(session.sessionId, "session-1");
        EXPECT_EQ(session.seq, 1);
        EXPECT_EQ(session.beatState(), std::make_pair(WorkModeBeat::State::ended, std::optional<std::string>(reason)));
        // Ending an ended session changes nothing.
        EXPECT_FALSE(session.handle(Event::of(Kind::quit), start)) << reason;
        EXPECT_EQ(session.state, State::ended(reason));

        WorkModeSession off;
        EXPECT_FALSE(off.handle(event, start));
        EXPECT_EQ(off.state, State::off());
    }
}

TEST(WorkModeSession, TicksPauseEndAndNeverResume) {
    struct Case {
        const char* name;
        bool locked;
        bool lid;
        double idle;
        double secondsAfterStart;
        State after;
        bool result;
    };
    const std::vector<Case> cases = {
        {"quiet tick", false, false, 899.9, 60, State::active(), false},
        {"idle", false, false, 900, 60, State::paused("idle"), true},
        {"cap before idle", false, false, 1000, 10800, State::ended("max"), true},
        {"just before the cap", false, false, 0, 10799.9, State::active(), false},
        {"locked and lid closed", true, true, 0, 60, State::ended("lock"), true},
        {"lid closed", false, true, 0, 60, State::ended("lid"), true},
    };
    for (const auto& c : cases) {
        WorkModeSession session = activeSession();
        EXPECT_EQ(session.handle(Event::tick(c.locked, c.lid, c.idle), addSeconds(start, c.secondsAfterStart)),
                  c.result)
            << c.name;
        EXPECT_EQ(session.state, c.after) << c.name;
    }

    WorkModeSession paused = activeSession();
    paused.handle(Event::tick(false, false, 900), start);
    EXPECT_FALSE(paused.handle(Event::tick(false, false, 0), start));
    EXPECT_EQ(paused.state, State::paused("idle"));
    EXPECT_EQ(paused.beatState(), std::make_pair(WorkModeBeat::State::paused, std::optional<std::string>("idle")));
    EXPECT_FALSE(paused.handle(Event::of(Kind::displayDimmed), start));
    EXPECT_EQ(paused.state, State::ended("dim"));

    WorkModeSession pausedThenLocked = activeSession();
    pausedThenLocked.handle(Event::tick(false, false, 900), start);
    EXPECT_FALSE(pausedThenLocked.handle(Event::tick(true, false, 0), start));
    EXPECT_EQ(pausedThenLocked.state, State::ended("lock"));
}

TEST(WorkModeSession, MayAutoSignAnswersInItsOrderAndChangesNothing) {
    const WorkModeSession active = activeSession();
    WorkModeSession ended = activeSession();
    ended.handle(Event::of(Kind::quit), start);
    const auto soon = addSeconds(start, 60);
    struct Case {
        const char* name;
        const WorkModeSession& session;
        bool locked;
        bool lid;
        double idle;
        bool released;
        platform::TimePoint now;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases = {
        {"not released", active, false, false, 0, false, soon, "Work mode isn’t available in this version."},
        {"not released, ended", ended, true, true, 0, false, soon, "Work mode isn’t available in this version."},
        {"ended", ended, false, false, 0, true, soon, "Work mode is off."},
        {"locked and lid closed", active, true, true, 0, true, soon, "The screen is locked."},
        {"lid closed", active, false, true, 0, true, soon, "The lid is closed."},
        {"idle", active, false, false, 900, true, soon, "Work mode is paused (idle)."},
        {"past the cap", active, false, false, 0, true, addSeconds(start, 10800), "Work mode reached its 3-hour limit."},
        {"fine", active, false, false, 899, true, soon, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.session.mayAutoSign(c.locked, c.lid, c.idle, c.released, c.now), c.answer) << c.name;
    }
    EXPECT_TRUE(active.isActive());
}

}  // namespace
}  // namespace ApprovalCore
