#include "OstrelCore/TodayGoals.h"

#include "OstrelCore/ISO8601.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace OstrelCore {
namespace {

using namespace std::chrono_literals;
using TestSupport::at;
using namespace TodayGoalColumns;

class MemoryDefaults : public Defaults {
public:
    std::map<std::string, double> values;
    double doubleValue(const std::string& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? 0 : found->second;
    }
    void set(const std::string& key, double value) override { values[key] = value; }
    void remove(const std::string& key) override { values.erase(key); }
};

TEST(TodayGoalColumns, ResolveTable) {
    const struct {
        const char* name;
        double total, today;
        Prefs prefs;
        Widths widths;
    } cases[] = {
        {"defaults pushed to the minimums", 1143, 300, {}, {300, 300, 260, 280}},
        {"default shares", 2003, 500, {}, {500, 465, 495, 540}},
        {"saved widths used as saved", 2003, 500, {400.5, 300.25}, {500, 400.5, 300.25, 1500 - 400.5 - 300.25}},
        {"saved chat too wide leaves the minimums", 2003, 500, {5000, std::nullopt}, {500, 960, 260, 280}},
        {"half scale", 573, 150, {}, {150, 150, 130, 140}},
        {"no room", 2, 0, {}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.total, c.today, c.prefs), c.widths) << c.name;
}

TEST(TodayGoalColumns, ClampToday) {
    EXPECT_EQ(clampToday(std::nullopt, 400, 573), 150);  // usable 570, scale one half
    EXPECT_EQ(clampToday(std::nullopt, 400, 2), 0);
    EXPECT_EQ(clampToday(std::nullopt, 400, 2003), 400);
    EXPECT_EQ(clampToday(250, 400, 2003), 300);
    EXPECT_EQ(clampToday(1900, 400, 2003), 1160);  // room for the other three minimums
    EXPECT_EQ(clampToday(1900, 400, 1143), 300);
}

TEST(TodayGoalColumns, Drag) {
    EXPECT_EQ(drag(0, {300, 300, 260, 280}, 100, 1143), (Drag{300, {300, 260}}));
    EXPECT_EQ(drag(0, {500, 465, 495, 540}, 100, 2003), (Drag{600, {465, 495}}));
    // The Today column stops where the other columns keep their widths and strategy its minimum.
    EXPECT_EQ(drag(0, {500, 465, 495, 540}, 900, 2003), (Drag{760, {465, 495}}));
    EXPECT_EQ(drag(0, {500, 465, 495, 540}, -400, 2003), (Drag{300, {465, 495}}));
    EXPECT_EQ(drag(1, {500, 465, 495, 540}, 50, 2003), (Drag{500, {515, 495}}));
    EXPECT_EQ(drag(1, {500, 465, 495, 540}, 500, 2003), (Drag{500, {725, 495}}));
    EXPECT_EQ(drag(2, {500, 465, 495, 540}, -1000, 2003), (Drag{500, {465, 260}}));
    EXPECT_EQ(drag(2, {500, 465, 495, 540}, 1000, 2003), (Drag{500, {465, 755}}));
}

TEST(TodayGoalColumns, ResetForgetsByDivider) {
    const Prefs both{400, 300};
    EXPECT_EQ(reset(0, both), Prefs{});
    EXPECT_EQ(reset(1, both), (Prefs{std::nullopt, 300}));
    EXPECT_EQ(reset(2, both), (Prefs{400, std::nullopt}));
    EXPECT_EQ(reset(7, both), Prefs{});
}

TEST(TodayGoalColumns, SaveAndLoad) {
    MemoryDefaults defaults;
    save({420, 310}, defaults);
    EXPECT_EQ(defaults.values,
              (std::map<std::string, double>{{"todayGoalChatWidth", 420}, {"todayGoalMetricWidth", 310}}));
    EXPECT_EQ(load(defaults), (Prefs{420, 310}));
    save({0, std::nullopt}, defaults);
    EXPECT_TRUE(defaults.values.empty());
    save({-5, 300}, defaults);
    EXPECT_EQ(defaults.values, (std::map<std::string, double>{{"todayGoalMetricWidth", 300}}));
    defaults.values = {{"todayGoalChatWidth", 0}, {"todayGoalMetricWidth", -1}};
    EXPECT_EQ(load(defaults), Prefs{});
}

TEST(TodayGoalRule, Groups) {
    using TodayGoalRule::Group;
    const auto now = at("2025-03-10T15:00:00Z");
    const struct {
        const char* name;
        TodayGoalRule::Input input;
        std::optional<Group> group;
    } cases[] = {
        {"needs the person while agents work", {.needsHim = true, .working = 2}, Group::needsYou},
        {"agents at work", {.working = 1}, Group::inProgress},
        {"never written in, unread", {.unread = true}, std::nullopt},
        {"answered 47 hours ago", {.hasWrittenIn = true, .lastActivity = now - 47h, .answered = true}, Group::review},
        {"not answered 47 hours ago", {.hasWrittenIn = true, .lastActivity = now - 47h}, Group::inProgress},
        {"49 hours ago", {.hasWrittenIn = true, .lastActivity = now - 49h, .answered = true}, std::nullopt},
        {"exactly 48 hours ago", {.hasWrittenIn = true, .lastActivity = now - 48h}, std::nullopt},
        {"in the future", {.hasWrittenIn = true, .lastActivity = now + 1h}, Group::inProgress},
        {"old but unread",
         {.hasWrittenIn = true, .lastActivity = now - 49h, .answered = true, .unread = true},
         Group::review},
        {"written in, no activity", {.hasWrittenIn = true}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TodayGoalRule::group(c.input, now), c.group) << c.name;
}

TEST(TodayGoalHide, Texts) {
    EXPECT_EQ(TodayGoalHide::toast("Launch"), "Launch hidden from Today");
    EXPECT_STREQ(TodayGoalHide::hideTitle, "Hide from Today");
    EXPECT_STREQ(TodayGoalHide::changeDraft, "Change this goal: ");
}

TEST(TodayGoalHide, ReadKeepsReadableTimes) {
    const auto read =
        TodayGoalHide::read(platform::Json{{"r1", "2025-03-10T10:00:00.000Z"}, {"r2", 5}, {"r3", "soon"}});
    EXPECT_EQ(read, (std::map<std::string, platform::TimePoint>{{"r1", at("2025-03-10T10:00:00Z")}}));
    EXPECT_TRUE(TodayGoalHide::read(platform::Json::array({"2025-03-10T10:00:00Z"})).empty());
    EXPECT_TRUE(TodayGoalHide::read(std::nullopt).empty());
}

TEST(TodayGoalHide, HiddenUntilSomethingNew) {
    const auto hidden = at("2025-03-10T10:00:00Z");
    const auto later = at("2025-03-10T10:01:00Z");
    const struct {
        const char* name;
        std::optional<platform::TimePoint> hiddenAt, lastHis, lastClaude;
        bool needsHim, unread, stays;
    } cases[] = {
        {"never hidden", std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"person wrote since", hidden, later, std::nullopt, false, false, false},
        {"person wrote at the very time", hidden, hidden, std::nullopt, false, false, true},
        {"Claude wrote, nothing for the person", hidden, std::nullopt, later, false, false, true},
        {"Claude wrote, needs the person", hidden, std::nullopt, later, true, false, false},
        {"Claude wrote, unread", hidden, std::nullopt, later, false, true, false},
        {"unread from before", hidden, std::nullopt, hidden - 1min, false, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TodayGoalHide::isHidden(c.hiddenAt, c.lastHis, c.lastClaude, c.needsHim, c.unread), c.stays)
            << c.name;
    }
}

TEST(TodayGoalHide, HideAndShowEditTheRoot) {
    platform::Json root{{"sections", platform::Json::array()}};
    const platform::Json original = root;
    EXPECT_FALSE(TodayGoalHide::hide(root, "", at("2025-03-10T10:00:00Z")));
    EXPECT_EQ(root, original);

    EXPECT_TRUE(TodayGoalHide::hide(root, "r1", at("2025-03-10T10:00:00Z")));
    EXPECT_TRUE(TodayGoalHide::hide(root, "r1", at("2025-03-10T11:00:00.250Z")));
    EXPECT_TRUE(TodayGoalHide::hide(root, "r2", at("2025-03-10T12:00:00Z")));
    EXPECT_EQ(root["goalsHiddenFromToday"],
              (platform::Json{{"r1", "2025-03-10T11:00:00.250Z"}, {"r2", "2025-03-10T12:00:00.000Z"}}));

    EXPECT_FALSE(TodayGoalHide::show(root, "r3"));
    EXPECT_TRUE(TodayGoalHide::show(root, "r1"));
    EXPECT_EQ(root["goalsHiddenFromToday"], (platform::Json{{"r2", "2025-03-10T12:00:00.000Z"}}));
    EXPECT_TRUE(TodayGoalHide::show(root, "r2"));
    EXPECT_EQ(root, original);  // the key goes with the last entry
    EXPECT_FALSE(TodayGoalHide::show(root, "r2"));

    // A malformed record is replaced by a fresh one on hide and left alone by show.
    root["goalsHiddenFromToday"] = "broken";
    EXPECT_FALSE(TodayGoalHide::show(root, "r1"));
    EXPECT_EQ(root["goalsHiddenFromToday"], "broken");
    EXPECT_TRUE(TodayGoalHide::hide(root, "r1", at("2025-03-10T10:00:00Z")));
    EXPECT_EQ(root["goalsHiddenFromToday"], (platform::Json{{"r1", "2025-03-10T10:00:00.000Z"}}));
}

TEST(TodayAutoOpen, Decide) {
    using TodayAutoOpen::Decision;
    const TodayAutoOpen::Input ready{.onScreen = true, .boardLoaded = true, .firstWaiting = "t1"};
    EXPECT_EQ(TodayAutoOpen::decide(ready), (Decision{true, "t1"}));
    auto with = [&ready](auto change) {
        TodayAutoOpen::Input input = ready;
        change(input);
        return TodayAutoOpen::decide(input);
    };
    EXPECT_EQ(with([](auto& i) { i.openTopic = "t0"; }), (Decision{true, std::nullopt}));
    EXPECT_EQ(with([](auto& i) { i.emptyLevel = true; }), (Decision{true, std::nullopt}));
    EXPECT_EQ(with([](auto& i) { i.todayGoal = "r1"; }), (Decision{true, std::nullopt}));
    EXPECT_EQ(with([](auto& i) { i.firstWaiting.reset(); }), (Decision{true, std::nullopt}));
    EXPECT_EQ(with([](auto& i) { i.alreadyPicked = true; }), Decision{});
    EXPECT_EQ(with([](auto& i) { i.onScreen = false; }), Decision{});
    EXPECT_EQ(with([](auto& i) { i.boardLoaded = false; }), Decision{});
}

}  // namespace
}  // namespace OstrelCore
