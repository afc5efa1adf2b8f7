#include "OstrelCore/JobTopics.h"

#include "OstrelCore/BoardItem.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

BoardItem item(const Json& json) { return *BoardItem::fromJson(json); }

Json post(const std::string& id, const std::optional<std::string>& job, bool fyi, const std::string& at) {
    Json m = {{"id", id}, {"from", "claude"}, {"text", "x"}, {"at", at}, {"fyi", fyi}};
    if (job) m["job"] = *job;
    return m;
}

TEST(JobTopics, JobsFromBoard) {
    const std::vector<BoardItem> items = {
        item({{"id", "job-"}, {"text", "Bare"}}),
        item({{"id", "job-mail"}, {"text", "**Mail digest**\nmore text"}, {"project", "home"},
              {"thread", {post("m1", "mail", true, "2026-01-01T08:00:00Z"), post("m2", "other-job", false, "2026-01-02T08:00:00Z"),
                          post("m3", std::nullopt, false, "2026-01-03T08:00:00Z")}}}),
        item({{"id", "plain"}, {"text", "  Plain \t"}, {"thread", {post("m1", "backup", true, "2026-01-04T08:00:00Z")}}}),
        item({{"id", "no-posts"}, {"text", "Nothing"}}),
        item({{"id", "goal-by-key"}, {"text", "G"}, {"goal", "growth/sub"}, {"thread", {post("m1", "g", true, "t")}}}),
        item({{"id", "goal-blank"}, {"text", "B"}, {"goal", "   "}, {"thread", {post("m1", "blank", true, "t")}}}),
        item({{"id", "goal-topic"}, {"text", "F"}, {"thread", {post("m1", "f", true, "t")}}}),
        item({{"id", "job-goal"}, {"text", "J"}, {"goal", "growth"}}),
    };
    const auto jobs = BoardViews::jobsFromBoard(items, std::vector<std::string>{"goal-topic", "job-goal"});
    ASSERT_EQ(jobs.size(), 5u);
    EXPECT_EQ(jobs[0], JobEntry::make("", "Bare", std::nullopt, std::nullopt, "job-", std::nullopt, std::nullopt, false));
    EXPECT_EQ(jobs[1], JobEntry::make("other-job", "Mail digest", "home", std::nullopt, "job-mail", "2026-01-02T08:00:00Z",
                                      "alert", false));
    EXPECT_EQ(jobs[2], JobEntry::make("backup", "Plain", std::nullopt, std::nullopt, "plain", "2026-01-04T08:00:00Z", "ok",
                                      false));
    EXPECT_EQ(jobs[3].id, "blank");
    EXPECT_EQ(jobs[4].topicId, "job-goal");  // a job topic counts whatever its goal says
    EXPECT_EQ(BoardViews::jobsFromBoard(items, std::nullopt).size(), 6u);  // without a fleet, goal-topic is a job
}

TEST(JobTopics, IsJobTopic) {
    EXPECT_TRUE(BoardViews::isJobTopic(item({{"id", "job-x"}})));
    EXPECT_FALSE(BoardViews::isJobTopic(item({{"id", "Job-x"}})));
    EXPECT_FALSE(BoardViews::isJobTopic(item({{"id", "job"}})));
}

TEST(JobTopics, ScheduleText) {
    struct Case {
        JobSchedule schedule;
        std::string text;
    };
    const auto at = [](const char* kind, const char* time) {
        JobSchedule s;
        if (kind) s.kind = kind;
        if (time) s.at = time;
        return s;
    };
    JobSchedule weeklyDays = at("weekly", "21:30");
    weeklyDays.days = std::vector<std::string>{"tuesday", "friday"};
    JobSchedule weeklyDay = at("weekly", nullptr);
    weeklyDay.weekday = "monday";
    weeklyDay.days = std::vector<std::string>{"friday"};
    JobSchedule weeklyPlural = at("weekly", nullptr);
    weeklyPlural.weekday = "SUNDAYS";
    JobSchedule weeklyEmptyDays = at("weekly", nullptr);
    weeklyEmptyDays.days = std::vector<std::string>{};
    const std::vector<Case> cases = {
        {at("Daily", "7:00"), "Every day at 7:00 AM"},
        {at("hourly", "7:00"), "Every hour"},
        {at("weekdays", "9:05"), "Weekdays at 9:05 AM"},
        {at("daily", "0:15"), "Every day at 12:15 AM"},
        {at("daily", "12:00"), "Every day at 12:00 PM"},
        {at("daily", "09:00:00"), "Every day at 9:00 AM"},
        {at("daily", "9"), "Every day"},
        {at("daily", "9:xx"), "Every day"},
        {at("daily", "::21::+3"), "Every day at 9:03 PM"},
        {at("daily", "7:75"), "Every day at 7:75 AM"},
        {weeklyDays, "Tuesdays at 9:30 PM"},
        {weeklyDay, "Mondays"},
        {weeklyPlural, "Sundays"},
        {weeklyEmptyDays, "Every week"},
        {at("weekly", "8:00"), "Every week at 8:00 AM"},
        {at("monthly", "8:00"), "At 8:00 AM"},
        {at("every full moon", nullptr), "Every Full Moon"},
        {at(nullptr, nullptr), ""},
        {at(nullptr, "6:30"), "At 6:30 AM"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::scheduleText(c.schedule), c.text) << c.text;
    EXPECT_EQ(BoardViews::scheduleText(std::nullopt), "");
}

TEST(JobTopics, CountLineAndRequest) {
    const auto job = [](bool paused) {
        return JobEntry::make("a", "a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, paused);
    };
    EXPECT_EQ(BoardViews::jobsCountLine({job(false), job(true), job(false)}), "2 on · 1 paused");
    EXPECT_EQ(BoardViews::jobsCountLine({job(false), job(false), job(false)}), "3 on");
    EXPECT_EQ(BoardViews::jobsCountLine({job(true)}), "0 on · 1 paused");
    EXPECT_EQ(BoardViews::jobsCountLine({}), "0 on");
    EXPECT_EQ(BoardViews::jobRequestText("\n\n  Check the mail every morning \n\n"),
              "Check the mail every morning\n\n_(From the Agents view: set this up as a scheduled job — §8o — and tell "
              "me the schedule and when it pings me before starting it.)_");
}

}  // namespace
}  // namespace OstrelCore
