#pragma once
// The four groups of the Today page (waiting, progress, review, done) and the order inside each,
// with the rules that keep rows steady while the board changes: closed topics that Claude works
// on again, in-progress topics on which nothing happens, and just-closed topics held where the
// person last saw them. Nothing here changes the board; the calendar, the time now and the facts
// only the caller knows (live approvals, Claude's activity) are passed in.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/TodayStatus.h"
#include "platform/Time.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace OstrelCore {

// What the Today view knows about one topic beyond the board.
struct TodayFacts {
    bool approval = false;  // a live approval request waits on the topic
    bool failed = false;    // its latest activity is a failure
    bool active = false;    // Claude or an agent works on it now (even when it is closed)
    bool stalled = false;   // it waits for an answer while no Claude session listens
    bool recent = false;    // Claude worked on it within the recent window

    bool operator==(const TodayFacts&) const = default;
};

enum class TodayGroupKind { waiting, progress };
std::string toString(TodayGroupKind kind);

struct TodayIDs {
    std::vector<std::string> waiting;
    std::vector<std::string> progress;
    std::vector<std::string> review;
    std::vector<std::string> done;

    std::vector<std::string> all() const;
    bool isEmpty() const { return waiting.empty() && progress.empty() && review.empty() && done.empty(); }
    bool operator==(const TodayIDs&) const = default;
};

struct TodayLayout {
    std::vector<BoardItem> waiting;
    std::vector<BoardItem> progress;
    std::vector<BoardItem> review;
    std::vector<BoardItem> done;

    TodayIDs ids() const;
    bool isEmpty() const { return waiting.empty() && progress.empty() && review.empty() && done.empty(); }
};

namespace TodayGroups {

using Facts = std::function<TodayFacts(const BoardItem&)>;
using IdSet = std::unordered_set<std::string>;

inline constexpr long recentWindow = 900;       // seconds
inline constexpr long unansweredWindow = 7200;  // seconds
inline constexpr std::size_t waitingCap = 5;    // for views; the capping below does not apply it

// The sub-to-do rules that the Today groups and reasons build on: the sub-to-do model's own
// unless others are installed (tests install small ones). A rule that is used while missing
// throws std::logic_error: a Today page computed without the plan and parent rules would
// silently put topics in the wrong groups.
struct SubtodoRules {
    // Whether the topic holds a sub-to-do plan not yet accepted or declined.
    std::function<bool(const BoardItem&)> hasOpenPlan;
    // The Today line of a topic that may have sub-to-dos or an open plan.
    std::function<TodayStatus(const BoardItem&, const std::vector<BoardItem>&, const BoardCalendar&,
                              platform::TimePoint)>
        parentStatus;
    // The sub-to-do to do next under a parent, if any.
    std::function<std::optional<BoardItem>(const BoardItem&, const std::vector<BoardItem>&)> nextSub;
    // The text with its first character lower-cased when it reads as an ordinary phrase.
    std::function<std::string(const std::string&)> lowerFirst;
};
void installSubtodoRules(SubtodoRules rules);
// The installed rules; one snapshot serves a whole computation.
std::shared_ptr<const SubtodoRules> subtodoRules();

// The topics of `all` whose parent is the topic, in list order, done ones included.
std::vector<BoardItem> subsOf(const BoardItem& topic, const std::vector<BoardItem>& all);
// The same without the done ones.
std::vector<BoardItem> openSubs(const BoardItem& topic, const std::vector<BoardItem>& all);
// Not done, on the person's turn and not an agent chat.
bool isOwn(const BoardItem& topic);

TodayLayout layout(const std::vector<BoardItem>& topics, const std::vector<BoardItem>& all,
                   const BoardCalendar& calendar, platform::TimePoint now, const IdSet& revived, const Facts& facts);
TodayGroupKind kind(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                    platform::TimePoint now, const Facts& facts);
bool isInReview(const BoardItem& topic, const std::vector<BoardItem>& all, const Facts& facts);
bool awaitsReview(const BoardItem& topic);
bool isActive(const BoardItem& topic, const std::vector<BoardItem>& all, const Facts& facts);
bool readsIdle(const BoardItem& topic, const std::vector<BoardItem>& all, platform::TimePoint now, const Facts& facts);
bool unansweredMessage(const BoardItem& topic, platform::TimePoint now);
bool subAskIsSuperseded(const BoardItem& sub, const BoardItem& parent);
std::size_t subsNeedingYou(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                           platform::TimePoint now, const Facts& facts);
std::optional<platform::TimePoint> latestActivity(const BoardItem& topic, const std::vector<BoardItem>& all);
std::vector<BoardItem> pinnedThenNewest(const std::vector<BoardItem>& topics, const std::vector<BoardItem>& all);
TodayLayout splitIdle(const TodayLayout& layout, const std::vector<BoardItem>& all, platform::TimePoint now,
                      const Facts& facts);
std::vector<BoardItem> revived(const std::vector<BoardItem>& topics, const IdSet& shown, const Facts& facts);
TodayIDs held(const TodayIDs& shown, const TodayIDs& target);
bool isRecent(const std::vector<platform::TimePoint>& times, platform::TimePoint now);

struct Capped {
    long shown = 0;
    long more = 0;
    bool operator==(const Capped&) const = default;
};
Capped capped(long count, bool open);

struct WaitingSlots {
    long pinned = 0;
    long goals = 0;
    long rest = 0;
    long more = 0;
    bool operator==(const WaitingSlots&) const = default;
};
WaitingSlots waitingSlots(long pinned, long goals, long rest, bool open);

}  // namespace TodayGroups

}  // namespace OstrelCore
