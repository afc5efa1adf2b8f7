#include "ListenerCore/ListenerBannerGate.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

TimePoint later(double seconds) { return platform::addSeconds(kNow, seconds); }

ListenerStatus off(std::optional<TimePoint> since) {
    return {ListenerState::notListening, since, std::nullopt, 0, false, std::nullopt};
}
const ListenerStatus fine{ListenerState::listening, kNow, std::nullopt, 0, false, std::nullopt};

TEST(ListenerBannerGateTest, FirstLookCountsFromTheStatusSince) {
    const struct {
        const char* name;
        std::optional<TimePoint> since;
        bool shown;
        std::optional<TimePoint> offSince;
        std::optional<TimePoint> showsAt;
    } cases[] = {
        {"down for five minutes", later(-300), true, later(-300), std::nullopt},
        {"down for exactly 20 seconds", later(-20), true, later(-20), std::nullopt},
        {"down for ten seconds", later(-10), false, later(-10), later(10)},
        {"no since: the distant past", std::nullopt, true, platform::distantPast(), std::nullopt},
        {"a since in the future counts from now", later(60), false, kNow, later(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerBannerGate gate;
        EXPECT_FALSE(gate.visible(kNow));
        EXPECT_EQ(gate.update(off(c.since), kNow), c.shown);
        EXPECT_EQ(gate.offSince(), c.offSince);
        EXPECT_EQ(gate.visible(kNow), c.shown);
        EXPECT_EQ(gate.showsAt(kNow), c.showsAt);
    }
}

TEST(ListenerBannerGateTest, AfterAFineLookTheCountStartsAtTheFirstBadPoll) {
    ListenerBannerGate gate;
    EXPECT_FALSE(gate.update(fine, kNow));
    EXPECT_EQ(gate.offSince(), std::nullopt);
    EXPECT_EQ(gate.showsAt(kNow), std::nullopt);

    // The status's since no longer matters once the gate has looked.
    EXPECT_FALSE(gate.update(off(later(-3600)), later(1)));
    EXPECT_EQ(gate.offSince(), later(1));
    EXPECT_EQ(gate.showsAt(later(5)), later(21));
    EXPECT_FALSE(gate.update(off(later(-3600)), later(20.9)));
    EXPECT_TRUE(gate.update(off(later(-3600)), later(21)));
    EXPECT_EQ(gate.offSince(), later(1));  // never moved while the banner is wanted
    EXPECT_TRUE(gate.visible(later(30)));
    EXPECT_EQ(gate.showsAt(later(30)), std::nullopt);

    // One fine poll clears the count.
    EXPECT_FALSE(gate.update(fine, later(31)));
    EXPECT_FALSE(gate.visible(later(31)));
    EXPECT_FALSE(gate.update(off(std::nullopt), later(32)));
    EXPECT_EQ(gate.offSince(), later(32));
    EXPECT_TRUE(gate.update(off(std::nullopt), later(52)));
}

TEST(ListenerBannerGateTest, ALowDiskWantsTheBannerWhileListening) {
    ListenerStatus full = fine;
    full.diskLow = true;
    ListenerBannerGate gate;
    EXPECT_FALSE(gate.update(full, kNow));  // since is now: the count starts now
    EXPECT_TRUE(gate.update(full, later(20)));

    ListenerStatus answering = fine;
    answering.state = ListenerState::answering;
    EXPECT_FALSE(gate.update(answering, later(21)));
    EXPECT_EQ(gate.offSince(), std::nullopt);
}

TEST(ListenerBannerGateTest, VisibleAndShowsAtDoNotChangeTheGate) {
    ListenerBannerGate gate;
    gate.update(off(later(-5)), kNow);
    const auto before = gate;
    EXPECT_FALSE(gate.visible(later(14)));
    EXPECT_TRUE(gate.visible(later(15)));
    EXPECT_EQ(gate.showsAt(later(1)), later(15));
    EXPECT_EQ(gate, before);
}

}  // namespace
}  // namespace ListenerCore
