#include "OstrelCore/InterfaceRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace OstrelCore {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(SidebarPathTest, KeepsListsInOrderAskingOncePerEntry) {
    std::vector<std::string> asked;
    const auto isList = [&](const std::string& entry) {
        asked.push_back(entry);
        return entry != "b";
    };
    EXPECT_EQ(SidebarPath::visible({"a", "b", "c"}, isList), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c"}));

    asked.clear();
    EXPECT_TRUE(SidebarPath::visible({}, isList).empty());
    EXPECT_TRUE(asked.empty());
}

TEST(SplitMemoryTest, Restored) {
    const struct {
        double stored;
        double expected;
    } cases[] = {
        {0, 400}, {-5, 400}, {nan, 400}, {300, 320}, {610, 520}, {450.5, 450.5}, {320, 320}, {520, 520}, {infinity, 520},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitMemory::restored(c.stored), c.expected) << c.stored;
}

TEST(SplitMemoryTest, ToSave) {
    const struct {
        double width;
        double stored;
        std::optional<double> expected;
    } cases[] = {
        {400.4, 400, std::nullopt},  // less than a point of change
        {399.1, 400, std::nullopt},
        {401, 400, 401},
        {402.5, 400, 403},           // halves away from zero
        {402.4, 400, 402},
        {520, 400, 520},
        {320, 400, 320},
        {530, 400, std::nullopt},
        {319.9, 400, std::nullopt},
        {nan, 400, std::nullopt},
        {infinity, 400, std::nullopt},
        {450, 0, 450},               // nothing stored yet
    };
    for (const auto& c : cases) EXPECT_EQ(SplitMemory::toSave(c.width, c.stored), c.expected) << c.width;
}

TEST(SwipeToReplyTest, ShouldBegin) {
    const struct {
        double startX, dx, dy;
        bool expected;
    } cases[] = {
        {20, 10, 0, false},   // the start must be beyond 20
        {21, 10, 5, true},    // exactly twice the vertical movement
        {21, 10, 5.1, false},
        {21, 10, -5, true},   // upward counts by its size
        {21, 10, -5.1, false},
        {21, 0, 0, false},    // no forward movement
        {21, -10, 0, false},
        {200, 0.5, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwipeToReply::shouldBegin(c.startX, c.dx, c.dy), c.expected) << c.startX << " " << c.dx << " " << c.dy;
}

TEST(SwipeToReplyTest, Slide) {
    const struct {
        double dx;
        bool reduceMotion;
        double expected;
    } cases[] = {
        {56, false, 56},  {30, false, 30},  {100, false, 69.2}, {200, false, 70}, {0, false, 0},
        {-10, false, 0},  {nan, false, 0},  {28, true, 7},      {100, true, 14},  {56, true, 14},
        {-10, true, 0},   {nan, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SwipeToReply::slide(c.dx, c.reduceMotion), c.expected, 1e-9) << c.dx << " reduced " << c.reduceMotion;
}

TEST(SwipeToReplyTest, ProgressAndArming) {
    const struct {
        double dx;
        double progress;
        bool armed;
    } cases[] = {
        {14, 0.25, false}, {70, 1, true}, {55.9, 55.9 / 56, false}, {56, 1, true}, {0, 0, false}, {-3, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SwipeToReply::progress(c.dx), c.progress) << c.dx;
        EXPECT_EQ(SwipeToReply::isArmed(c.dx), c.armed) << c.dx;
    }
}

}  // namespace
}  // namespace OstrelCore
