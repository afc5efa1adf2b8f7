#include "OstrelCore/GoalCockpitAgents.h"

#include "OstrelCore/GoalTimes.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using GoalCockpit::AgentState;
using GoalCockpit::Cell;
using TestSupport::at;
using namespace std::chrono_literals;

const BoardCalendar utc = BoardCalendar::utc();
const auto now = at("2025-03-20T15:00:00Z");  // a Thursday

std::string stampBefore(platform::Clock::duration before) { return platform::stampSeconds(now - before); }

FleetSchedule schedule(std::optional<std::string> lastRun, std::int64_t missed = 0, std::vector<FleetRun> runs = {},
                       std::optional<std::string> nextRun = std::nullopt) {
    return FleetSchedule(std::string("daily"), std::move(lastRun), std::move(nextRun), missed, std::move(runs));
}

FleetWorkstream workstream(std::string id, FleetAgentStatus status, std::optional<FleetSchedule> sched = std::nullopt) {
    FleetWorkstream ws;
    ws.id = id;
    ws.name = id;
    ws.status = status;
    ws.schedule = std::move(sched);
    return ws;
}

FleetDraft draft(std::string id, FleetDraftState state = FleetDraftState::pending) {
    FleetDraft d;
    d.id = std::move(id);
    d.text = "Thanks!";
    d.state = state;
    return d;
}

TEST(GoalCockpitAgentsTest, AgentStateRawValuesAndOrder) {
    EXPECT_EQ(GoalCockpit::agentStateFromRaw(0), AgentState::stalled);
    EXPECT_EQ(GoalCockpit::agentStateFromRaw(3), AgentState::idle);
    EXPECT_EQ(GoalCockpit::agentStateFromRaw(4), std::nullopt);
    EXPECT_EQ(GoalCockpit::agentStateFromRaw(-1), std::nullopt);
    EXPECT_LT(AgentState::stalled, AgentState::waiting);
    EXPECT_LT(AgentState::waiting, AgentState::running);
    EXPECT_LT(AgentState::running, AgentState::idle);
}

TEST(GoalCockpitAgentsTest, StateTakesTheFirstRuleThatHolds) {
    struct Case {
        std::string name;
        FleetWorkstream ws;
        AgentState expected;
    };
    auto missedButRunning = workstream("a", FleetAgentStatus::running, schedule(stampBefore(1min), 2));
    missedButRunning.updatedAt = stampBefore(1min);
    auto blockedWithDrafts = workstream("b", FleetAgentStatus::blocked);
    blockedWithDrafts.drafts = {draft("d")};
    auto idleWithDraft = workstream("c", FleetAgentStatus::idle);
    idleWithDraft.drafts = {draft("d")};
    auto idleWithPostedDraft = workstream("c", FleetAgentStatus::idle);
    idleWithPostedDraft.drafts = {draft("d", FleetDraftState::posted)};
    auto freshRunning = workstream("e", FleetAgentStatus::running);
    freshRunning.updatedAt = stampBefore(5min);
    auto staleRunning = workstream("f", FleetAgentStatus::running);
    staleRunning.updatedAt = stampBefore(2h);
    const std::vector<Case> cases{
        {"missed beats running", missedButRunning, AgentState::stalled},
        {"missed 0 is no stall", workstream("g", FleetAgentStatus::idle, schedule(std::nullopt, 0, {{stampBefore(1h), FleetRunOutcome::ok, std::nullopt}})), AgentState::idle},
        {"waiting", workstream("h", FleetAgentStatus::waiting), AgentState::waiting},
        {"blocked", blockedWithDrafts, AgentState::stalled},
        {"pending draft", idleWithDraft, AgentState::waiting},
        {"posted draft", idleWithPostedDraft, AgentState::idle},
        {"running now", freshRunning, AgentState::running},
        {"running long ago", staleRunning, AgentState::idle},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalCockpit::state(c.ws, now), c.expected) << c.name;
}

struct CardCase {
    std::string name;
    FleetWorkstream ws;
    AgentState state;
    std::optional<std::string> lead;
    std::optional<std::string> detail;
    std::optional<std::string> action;
    std::size_t stripSize;
};

TEST(GoalCockpitAgentsTest, CardsWordEachState) {
    auto stalledWithLast = workstream("a", FleetAgentStatus::running, schedule(stampBefore(72h), 2));
    auto stalledOneMissed = workstream("a", FleetAgentStatus::idle, schedule(std::nullopt, 1));
    auto stalledNoLast = workstream("a", FleetAgentStatus::idle, schedule(std::nullopt, 2));
    auto blocked = workstream("b", FleetAgentStatus::blocked);
    auto blockedStats = workstream("b", FleetAgentStatus::blocked, schedule(std::nullopt));
    blockedStats.stats = "12 sent";
    auto waitingBare = workstream("w", FleetAgentStatus::waiting);
    auto waitingWhy = workstream("w", FleetAgentStatus::waiting);
    waitingWhy.why = "Wants a new list";
    waitingWhy.stats = "12 sent";
    auto waitingStats = workstream("w", FleetAgentStatus::waiting);
    waitingStats.stats = "12 sent";
    auto threeDrafts = workstream("w", FleetAgentStatus::idle);
    threeDrafts.drafts = {draft("1"), draft("2"), draft("3"), draft("4", FleetDraftState::approved)};
    auto oneDraft = workstream("w", FleetAgentStatus::waiting);
    oneDraft.why = "ignored";
    oneDraft.drafts = {draft("1")};
    auto idleBare = workstream("i", FleetAgentStatus::idle);
    auto idleStats = workstream("i", FleetAgentStatus::idle);
    idleStats.stats = "4 posts";
    auto idleRanAndNext = workstream("i", FleetAgentStatus::idle, schedule(stampBefore(5min), 0, {}, "every Monday"));
    auto idleNextOnly = workstream("i", FleetAgentStatus::idle, schedule(std::nullopt, 0, {}, "every Monday"));
    auto running = workstream("r", FleetAgentStatus::running, schedule(std::nullopt, 0, {}, platform::stampSeconds(now + 40min)));
    running.updatedAt = stampBefore(1min);
    auto runningNoNext = workstream("r", FleetAgentStatus::running);
    runningNoNext.updatedAt = stampBefore(1min);

    const std::vector<CardCase> cases{
        {"stalled with last run", stalledWithLast, AgentState::stalled, "Stopped 3 d", "2 runs missed · last ran Mon", "Run now", 14},
        {"one run missed", stalledOneMissed, AgentState::stalled, "Stopped", "1 run missed", "Run now", 14},
        {"stopped without last run", stalledNoLast, AgentState::stalled, "Stopped", "2 runs missed", "Run now", 14},
        {"blocked without schedule", blocked, AgentState::stalled, "Blocked", std::nullopt, "Run now", 0},
        {"blocked with stats", blockedStats, AgentState::stalled, "Blocked", "12 sent", "Run now", 14},
        {"waiting bare", waitingBare, AgentState::waiting, "Needs your OK", std::nullopt, "Review", 0},
        {"waiting why", waitingWhy, AgentState::waiting, "Needs your OK", "Wants a new list", "Review", 0},
        {"waiting stats", waitingStats, AgentState::waiting, "Needs your OK", "12 sent", "Review", 0},
        {"three drafts", threeDrafts, AgentState::waiting, "Needs your OK", "3 reply drafts", "Review", 0},
        {"one draft", oneDraft, AgentState::waiting, "Needs your OK", "1 reply draft", "Review", 0},
        {"idle bare", idleBare, AgentState::idle, std::nullopt, "Idle", std::nullopt, 0},
        {"idle stats", idleStats, AgentState::idle, std::nullopt, "4 posts", std::nullopt, 0},
        {"idle ran and next", idleRanAndNext, AgentState::idle, std::nullopt, "Ran 5 min ago · next every Monday", std::nullopt, 0},
        {"idle next only", idleNextOnly, AgentState::idle, std::nullopt, "next every Monday", std::nullopt, 0},
        {"running", running, AgentState::running, std::nullopt, "Running now · next in 40 min", std::nullopt, 0},
        {"running no next", runningNoNext, AgentState::running, std::nullopt, "Running now", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto card = GoalCockpit::agent(c.ws, now, utc);
        EXPECT_EQ(card.id, c.ws.id) << c.name;
        EXPECT_EQ(card.name, c.ws.name) << c.name;
        EXPECT_EQ(card.state, c.state) << c.name;
        EXPECT_EQ(card.lead, c.lead) << c.name;
        EXPECT_EQ(card.detail, c.detail) << c.name;
        EXPECT_EQ(card.action, c.action) << c.name;
        EXPECT_EQ(card.strip.size(), c.stripSize) << c.name;
    }
}

TEST(GoalCockpitAgentsTest, BlockedWithAScheduleButNoRunsShowsEmptyDays) {
    const auto card = GoalCockpit::agent(workstream("b", FleetAgentStatus::blocked, schedule(std::nullopt)), now, utc);
    EXPECT_EQ(card.strip, std::vector<Cell>(14, Cell::none));
}

TEST(GoalCockpitAgentsTest, LineJoinsLeadAndDetail) {
    GoalCockpit::Agent card;
    EXPECT_EQ(card.line(), "");
    card.detail = "Idle";
    EXPECT_EQ(card.line(), "Idle");
    card.lead = "Needs your OK";
    EXPECT_EQ(card.line(), "Needs your OK · Idle");
    card.detail.reset();
    EXPECT_EQ(card.line(), "Needs your OK");
}

TEST(GoalCockpitAgentsTest, StripWithoutRunsFillsFromTheLastRun) {
    std::vector<Cell> expected(10, Cell::none);
    expected.push_back(Cell::ran);
    expected.insert(expected.end(), 3, Cell::missed);
    EXPECT_EQ(GoalCockpit::strip(schedule("2025-03-17T09:00:00Z"), now, utc), expected);
    EXPECT_TRUE(GoalCockpit::strip(std::nullopt, now, utc).empty());
    EXPECT_EQ(GoalCockpit::strip(schedule(std::nullopt), now, utc), std::vector<Cell>(14, Cell::none));
}

TEST(GoalCockpitAgentsTest, StripDaysFollowTheirRuns) {
    const std::vector<FleetRun> runs{
        {"2025-03-19T10:00:00Z", FleetRunOutcome::ok, std::nullopt},
        {"2025-03-19T08:00:00Z", FleetRunOutcome::failed, std::nullopt},
        {"2025-03-18T08:00:00Z", FleetRunOutcome::failed, std::nullopt},
        {"2025-03-16T08:00:00Z", FleetRunOutcome::running, std::nullopt},
        {"2025-03-10T08:00:00Z", FleetRunOutcome::missed, std::nullopt},
        {"2025-03-01T08:00:00Z", FleetRunOutcome::ok, std::nullopt},
        {"", FleetRunOutcome::ok, std::nullopt},
        {"garbage", FleetRunOutcome::ok, std::nullopt},
    };
    // The last run is Mar 19: days after it without runs are missed, a missed run before it too.
    std::vector<Cell> expected(14, Cell::none);
    expected[13 - 10] = Cell::missed;  // Mar 10
    expected[13 - 4] = Cell::ran;      // Mar 16
    expected[13 - 2] = Cell::missed;   // Mar 18
    expected[13 - 1] = Cell::ran;      // Mar 19
    expected[13] = Cell::missed;       // today
    EXPECT_EQ(GoalCockpit::strip(schedule(std::nullopt, 1, runs), now, utc), expected);
}

TEST(GoalCockpitAgentsTest, StripDaysBeginAtTheCalendarsMidnight) {
    const auto newYork = BoardCalendar::inZone("America/New_York");
    // 02:00 UTC on Mar 20 is still Mar 19 in New York, and 15:00 UTC is Mar 20 there.
    const auto sched = schedule(std::nullopt, 1, {{"2025-03-20T02:00:00Z", FleetRunOutcome::ok, std::nullopt}});
    const auto cells = GoalCockpit::strip(sched, now, newYork);
    ASSERT_EQ(cells.size(), 14u);
    EXPECT_EQ(cells[12], Cell::ran);
    EXPECT_EQ(cells[13], Cell::missed);
    const auto inUtc = GoalCockpit::strip(sched, now, utc);
    EXPECT_EQ(inUtc[12], Cell::none);
    EXPECT_EQ(inUtc[13], Cell::ran);
}

TEST(GoalCockpitAgentsTest, AgentsAreOrderedByStateKeepingTheirOrderWithinOne) {
    auto stalledA = workstream("stalledA", FleetAgentStatus::blocked);
    auto stalledB = workstream("stalledB", FleetAgentStatus::idle, schedule(std::nullopt, 1));
    const std::vector<FleetWorkstream> list{workstream("idle", FleetAgentStatus::idle), stalledA,
                                            workstream("waiting", FleetAgentStatus::waiting), stalledB};
    std::vector<std::string> ids;
    for (const auto& card : GoalCockpit::agents(list, now, utc)) ids.push_back(card.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"stalledA", "stalledB", "waiting", "idle"}));
}

TEST(GoalCockpitAgentsTest, SummaryPutsStoppedAgentsBeforeWaitingOnes) {
    const auto card = [](AgentState state) {
        GoalCockpit::Agent a;
        a.state = state;
        return a;
    };
    using S = GoalCockpit::AgentsSummary;
    const std::vector<std::pair<std::vector<GoalCockpit::Agent>, S>> cases{
        {{}, S{"0", std::nullopt, std::nullopt}},
        {{card(AgentState::idle), card(AgentState::idle)}, S{"2", std::nullopt, "all on schedule"}},
        {{card(AgentState::running)}, S{"1", std::nullopt, "all on schedule"}},
        {{card(AgentState::stalled), card(AgentState::waiting), card(AgentState::waiting)}, S{"3", "1 stopped", std::nullopt}},
        {{card(AgentState::stalled), card(AgentState::stalled)}, S{"2", "2 stopped", std::nullopt}},
        {{card(AgentState::waiting), card(AgentState::idle)}, S{"2", "1 needs your OK", std::nullopt}},
        {{card(AgentState::waiting), card(AgentState::waiting)}, S{"2", "2 need your OK", std::nullopt}},
    };
    for (const auto& [agents, expected] : cases) EXPECT_EQ(GoalCockpit::agentsSummary(agents), expected) << expected.count;
}

FleetSubGoal subgoal(std::vector<FleetWorkstream> workstreams = {}) {
    FleetSubGoal sub;
    sub.id = "s1";
    sub.name = "Outbound";
    sub.workstreams = std::move(workstreams);
    return sub;
}

std::vector<FleetPoint> points(const std::vector<double>& values) {
    std::vector<FleetPoint> result;
    for (std::size_t i = 0; i < values.size(); ++i) result.push_back({"2025-03-0" + std::to_string(i + 1), values[i]});
    return result;
}

TEST(GoalCockpitStrategyTest, NumberAndSparkPreferTrendThenMetricThenOwnSeries) {
    struct Case {
        std::string name;
        std::vector<double> series;
        std::vector<std::vector<double>> metricSeries;  // empty: no metrics
        std::optional<std::vector<double>> trendSeries;
        std::vector<double> spark;
        std::string number;
    };
    const std::vector<Case> cases{
        {"nothing", {}, {}, std::nullopt, {}, "—"},
        {"one point", {4}, {}, std::nullopt, {}, "4"},
        {"own series", {3, 4}, {}, std::nullopt, {3, 4}, "4"},
        {"short metric keeps own", {3, 4}, {{9}}, std::nullopt, {3, 4}, "4"},
        {"metric wins", {3, 4}, {{5, 6}, {8, 9}}, std::nullopt, {5, 6}, "4"},
        {"trend wins", {3, 4}, {{5, 6}}, std::vector<double>{1, 2}, {1, 2}, "4"},
        {"short trend keeps metric", {3, 4}, {{5, 6}}, std::vector<double>{1}, {5, 6}, "4"},
        {"short everything", {3}, {{9}}, std::vector<double>{1}, {}, "3"},
    };
    for (const auto& c : cases) {
        auto sub = subgoal();
        sub.series = points(c.series);
        for (const auto& values : c.metricSeries) {
            FleetMetric m;
            m.series = points(values);
            sub.metrics.push_back(m);
        }
        if (c.trendSeries) {
            FleetTrend t;
            t.text = "moving";
            t.series = *c.trendSeries;
            sub.trend = t;
        }
        const auto card = GoalCockpit::strategy(sub, now, utc);
        EXPECT_EQ(card.spark, c.spark) << c.name;
        EXPECT_EQ(card.number, c.number) << c.name;
        EXPECT_EQ(card.trend, sub.trend) << c.name;
        EXPECT_EQ(card.id, "s1");
        EXPECT_EQ(card.name, "Outbound");
    }
    auto money = subgoal();
    money.goal.unit = "$";
    money.series = points({1500});
    EXPECT_EQ(GoalCockpit::strategy(money, now, utc).number, "$1.5K");
}

TEST(GoalCockpitStrategyTest, AttentionNamesTheFirstStalledAgentElseTheFirstWaiting) {
    auto outreach = workstream("o", FleetAgentStatus::idle, schedule(stampBefore(72h), 1));
    outreach.name = "Outreach";
    auto blocked = workstream("b", FleetAgentStatus::blocked);
    blocked.name = "Lists";
    auto waiting = workstream("w", FleetAgentStatus::waiting);
    waiting.name = "Replies";

    const auto stalledFirst = GoalCockpit::strategy(subgoal({waiting, outreach, blocked}), now, utc);
    ASSERT_TRUE(stalledFirst.attention);
    EXPECT_EQ(stalledFirst.attention->text, "Outreach stopped 3 d");
    EXPECT_EQ(stalledFirst.attention->action, "Run now");
    EXPECT_EQ(stalledFirst.attention->agent, "o");
    EXPECT_TRUE(stalledFirst.stalled);

    const auto blockedOnly = GoalCockpit::strategy(subgoal({blocked}), now, utc);
    EXPECT_EQ(blockedOnly.attention->text, "Lists blocked");

    const auto waitingOnly = GoalCockpit::strategy(subgoal({workstream("i", FleetAgentStatus::idle), waiting}), now, utc);
    ASSERT_TRUE(waitingOnly.attention);
    EXPECT_EQ(waitingOnly.attention->text, "Replies needs your OK");
    EXPECT_EQ(waitingOnly.attention->action, "Review");
    EXPECT_EQ(waitingOnly.attention->agent, "w");
    EXPECT_FALSE(waitingOnly.stalled);

    EXPECT_EQ(GoalCockpit::strategy(subgoal({workstream("i", FleetAgentStatus::idle)}), now, utc).attention,
              std::nullopt);
}

TEST(GoalCockpitStrategyTest, EqualityIgnoresOnlyTheAttentionsAgent) {
    GoalCockpit::Strategy a;
    a.attention = GoalCockpit::Attention{"Outreach stopped", "Run now", "o"};
    auto b = a;
    b.attention->agent = "other";
    EXPECT_EQ(a, b);
    b.attention->action = "Review";
    EXPECT_NE(a, b);
    b = a;
    b.attention.reset();
    EXPECT_NE(a, b);
    b = a;
    b.stalled = true;
    EXPECT_NE(a, b);
}

TEST(GoalCockpitStrategyTest, UnitWordPrefersANamedMetric) {
    struct Case {
        std::string metric;
        std::optional<std::string> unit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Sign-ups", "users", "Sign-ups"}, {" Sign-ups\t", std::nullopt, "Sign-ups"}, {"Goal", "users", "users"},
        {"goal", "users", "goal"},         {" ", "users", "users"},                   {"Goal", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        FleetGoal goal;
        goal.metric = c.metric;
        goal.unit = c.unit;
        EXPECT_EQ(GoalCockpit::unitWord(goal), c.expected) << c.metric;
    }
}

TEST(GoalCockpitStrategyTest, SummaryCountsFallingAndStalledStrategies) {
    const auto card = [](std::optional<FleetTrendDir> dir, bool stalled) {
        GoalCockpit::Strategy s;
        if (dir) {
            FleetTrend t;
            t.dir = *dir;
            s.trend = t;
        }
        s.stalled = stalled;
        return s;
    };
    EXPECT_EQ(GoalCockpit::strategiesSummary({}), "0");
    EXPECT_EQ(GoalCockpit::strategiesSummary({card(FleetTrendDir::down, false), card(FleetTrendDir::up, true),
                                              card(std::nullopt, true), card(FleetTrendDir::flat, false)}),
              "4 · 1 falling · 2 stalled");
    EXPECT_EQ(GoalCockpit::strategiesSummary({card(FleetTrendDir::down, true)}), "1 · 1 falling · 1 stalled");
    EXPECT_EQ(GoalCockpit::strategiesSummary({card(FleetTrendDir::up, false)}), "1");
}

TEST(GoalCockpitHistoryTest, MergesRunsNewestFirstWithUnreadableTimesLast) {
    auto scout = workstream("scout", FleetAgentStatus::idle,
                            schedule(std::nullopt, 0,
                                     {{stampBefore(1h), FleetRunOutcome::ok, "Found 4 leads"},
                                      {"last spring", FleetRunOutcome::failed, std::nullopt},
                                      {stampBefore(3h), FleetRunOutcome::missed, std::nullopt}}));
    scout.name = "Scout";
    auto writer = workstream("writer", FleetAgentStatus::idle,
                             schedule(std::nullopt, 0,
                                      {{stampBefore(2h), FleetRunOutcome::running, std::nullopt},
                                       {stampBefore(3h), FleetRunOutcome::failed, std::nullopt},
                                       {"", FleetRunOutcome::ok, std::nullopt}}));
    writer.name = "Writer";
    const std::vector<FleetWorkstream> list{scout, workstream("none", FleetAgentStatus::idle), writer};

    using R = GoalCockpit::RunRow;
    const std::vector<R> expected{
        {"scout#0", "1 h ago", "Scout", "Found 4 leads", FleetRunOutcome::ok},
        {"writer#0", "2 h ago", "Writer", "Running", FleetRunOutcome::running},
        {"scout#2", "3 h ago", "Scout", "Missed", FleetRunOutcome::missed},
        {"writer#1", "3 h ago", "Writer", "Failed", FleetRunOutcome::failed},
        {"scout#1", "last spring", "Scout", "Failed", FleetRunOutcome::failed},
        {"writer#2", "", "Writer", "Ran", FleetRunOutcome::ok},
    };
    EXPECT_EQ(GoalCockpit::history(list, now, utc), expected);
    EXPECT_TRUE(GoalCockpit::history({workstream("none", FleetAgentStatus::idle)}, now, utc).empty());
}

}  // namespace
}  // namespace OstrelCore
