#pragma once
// The one-line status under each topic of the chat list (a leading word, a tone, a tail), the
// line a waiting topic shows, and the sender and time labels of a thread.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/TopicTodos.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::ChatUIRule {

enum class NextTone { his, failed, working, quiet };

struct NextLine {
    std::string word;
    NextTone tone = NextTone::quiet;
    std::string tail;  // possibly empty

    // The word, and the tail after the separator when there is one.
    std::string spoken() const;
    bool operator==(const NextLine&) const = default;
};

// The job value of the main-session persona's messages.
inline constexpr std::string_view talvoJob = "talvo";

// A topic's status line; absent when a topic whose owner is the person or Claude has nothing to show.
std::optional<NextLine> nextLine(bool isDone, bool approval, bool hisTurn, bool failed, bool working,
                                 const std::string& reason, int agents, const std::string& owner,
                                 const std::optional<NextLine>& ask, const std::optional<NextLine>& latest,
                                 const std::string& status, int needYou);
// What a waiting topic asks: the approval, else the question, else the first meaningful sentence.
std::optional<NextLine> waitingAsk(const std::optional<std::string>& approvalTitle,
                                   const std::optional<std::string>& question, const std::vector<std::string>& sentences);
std::string speaker(bool isVelmo, const std::optional<std::string>& job, const std::vector<std::string>& agents);
std::string senderName(const std::optional<std::string>& job);
// "3:07 PM" today, "Yesterday", a weekday within six days, else "Jan 5"; written in en_US in
// the given time zone, days counted in the calendar's.
std::string timeLabel(platform::TimePoint date, platform::TimePoint now, const BoardCalendar& calendar,
                      const std::string& timeZone);

}  // namespace OstrelCore::ChatUIRule
