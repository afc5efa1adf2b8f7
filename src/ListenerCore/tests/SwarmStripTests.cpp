#include "ListenerCore/SwarmStrip.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

std::optional<platform::TimePoint> ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

ActivityItem running(const std::string& id, std::optional<double> startedAgo = std::nullopt,
                     const std::string& title = "") {
    ActivityItem item{.id = id, .kind = ActivityKind::agent, .title = title.empty() ? "Job " + id : title};
    if (startedAgo) item.startedAt = ago(*startedAgo);
    return item;
}

ActivityItem finished(const std::string& id, std::optional<double> endedAgo,
                      ActivityState state = ActivityState::done) {
    ActivityItem item{.id = id, .kind = ActivityKind::agent, .title = "Job " + id, .state = state};
    if (endedAgo) item.endedAt = ago(*endedAgo);
    return item;
}

std::vector<std::string> idsOf(const std::vector<SwarmInput>& inputs) {
    std::vector<std::string> ids;
    for (const auto& input : inputs) ids.push_back(input.id);
    return ids;
}

using Ids = std::vector<std::string>;

TEST(SwarmStripTest, Layout) {
    const struct {
        int count;
        SwarmStrip::Layout layout;
    } cases[] = {
        {-3, {0, 0, 0, 0, 0}},   {0, {0, 0, 0, 0, 0}},    {1, {1, 1, 1, 8, 8}},     {2, {2, 2, 1, 21, 8}},
        {6, {6, 6, 1, 73, 8}},   {7, {7, 4, 2, 47, 21}},  {8, {8, 4, 2, 47, 21}},   {9, {9, 5, 2, 60, 21}},
        {10, {10, 5, 2, 60, 21}}, {11, {11, 6, 2, 73, 21}}, {12, {12, 6, 2, 73, 21}}, {13, {12, 6, 2, 73, 21}},
        {40, {12, 6, 2, 73, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto layout = SwarmStrip::layout(c.count);
        EXPECT_EQ(layout, c.layout);
        EXPECT_EQ(layout.canvasWidth(), c.layout.width + 12);
        EXPECT_EQ(layout.canvasHeight(), c.layout.height + 12);
    }
    EXPECT_EQ(SwarmStrip::layout(0).canvasWidth(), 12);
    EXPECT_EQ(SwarmStrip::layout(0).canvasHeight(), 12);
}

TEST(SwarmStripTest, Centres) {
    const struct {
        int index;
        int count;
        SwarmStrip::Point centre;
    } cases[] = {
        {0, 1, {10, 10}},  {5, 6, {75, 10}},  {3, 8, {49, 10}},   {4, 8, {10, 23}},
        {7, 8, {49, 23}},  {11, 12, {75, 23}}, {0, 0, {10, 10}},  {3, 0, {10, 49}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.count));
        EXPECT_EQ(SwarmStrip::center(c.index, SwarmStrip::layout(c.count)), c.centre);
    }
}

TEST(SwarmStripTest, InputsCarryTimesAndStripStates) {
    auto waiting = running("w", 50);
    waiting.state = ActivityState::waiting;
    auto ask = running("n", 40);
    ask.state = ActivityState::needsYou;
    auto queued = running("q", 30);
    queued.state = ActivityState::queued;
    auto live = running("r", 20);
    live.updatedAt = ago(5);
    auto failed = finished("f", 60, ActivityState::failed);
    failed.startedAt = ago(100);

    const auto result = SwarmStrip::inputs({waiting, ask, queued, live, failed}, kNow);
    const std::vector<SwarmInput> expected = {
        {.id = "f", .state = SwarmState::failed, .startedAt = ago(100), .endedAt = ago(60)},
        {.id = "w", .state = SwarmState::queued, .startedAt = ago(50)},
        {.id = "n", .state = SwarmState::needsYou, .startedAt = ago(40)},
        {.id = "q", .state = SwarmState::queued, .startedAt = ago(30)},
        {.id = "r", .state = SwarmState::running, .startedAt = ago(20), .updatedAt = ago(5)},
    };
    EXPECT_EQ(result, expected);
    EXPECT_EQ(idsOf(SwarmStrip::rowInputs({waiting, ask, queued, live, failed}, kNow)), Ids{"r"});
}

TEST(SwarmStripTest, InputsChooseWhatToShow) {
    auto process = running("p", 10);
    process.kind = ActivityKind::process;
    auto plan = finished("s", 10);
    plan.kind = ActivityKind::planStep;
    auto updatedOnly = finished("u", std::nullopt);
    updatedOnly.updatedAt = ago(30);

    const struct {
        const char* name;
        std::vector<ActivityItem> items;
        Ids ids;
    } cases[] = {
        {"nothing", {}, {}},
        {"other kinds never show", {process, plan, running("a", 5)}, {"a"}},
        {"only other kinds", {process, plan}, {}},
        {"beside active work, a finish under 20 minutes old stays",
         {running("a", 5), finished("d", 1199), finished("old", 1200), finished("older", 1500)}, {"a", "d"}},
        {"beside active work, a finish without an end is dropped", {running("a", 5), finished("d", std::nullopt)},
         {"a"}},
        {"the end falls back to the last update", {running("a", 5), updatedOnly}, {"a", "u"}},
        {"nothing active: the strip lingers after the last finish",
         {finished("last", 89), finished("before", 89 + 1199), finished("long", 89 + 1200)}, {"before", "last"}},
        {"nothing active: gone 90 seconds after the last finish", {finished("last", 90), finished("before", 100)},
         {}},
        {"nothing active and no ends at all", {finished("a", std::nullopt), finished("b", std::nullopt)}, {}},
        {"an endless finish never counts as the last one",
         {finished("a", std::nullopt), finished("b", 60)}, {"b"}},
        {"a stopped and a failed agent count as finished",
         {finished("x", 10, ActivityState::stopped), finished("y", 20, ActivityState::failed)}, {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = idsOf(SwarmStrip::inputs(c.items, kNow));
        std::sort(result.begin(), result.end());  // the order has a test of its own
        EXPECT_EQ(result, c.ids);
    }
}

TEST(SwarmStripTest, InputsKeepOneAgentPerJob) {
    const auto a = running("a", 50, "Fix login page");
    const auto sameJob = running("b", 40, "fix login");
    const auto otherJob = running("c", 30, "Deploy site");
    auto doneWithActiveId = finished("a", 10);
    doneWithActiveId.title = "Something else";
    auto doneSameJob = finished("d", 10);
    doneSameJob.title = "Write the report";
    auto doneSameJobToo = finished("e", 20);
    doneSameJobToo.title = "write the report now";

    const auto result =
        SwarmStrip::inputs({a, sameJob, otherJob, doneWithActiveId, doneSameJob, doneSameJobToo}, kNow);
    EXPECT_EQ(idsOf(result), (Ids{"a", "c", "d"}));
    EXPECT_EQ(result.at(0).state, SwarmState::running);
}

TEST(SwarmStripTest, InputsOrderByStartThenId) {
    auto lateDone = finished("done", 10);
    lateDone.startedAt = ago(500);
    const auto result = SwarmStrip::inputs(
        {running("z"), running("b", 100), running("c", 300), running("a", 100), running("y"), lateDone}, kNow);
    EXPECT_EQ(idsOf(result), (Ids{"done", "c", "a", "b", "y", "z"}));
}

TEST(SwarmStripTest, Staleness) {
    auto withTimes = [](const std::string& id, SwarmState state, std::optional<double> startedAgo,
                        std::optional<double> updatedAgo) {
        SwarmInput input{.id = id, .state = state};
        if (startedAgo) input.startedAt = ago(*startedAgo);
        if (updatedAgo) input.updatedAt = ago(*updatedAgo);
        return input;
    };
    const struct {
        const char* name;
        std::vector<SwarmInput> inputs;
        bool stale;
    } cases[] = {
        {"nothing", {}, false},
        {"nothing running, however old",
         {withTimes("a", SwarmState::queued, std::nullopt, std::nullopt),
          withTimes("b", SwarmState::needsYou, 9999, 9999)},
         false},
        {"running without any dates", {withTimes("a", SwarmState::running, std::nullopt, std::nullopt)}, true},
        {"silent just past the limit", {withTimes("a", SwarmState::running, 5000, 1200.5)}, true},
        {"silent exactly at the limit", {withTimes("a", SwarmState::running, 5000, 1200)}, false},
        {"a recent update wins over an old start", {withTimes("a", SwarmState::running, 5000, 10)}, false},
        {"the start counts without an update", {withTimes("a", SwarmState::running, 1300, std::nullopt)}, true},
        {"one running agent still reports",
         {withTimes("a", SwarmState::running, 5000, 5000), withTimes("b", SwarmState::running, 10, std::nullopt)},
         false},
        {"every running agent is silent; a quiet needs-you does not matter",
         {withTimes("a", SwarmState::running, 5000, 5000), withTimes("b", SwarmState::running, 3000, std::nullopt),
          withTimes("c", SwarmState::needsYou, 1, 1)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SwarmStrip::isStale(c.inputs, kNow), c.stale);
    }
}

TEST(SwarmStripTest, SpokenSummary) {
    auto of = [](std::initializer_list<SwarmState> states) {
        std::vector<SwarmInput> inputs;
        for (auto state : states) inputs.push_back({.id = std::to_string(inputs.size()), .state = state});
        return inputs;
    };
    using enum SwarmState;
    const struct {
        std::vector<SwarmInput> inputs;
        const char* text;
    } cases[] = {
        {of({}), "0 agents: 0 running, 0 done, 0 waiting for you, 0 failed"},
        {of({running}), "1 agent: 1 running, 0 done, 0 waiting for you, 0 failed"},
        {of({running, queued, stopped}), "3 agents: 1 running, 0 done, 0 waiting for you, 0 failed, 2 idle"},
        {of({done, done, needsYou, failed, running, running, running, running, running, running, running, queued}),
         "12 agents: 7 running, 2 done, 1 waiting for you, 1 failed, 1 idle"},
    };
    for (const auto& c : cases) EXPECT_EQ(SwarmStrip::spoken(c.inputs), c.text);
}

}  // namespace
}  // namespace ListenerCore
