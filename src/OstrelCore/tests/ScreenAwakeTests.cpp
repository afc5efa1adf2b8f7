#include "OstrelCore/ScreenAwake.h"

#include <gtest/gtest.h>

#include <vector>

namespace OstrelCore {
namespace {

// Records every write, so that a test sees writes that change nothing.
class RecordingSwitch : public IdleTimerSwitch {
public:
    bool disabled = false;
    std::vector<bool> writes;

    bool isIdleTimerDisabled() const override { return disabled; }
    void setIdleTimerDisabled(bool value) override {
        disabled = value;
        writes.push_back(value);
    }
};

TEST(ScreenAwakeTest, StartsReleasedWithoutTouchingTheSwitch) {
    RecordingSwitch target;
    target.disabled = true;
    ScreenAwake awake(target);
    EXPECT_FALSE(awake.isHeld());
    EXPECT_FALSE(awake.inBackground());
    EXPECT_TRUE(target.writes.empty());
    EXPECT_STREQ(ScreenAwake::foregroundHolder, "app-foreground");
}

TEST(ScreenAwakeTest, HoldersShareOneWrite) {
    RecordingSwitch target;
    ScreenAwake awake(target);
    awake.hold("a");
    awake.hold("b");
    awake.hold("a");
    awake.release("a");
    EXPECT_TRUE(awake.isHeld());
    EXPECT_TRUE(target.disabled);
    EXPECT_EQ(target.writes, std::vector<bool>{true});

    awake.release("missing");
    awake.release("b");
    EXPECT_FALSE(awake.isHeld());
    EXPECT_EQ(target.writes, (std::vector<bool>{true, false}));
}

TEST(ScreenAwakeTest, BackgroundLetsTheScreenSleepAndKeepsHolders) {
    RecordingSwitch target;
    ScreenAwake awake(target);
    awake.hold(ScreenAwake::foregroundHolder);
    awake.didEnterBackground();
    EXPECT_TRUE(awake.inBackground());
    EXPECT_FALSE(target.disabled);
    EXPECT_TRUE(awake.isHeld());

    awake.willEnterForeground();
    EXPECT_TRUE(target.disabled);
    EXPECT_EQ(target.writes, (std::vector<bool>{true, false, true}));
}

TEST(ScreenAwakeTest, HoldInTheBackgroundWaitsForTheForeground) {
    RecordingSwitch target;
    ScreenAwake awake(target);
    awake.didEnterBackground();
    awake.hold("call");
    EXPECT_FALSE(target.disabled);
    EXPECT_TRUE(target.writes.empty());
    awake.willEnterForeground();
    EXPECT_EQ(target.writes, std::vector<bool>{true});
}

TEST(ScreenAwakeTest, BackgroundWithNothingToUndoWritesNothing) {
    RecordingSwitch target;
    ScreenAwake awake(target);
    awake.didEnterBackground();
    awake.willEnterForeground();
    EXPECT_TRUE(target.writes.empty());
}

TEST(ScreenAwakeTest, CorrectsASwitchChangedBehindItsBack) {
    RecordingSwitch target;
    ScreenAwake awake(target);
    awake.hold("a");
    target.disabled = false;  // someone else turned it back on
    awake.hold("b");
    EXPECT_TRUE(target.disabled);
    EXPECT_EQ(target.writes, (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace OstrelCore
