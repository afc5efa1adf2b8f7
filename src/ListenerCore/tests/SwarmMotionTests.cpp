#include "ListenerCore/SwarmMotion.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ListenerCore {
namespace {

using TestSupport::at;
using Glow = SwarmMarkFrame::Glow;

// A quarter of a 2.8 s breathing cycle after the reference date of the breathing clock, so a mark
// with phase 0 and period 2.8 is at the top of its breath (sin = 1). Counted from any other origin
// the breath would be elsewhere.
const auto kPeak = at("2001-01-01T00:00:00.700Z");

SwarmAgent agentAt(SwarmState state, double elapsed, std::optional<SwarmState> prev = std::nullopt,
                   bool spawn = false) {
    return SwarmAgent{.id = "a",
                      .state = state,
                      .prev = prev,
                      .since = platform::addSeconds(kPeak, -elapsed),
                      .spawn = spawn,
                      .phase = 0,
                      .period = 2.8};
}

void expectNear(const std::optional<Glow>& actual, const std::optional<Glow>& expected, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) return;
    EXPECT_NEAR(actual->radius, expected->radius, 1e-9);
    EXPECT_NEAR(actual->alpha, expected->alpha, 1e-9);
}

void expectFrame(const SwarmMarkFrame& actual, const SwarmMarkFrame& expected) {
    EXPECT_EQ(actual.visible, expected.visible);
    EXPECT_NEAR(actual.dx, expected.dx, 1e-9);
    EXPECT_NEAR(actual.scale, expected.scale, 1e-9);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
    EXPECT_EQ(actual.from, expected.from);
    EXPECT_EQ(actual.to, expected.to);
    EXPECT_NEAR(actual.blend, expected.blend, 1e-9);
    expectNear(actual.halo, expected.halo, "halo");
    expectNear(actual.ring, expected.ring, "ring");
    EXPECT_EQ(actual.hollow, expected.hollow);
}

TEST(SwarmStateTest, RawValuesFinishedFlagsAndTones) {
    const struct {
        SwarmState state;
        const char* raw;
        bool finished;
        SwarmTone tone;
    } cases[] = {{SwarmState::running, "running", false, SwarmTone::claude},
                 {SwarmState::done, "done", true, SwarmTone::done},
                 {SwarmState::failed, "failed", true, SwarmTone::blocked},
                 {SwarmState::needsYou, "needsYou", false, SwarmTone::his},
                 {SwarmState::queued, "queued", false, SwarmTone::tertiary},
                 {SwarmState::stopped, "stopped", true, SwarmTone::tertiary}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.state), c.raw);
        EXPECT_EQ(swarmStateFromString(c.raw), c.state);
        EXPECT_EQ(isFinished(c.state), c.finished);
        EXPECT_EQ(SwarmMotion::tone(c.state), c.tone);
    }
    for (const char* raw : {"needs_you", "Running", "waiting", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(swarmStateFromString(raw), std::nullopt);
    }
}

TEST(SwarmStateTest, FromActivityState) {
    const std::pair<ActivityState, SwarmState> cases[] = {
        {ActivityState::queued, SwarmState::queued},     {ActivityState::running, SwarmState::running},
        {ActivityState::waiting, SwarmState::queued},    {ActivityState::needsYou, SwarmState::needsYou},
        {ActivityState::done, SwarmState::done},         {ActivityState::failed, SwarmState::failed},
        {ActivityState::stopped, SwarmState::stopped}};
    for (const auto& [activity, swarm] : cases) {
        SCOPED_TRACE(toString(activity));
        EXPECT_EQ(swarmState(activity), swarm);
    }
}

TEST(SwarmStateTest, FromCardText) {
    const std::pair<const char*, SwarmState> cases[] = {
        {"done", SwarmState::done},         {"failed", SwarmState::failed},   {"stopped", SwarmState::stopped},
        {"waiting", SwarmState::needsYou},  {"queued", SwarmState::running},  {"running", SwarmState::running},
        {"", SwarmState::running},          {"Done", SwarmState::running},    {"needsYou", SwarmState::running},
        {" done", SwarmState::running}};
    for (const auto& [card, state] : cases) {
        SCOPED_TRACE(card);
        EXPECT_EQ(swarmStateFromCard(card), state);
    }
}

TEST(SwarmMotionTest, EaseClampsAndSmooths) {
    const std::pair<double, double> cases[] = {{-1, 0}, {0, 0}, {0.25, 0.15625}, {0.5, 0.5}, {0.75, 0.84375}, {1, 1}, {3, 1}};
    for (const auto& [t, eased] : cases) {
        SCOPED_TRACE(t);
        EXPECT_DOUBLE_EQ(SwarmMotion::ease(t), eased);
    }
}

TEST(SwarmMotionTest, TonesArePaintedWithTheirPaletteTokens) {
    const std::pair<SwarmTone, std::string_view> cases[] = {{SwarmTone::claude, "claude"},
                                                            {SwarmTone::done, "done"},
                                                            {SwarmTone::blocked, "blocked"},
                                                            {SwarmTone::his, "his"},
                                                            {SwarmTone::tertiary, "tertiary"}};
    for (const auto& [tone, name] : cases) EXPECT_EQ(SwarmMotion::token(tone).name, name);
}

TEST(SwarmMotionTest, MarkWaitingToAppearIsInvisibleAndPlain) {
    for (auto state : {SwarmState::running, SwarmState::needsYou, SwarmState::done}) {
        SCOPED_TRACE(toString(state));
        const auto agent = agentAt(state, -0.3, SwarmState::queued, true);
        SwarmMarkFrame expected;
        expected.visible = false;
        expected.from = expected.to = SwarmMotion::tone(state);
        for (auto reduce : {ReduceMotion::no, ReduceMotion::yes}) {
            expectFrame(SwarmMotion::frame(agent, kPeak, reduce, Stale::no), expected);
            EXPECT_TRUE(SwarmMotion::animates(agent, kPeak, reduce, Stale::yes));
        }
    }
}

TEST(SwarmMotionTest, FramesByStateAndMoment) {
    using enum SwarmTone;
    const double peakScale = 1.04;  // 0.86 + 0.18 at the top of the breath
    const Glow peakHalo{2.1, 0.16};
    const struct {
        const char* name;
        SwarmAgent agent;
        ReduceMotion reduce;
        Stale stale;
        SwarmMarkFrame expected;
    } cases[] = {
        {"breathing at its peak", agentAt(SwarmState::running, 5), ReduceMotion::no, Stale::no,
         {.scale = peakScale, .alpha = 1, .from = claude, .to = claude, .halo = peakHalo}},
        {"spawn starts from nothing", agentAt(SwarmState::running, 0, std::nullopt, true), ReduceMotion::no, Stale::no,
         {.scale = 0.01, .alpha = 1, .from = claude, .to = claude, .halo = peakHalo, .ring = Glow{1, 0.38}}},
        {"spawn half way", agentAt(SwarmState::running, 0.35, std::nullopt, true), ReduceMotion::no, Stale::no,
         {.scale = peakScale * (1 - std::exp(-3.15) * std::cos(5.6)), .alpha = 1, .from = claude, .to = claude,
          .halo = peakHalo, .ring = Glow{1.85, 0.19}}},
        {"spawn ring ends at its beat", agentAt(SwarmState::running, 0.7, std::nullopt, true), ReduceMotion::no,
         Stale::no,
         {.scale = peakScale * (1 - std::exp(-6.3) * std::cos(11.2)), .alpha = 1, .from = claude, .to = claude,
          .halo = peakHalo}},
        {"running blends from its previous tone", agentAt(SwarmState::running, 0.15, SwarmState::needsYou),
         ReduceMotion::no, Stale::no,
         {.scale = peakScale, .alpha = 1, .from = his, .to = claude, .blend = 0.5, .halo = peakHalo}},
        {"stale running is dim and idle", agentAt(SwarmState::running, 0.1, SwarmState::done, true), ReduceMotion::no,
         Stale::yes, {.alpha = 0.55, .from = tertiary, .to = tertiary}},
        {"reduced running", agentAt(SwarmState::running, 5), ReduceMotion::yes, Stale::no,
         {.alpha = 0.78, .from = claude, .to = claude}},
        {"reduced stale running", agentAt(SwarmState::running, 5), ReduceMotion::yes, Stale::yes,
         {.alpha = 0.78, .from = tertiary, .to = tertiary}},
        {"reduced spawn fades in", agentAt(SwarmState::running, 0.1, std::nullopt, true), ReduceMotion::yes, Stale::no,
         {.alpha = 0.39, .from = claude, .to = claude}},
        {"reduced spawn faded in", agentAt(SwarmState::running, 0.3, std::nullopt, true), ReduceMotion::yes, Stale::no,
         {.alpha = 0.78, .from = claude, .to = claude}},
        {"done pops with a ring", agentAt(SwarmState::done, 0), ReduceMotion::no, Stale::no,
         {.scale = 1.3, .from = done, .to = done, .ring = Glow{1, 0.34}}},
        {"done ring ends at its beat", agentAt(SwarmState::done, 0.65), ReduceMotion::no, Stale::no,
         {.scale = 1 + 0.3 * std::exp(-5.85) * std::cos(11.7), .from = done, .to = done}},
        {"done blends from running", agentAt(SwarmState::done, 0.15, SwarmState::running), ReduceMotion::no, Stale::no,
         {.scale = 1 + 0.3 * std::exp(-1.35) * std::cos(2.7), .from = claude, .to = done, .blend = 0.5,
          .ring = Glow{1 + 1.5 * SwarmMotion::ease(0.15 / 0.65), 0.34 * (1 - 0.15 / 0.65)}}},
        {"reduced done blends faster and does not pop", agentAt(SwarmState::done, 0.1, SwarmState::running),
         ReduceMotion::yes, Stale::no, {.from = claude, .to = done, .blend = 0.5}},
        {"reduced done blend is over at 0.2 s", agentAt(SwarmState::done, 0.2, SwarmState::running), ReduceMotion::yes,
         Stale::no, {.from = done, .to = done}},
        {"stale done is idle and still", agentAt(SwarmState::done, 0.1, SwarmState::running), ReduceMotion::no,
         Stale::yes, {.from = tertiary, .to = tertiary}},
        {"failed shakes", agentAt(SwarmState::failed, 0.1), ReduceMotion::no, Stale::no,
         {.dx = 1.7 * std::sin(4.4) * std::exp(-0.8), .from = blocked, .to = blocked}},
        {"failed shake ends at its beat", agentAt(SwarmState::failed, 0.45), ReduceMotion::no, Stale::no,
         {.from = blocked, .to = blocked}},
        {"reduced failed does not shake", agentAt(SwarmState::failed, 0.1), ReduceMotion::yes, Stale::no,
         {.from = blocked, .to = blocked}},
        {"stale failed does not shake", agentAt(SwarmState::failed, 0.1), ReduceMotion::no, Stale::yes,
         {.from = tertiary, .to = tertiary}},
        {"needs you pulses hollow", agentAt(SwarmState::needsYou, 0.4), ReduceMotion::no, Stale::no,
         {.from = his, .to = his, .ring = Glow{1.9, 0.2}, .hollow = true}},
        {"stale needs you keeps its ring", agentAt(SwarmState::needsYou, 0.4), ReduceMotion::no, Stale::yes,
         {.from = tertiary, .to = tertiary, .ring = Glow{1.9, 0.2}, .hollow = true}},
        {"reduced needs you is hollow without a ring", agentAt(SwarmState::needsYou, 0.4), ReduceMotion::yes,
         Stale::yes, {.from = tertiary, .to = tertiary, .hollow = true}},
        {"needs you ring ends at its beat", agentAt(SwarmState::needsYou, 0.8), ReduceMotion::no, Stale::no,
         {.from = his, .to = his, .hollow = true}},
        {"queued is plain", agentAt(SwarmState::queued, 0.1), ReduceMotion::no, Stale::no,
         {.from = tertiary, .to = tertiary}},
        {"stopped is plain", agentAt(SwarmState::stopped, 0.1), ReduceMotion::no, Stale::no,
         {.from = tertiary, .to = tertiary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFrame(SwarmMotion::frame(c.agent, kPeak, c.reduce, c.stale), c.expected);
    }
}

TEST(SwarmMotionTest, BreathingFollowsPhaseAndPeriod) {
    // Half a cycle after the peak is the bottom of the breath.
    auto agent = agentAt(SwarmState::running, 5);
    const auto trough = platform::addSeconds(kPeak, 1.4);
    auto look = SwarmMotion::frame(agent, trough, ReduceMotion::no, Stale::no);
    EXPECT_NEAR(look.scale, 0.86, 1e-9);
    EXPECT_NEAR(look.alpha, 0.5, 1e-9);
    expectNear(look.halo, Glow{1.55, 0}, "halo");

    agent.phase = std::numbers::pi;  // half a cycle ahead: the peak becomes the trough
    look = SwarmMotion::frame(agent, kPeak, ReduceMotion::no, Stale::no);
    EXPECT_NEAR(look.alpha, 0.5, 1e-9);

    agent.phase = 0;
    agent.period = 5.6;  // twice as long: at 0.7 s an eighth of the cycle
    look = SwarmMotion::frame(agent, kPeak, ReduceMotion::no, Stale::no);
    EXPECT_NEAR(look.alpha, 0.5 + 0.5 * (0.5 + 0.5 * std::sin(std::numbers::pi / 4)), 1e-9);
}

TEST(SwarmMotionTest, AnimatesWhileSomethingMoves) {
    const struct {
        SwarmState state;
        double elapsed;
        ReduceMotion reduce;
        Stale stale;
        bool animates;
    } cases[] = {
        {SwarmState::running, 500, ReduceMotion::no, Stale::no, true},
        {SwarmState::running, 500, ReduceMotion::no, Stale::yes, false},
        {SwarmState::running, 0.19, ReduceMotion::yes, Stale::no, true},
        {SwarmState::running, 0.2, ReduceMotion::yes, Stale::no, false},
        {SwarmState::done, 0.64, ReduceMotion::no, Stale::no, true},
        {SwarmState::done, 0.65, ReduceMotion::no, Stale::no, false},
        {SwarmState::done, 0.1, ReduceMotion::no, Stale::yes, false},
        {SwarmState::done, 0.1, ReduceMotion::yes, Stale::yes, true},
        {SwarmState::failed, 0.44, ReduceMotion::no, Stale::no, true},
        {SwarmState::failed, 0.45, ReduceMotion::no, Stale::no, false},
        {SwarmState::needsYou, 0.79, ReduceMotion::no, Stale::no, true},
        {SwarmState::needsYou, 0.8, ReduceMotion::no, Stale::no, false},
        {SwarmState::needsYou, 0.5, ReduceMotion::yes, Stale::no, false},
        {SwarmState::queued, 0.29, ReduceMotion::no, Stale::no, true},
        {SwarmState::queued, 0.3, ReduceMotion::no, Stale::no, false},
        {SwarmState::stopped, 0.25, ReduceMotion::no, Stale::no, true},
        {SwarmState::stopped, 0.25, ReduceMotion::yes, Stale::no, false},
        {SwarmState::stopped, 0.1, ReduceMotion::yes, Stale::no, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.state) + " at " + std::to_string(c.elapsed));
        EXPECT_EQ(SwarmMotion::animates(agentAt(c.state, c.elapsed), kPeak, c.reduce, c.stale), c.animates);
    }
}

}  // namespace
}  // namespace ListenerCore
