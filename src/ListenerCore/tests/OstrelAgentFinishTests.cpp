#include "ListenerCore/OstrelAgentFinish.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

std::optional<platform::TimePoint> ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

ActivityItem agent(const std::string& id, const std::string& title, ActivityState state,
                   std::optional<platform::TimePoint> endedAt = std::nullopt,
                   std::optional<platform::TimePoint> updatedAt = std::nullopt) {
    return ActivityItem{.id = id, .kind = ActivityKind::agent, .title = title, .state = state, .endedAt = endedAt,
                        .updatedAt = updatedAt};
}

TEST(OstrelAgentFinishTest, Of) {
    using S = ActivityState;
    auto process = agent("p", "Build", S::done, ago(5));
    process.kind = ActivityKind::process;
    const struct {
        const char* name;
        std::vector<ActivityItem> items;
        std::optional<OstrelAgentFinish> expected;
    } cases[] = {
        {"one done, two running",
         {agent("a", "Build [[topic:t-1]]", S::done, ago(30)), agent("b", "x", S::running),
          agent("c", "y", S::queued)},
         OstrelAgentFinish{.at = *ago(30), .name = "Build", .stillWorking = 2}},
        {"failed is not announced", {agent("a", "x", S::failed, ago(30)), agent("b", "y", S::running)}, std::nullopt},
        {"later stopped is shown",
         {agent("a", "Done one", S::done, ago(60)), agent("b", "Stopped one", S::stopped, ago(10))},
         OstrelAgentFinish{.at = *ago(10), .name = "Stopped one", .stillWorking = 0}},
        {"update time stands in for the end",
         {agent("a", "First", S::done, ago(60)), agent("b", "Second", S::done, std::nullopt, ago(20))},
         OstrelAgentFinish{.at = *ago(20), .name = "Second", .stillWorking = 0}},
        {"tie keeps the first",
         {agent("a", "First", S::done, ago(60)), agent("b", "Second", S::done, ago(60))},
         OstrelAgentFinish{.at = *ago(60), .name = "First", .stillWorking = 0}},
        {"failed agents are not still working",
         {agent("a", "A", S::done, ago(60)), agent("b", "B", S::failed, ago(5)), agent("c", "C", S::waiting),
          agent("d", "D", S::needsYou)},
         OstrelAgentFinish{.at = *ago(60), .name = "A", .stillWorking = 2}},
        {"supervisor runs are not agents",
         {agent("talvo-1", "Main", S::done, ago(5)), agent("talvo-2", "Main", S::running)}, std::nullopt},
        {"processes only", {process}, std::nullopt},
        {"finish without any time", {agent("a", "x", S::done)}, std::nullopt},
        {"undated finish loses to a dated one",
         {agent("a", "Undated", S::done), agent("b", "Dated", S::done, ago(90))},
         OstrelAgentFinish{.at = *ago(90), .name = "Dated", .stillWorking = 0}},
        {"title of tokens only", {agent("a", "[[topic:x]]", S::done, ago(5))},
         OstrelAgentFinish{.at = *ago(5), .name = std::nullopt, .stillWorking = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OstrelAgentFinish::of(c.items), c.expected);
    }
}

TEST(OstrelAgentFinishTest, PlainName) {
    const std::string longId(65, 'a');
    const struct {
        std::string title;
        std::optional<std::string> name;
    } cases[] = {
        {"Fix login [[topic:t-42]]", "Fix login"},
        {"[topic:a.b]   deploy", "deploy"},
        {"[[topic:x]]", std::nullopt},
        {"  \n ", std::nullopt},
        {"Run [topic:" + longId + "]", "Run [topic:" + longId + "]"},
        {"Run [topic:a/b]", "Run [topic:a/b]"},
        {"Run [TOPIC:a]", "Run [TOPIC:a]"},
        {"[[topic:[topic:a]b]] tail", "tail"},
        {"Two\nlines\tand\u2003wide", "Two lines and wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(OstrelAgentFinish::plainName(c.title), c.name);
    }
}

TEST(OstrelAgentFinishTest, Texts) {
    const struct {
        OstrelAgentFinish finish;
        const char* text;
    } cases[] = {
        {{.at = kNow, .name = "Tests", .stillWorking = 2}, "Tests finished \u00B7 2 still working"},
        {{.at = kNow, .name = std::nullopt, .stillWorking = 1}, "An agent finished \u00B7 1 still working"},
        {{.at = kNow, .name = "Tests", .stillWorking = 0}, "All agents finished \u00B7 waiting for Claude"},
        {{.at = kNow, .name = "Tests", .stillWorking = -1}, "All agents finished \u00B7 waiting for Claude"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.finish.text(), c.text);
        EXPECT_EQ(c.finish.label() + " \u00B7 " + c.finish.detail(), c.text);
    }
}

TEST(OstrelAgentFinishTest, Shows) {
    const auto finishedAgo = [](double seconds) {
        return OstrelAgentFinish{.at = *ago(seconds), .name = std::nullopt, .stillWorking = 0};
    };
    EXPECT_TRUE(finishedAgo(3600).shows(std::nullopt, kNow));
    EXPECT_FALSE(finishedAgo(3601).shows(std::nullopt, kNow));
    EXPECT_TRUE(finishedAgo(-60).shows(std::nullopt, kNow));
    EXPECT_FALSE(finishedAgo(-61).shows(std::nullopt, kNow));
    EXPECT_TRUE(finishedAgo(30).shows(ago(31), kNow));
    EXPECT_FALSE(finishedAgo(30).shows(ago(30), kNow)) << "Claude spoke at the finish";
    EXPECT_FALSE(finishedAgo(30).shows(ago(10), kNow));
}

TEST(OstrelAgentFinishTest, SupervisorRun) {
    EXPECT_TRUE(OstrelAgentFinish::isSupervisorRun(agent("talvo-7", "x", ActivityState::running)));
    EXPECT_FALSE(OstrelAgentFinish::isSupervisorRun(agent("agent-talvo-7", "x", ActivityState::running)));
    EXPECT_FALSE(OstrelAgentFinish::isSupervisorRun(agent("Talvo-7", "x", ActivityState::running)));
}

}  // namespace
}  // namespace ListenerCore
