#include "OstrelCore/TodayStatus.h"

#include "OstrelCore/AgentChat.h"
#include "OstrelCore/AskParts.h"
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/CopyBoxes.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <map>

namespace OstrelCore {
namespace {

constexpr std::size_t kBlockerTitleLimit = 40;
constexpr std::size_t kDetailLimit = 60;

std::string removingAll(std::string text, std::string_view mark) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
    return text;
}

std::string upperFirst(const std::string& text) {
    const auto characters = platform::characters(text);
    if (characters.empty()) return text;
    return platform::uppercased(characters.front()) + text.substr(characters.front().size());
}

bool isPersonOrSecond(const BoardMessage& message) { return message.from == "velmo" || message.from == "nelka"; }

// The last message that is neither from the second person nor quiet.
const BoardMessage* lastCounted(const BoardItem& item) {
    for (auto it = item.thread.rbegin(); it != item.thread.rend(); ++it) {
        if (it->from != "nelka" && !it->quiet) return &*it;
    }
    return nullptr;
}

std::string yourTurnDetail(const BoardItem& item) {
    for (auto it = item.thread.rbegin(); it != item.thread.rend(); ++it) {
        if (isPersonOrSecond(*it)) continue;
        const auto question = BoardViews::askParts(it->text).question;
        return question ? *question : BoardViews::firstSentence(it->text);
    }
    return {};
}

std::string claudeDetail(const BoardItem& item) {
    const BoardMessage* last = lastCounted(item);
    if (!last) return {};
    if (last->from != "velmo") return BoardViews::firstSentence(last->text);
    if (!last->blockOp) return {};
    // The person's answer to a block is stored as the answer, " · “" and the block's question.
    const auto cut = last->text.find(" \u00B7 \u201C");
    return "You: " + platform::trimWhitespaceAndNewlines(std::string_view(last->text).substr(0, cut));
}

}  // namespace

std::string toString(TodayState state) {
    switch (state) {
        case TodayState::your: return "your";
        case TodayState::claude: return "claude";
        case TodayState::queued: return "queued";
        case TodayState::done: return "done";
    }
    return "claude";
}

std::optional<TodayState> todayStateFrom(std::string_view raw) {
    for (auto state : {TodayState::your, TodayState::claude, TodayState::queued, TodayState::done}) {
        if (toString(state) == raw) return state;
    }
    return std::nullopt;
}

std::string label(TodayState state) {
    switch (state) {
        case TodayState::your: return "Your turn";
        case TodayState::claude: return "Claude";
        case TodayState::queued: return "Up next";
        case TodayState::done: return "Done";
    }
    return "Claude";
}

ClockFormatter::ClockFormatter(const std::string& zone) : zone_(zone) {
    UErrorCode status = U_ZERO_ERROR;
    format_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("h:mm"), icu::Locale("en_US"), status);
    if (U_FAILURE(status)) {
        format_.reset();
        return;
    }
    format_->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

ClockFormatter::~ClockFormatter() = default;

std::string ClockFormatter::format(platform::TimePoint time) const {
    if (!format_) return {};
    icu::UnicodeString text;
    {
        std::lock_guard guard(lock_);
        format_->format(icuDate(time), text);
    }
    std::string result;
    text.toUTF8String(result);
    return result;
}

namespace BoardViews {

std::string shortened(std::string_view text, std::size_t limit) {
    if (limit == 0 || platform::characterCount(text) <= limit) return std::string(text);
    return platform::trimHorizontalWhitespace(platform::prefixCharacters(text, limit - 1)) + "\u2026";
}

std::string plainTitle(const BoardItem& item) {
    const auto end = item.text.find('\n');
    return platform::trimHorizontalWhitespace(removingAll(item.text.substr(0, end), "**"));
}

std::string firstSentence(std::string_view text) {
    static const platform::Pattern sentenceEnd(R"([.!?](\s|$))");
    std::optional<std::string> first;
    for (const auto& line : platform::splitAtLineFeeds(CopyBoxes::stripFences(text))) {
        std::string trimmed = platform::trimHorizontalWhitespace(line);
        if (!trimmed.empty() && !trimmed.starts_with("|")) {
            first = std::move(trimmed);
            break;
        }
    }
    if (!first) return {};
    std::string line = removingAll(removingAll(*first, "**"), "`");
    for (std::string_view prefix : {"- ", "\u2022 ", "# ", "## ", "### "}) {
        if (line.starts_with(prefix)) line.erase(0, prefix.size());
    }
    if (const auto match = sentenceEnd.firstMatch(line)) line = match->through;
    return platform::trimHorizontalWhitespace(line);
}

TodayStatus todayStatus(const BoardItem& item, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                        platform::TimePoint now) {
    TodayStatus status;
    if (const auto hint = todayHint(item, calendar, now)) status.carried = upperFirst(*hint);

    if (item.status == "done") {
        status.state = TodayState::done;
        if (const auto closed = closedAt(item)) status.detail = "At " + clockFormatter(calendar.zone())->format(*closed);
        return status;
    }
    for (const auto& id : item.dependsOn.value_or(std::vector<std::string>{})) {
        const auto found = std::find_if(all.begin(), all.end(), [&id](const BoardItem& other) { return other.id == id; });
        if (found == all.end() || found->status == "done") continue;
        status.state = TodayState::queued;
        status.detail = "Starts after " + shortened(plainTitle(*found), kBlockerTitleLimit);
        return status;
    }
    if (item.turn() == "velmo" && !AgentChat::isChat(item)) {
        status.state = TodayState::your;
        status.detail = shortened(yourTurnDetail(item), kDetailLimit);
        return status;
    }
    status.state = TodayState::claude;
    status.detail = shortened(claudeDetail(item), kDetailLimit);
    return status;
}

std::optional<BoardMessage> activeAsk(const BoardItem& item) {
    if (item.status == "done" || item.turn() != "velmo" || AgentChat::isChat(item)) return std::nullopt;
    const BoardMessage* last = lastCounted(item);
    if (!last || isPersonOrSecond(*last) || last->fyi) return std::nullopt;
    return *last;
}

bool askIsCard(const BoardMessage& message, bool approvalPending) {
    if (message.proposal && message.proposal->isOpen()) return true;
    if (!message.blocks.empty() || approvalPending) return true;
    return askParts(message.text).hasTable();
}

bool repliesAboveComposer(const BoardMessage& message, bool approvalPending) {
    return !message.replies.empty() && askIsCard(message, approvalPending);
}

ReplyKind replyKind(std::string_view reply, std::size_t index) {
    if (platform::trimHorizontalWhitespace(reply).ends_with("?")) return ReplyKind::question;
    return index == 0 ? ReplyKind::primary : ReplyKind::secondary;
}

bool approvalNames(const BoardItem& item, std::string_view title, const std::optional<std::string>& question) {
    const std::string haystack = platform::lowercased(std::string(title) + " " + question.value_or(""));
    // An empty id would name every approval.
    if (!item.id.empty() && haystack.find(platform::lowercased(item.id)) != std::string::npos) return true;
    const std::string name = platform::lowercased(plainTitle(item));
    return platform::characterCount(name) >= 8 && haystack.find(name) != std::string::npos;
}

std::shared_ptr<const ClockFormatter> clockFormatter(const std::string& zone) {
    static std::mutex clocksLock;
    static std::map<std::string, std::shared_ptr<const ClockFormatter>> clocks;
    std::lock_guard guard(clocksLock);
    auto& clock = clocks[zone];
    if (!clock) clock = std::make_shared<const ClockFormatter>(zone);
    return clock;
}

}  // namespace BoardViews

}  // namespace OstrelCore
