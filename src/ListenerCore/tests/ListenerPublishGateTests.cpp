#include "ListenerCore/ListenerPublishGate.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

TimePoint later(double seconds) { return platform::addSeconds(kNow, seconds); }

ListenerStatus status(ListenerState state, std::optional<TimePoint> since) {
    return {state, since, std::nullopt, 0, false, std::nullopt};
}

const auto listening = status(ListenerState::listening, at("2026-03-10T11:00:00Z"));
const auto off = status(ListenerState::notListening, at("2026-03-10T11:50:00Z"));

TEST(ListenerPublishGateTest, ANewGate) {
    const ListenerPublishGate gate;
    EXPECT_EQ(gate.lastState(), std::nullopt);
    EXPECT_EQ(gate.lastSince(), std::nullopt);
    EXPECT_EQ(gate.lastAt(), std::nullopt);
    EXPECT_FALSE(gate.due(off, kNow));
    EXPECT_TRUE(gate.due(listening, kNow));
    EXPECT_TRUE(gate.due(status(ListenerState::answering, std::nullopt), kNow));
    EXPECT_EQ(gate, ListenerPublishGate{});  // due changes nothing
}

TEST(ListenerPublishGateTest, AfterAListeningPublication) {
    ListenerPublishGate gate;
    gate.sent(listening, kNow);
    EXPECT_EQ(gate.lastState(), ListenerState::listening);
    EXPECT_EQ(gate.lastSince(), listening.since);
    EXPECT_EQ(gate.lastAt(), kNow);

    const struct {
        const char* name;
        ListenerStatus offered;
        double after;
        bool due;
    } cases[] = {
        {"unchanged at 89 s", listening, 89, false},
        {"unchanged at 89.999 s", listening, 89.999, false},
        {"unchanged at 90 s", listening, 90, true},
        {"unchanged at once", listening, 0, false},
        {"since changed", status(ListenerState::listening, at("2026-03-10T11:30:00Z")), 1, true},
        {"since lost", status(ListenerState::listening, std::nullopt), 1, true},
        {"switched to answering", status(ListenerState::answering, listening.since), 1, true},
        {"switched off", off, 1, true},
        {"the clock went back a second", listening, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gate.due(c.offered, later(c.after)), c.due);
    }
}

TEST(ListenerPublishGateTest, AnOffListenerIsPublishedOnce) {
    ListenerPublishGate gate;
    gate.sent(status(ListenerState::answering, std::nullopt), kNow);
    EXPECT_TRUE(gate.due(off, later(1)));
    gate.sent(off, later(1));
    EXPECT_EQ(gate.lastState(), ListenerState::notListening);
    for (const double after : {2.0, 200.0, 10000.0, -50.0}) EXPECT_FALSE(gate.due(off, later(after))) << after;
    EXPECT_FALSE(gate.due(status(ListenerState::notListening, std::nullopt), later(5)));
    EXPECT_TRUE(gate.due(listening, later(5)));

    // Two absent sinces are equal.
    gate.sent(status(ListenerState::answering, std::nullopt), later(10));
    EXPECT_FALSE(gate.due(status(ListenerState::answering, std::nullopt), later(11)));
}

}  // namespace
}  // namespace ListenerCore
