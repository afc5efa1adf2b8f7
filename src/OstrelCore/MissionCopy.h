#pragma once
// The fixed texts of the mission screens, the titles and bodies of the end, delete and discard
// dialogs, and the example missions offered when the person starts one.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore::MissionCopy {

inline constexpr std::string_view projectsLine = "Agents";
inline constexpr std::string_view todayHint = "Give Claude a goal — it builds the agents";
inline constexpr std::string_view usually = "usually a few minutes";
inline constexpr std::string_view questionsHelper = "Claude’s best guesses are filled in. Tap to change.";
inline constexpr std::string_view letClaudeDecide = "Let Claude decide";
inline constexpr std::string_view somethingElse = "Tell Claude what you mean…";
inline constexpr std::string_view endKeep =
    "Claude writes a short final report. The mission moves to Finished with its report, experiments and memory.";
inline constexpr std::string_view deleteAll = "Agents, thread, experiments and memory are removed. This can’t be undone.";
inline constexpr std::string_view pausedHint = "Just need a break? Use Pause instead: everything stays, nothing runs.";
inline constexpr std::string_view reportPending = "Claude is writing the final report. It will appear in Thread.";
inline constexpr std::string_view pauseMission = "Pause it (until you resume)";
inline constexpr std::string_view pausedToast = "Mission paused · nothing runs until you resume";
inline constexpr std::string_view removeSubtitle = "Claude shows the impact first";
inline constexpr std::string_view newerOstrel = "This part needs a newer Quellit.";
inline constexpr std::string_view recheckingGoal = "Re-checking against the new goal…";
inline constexpr std::string_view noExperiments = "No tests yet. Claude starts one when results lag.";
inline constexpr std::string_view noMemory = "Nothing learned yet. Claude writes here after the first week.";

std::string endTitle(std::string_view name);
std::string deleteTitle(std::string_view name);
std::string discardTitle(std::string_view name);
// Discard wins over delete, delete over end.
std::string dialogTitle(std::string_view name, bool isDelete, bool discard);
// What ending a mission does to its agents.
std::string endBody(int agents, bool paused);

struct Example {
    std::string title;
    std::string detail;
    bool operator==(const Example&) const = default;
};
const std::vector<Example>& examples();

}  // namespace OstrelCore::MissionCopy
