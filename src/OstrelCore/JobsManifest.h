#pragma once
// The jobs list of "jobs/jobs.json": scheduled scripts that post into their own board topics,
// with the outcome of their last run, read leniently (a bad entry or field disappears, nothing
// fails), and the one state of each job shown to the person. Nothing here writes the file.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BoardItem;

// When a job runs. Strict inside: one field of the wrong type makes the whole schedule absent.
struct JobSchedule {
    std::optional<std::string> kind;  // "daily", "weekdays", "weekly", "hourly" or another word
    std::optional<std::string> at;    // "21:30"
    std::optional<std::string> timezone;
    std::optional<std::string> weekday;
    std::optional<std::vector<std::string>> days;  // the first stands in for a missing weekday

    static std::optional<JobSchedule> fromJson(const platform::Json& json);
    bool operator==(const JobSchedule&) const = default;
};

struct JobEntry {
    std::string id;
    std::string name;  // the id when the file gives none
    std::optional<std::string> description;
    std::optional<std::string> project;
    std::optional<JobSchedule> schedule;
    std::optional<std::string> topicId;
    std::optional<std::string> lastRun;     // never parsed here
    std::optional<std::string> lastStatus;  // "ok", "alert" or "error" are known outcomes
    std::optional<std::string> lastError;
    std::optional<std::string> killSwitch;  // a marker file's path
    bool paused = false;                    // never read from the file

    static JobEntry make(std::string id, std::string name, std::optional<std::string> project,
                         std::optional<JobSchedule> schedule, std::optional<std::string> topicId,
                         std::optional<std::string> lastRun, std::optional<std::string> lastStatus, bool paused);
    // Absent only when the value is not an object or its "id" is not a text.
    static std::optional<JobEntry> fromJson(const platform::Json& json);
    bool operator==(const JobEntry&) const = default;
};

namespace JobsManifest {

// The entries of the file's "jobs" list in order; empty for anything unreadable. Never fails.
std::vector<JobEntry> decode(std::string_view data);
// The strict reading: "jobs" required and every entry decoding; absent otherwise.
std::optional<std::vector<JobEntry>> decodeStrict(std::string_view data);

}  // namespace JobsManifest

enum class JobState { needsYou, failed, clear, paused, pending };

namespace JobStates {
std::string_view rawValue(JobState state);
std::optional<JobState> fromRawValue(std::string_view raw);
// "Needs you", "Didn't run", "All clear", "Paused", "Not run yet".
std::string_view label(JobState state);
}  // namespace JobStates

namespace BoardViews {

// The state of a job from its last run and its topic: a topic waiting for the person counts
// first, unless Claude's last word there was for information only.
JobState jobState(const JobEntry& job, const BoardItem* topic);

}  // namespace BoardViews
}  // namespace OstrelCore
