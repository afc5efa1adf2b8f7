#pragma once
// The words a mission shows: its status line, what it waits on the person for, its days and
// dates, the rows of a change card, experiment names and verdicts, agent tags, and the table
// rows the person already decided. Every rule is a pure function of its arguments; the caller
// passes the current time and the calendar whose time zone decides days and date texts.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/Mission.h"
#include "OstrelCore/MissionCard.h"
#include "OstrelCore/MissionTone.h"
#include "OstrelCore/OverviewBlock.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore {

struct MissionStatusLine {
    std::string label;  // "Needs you", "On track", "Claude is replying", ...
    std::string meta;   // a day line, a date, "Plan ready"; may be empty
    MissionTone tone = MissionTone::Neutral;
    std::optional<std::string> reason;  // why the person is needed; filled by the caller

    MissionStatusLine() = default;
    MissionStatusLine(std::string label, std::string meta, MissionTone tone, std::optional<std::string> reason = {})
        : label(std::move(label)), meta(std::move(meta)), tone(tone), reason(std::move(reason)) {}

    // The label, then " · " and the meta when there is one.
    std::string text() const;
    bool operator==(const MissionStatusLine&) const = default;
};

// What Claude is busy with for a mission.
enum class MissionWork { questions, plan, reply, report };
std::string toString(MissionWork work);
// Exact raw texts only: "Plan" names nothing.
std::optional<MissionWork> missionWorkFromString(std::string_view text);
// The line shown while Claude works ("Claude is writing the plan", ...).
std::string label(MissionWork work);

// The verdict of an experiment as a label and its tone.
struct MissionVerdict {
    std::string label;
    MissionTone tone = MissionTone::Neutral;
    bool operator==(const MissionVerdict&) const = default;
};

namespace MissionViews {

// Where a status line is shown: a row of the missions list, or the head of the mission's panel.
enum class LineFor { Row, Header };

// Message operations that are gestures, not replies: they leave Claude's quick replies waiting.
const std::set<std::string>& gestureOps();

// --- What the mission waits for -------------------------------------------------------------

// The latest (message id, card) whose card is still open.
std::optional<std::pair<std::string, MissionCard>> openCard(
    const std::vector<std::pair<std::string, std::optional<MissionCard>>>& thread);
// The same over the cards as stored: a card that does not read as a mission card is never open.
std::optional<std::pair<std::string, platform::Json>> openCard(
    const std::vector<std::pair<std::string, std::optional<platform::Json>>>& thread);

MissionStatusLine statusLine(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                             std::optional<MissionWork> work, LineFor header, platform::TimePoint now,
                             const BoardCalendar& calendar);
// The status line of a list row: never "Needs you" without a reason.
MissionStatusLine rowLine(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                          std::optional<MissionWork> work, const std::vector<MissionThreadLine>& thread, LineFor header,
                          platform::TimePoint now, const BoardCalendar& calendar);
// The question a card puts to the person.
std::string waitingQuestion(const MissionCard& card);
// The position of Claude's latest line whose quick replies still wait for the person.
std::optional<std::size_t> pendingReplies(const std::vector<MissionThreadLine>& thread);
// The question inside a message text ("**" removed); the empty text for an empty message.
std::string question(std::string_view text);
// One line (at most 120 characters) saying what the person is needed for.
std::optional<std::string> needsYouReason(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                                          const std::vector<MissionThreadLine>& thread);
// What Claude is doing for the mission now, from the thread and whether it is Claude's turn.
std::optional<MissionWork> claudeWork(const Mission& mission, const std::vector<MissionThreadLine>& thread,
                                      bool claudeTurn);
// "3 missions · 1 needs you · 2 behind", or "No missions".
std::string listSummary(const std::vector<Mission>& missions, int needsYou);
// The tab a mission opens on: "agents", "thread", or none.
std::optional<std::string> landingTab(const std::optional<std::string>& openCardKind, bool waitingReplies);
// A mission topic is listed among the board's topics only when it is the person's turn.
bool showsInBoardViews(bool isMission, bool hisTurn);
// Claude's own status text while the mission's agents are set up, run or are paused.
std::optional<std::string> statusDetail(const Mission& mission);

// --- Days and dates ---------------------------------------------------------------------------

// Whole days from the start's day to today's, never below 0; none without a readable start.
std::optional<std::int64_t> day(const Mission& mission, platform::TimePoint now, const BoardCalendar& calendar);
// "Day 3 of 14", "Day 3", "Starts today · 14 days", "Starts today".
std::string dayMeta(const Mission& mission, platform::TimePoint now, const BoardCalendar& calendar);
// A stamp as "MMM d"; the empty text when absent or unreadable.
std::string shortDate(const std::optional<std::string>& stamp, const BoardCalendar& calendar);
// A text whose first ten characters are a day "yyyy-MM-dd", as "MMM d".
std::optional<std::string> dayString(const std::optional<std::string>& text, const BoardCalendar& calendar);
// The day an experiment is judged: its judgeOn day, else a week after it started.
std::optional<std::string> judgeDate(const MissionExperiment& experiment, const BoardCalendar& calendar);
MissionVerdict verdictLine(const MissionExperiment& experiment, const BoardCalendar& calendar);
// "Mar 2 – Mar 9", "since Mar 2", or the end alone.
std::string experimentSpan(const MissionExperiment& experiment, const BoardCalendar& calendar);
// The line under a mission's overview; none without an overview.
std::optional<std::string> overviewFreshness(const Mission& mission, const BoardCalendar& calendar);
// Whether Claude has yet to rebuild the overview after an accepted change of the target.
bool recheckingTarget(const Mission& mission, const std::vector<MissionThreadLine>& thread);

// --- Plan changes, experiments and agents -----------------------------------------------------

// The patch field ("goal", "deadline", "days") a change row's label speaks of.
std::optional<std::string> patchField(std::string_view label);
// The before/after rows of a change card: rows for patched fields the card did not list first.
std::vector<MissionDiffRow> diffRows(const MissionCard& card, const std::optional<Mission>& mission,
                                     const BoardCalendar& calendar);
// "Test 12" for E12, "Change 3" for C3 by Claude, "Your change 3" for C3 by anyone else.
std::optional<std::string> experimentName(std::string_view id, const std::optional<std::string>& by);
// The text with experiment and change ids spelled out: "E3 worked (C2)." reads
// "Test 3 worked (Your change 2).".
std::string spellExperiments(std::string_view text);
// The small tag after an agent's name ("setting up", "paused by you", "added in Test 4", ...).
std::string agentTag(const MissionAgent& agent);
MissionTone agentTagTone(const MissionAgent& agent);

// --- Decided table rows -----------------------------------------------------------------------

// Table rows are keyed "<block>#<rowId>", the block empty when the record names none.
std::set<std::string> rowDecisions(const std::vector<std::optional<MissionOpRecord>>& records);
// The choice of each decided row; a later decision of the same row wins.
std::map<std::string, std::string> rowDecisionChoices(const std::vector<std::optional<MissionOpRecord>>& records);
std::string rowDecidedLabel(const OverviewRowAction& action);
std::optional<OverviewRowAction> decidedAction(const OverviewRow& row, const std::optional<std::string>& choice);
// The table and row index an action names; a missing block matches only a table whose key is empty.
std::optional<std::pair<OverviewBlock::Table, std::size_t>> findRow(const std::optional<MissionOverview>& overview,
                                                                    const std::optional<std::string>& block,
                                                                    const std::string& rowId);
// "Approve · row 3 of “Invoices”". The row index must name a row of the table.
std::string rowDecisionText(const OverviewBlock::Table& table, std::size_t row, const std::optional<OverviewRowAction>& action);

}  // namespace MissionViews

}  // namespace OstrelCore
