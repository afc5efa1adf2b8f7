#include "OstrelCore/JobsManifest.h"

#include "OstrelCore/BoardItem.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

std::vector<std::string> idsOf(const std::vector<JobEntry>& jobs) {
    std::vector<std::string> ids;
    for (const auto& job : jobs) ids.push_back(job.id);
    return ids;
}

TEST(JobsManifest, UnreadableDocumentsReadAsNoJobs) {
    for (const std::string text : {"", "[]", R"({"jobs": {}})", "{}", R"({"jobs": null})", "not json", R"({"jobs": 3})"}) {
        EXPECT_TRUE(JobsManifest::decode(text).empty()) << text;
    }
}

TEST(JobsManifest, BadEntriesDisappearAlone) {
    const auto jobs = JobsManifest::decode(
        R"({"jobs": [5, {"name": "nameless"}, {"id": "a"}, {"id": null}, {"id": 7}, {"id": "a", "name": "again"}]})");
    ASSERT_EQ(idsOf(jobs), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(jobs[0].name, "a");
    EXPECT_EQ(jobs[1].name, "again");
    EXPECT_EQ(JobsManifest::decodeStrict(R"({"jobs": [{"id": "a"}, {"name": "x"}]})"), std::nullopt);
    EXPECT_EQ(JobsManifest::decodeStrict(R"({"other": []})"), std::nullopt);
    EXPECT_EQ(JobsManifest::decodeStrict(R"({"jobs": [{"id": "a"}]})")->size(), 1u);
}

TEST(JobsManifest, FieldsReadLeniently) {
    const auto jobs = JobsManifest::decode(R"({"jobs": [{
        "id": "daily-mail", "name": 4, "description": "d", "project": "p", "topicId": "job-daily-mail",
        "lastRun": 1700000000, "lastStatus": "ok", "lastError": null, "killSwitch": "/k", "paused": true,
        "schedule": {"kind": "daily", "at": "7:00", "timezone": "Europe/Madrid", "days": ["mon"], "weekday": null}
    }]})");
    ASSERT_EQ(jobs.size(), 1u);
    JobEntry expected = JobEntry::make("daily-mail", "daily-mail", "p",
                                       JobSchedule{"daily", "7:00", "Europe/Madrid", std::nullopt,
                                                   std::vector<std::string>{"mon"}},
                                       "job-daily-mail", std::nullopt, "ok", false);
    expected.description = "d";
    expected.killSwitch = "/k";
    EXPECT_EQ(jobs[0], expected);
}

TEST(JobSchedule, OneWrongFieldLosesTheWholeSchedule) {
    struct Case {
        Json schedule;
        bool present;
    };
    const std::vector<Case> cases = {
        {{{"kind", "daily"}, {"at", 930}}, false},
        {{{"kind", "weekly"}, {"days", {"mon", 2}}}, false},
        {{{"kind", "weekly"}, {"days", "mon"}}, false},
        {{{"kind", 1}}, false},
        {"daily", false},
        {Json::object(), true},
        {{{"kind", "weekly"}, {"days", Json::array()}}, true},
    };
    for (const auto& c : cases) {
        Json entry = {{"id", "j"}, {"lastStatus", "ok"}, {"schedule", c.schedule}};
        const auto jobs = JobsManifest::decode(Json{{"jobs", {entry}}}.dump());
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].schedule.has_value(), c.present) << c.schedule.dump();
        EXPECT_EQ(jobs[0].lastStatus, "ok");
    }
}

TEST(JobState, RawValuesAndLabels) {
    EXPECT_EQ(JobStates::label(JobState::failed), "Didn't run");
    EXPECT_EQ(JobStates::label(JobState::pending), "Not run yet");
    EXPECT_EQ(JobStates::label(JobState::needsYou), "Needs you");
    EXPECT_EQ(JobStates::fromRawValue("needsYou"), JobState::needsYou);
    EXPECT_EQ(JobStates::fromRawValue("Paused"), std::nullopt);
}

BoardItem topicWith(const std::string& id, const std::string& turn, const Json& thread, const std::string& status = "open") {
    return *BoardItem::fromJson({{"id", id}, {"text", "T"}, {"status", status}, {"turn", turn}, {"thread", thread}});
}

TEST(JobState, Rules) {
    const Json claudeAsks = Json::array({{{"id", "m1"}, {"from", "claude"}, {"text", "?"}, {"at", "2026-01-01T00:00:00Z"}}});
    const Json claudeFyi = Json::array({{{"id", "m1"}, {"from", "claude"}, {"text", "?"}, {"at", "2026-01-01T00:00:00Z"}},
                                        {{"id", "m2"}, {"from", "claude"}, {"text", "fyi"}, {"fyi", true}}});
    const Json personOnly = Json::array({{{"id", "m1"}, {"from", "velmo"}, {"text", "hi"}}});
    const auto waitingEmpty = topicWith("job-a", "velmo", personOnly);
    const auto waitingFyi = topicWith("job-a", "velmo", claudeFyi);
    const auto waitingAsks = topicWith("job-a", "velmo", claudeAsks);
    const auto withClaude = topicWith("job-a", "claude", claudeAsks);
    const auto done = topicWith("job-a", "velmo", claudeAsks, "done");
    const auto chat = topicWith("agent-chat-x", "velmo", claudeAsks);
    const auto job = [](std::optional<std::string> status, std::optional<std::string> lastRun, bool paused = false) {
        return JobEntry::make("a", "a", std::nullopt, std::nullopt, std::nullopt, std::move(lastRun), std::move(status),
                              paused);
    };
    struct Case {
        const char* what;
        JobEntry job;
        const BoardItem* topic;
        JobState state;
    };
    const std::vector<Case> cases = {
        {"paused beats everything", job("error", "x", true), &waitingAsks, JobState::paused},
        {"waiting with no word from Claude", job("error", "x"), &waitingEmpty, JobState::needsYou},
        {"waiting on Claude's question", job("ok", "x"), &waitingAsks, JobState::needsYou},
        {"waiting after an FYI, error", job("error", "x"), &waitingFyi, JobState::failed},
        {"waiting after an FYI, alert", job("alert", "x"), &waitingFyi, JobState::clear},
        {"with Claude", job("ok", "x"), &withClaude, JobState::clear},
        {"done topic", job(std::nullopt, std::nullopt), &done, JobState::pending},
        {"agent chat", job("ok", std::nullopt), &chat, JobState::clear},
        {"alert without topic", job("alert", "x"), nullptr, JobState::needsYou},
        {"ok without topic", job("ok", std::nullopt), nullptr, JobState::clear},
        {"error without topic", job("error", std::nullopt), nullptr, JobState::failed},
        {"never run", job(std::nullopt, std::nullopt), nullptr, JobState::pending},
        {"unknown status, ran", job("warn", "x"), nullptr, JobState::clear},
        {"unknown status, never ran", job("OK", std::nullopt), nullptr, JobState::pending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BoardViews::jobState(c.job, c.topic), c.state);
    }
}

}  // namespace
}  // namespace OstrelCore
