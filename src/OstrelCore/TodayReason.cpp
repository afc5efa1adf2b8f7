#include "OstrelCore/TodayReason.h"

#include "OstrelCore/BoardViews.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/ReadMarks.h"
#include "OstrelCore/TodayStatus.h"
#include "platform/Text.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace OstrelCore {

namespace {

constexpr std::string_view separator = " \u00b7 ";

std::string joined(const std::vector<std::string>& parts) {
    std::string line;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += separator;
        line += part;
    }
    return line;
}

template <typename Rule>
const Rule& required(const Rule& rule) {
    if (!rule) throw std::logic_error("The sub-to-do rules of the Today page are not installed");
    return rule;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first line of a sub-to-do, without bold marks, at most 40 characters, read as a phrase.
std::string subLabel(const BoardItem& sub) {
    return required(TodayGroups::subtodoRules()->lowerFirst)(BoardViews::shortened(BoardViews::plainTitle(sub), 40));
}

}  // namespace

std::string spokenWord(TodayReason::Lead lead) {
    switch (lead) {
        case TodayReason::Lead::shield:
            return "Needs you";
        case TodayReason::Lead::failed:
            return "Failed";
        case TodayReason::Lead::working:
            return "Working";
        case TodayReason::Lead::none:
            break;
    }
    return {};
}

std::string TodayReason::spoken() const { return joined({spokenWord(lead), text, carried.value_or("")}); }

namespace UnreadRow {

bool showsPrefix(const TodayReason& reason, bool unread) {
    return unread && reason.lead == TodayReason::Lead::none && !reason.muted && !reason.builder;
}

std::string spoken(const TodayReason& reason, bool unread) {
    if (!showsPrefix(reason, unread)) return reason.spoken();
    return joined({prefix, reason.spoken()});
}

bool isUnread(bool bold, bool mark, bool done) { return (bold || mark) && !done; }

}  // namespace UnreadRow

namespace TodayCounts {

std::string text(long needYou, long inProgress, long review) {
    std::vector<std::string> parts;
    if (needYou >= 1) parts.push_back(std::to_string(needYou) + (needYou == 1 ? " needs you" : " need you"));
    if (inProgress >= 1) parts.push_back(std::to_string(inProgress) + " in progress");
    if (review >= 1) parts.push_back(std::to_string(review) + " ready for review");
    return parts.empty() ? std::string(allClear) : joined(parts);
}

}  // namespace TodayCounts

namespace TodayGroups {

std::string approvalText(const std::string& text) {
    constexpr std::string_view requested = "Approval requested: ";
    std::string result = startsWith(text, requested) ? text.substr(requested.size()) : text;
    const auto cut = result.find(" \u2014 open the app");
    if (cut != std::string::npos) result.erase(cut);
    return result;
}

std::string stamp(platform::TimePoint time, const BoardCalendar& calendar, platform::TimePoint now) {
    if (calendar.isSameDay(time, now)) return calendar.format("h:mm a", time);
    if (auto gregorian = calendar.gregorian("en_US")) {
        UErrorCode status = U_ZERO_ERROR;
        gregorian->setTime(icuDate(now), status);
        gregorian->add(UCAL_DATE, -1, status);
        if (U_SUCCESS(status) && calendar.isSameDay(time, fromICUDate(gregorian->getTime(status))) &&
            U_SUCCESS(status)) {
            return "Yesterday";
        }
    }
    return calendar.format("EEE MMM d", time);
}

std::optional<std::string> carriedTail(const BoardItem& topic, const BoardCalendar& calendar, platform::TimePoint now) {
    if (!topic.today) return std::nullopt;
    const auto past = BoardViews::pastDay(*topic.today, calendar, now);
    if (!past) return std::nullopt;
    if (past->yesterday) return "from yesterday";
    const char* pattern = past->daysAgo && *past->daysAgo <= 6 ? "EEE" : past->thisYear ? "MMM d" : "MMM d, yyyy";
    return "from " + calendar.format(pattern, past->noon);
}

std::string parentDetail(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                         platform::TimePoint now) {
    const TodayStatus status = BoardViews::todayStatus(topic, all, calendar, now);
    const auto rules = subtodoRules();
    const bool mine = isOwn(topic);
    if (mine && required(rules->hasOpenPlan)(topic)) return "Review Claude\u2019s plan";

    const auto subs = subsOf(topic, all);
    if (subs.empty()) return status.detail;
    if (std::all_of(subs.begin(), subs.end(), [](const BoardItem& sub) { return sub.isDone(); })) {
        return "All done \u00b7 Check it off";
    }
    if (mine && !status.detail.empty()) return status.detail;

    const auto open = openSubs(topic, all);
    for (const auto& sub : open) {
        if (BoardViews::todayStatus(sub, all, calendar, now).state == TodayState::your) return "Next: " + subLabel(sub);
    }
    if (mine) return {};
    for (const auto& sub : open) {
        if (BoardViews::todayStatus(sub, all, calendar, now).state == TodayState::claude) {
            return "Next: " + subLabel(sub);
        }
    }
    if (const auto next = required(rules->nextSub)(topic, all)) return "Next: " + subLabel(*next);
    return {};
}

bool isBold(const BoardItem& topic, bool unread, bool approval) {
    if (!unread || approval || topic.isDone()) return false;
    return isOwn(topic) || awaitsReview(topic);
}

bool previewReplacesSubtitle(const TodayReason& reason) {
    return !reason.muted && !reason.builder && !reason.emphasis &&
           (reason.lead == TodayReason::Lead::none || reason.lead == TodayReason::Lead::working);
}

namespace {

// Claude's latest reply in the topic as one line, else its time, else nothing.
std::string latestReply(const BoardItem& topic, const BoardCalendar& calendar, platform::TimePoint now) {
    for (auto it = topic.thread.rbegin(); it != topic.thread.rend(); ++it) {
        if (it->from == "velmo" || it->from == "nelka" || it->fyi) continue;
        std::string body = !it->blocks.empty() && it->lead ? *it->lead : it->text;
        if (body.empty()) body = it->summary();
        if (auto line = Viewed::firstLine(body, 140)) return *line;
        if (it->at) {
            if (const auto at = ISO8601::date(*it->at)) return stamp(*at, calendar, now);
        }
        return {};
    }
    return {};
}

}  // namespace

TodayReason reason(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                   platform::TimePoint now, bool sub, bool parent, const TodayFacts& facts, bool unread,
                   const std::optional<std::string>& working, bool notListening,
                   const std::optional<BuilderLine>& builder) {
    using Lead = TodayReason::Lead;
    const bool workingText = working && !working->empty();
    if (topic.isDone()) {
        TodayReason result;
        if (facts.active && workingText) {
            result.lead = Lead::working;
            result.text = *working;
        }
        return result;
    }
    const TodayStatus status = BoardViews::todayStatus(topic, all, calendar, now);

    const bool isBuilder = builder && (builder->topicId == topic.id || topic.parent == builder->topicId);
    const bool listening = isBuilder && builder->listening;
    const std::optional<std::string> tail = sub ? std::nullopt : carriedTail(topic, calendar, now);
    std::optional<std::string> carried = tail;
    if (isBuilder) carried = tail ? *tail + std::string(separator) + std::string(BuilderLine::tailText) : std::string(BuilderLine::tailText);
    const std::string detail = parent ? parentDetail(topic, all, calendar, now) : status.detail;

    TodayReason result;
    result.carried = carried;
    if (facts.failed) {
        result.lead = Lead::failed;
        result.text = detail;
    } else if (facts.active && workingText) {
        result.lead = Lead::working;
        result.text = *working;
    } else if (notListening && !isBuilder) {
        result.text = "Claude isn\u2019t listening";
        result.muted = true;
    } else if (facts.approval) {
        result.lead = Lead::shield;
        result.text = approvalText(detail);
    } else if (isBuilder && (status.state == TodayState::claude || status.state == TodayState::queued)) {
        result.text = std::string(listening ? BuilderLine::listeningText : BuilderLine::notListeningText);
        result.carried = tail;
        result.muted = !listening;
        result.builder = true;
    } else if (status.state == TodayState::done) {
        return {};
    } else if (status.state == TodayState::queued) {
        constexpr std::string_view startsAfter = "Starts after ";
        result.text =
            startsWith(detail, startsAfter) ? "After \u201c" + detail.substr(startsAfter.size()) + "\u201d" : detail;
    } else if (status.state == TodayState::claude) {
        result.text = detail;
    } else if (!sub && unread) {
        result.emphasis = true;
        result.text = latestReply(topic, calendar, now);
    } else if (!sub) {
        result.text = detail;
    } else {
        result.text = detail == "Start here" ? std::string() : detail;
    }
    return result;
}

}  // namespace TodayGroups

}  // namespace OstrelCore
