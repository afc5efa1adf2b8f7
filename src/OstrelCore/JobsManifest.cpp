#include "OstrelCore/JobsManifest.h"

#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardViews.h"

#include <algorithm>

namespace OstrelCore {
namespace {

using platform::Json;

// A text member, absent when missing, null or of another type.
std::optional<std::string> text(const Json& object, const char* key) { return platform::stringMember(object, key); }

// A text member for the strict schedule: absent when missing or null; `ok` cleared for another type.
std::optional<std::string> strictText(const Json& object, const char* key, bool& ok) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

std::optional<JobSchedule> JobSchedule::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    JobSchedule schedule{strictText(json, "kind", ok), strictText(json, "at", ok), strictText(json, "timezone", ok),
                         strictText(json, "weekday", ok), std::nullopt};
    if (const auto days = json.find("days"); days != json.end() && !days->is_null()) {
        if (!days->is_array()) return std::nullopt;
        std::vector<std::string> names;
        for (const auto& day : *days) {
            if (!day.is_string()) return std::nullopt;
            names.push_back(day.get<std::string>());
        }
        schedule.days = std::move(names);
    }
    if (!ok) return std::nullopt;
    return schedule;
}

JobEntry JobEntry::make(std::string id, std::string name, std::optional<std::string> project,
                        std::optional<JobSchedule> schedule, std::optional<std::string> topicId,
                        std::optional<std::string> lastRun, std::optional<std::string> lastStatus, bool paused) {
    JobEntry entry;
    entry.id = std::move(id);
    entry.name = std::move(name);
    entry.project = std::move(project);
    entry.schedule = std::move(schedule);
    entry.topicId = std::move(topicId);
    entry.lastRun = std::move(lastRun);
    entry.lastStatus = std::move(lastStatus);
    entry.paused = paused;
    return entry;
}

std::optional<JobEntry> JobEntry::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = text(json, "id");
    if (!id) return std::nullopt;
    JobEntry entry;
    entry.id = *id;
    entry.name = text(json, "name").value_or(*id);
    entry.description = text(json, "description");
    entry.project = text(json, "project");
    if (const auto schedule = json.find("schedule"); schedule != json.end()) entry.schedule = JobSchedule::fromJson(*schedule);
    entry.topicId = text(json, "topicId");
    entry.lastRun = text(json, "lastRun");
    entry.lastStatus = text(json, "lastStatus");
    entry.lastError = text(json, "lastError");
    entry.killSwitch = text(json, "killSwitch");
    return entry;
}

namespace JobsManifest {

std::vector<JobEntry> decode(std::string_view data) {
    std::vector<JobEntry> entries;
    const auto json = platform::parseJson(data);
    if (!json || !json->is_object()) return entries;
    const auto jobs = json->find("jobs");
    if (jobs == json->end() || !jobs->is_array()) return entries;
    for (const auto& element : *jobs) {
        if (auto entry = JobEntry::fromJson(element)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<std::vector<JobEntry>> decodeStrict(std::string_view data) {
    const auto json = platform::parseJson(data);
    if (!json || !json->is_object()) return std::nullopt;
    const auto jobs = json->find("jobs");
    if (jobs == json->end() || !jobs->is_array()) return std::nullopt;
    std::vector<JobEntry> entries;
    for (const auto& element : *jobs) {
        auto entry = JobEntry::fromJson(element);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace JobsManifest

namespace JobStates {

std::string_view rawValue(JobState state) {
    switch (state) {
    case JobState::needsYou: return "needsYou";
    case JobState::failed: return "failed";
    case JobState::clear: return "clear";
    case JobState::paused: return "paused";
    case JobState::pending: return "pending";
    }
    return "";
}

std::optional<JobState> fromRawValue(std::string_view raw) {
    for (const auto state : {JobState::needsYou, JobState::failed, JobState::clear, JobState::paused, JobState::pending}) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

std::string_view label(JobState state) {
    switch (state) {
    case JobState::needsYou: return "Needs you";
    case JobState::failed: return "Didn't run";
    case JobState::clear: return "All clear";
    case JobState::paused: return "Paused";
    case JobState::pending: return "Not run yet";
    }
    return "";
}

}  // namespace JobStates

namespace BoardViews {

JobState jobState(const JobEntry& job, const BoardItem* topic) {
    if (job.paused) return JobState::paused;
    if (topic && topic->status != "done" && topic->turn() == "velmo" && !AgentChat::isChat(*topic)) {
        const auto last = std::find_if(topic->thread.rbegin(), topic->thread.rend(),
                                       [](const BoardMessage& message) { return message.from == "claude"; });
        if (last == topic->thread.rend() || !last->fyi) return JobState::needsYou;
    }
    if (job.lastStatus == "error") return JobState::failed;
    if (job.lastStatus == "alert") return topic ? JobState::clear : JobState::needsYou;
    if (job.lastStatus == "ok") return JobState::clear;
    return job.lastRun ? JobState::clear : JobState::pending;
}

}  // namespace BoardViews
}  // namespace OstrelCore
