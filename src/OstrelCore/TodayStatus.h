#pragma once
// Where a topic on Today stands and the one line under its title, and the small choices about
// Claude's open ask in a topic: which message it is, whether it shows as a card, how its reply
// buttons look and whether an approval request names the topic.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "platform/Time.h"

#include <unicode/uversion.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace OstrelCore {

enum class TodayState { your, claude, queued, done };

std::string toString(TodayState state);
std::optional<TodayState> todayStateFrom(std::string_view raw);
// The word shown to the person: "Your turn", "Claude", "Up next", "Done".
std::string label(TodayState state);

struct TodayStatus {
    TodayState state = TodayState::claude;
    std::string detail;                  // one short line; may be empty
    std::optional<std::string> carried;  // "From yesterday", "From Mon, Mar 3", ...

    bool operator==(const TodayStatus&) const = default;
};

enum class ReplyKind { primary, secondary, question };

// A "h:mm" clock in US English for one time zone. One formatter serves every thread; the lock
// keeps its uses apart.
class ClockFormatter {
public:
    explicit ClockFormatter(const std::string& zone);
    ~ClockFormatter();
    std::string format(platform::TimePoint time) const;
    const std::string& zone() const { return zone_; }

private:
    std::string zone_;
    mutable std::mutex lock_;
    std::unique_ptr<icu::SimpleDateFormat> format_;
};

namespace BoardViews {

// The text shortened to `limit` characters: its first limit − 1, trimmed, and "…".
std::string shortened(std::string_view text, std::size_t limit);

TodayStatus todayStatus(const BoardItem& item, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                        platform::TimePoint now);
// The first line of the topic's text without "**", trimmed.
std::string plainTitle(const BoardItem& item);
// The first sentence of the first line that holds text and is not a table line, without bold
// and code marks and without a leading list or heading marker.
std::string firstSentence(std::string_view text);

// Claude's last counted message of a topic on the person's turn, unless it is informational.
std::optional<BoardMessage> activeAsk(const BoardItem& item);
bool askIsCard(const BoardMessage& message, bool approvalPending);
bool repliesAboveComposer(const BoardMessage& message, bool approvalPending);
ReplyKind replyKind(std::string_view reply, std::size_t index);
// Whether the approval's title or question holds the topic's id, or its title of at least
// eight characters, ignoring case.
bool approvalNames(const BoardItem& item, std::string_view title, const std::optional<std::string>& question);

// The cached formatter of the zone; the same one for every call with that zone.
std::shared_ptr<const ClockFormatter> clockFormatter(const std::string& zone);

}  // namespace BoardViews

}  // namespace OstrelCore
