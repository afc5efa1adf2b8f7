#include "OstrelCore/TopicStatusLine.h"

#include "platform/Text.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace OstrelCore::ChatUIRule {
namespace {

// Reasons this long or longer are dropped whole rather than cut.
constexpr std::size_t kLongestReason = 34;
constexpr double kWeekdaySeconds = 518'400;  // six days

// Owners that mean nobody else: the line then shows the latest sentence or the status.
bool isListedOwner(const std::string& owner) {
    static const std::vector<std::string> listed = {"", "claude", "velmo", "me", "you", "agent", "his", "hers"};
    return std::find(listed.begin(), listed.end(), owner) != listed.end();
}

std::string shortReason(const std::string& reason) {
    auto trimmed = platform::trimWhitespaceAndNewlines(reason);
    return platform::characterCount(trimmed) > kLongestReason ? std::string() : trimmed;
}

std::string capitalisedFirst(const std::string& text) {
    auto characters = platform::characters(text);
    if (characters.empty()) return text;
    std::string result = platform::uppercased(characters.front());
    for (std::size_t i = 1; i < characters.size(); ++i) result += characters[i];
    return result;
}

NextLine needsYou(const std::optional<NextLine>& ask) { return ask.value_or(NextLine{"Needs you", NextTone::his, ""}); }

std::string plural(int count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

struct Day {
    int32_t era, year, month, day;
    bool operator==(const Day&) const = default;
};

std::optional<Day> dayOf(icu::Calendar& calendar, UDate date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date, status);
    Day day{calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status), calendar.get(UCAL_MONTH, status),
            calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

std::string formatted(platform::TimePoint date, const char* pattern, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US"), status);
    if (U_FAILURE(status)) return {};
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    format.format(icuDate(date), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::string NextLine::spoken() const { return tail.empty() ? word : word + std::string(separator) + tail; }

std::optional<NextLine> nextLine(bool isDone, bool approval, bool hisTurn, bool failed, bool working,
                                 const std::string& reason, int agents, const std::string& owner,
                                 const std::optional<NextLine>& ask, const std::optional<NextLine>& latest,
                                 const std::string& status, int needYou) {
    if (isDone) return NextLine{"Ready for review", NextTone::quiet, ""};
    if (approval) return needsYou(ask);
    if (failed) return NextLine{"Failed", NextTone::failed, shortReason(reason)};
    if (hisTurn) return needsYou(ask);
    if (working || agents >= 1) {
        std::vector<std::string> parts;
        if (agents >= 1) parts.push_back(plural(agents, " agent", " agents"));
        auto why = shortReason(reason);
        // "Running 2 agent jobs" says again what the agent count already says.
        if (agents >= 1 && platform::contains(platform::lowercased(why), "agent")) why.clear();
        parts.push_back(why);
        if (needYou >= 1) parts.push_back(plural(needYou, " needs you", " need you"));
        std::string tail;
        for (const auto& part : parts) {
            if (part.empty()) continue;
            tail += (tail.empty() ? "" : std::string(separator)) + part;
        }
        return NextLine{"Working", NextTone::working, tail};
    }
    const auto ownerText = platform::trimHorizontalWhitespace(owner);
    if (isListedOwner(platform::lowercased(ownerText))) {
        if (latest) return latest;
        auto shown = platform::trimWhitespaceAndNewlines(status);
        if (shown.empty()) return std::nullopt;
        return NextLine{std::move(shown), NextTone::quiet, ""};
    }
    return NextLine{"Waiting on " + capitalisedFirst(ownerText), NextTone::quiet, ""};
}

std::optional<NextLine> waitingAsk(const std::optional<std::string>& approvalTitle,
                                   const std::optional<std::string>& question,
                                   const std::vector<std::string>& sentences) {
    if (approvalTitle) {
        auto title = platform::trimWhitespaceAndNewlines(*approvalTitle);
        if (!title.empty()) return NextLine{"Needs you", NextTone::his, std::move(title)};
    }
    if (question) {
        auto asked = platform::trimWhitespaceAndNewlines(*question);
        if (!asked.empty()) return NextLine{std::move(asked), NextTone::quiet, ""};
    }
    for (const auto& sentence : sentences) {
        auto trimmed = platform::trimWhitespaceAndNewlines(sentence);
        // The note that a session restarts its context is bookkeeping, not something asked.
        if (trimmed.empty() || platform::startsWith(platform::lowercased(trimmed), "restarting context")) continue;
        return NextLine{std::move(trimmed), NextTone::quiet, ""};
    }
    return std::nullopt;
}

std::string speaker(bool isVelmo, const std::optional<std::string>& job, const std::vector<std::string>& agents) {
    if (isVelmo) return "You";
    if (job && !job->empty()) return *job == talvoJob ? "Talvo" : *job;
    std::vector<std::string> distinct;
    for (const auto& name : agents) {
        if (!name.empty() && std::find(distinct.begin(), distinct.end(), name) == distinct.end()) distinct.push_back(name);
    }
    return distinct.size() == 1 ? distinct.front() : "Claude";
}

std::string senderName(const std::optional<std::string>& job) {
    if (!job || job->empty()) return "Claude";
    return *job == talvoJob ? "Talvo" : "Agent";
}

std::string timeLabel(platform::TimePoint date, platform::TimePoint now, const BoardCalendar& calendar,
                      const std::string& timeZone) {
    if (const auto days = calendar.gregorian()) {
        const auto dateDay = dayOf(*days, icuDate(date));
        const auto today = dayOf(*days, icuDate(now));
        if (dateDay && today && *dateDay == *today) return formatted(date, "h:mm a", timeZone);
        UErrorCode status = U_ZERO_ERROR;
        days->setTime(icuDate(now), status);
        days->add(UCAL_DATE, -1, status);
        const auto yesterday = U_SUCCESS(status) ? dayOf(*days, days->getTime(status)) : std::nullopt;
        if (dateDay && yesterday && U_SUCCESS(status) && *dateDay == *yesterday) return "Yesterday";
    }
    if (platform::secondsBetween(date, now) < kWeekdaySeconds) return formatted(date, "EEE", timeZone);
    return formatted(date, "MMM d", timeZone);
}

}  // namespace OstrelCore::ChatUIRule
