#pragma once
// Sub-to-dos: smaller topics that name another topic as their "parent". These rules only read:
// which topics belong under a topic, their progress and order, the next one to do, the Today
// line of a sub-to-do and of its parent, the open plan Claude proposed, and the texts, ids and
// stamps that the writes use. Every function is pure; the calendar and now come from the caller.
// `all` is always every topic of the board in board order.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/BoardProposal.h"
#include "OstrelCore/BoardQuote.h"
#include "OstrelCore/PlanStep.h"
#include "OstrelCore/TodayStatus.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

namespace BoardViews {

struct SubProgress {
    int done = 0;
    int total = 0;

    double fraction() const { return total == 0 ? 0.0 : static_cast<double>(done) / total; }
    bool allDone() const { return total > 0 && done == total; }
    std::string line() const;  // "2 of 5 done"

    bool operator==(const SubProgress&) const = default;
};

struct OpenPlan {
    std::string messageId;
    BoardProposal proposal;

    bool operator==(const OpenPlan&) const = default;
};

std::vector<BoardItem> subs(const std::string& parentId, const std::vector<BoardItem>& all);
std::vector<BoardItem> topLevel(const std::vector<BoardItem>& topics);
bool isSub(const BoardItem& topic, const std::set<std::string>& ids);
std::optional<SubProgress> subProgress(const BoardItem& topic, const std::vector<BoardItem>& all);
std::vector<BoardItem> openSubRows(const BoardItem& topic, const std::vector<BoardItem>& all);
// Newest closed first; equal or missing close times keep board order.
std::vector<BoardItem> doneSubRows(const BoardItem& topic, const std::vector<BoardItem>& all);
std::vector<BoardItem> subRows(const BoardItem& topic, const std::vector<BoardItem>& all);
// The first open sub-to-do whose dependencies among its siblings are all done.
std::optional<BoardItem> nextSub(const BoardItem& parent, const std::vector<BoardItem>& all);
TodayStatus subStatus(const BoardItem& sub, const BoardItem& parent, const std::vector<BoardItem>& all,
                      const BoardCalendar& calendar, platform::TimePoint now);
TodayStatus parentStatus(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                         platform::TimePoint now);
// Only the newest plan of sub-to-dos decides; it is open while neither answered nor empty.
std::optional<OpenPlan> openPlan(const BoardItem& topic);
std::vector<PlanStep> planSteps(const BoardProposal& proposal);
// The first character lower-cased, unless the text looks like a name or an acronym.
std::string lowerFirst(std::string_view text);

}  // namespace BoardViews

namespace Subtodos {

inline constexpr const char* keepText = "Keep it as one to-do.";

struct Picks {
    std::vector<PlanStep> steps;
    std::vector<BoardQuote> quotes;

    bool operator==(const Picks&) const = default;
};

struct CheckPlan {
    std::vector<std::string> ids;
    std::optional<std::string> toast;
    bool unpins = false;
    std::optional<std::string> closedParent;

    bool operator==(const CheckPlan&) const = default;
};

// One line of at most 140 characters, without list markers or Markdown.
std::string lineText(std::string_view text);
// The steps and quotes for the lines the person selected in a message.
Picks picks(std::string_view selection, const BoardMessage& message);
std::string createText(const std::vector<PlanStep>& steps);
std::string addText(int count);
std::string addedMessage(std::string_view text);
std::string fullMessageId(std::string_view id);
// topicId + "-s" + the first number that is not taken.
std::string newStepId(const std::string& topicId, const std::set<std::string>& taken);
// now, or 1 ms after the newest stamp when that is not before now.
std::string notBefore(const std::string& now, const std::vector<std::string>& stamps);
// The ids that checking off the to-do closes, in order.
std::vector<std::string> checkSet(const std::string& id, const std::vector<BoardItem>& all);
CheckPlan checkPlan(const std::string& id, const std::vector<BoardItem>& all);

}  // namespace Subtodos

}  // namespace OstrelCore
