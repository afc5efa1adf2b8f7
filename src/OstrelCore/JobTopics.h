#pragma once
// Jobs as they show on the board: topics whose id begins "job-", and posts that carry a job's
// id in their "job" member. Jobs the manifest does not list are derived from these topics; the
// schedule, the count line and a request for a new job are worded here. Pure functions.
#include "OstrelCore/JobsManifest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BoardItem;

namespace BoardViews {

bool isJobTopic(const BoardItem& item);

// One entry per job topic, and per other topic holding job posts, in topic order. Goal topics
// are passed over: by their goal text, and by `fleetGoalTopics`, the topic of every goal of the
// fleet that has one (none without a fleet).
std::vector<JobEntry> jobsFromBoard(const std::vector<BoardItem>& items,
                                    const std::optional<std::vector<std::string>>& fleetGoalTopics);

// "Every day at 7:00 AM", "Mondays at 9:30 PM", "Every hour"; empty without a schedule.
std::string scheduleText(const std::optional<JobSchedule>& schedule);
// "3 on", or "2 on · 1 paused".
std::string jobsCountLine(const std::vector<JobEntry>& jobs);
// The person's text and the paragraph that asks Claude to set it up as a scheduled job.
std::string jobRequestText(std::string_view text);

}  // namespace BoardViews
}  // namespace OstrelCore
