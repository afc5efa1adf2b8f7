#include "ListenerCore/ActivityLine.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

std::optional<platform::TimePoint> ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

ActivityItem make(const std::string& id, ActivityKind kind, ActivityState state, const std::string& title = "") {
    return ActivityItem{.id = id, .kind = kind, .title = title.empty() ? id : title, .state = state};
}

ActivityItem agent(const std::string& id, const std::string& title, ActivityState state = ActivityState::running) {
    return make(id, ActivityKind::agent, state, title);
}

ActivityItem failedAgo(const std::string& id, double seconds, ActivityKind kind = ActivityKind::agent) {
    auto item = make(id, kind, ActivityState::failed);
    item.endedAt = ago(seconds);
    return item;
}

ActivityItem doneAgo(const std::string& id, double seconds, std::optional<std::string> summary) {
    auto item = make(id, ActivityKind::agent, ActivityState::done);
    item.endedAt = ago(seconds);
    item.summary = std::move(summary);
    return item;
}

ActivityItem withStart(ActivityItem item, double secondsAgo) {
    item.startedAt = ago(secondsAgo);
    return item;
}

std::vector<std::string> idsOf(const std::vector<ActivityItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

TEST(ActivityLineTest, Minutes) {
    const struct {
        double seconds;
        const char* label;
    } cases[] = {{0, "0 min"},       {59.9, "0 min"}, {60, "1 min"},      {3599, "59 min"},    {3600, "1 h"},
                 {3660, "1 h 01"},   {3900, "1 h 05"}, {7200, "2 h"},     {36000, "10 h"},     {90000 + 540, "25 h 09"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ActivityLine::minutes(c.seconds), c.label);
    }
}

TEST(ActivityLineTest, ShownTitleAndElapsed) {
    EXPECT_EQ(agent("a", "[[topic:abc]]  Fix   login ").shownTitle(), "Fix login");
    EXPECT_EQ(agent("a", "[topic:abc] [[topic:d.e]]").shownTitle(), "Agent");

    auto notStarted = agent("a", "T");
    EXPECT_EQ(notStarted.elapsed(kNow), "");
    auto doneItem = withStart(agent("a", "T", ActivityState::done), 3900);
    doneItem.endedAt = ago(3600);
    EXPECT_EQ(doneItem.elapsed(kNow), "5 min") << "a finished record runs to its end";
    auto stopped = withStart(agent("a", "T", ActivityState::stopped), 3900);
    EXPECT_EQ(stopped.elapsed(kNow), "1 h 05") << "without an end it runs to now";
    auto running = withStart(agent("a", "T"), 120);
    running.endedAt = ago(110);
    EXPECT_EQ(running.elapsed(kNow), "2 min") << "an unfinished record runs to now whatever its end";
    EXPECT_EQ(withStart(agent("a", "T"), -600).elapsed(kNow), "0 min");
}

TEST(ActivityLineTest, SameJob) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Fix login page", "fix login", true},
        {"fix login", "Fix login page", true},
        {"deploy", "deploy site", false},
        {"Deploy", "deploy!", true},
        {"Fix login page", "Fix logout page", false},
        {"[[topic:t1]] Run tests", "run   tests now", true},
        {"review", "preview", false},
        {"", "deploy", false},
        {"!!!", "!!!", false},
        {"Step 2 of 3", "step 2", true},
        {"Café menu", "café", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(ActivityLine::isSameJob(c.a, c.b), c.same);
    }
}

TEST(ActivityLineTest, DistinctJobsKeepTheFirstOfEach) {
    const auto jobs = ActivityLine::distinctJobs({
        agent("1", "Fix login page"),
        agent("2", "fix login"),
        agent("1", "Something else"),  // same id as a kept record
        agent("3", "Deploy"),
        agent("4", "deploy site"),
        agent("5", "deploy!"),
    });
    EXPECT_EQ(idsOf(jobs), (std::vector<std::string>{"1", "3", "4"}));
}

TEST(ActivityLineTest, RecentFailures) {
    const struct {
        const char* what;
        std::vector<ActivityItem> items;
        std::optional<platform::TimePoint> quietSince;
        std::vector<std::string> counted;
    } cases[] = {
        {"ended 1799 s ago counts", {failedAgo("f", 1799)}, std::nullopt, {"f"}},
        {"ended 1800 s ago does not", {failedAgo("f", 1800)}, std::nullopt, {}},
        {"no end and no update does not count", {make("f", ActivityKind::agent, ActivityState::failed)}, std::nullopt,
         {}},
        {"the update stands in for a missing end",
         {[] {
             auto item = make("f", ActivityKind::process, ActivityState::failed);
             item.updatedAt = ago(10);
             return item;
         }()},
         std::nullopt,
         {"f"}},
        {"ended before quietSince", {failedAgo("f", 100)}, ago(50), {}},
        {"ended exactly at quietSince", {failedAgo("f", 100)}, ago(100), {"f"}},
        {"something started after the failure",
         {failedAgo("f", 100), withStart(make("p", ActivityKind::process, ActivityState::done), 50)},
         std::nullopt,
         {}},
        {"its own start after its end",
         {withStart(failedAgo("f", 100), 90)},
         std::nullopt,
         {}},
        {"started before the failure", {failedAgo("f", 100), withStart(agent("a", "A"), 200)}, std::nullopt, {"f"}},
        {"order kept, other states ignored",
         {failedAgo("f2", 10), agent("a", "A"), failedAgo("f1", 20)},
         std::nullopt,
         {"f2", "f1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(idsOf(ActivityLine::recentFailures(c.items, kNow, c.quietSince)), c.counted);
    }
}

TEST(ActivityLineTest, Resolve) {
    auto runningProcess = [](const std::string& id, const std::string& title = "") {
        return make(id, ActivityKind::process, ActivityState::running, title);
    };
    auto step = [](const std::string& id, ActivityState state, const std::string& title) {
        return make(id, ActivityKind::planStep, state, title);
    };
    const struct {
        const char* what;
        std::vector<ActivityItem> items;
        bool row;
        std::optional<ActivityLine> line;
    } cases[] = {
        {"nothing", {}, true, std::nullopt},
        {"everything long over",
         {doneAgo("d", 90, "Shipped"), [] {
              auto item = make("s", ActivityKind::process, ActivityState::stopped);
              item.endedAt = ago(500);
              return item;
          }()},
         true,
         std::nullopt},
        {"asks win over agents",
         {make("q1", ActivityKind::approval, ActivityState::needsYou), agent("a", "Build"),
          make("q2", ActivityKind::approval, ActivityState::needsYou)},
         false,
         ActivityLine{ActivityTone::needsYou, "Working", "2 needs you", 3}},
        {"a plan step can ask", {step("s", ActivityState::needsYou, "Review")}, true,
         ActivityLine{ActivityTone::needsYou, "Working", "1 needs you", 1}},
        {"a failure beside a running agent gives the agent line", {failedAgo("f", 60), agent("a", "Build")}, true,
         ActivityLine{ActivityTone::working, "Working", "1 agent", 2}},
        {"a failure beside a running process gives the failure line", {failedAgo("f", 60), runningProcess("p")}, true,
         ActivityLine{ActivityTone::failed, "Failed", "1 agent", 2}},
        {"every recent failure counts, whatever its kind",
         {failedAgo("f1", 60), failedAgo("f2", 120, ActivityKind::timer), failedAgo("old", 4000)},
         true,
         ActivityLine{ActivityTone::failed, "Failed", "2 agents", 3}},
        {"two jobs", {agent("a", "Fix login page"), agent("b", "Deploy", ActivityState::queued)}, false,
         ActivityLine{ActivityTone::working, "Working", "2 agents", 2}},
        {"reports of one job are one agent",
         {agent("a", "Fix login page"), agent("b", "fix login", ActivityState::waiting)},
         true,
         ActivityLine{ActivityTone::working, "Working", "1 agent", 2}},
        {"one job, full form", {withStart(agent("a", "[[topic:t]] Fix login"), 3900)}, false,
         ActivityLine{ActivityTone::working, "Working", "Fix login · 1 h 05", 1}},
        {"one job without a start leaves out the empty time", {agent("a", "Fix login")}, false,
         ActivityLine{ActivityTone::working, "Working", "Fix login", 1}},
        {"a queued agent is a job", {agent("a", "Build", ActivityState::queued)}, true,
         ActivityLine{ActivityTone::working, "Working", "1 agent", 1}},
        {"the running plan step",
         {step("1", ActivityState::done, "Outline"), step("2", ActivityState::running, "Write Tests"),
          step("3", ActivityState::queued, "Ship")},
         false,
         ActivityLine{ActivityTone::working, "Working", "write tests 2/3", 3}},
        {"a waiting plan step counts, before processes",
         {step("1", ActivityState::waiting, "Outline"), runningProcess("p")},
         true,
         ActivityLine{ActivityTone::working, "Working", "outline 1/1", 2}},
        {"three processes", {runningProcess("p1"), runningProcess("p2"), runningProcess("p3")}, true,
         ActivityLine{ActivityTone::working, "Working", "3 tasks", 3}},
        {"one process by name", {runningProcess("p1", "npm  test")}, true,
         ActivityLine{ActivityTone::working, "Working", "npm test", 1}},
        {"one process of only topic markers", {runningProcess("p1", "[[topic:abc]]")}, true,
         ActivityLine{ActivityTone::working, "Working", "Agent", 1}},
        {"queued plan steps are neither live nor current",
         {step("1", ActivityState::queued, "Outline"), step("2", ActivityState::queued, "Ship")},
         true,
         std::nullopt},
        {"done with a summary 89 s ago", {doneAgo("d", 89, "Shipped v2")}, true,
         ActivityLine{ActivityTone::done, "Done", "Shipped v2", 1}},
        {"done with a summary 90 s ago", {doneAgo("d", 90, "Shipped v2")}, true, std::nullopt},
        {"done without a summary", {doneAgo("d", 10, std::nullopt)}, true, std::nullopt},
        {"the latest summarised done record speaks",
         {doneAgo("d1", 60, "First"), doneAgo("d2", 30, "Second"), doneAgo("d3", 5, std::nullopt)},
         true,
         ActivityLine{ActivityTone::done, "Done", "Second", 3}},
        {"equal ends: the earlier in the list", {doneAgo("d1", 30, "First"), doneAgo("d2", 30, "Second")}, true,
         ActivityLine{ActivityTone::done, "Done", "First", 2}},
        {"a summarised record without end wins nothing",
         {[] {
              auto item = make("d0", ActivityKind::agent, ActivityState::done);
              item.summary = "No end";
              return item;
          }()},
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ActivityLine::resolve(c.items, kNow, std::nullopt, c.row), c.line);
    }
}

TEST(ActivityLineTest, ResolvePassesQuietSinceToFailures) {
    const std::vector<ActivityItem> items = {failedAgo("f", 100)};
    EXPECT_TRUE(ActivityLine::resolve(items, kNow, ago(200), true));
    EXPECT_FALSE(ActivityLine::resolve(items, kNow, ago(50), true));
}

TEST(ActivityLineTest, Text) {
    EXPECT_EQ((ActivityLine{ActivityTone::needsYou, "Working", "2 needs you", 3}.text()), "Working · 2 needs you");
    EXPECT_EQ((ActivityLine{ActivityTone::done, "Done", "", 1}.text()), "Done");
    EXPECT_EQ((ActivityLine{ActivityTone::done, "", "Only detail", 1}.text()), "Only detail");
}

TEST(ActivityLineTest, PopoverRows) {
    auto finished = [](const std::string& id, ActivityState state, std::optional<double> endedAgo) {
        auto item = make(id, ActivityKind::process, state);
        if (endedAgo) item.endedAt = ago(*endedAgo);
        return item;
    };
    const auto rows = ActivityLine::popoverRows(
        {
            finished("done1s", ActivityState::done, 1),
            finished("done2s", ActivityState::done, 2),
            finished("doneNoEnd", ActivityState::done, std::nullopt),
            finished("stopped1s", ActivityState::stopped, 1),
            finished("stopped1.2s", ActivityState::stopped, 1.2),
            finished("failedOld", ActivityState::failed, 50000),
            finished("failedNoEnd", ActivityState::failed, std::nullopt),
            make("run", ActivityKind::agent, ActivityState::running),
            make("ask", ActivityKind::approval, ActivityState::needsYou),
        },
        kNow, 1.2);
    EXPECT_EQ(idsOf(rows),
              (std::vector<std::string>{"ask", "failedOld", "failedNoEnd", "run", "done1s", "stopped1s"}));
}

}  // namespace
}  // namespace ListenerCore
