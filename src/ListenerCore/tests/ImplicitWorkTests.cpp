#include "ListenerCore/ImplicitWork.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;
namespace IW = ImplicitWork;

const auto kNow = at("2026-03-10T10:06:00Z");

platform::TimePoint ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

WorkEntry explicitAt(const std::string& updatedAt) {
    return WorkEntry{.topicId = "t", .who = "main", .line = "Refactoring", .updatedAt = updatedAt};
}

WorkEntry implicitEntry(const std::string& line, std::optional<std::string> since) {
    return WorkEntry{.topicId = "t",
                     .who = "implicit",
                     .line = line,
                     .since = std::move(since),
                     .updatedAt = "2026-03-10T10:06:00.000Z",
                     .ttlMin = 60};
}

const auto kTyping = IW::Line::working(implicitEntry("Writing a reply", std::nullopt));

OstrelAgentFinish finishAt(platform::TimePoint time, std::optional<std::string> name = std::nullopt,
                           std::int64_t stillWorking = 0) {
    return OstrelAgentFinish{.at = time, .name = std::move(name), .stillWorking = stillWorking};
}

IW::Facts facts() { return IW::Facts{.topicId = "t", .listening = true, .now = kNow}; }

TEST(ImplicitWorkTest, LineDecisions) {
    const auto explicitEntry = explicitAt("2026-03-10T10:00:00Z");
    const auto finish = finishAt(at("2026-03-10T10:05:00Z"));
    const auto finishLine = IW::Line::quiet("All agents finished", "waiting for Claude");
    const auto with = [](auto change) {
        auto f = facts();
        change(f);
        return f;
    };
    const struct {
        const char* name;
        IW::Facts facts;
        std::optional<IW::Line> expected;
    } cases[] = {
        {"done shows nothing",
         with([&](IW::Facts& f) { f.isDone = true; f.explicitEntry = explicitEntry; f.typing = true; }), std::nullopt},
        {"explicit entry without a listener",
         with([&](IW::Facts& f) { f.explicitEntry = explicitEntry; f.listening = false; }),
         IW::Line::working(explicitEntry)},
        {"newer finish hides the explicit entry",
         with([&](IW::Facts& f) {
             f.explicitEntry = explicitEntry; f.agentFinish = finish; f.lastSaidAt = at("2026-03-10T09:58:00Z");
         }),
         finishLine},
        {"newer finish without a listener shows nothing",
         with([&](IW::Facts& f) {
             f.explicitEntry = explicitEntry; f.agentFinish = finish; f.lastSaidAt = at("2026-03-10T09:58:00Z"),
             f.listening = false;
         }),
         std::nullopt},
        {"explicit entry updated at the finish",
         with([&](IW::Facts& f) { f.explicitEntry = explicitAt("2026-03-10T10:05:00Z"); f.agentFinish = finish; }),
         IW::Line::working(explicitAt("2026-03-10T10:05:00Z"))},
        {"explicit entry with an unreadable update does not outrank",
         with([&](IW::Facts& f) { f.explicitEntry = explicitAt("soon"); f.agentFinish = finish; }), finishLine},
        {"message at the finish retires it",
         with([&](IW::Facts& f) { f.agentFinish = finish; f.lastSaidAt = finish.at; }), std::nullopt},
        {"bare finish time", with([&](IW::Facts& f) { f.agentFinishedAt = ago(600); }), finishLine},
        {"named finish",
         with([&](IW::Facts& f) {
             f.agentFinish = finishAt(ago(60), "Researcher", 2); f.agentFinishedAt = ago(5);
         }),
         IW::Line::quiet("Researcher finished", "2 still working")},
        {"typing outranks a finish", with([&](IW::Facts& f) { f.typing = true; f.agentFinish = finish; }), kTyping},
        {"typing needs a listener", with([&](IW::Facts& f) { f.typing = true; f.listening = false; }), std::nullopt},
        {"typing for 179 seconds", with([&](IW::Facts& f) { f.typing = true; f.typingSince = ago(179); }), kTyping},
        {"typing for 180 seconds", with([&](IW::Facts& f) { f.typing = true; f.typingSince = ago(180); }),
         std::nullopt},
        {"typing ended at its start",
         with([&](IW::Facts& f) { f.typing = true; f.typingSince = ago(10); f.endsTypingAt = ago(10); }),
         std::nullopt},
        {"typing ended before it began again",
         with([&](IW::Facts& f) { f.typing = true; f.typingSince = ago(10); f.endsTypingAt = ago(11); }), kTyping},
        {"read recently",
         with([&](IW::Facts& f) { f.last = IW::Last::his(at("2026-03-10T10:04:00Z")); }),
         IW::Line::working(implicitEntry("On your message", "2026-03-10T10:04:00.000Z"))},
        {"his without read time", with([&](IW::Facts& f) { f.last = IW::Last::his(std::nullopt); }), std::nullopt},
        {"read two hours ago", with([&](IW::Facts& f) { f.last = IW::Last::his(ago(7200)); }), std::nullopt},
        {"note five minutes ago",
         with([&](IW::Facts& f) { f.last = IW::Last::claudeNote(ago(300)); }),
         IW::Line::quiet("Last update 5 min ago", std::nullopt)},
        {"note without time", with([&](IW::Facts& f) { f.last = IW::Last::claudeNote(std::nullopt); }), std::nullopt},
        {"note too old", with([&](IW::Facts& f) { f.last = IW::Last::claudeNote(ago(3601)); }), std::nullopt},
        {"other", facts(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IW::line(c.facts), c.expected);
    }
}

TEST(ImplicitWorkTest, FinishCountsOnlyWhenRecent) {
    const struct {
        double age;
        bool counts;
    } cases[] = {{-60, true}, {-61, false}, {3600, true}, {3601, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        auto f = facts();
        f.explicitEntry = explicitAt("2026-03-10T08:00:00Z");
        f.agentFinishedAt = ago(c.age);
        const auto shown = IW::line(f);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->work().has_value(), !c.counts);
    }
}

TEST(ImplicitWorkTest, LineTexts) {
    auto progress = explicitAt("u");
    progress.pct = 40;
    const struct {
        IW::Line line;
        const char* text;
    } cases[] = {
        {kTyping, "Working \u00B7 Writing a reply"},
        {IW::Line::working(implicitEntry("On your message", std::nullopt)), "Working \u00B7 On your message"},
        {IW::Line::working(progress), "Working \u00B7 Refactoring \u00B7 40%"},
        {IW::Line::quiet("All agents finished", "waiting for Claude"), "All agents finished \u00B7 waiting for Claude"},
        {IW::Line::quiet("Researcher finished", "2 still working"), "Researcher finished \u00B7 2 still working"},
        {IW::Line::quiet("", "x"), "x"},
        {IW::Line::quiet("y", std::nullopt), "y"},
        {IW::Line::quiet("y", ""), "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line.text(), c.text);
    EXPECT_EQ(IW::Line::quiet("y", std::nullopt).work(), std::nullopt);
}

TEST(ImplicitWorkTest, Entry) {
    const auto explicitEntry = explicitAt("2026-03-10T10:00:00Z");
    EXPECT_EQ(IW::entry("t", false, explicitEntry, false, true, IW::Last::other(), kNow), explicitEntry);
    EXPECT_EQ(IW::entry("t", false, std::nullopt, true, true, IW::Last::other(), kNow), kTyping.work());
    EXPECT_EQ(IW::entry("t", false, std::nullopt, true, false, IW::Last::his(ago(60)), kNow)->line, "On your message");
    EXPECT_EQ(IW::entry("t", false, std::nullopt, true, false, IW::Last::claudeNote(ago(60)), kNow), std::nullopt)
        << "a last-update line has no entry";
    EXPECT_EQ(IW::entry("t", true, explicitEntry, true, true, IW::Last::other(), kNow), std::nullopt);
}

TEST(ImplicitWorkTest, ImplicitEntriesReadBack) {
    const auto read = IW::entry("t", false, std::nullopt, true, false, IW::Last::his(ago(120)), kNow);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->updatedDate(), kNow);
    EXPECT_EQ(read->sinceDate(), ago(120));
    EXPECT_FALSE(read->isStale(platform::addSeconds(kNow, 3600)));
    EXPECT_TRUE(read->isStale(platform::addSeconds(kNow, 3601)));
}

TEST(ImplicitWorkTest, LastUpdateText) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {59, "Last update just now"},    {60, "Last update 1 min ago"}, {3599, "Last update 59 min ago"},
        {3600, "Last update 1 h ago"},   {7199, "Last update 1 h ago"}, {7200, "Last update 2 h ago"},
        {-300, "Last update just now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(IW::lastUpdateText(ago(c.seconds), kNow), c.text);
    }
}

TEST(ImplicitWorkTest, AgentFinishedAt) {
    const auto item = [](ActivityKind kind, ActivityState state, std::optional<platform::TimePoint> endedAt,
                         std::optional<platform::TimePoint> updatedAt = std::nullopt) {
        return ActivityItem{.id = "i", .kind = kind, .title = "T", .state = state, .endedAt = endedAt,
                            .updatedAt = updatedAt};
    };
    using K = ActivityKind;
    using S = ActivityState;
    const struct {
        const char* name;
        std::vector<ActivityItem> items;
        std::optional<platform::TimePoint> expected;
    } cases[] = {
        {"no agents", {item(K::process, S::done, at("2026-03-10T10:00:00Z"))}, std::nullopt},
        {"one still running",
         {item(K::agent, S::done, at("2026-03-10T10:00:00Z")), item(K::agent, S::running, std::nullopt)},
         std::nullopt},
        {"latest end or update",
         {item(K::agent, S::done, at("2026-03-10T10:00:00Z")),
          item(K::agent, S::failed, std::nullopt, at("2026-03-10T10:07:00Z")),
          item(K::agent, S::stopped, at("2026-03-10T10:05:00Z"))},
         at("2026-03-10T10:07:00Z")},
        {"rows without time are skipped",
         {item(K::agent, S::done, std::nullopt), item(K::agent, S::done, at("2026-03-10T10:01:00Z")),
          item(K::process, S::running, std::nullopt)},
         at("2026-03-10T10:01:00Z")},
        {"no time at all", {item(K::agent, S::done, std::nullopt)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IW::agentFinishedAt(c.items), c.expected);
    }
}

}  // namespace
}  // namespace ListenerCore
