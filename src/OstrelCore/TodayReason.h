#pragma once
// The one line under each Today row that says why the topic is where it is, how that line is
// spoken, when an unread row is bold, and the counts line above the list.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BuilderLine.h"
#include "OstrelCore/TodayGroups.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct TodayReason {
    enum class Lead { none, shield, failed, working };

    Lead lead = Lead::none;
    std::string text;
    bool emphasis = false;               // the text is Claude's latest reply to the person
    std::optional<std::string> carried;  // the day it was carried over from; "desktop Claude" on the builder's topic
    bool muted = false;                  // nobody listens
    bool builder = false;                // the line speaks about the builder session

    bool isEmpty() const { return lead == Lead::none && text.empty() && !carried; }
    // The lead's word, the text and the carried text, those not empty, joined with " · ".
    std::string spoken() const;
    bool operator==(const TodayReason&) const = default;
};

// "Needs you", "Failed", "Working"; empty for none.
std::string spokenWord(TodayReason::Lead lead);

namespace UnreadRow {
inline constexpr const char* prefix = "New reply";
bool showsPrefix(const TodayReason& reason, bool unread);
std::string spoken(const TodayReason& reason, bool unread);
bool isUnread(bool bold, bool mark, bool done);
}  // namespace UnreadRow

namespace TodayCounts {
inline constexpr const char* allClear = "All clear";
// "2 need you · 1 in progress · 3 ready for review"; counts below 1 are left out.
std::string text(long needYou, long inProgress, long review);
}  // namespace TodayCounts

namespace TodayGroups {

TodayReason reason(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                   platform::TimePoint now, bool sub, bool parent, const TodayFacts& facts, bool unread,
                   const std::optional<std::string>& working, bool notListening,
                   const std::optional<BuilderLine>& builder);
// "from yesterday", "from Mon", "from Mar 3" or "from Mar 3, 2025"; none for today, a later day
// or a day that does not read as year, month and day.
std::optional<std::string> carriedTail(const BoardItem& topic, const BoardCalendar& calendar, platform::TimePoint now);
std::string parentDetail(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                         platform::TimePoint now);
// "Approval requested: Push to main — open the app" reads "Push to main".
std::string approvalText(const std::string& text);
// "9:05 AM" today, "Yesterday", else "Tue Mar 4", in US English and the calendar's zone.
std::string stamp(platform::TimePoint time, const BoardCalendar& calendar, platform::TimePoint now);
bool isBold(const BoardItem& topic, bool unread, bool approval);
bool previewReplacesSubtitle(const TodayReason& reason);

}  // namespace TodayGroups

}  // namespace OstrelCore
