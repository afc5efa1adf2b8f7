#include "OstrelCore/MissionViews.h"

#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace OstrelCore::MissionViews {
namespace {

// Days and date texts always speak US English, whatever the device's language.
const char* const kLocale = "en_US_POSIX";

std::unique_ptr<icu::SimpleDateFormat> formatter(const char* pattern, const BoardCalendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), icu::Locale(kLocale), status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptCalendar(calendar.gregorian(kLocale).release());
    format->setLenient(false);
    return format;
}

std::string formatted(platform::TimePoint time, const char* pattern, const BoardCalendar& calendar) {
    const auto format = formatter(pattern, calendar);
    if (!format) return {};
    icu::UnicodeString text;
    format->format(icuDate(time), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The local day number of an instant in the calendar's zone.
std::optional<std::int64_t> dayNumber(platform::TimePoint time, const BoardCalendar& calendar) {
    const auto gregorian = calendar.gregorian(kLocale);
    if (!gregorian) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(time), status);
    const auto julian = gregorian->get(UCAL_JULIAN_DAY, status);
    if (U_FAILURE(status)) return std::nullopt;
    return julian;
}

std::string wordedDays(std::int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

}  // namespace

std::optional<std::int64_t> day(const Mission& mission, platform::TimePoint now, const BoardCalendar& calendar) {
    if (!mission.startedAt) return std::nullopt;
    const auto started = ISO8601::date(*mission.startedAt);
    if (!started) return std::nullopt;
    const auto first = dayNumber(*started, calendar);
    const auto today = dayNumber(now, calendar);
    if (!first || !today) return 0;
    return std::max<std::int64_t>(0, *today - *first);
}

std::string dayMeta(const Mission& mission, platform::TimePoint now, const BoardCalendar& calendar) {
    const auto n = day(mission, now, calendar);
    if (!n || *n == 0) return mission.days ? "Starts today · " + wordedDays(*mission.days) : "Starts today";
    std::string text = "Day " + std::to_string(*n);
    if (mission.days) text += " of " + std::to_string(*mission.days);
    return text;
}

std::string shortDate(const std::optional<std::string>& stamp, const BoardCalendar& calendar) {
    if (!stamp) return {};
    const auto time = ISO8601::date(*stamp);
    return time ? formatted(*time, "MMM d", calendar) : std::string();
}

std::optional<std::string> dayString(const std::optional<std::string>& text, const BoardCalendar& calendar) {
    if (!text) return std::nullopt;
    const auto format = formatter("yyyy-MM-dd", calendar);
    if (!format) return std::nullopt;
    const auto head = icu::UnicodeString::fromUTF8(platform::prefixCharacters(*text, 10));
    icu::ParsePosition position(0);
    const UDate date = format->parse(head, position);
    // The whole ten characters must be the day: "2026-3-2x" and "2026-03-0" are not days.
    if (position.getErrorIndex() >= 0 || position.getIndex() != head.length()) return std::nullopt;
    return formatted(fromICUDate(date), "MMM d", calendar);
}

std::optional<std::string> judgeDate(const MissionExperiment& experiment, const BoardCalendar& calendar) {
    if (auto judged = dayString(experiment.judgeOn, calendar)) return judged;
    if (!experiment.startedAt) return std::nullopt;
    const auto started = ISO8601::date(*experiment.startedAt);
    const auto gregorian = calendar.gregorian(kLocale);
    if (!started || !gregorian) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    gregorian->setTime(icuDate(*started), status);
    gregorian->add(UCAL_DATE, 7, status);
    const UDate judged = gregorian->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return shortDate(ISO8601::now(fromICUDate(judged)), calendar);
}

MissionVerdict verdictLine(const MissionExperiment& experiment, const BoardCalendar& calendar) {
    if (experiment.kind == "start") return {"Started", MissionTone::Neutral};
    if (!experiment.verdict) return {"", MissionTone::Neutral};
    const std::string& verdict = *experiment.verdict;
    const std::string decision = experiment.decision.value_or("");
    if (verdict == "running") {
        const auto judged = judgeDate(experiment, calendar);
        return {judged ? "Running · judged " + *judged : "Running", MissionTone::Info};
    }
    if (verdict == "better")
        return {decision == "rolled_back" ? "Better · rolled back" : "Better · kept", MissionTone::Good};
    if (verdict == "worse") return {decision == "kept" ? "Worse · kept" : "Worse · rolled back", MissionTone::Warn};
    if (verdict == "neutral") {
        if (decision == "rolled_back") return {"No change · rolled back", MissionTone::Neutral};
        if (decision == "kept") return {"No change · kept", MissionTone::Neutral};
        return {"No change", MissionTone::Neutral};
    }
    return {verdict, MissionTone::Neutral};
}

std::string experimentSpan(const MissionExperiment& experiment, const BoardCalendar& calendar) {
    const std::string start = shortDate(experiment.startedAt, calendar);
    if (experiment.kind == "start") return start;
    if (experiment.decidedAt && !experiment.decidedAt->empty() && experiment.verdict != std::optional<std::string>("running")) {
        const std::string end = shortDate(experiment.decidedAt, calendar);
        return start.empty() ? end : start + " – " + end;
    }
    return start.empty() ? std::string() : "since " + start;
}

std::optional<std::string> overviewFreshness(const Mission& mission, const BoardCalendar& calendar) {
    if (!mission.overview) return std::nullopt;
    const auto& stamp = mission.overview->updatedAt;
    const auto updated = stamp ? ISO8601::date(*stamp) : std::nullopt;
    if (!updated) return "Built for this mission";
    if (mission.state == MissionState::paused || mission.state == MissionState::finished)
        return "As of " + formatted(*updated, "MMM d", calendar);
    return "Built for this mission · updated " + formatted(*updated, "MMM d, h:mm a", calendar);
}

bool recheckingTarget(const Mission& mission, const std::vector<MissionThreadLine>& thread) {
    if (mission.state == MissionState::finished) return false;
    std::optional<std::string> latest;
    for (const auto& line : thread) {
        if (!line.card) continue;
        const MissionCard& card = *line.card;
        if (card.kind != "diff" || !card.patch || !card.patch->changesTarget() || !card.decidedAt) continue;
        const auto chosen = std::find_if(card.choices.begin(), card.choices.end(),
                                         [&](const MissionChoice& choice) { return choice.id == card.choice; });
        if (chosen == card.choices.end() || chosen->effect != "applyPatch") continue;
        if (!latest || *card.decidedAt > *latest) latest = card.decidedAt;
    }
    if (!latest) return false;
    if (!mission.overview || !mission.overview->updatedAt) return true;
    return ISO8601::isAfter(*latest, mission.overview->updatedAt);
}

}  // namespace OstrelCore::MissionViews
