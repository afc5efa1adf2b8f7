#include "ApprovalCore/RemotePassCard.h"

#include "ApprovalCore/PassTemplate.h"
#include "ApprovalCore/RemotePassCheck.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <unicode/udat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ApprovalCore::RemotePassCard {
namespace {

std::u16string utf16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string fromUtf16(const UChar* text, int32_t length) {
    std::u32string scalars;
    // Formatted clock times and month names of en_US_POSIX lie in the basic plane.
    for (int32_t i = 0; i < length; ++i) scalars.push_back(static_cast<char32_t>(text[i]));
    return platform::utf8(scalars);
}

// A date written with an ICU pattern in the "en_US_POSIX" locale and the given zone; empty
// when the formatter cannot be made.
std::string formatted(platform::TimePoint time, std::string_view pattern, std::string_view zone) {
    const std::u16string zoneId = utf16(zone);
    const std::u16string patternText = utf16(pattern);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", reinterpret_cast<const UChar*>(zoneId.data()),
                  static_cast<int32_t>(zoneId.size()), reinterpret_cast<const UChar*>(patternText.data()),
                  static_cast<int32_t>(patternText.size()), &status),
        &udat_close);
    if (U_FAILURE(status) || !format) return {};
    const UDate millis = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
    UChar buffer[64];
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(format.get(), millis, buffer, 64, nullptr, &status);
    if (U_FAILURE(status) || length > 64) return {};
    return fromUtf16(buffer, length);
}

std::string number(std::int64_t value) { return std::to_string(value); }

// The review date as "MMM d", or the text as written when it is not a yyyy-MM-dd date.
std::string reviewDay(const std::string& review) {
    const bool shaped = review.size() == 10 && review[4] == '-' && review[7] == '-' &&
                        std::all_of(review.begin(), review.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    const auto day = shaped ? platform::parseStampPlain(review + "T00:00:00Z") : std::nullopt;
    if (!day) return review;
    const std::string written = formatted(*day, "MMM d", "UTC");
    return written.empty() ? review : written;
}

}  // namespace

RemotePassPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                      bool hasApproveSignature, const std::string& expiresAt,
                      const std::optional<platform::TimePoint>& until, const std::vector<RemoteLogLine>& log,
                      std::int64_t used, platform::TimePoint now) {
    if (!log.empty()) {
        const RemoteLogLine& last = log.back();
        if (last.result == "applied") {
            if (until && *until > now) return RemotePassPhase::active(*until, used);
            return RemotePassPhase::endedTime(until.value_or(now));
        }
        if (last.result == "ended") {
            if (last.why == "done") return RemotePassPhase::endedDone(used);
            if (const auto at = SignedApproval::date(last.at)) return RemotePassPhase::endedTime(*at);
            return RemotePassPhase::endedTime(until.value_or(now));
        }
        if (last.result == "revoked") return RemotePassPhase::revoked(SignedApproval::date(last.at).value_or(now));
        if (last.result == "expired") return RemotePassPhase::refused("it was signed too late");
        return RemotePassPhase::refused(last.why.value_or("it could not be turned on"));
    }
    if (state == "denied") {
        return RemotePassPhase::simple(reason == "timeout" ? RemotePassPhase::Kind::expired
                                                           : RemotePassPhase::Kind::declined);
    }
    if (state == "approved" && hasApproveSignature) return RemotePassPhase::simple(RemotePassPhase::Kind::signed_);
    const auto expires = SignedApproval::date(expiresAt);
    if (!expires || *expires <= now) return RemotePassPhase::simple(RemotePassPhase::Kind::expired);
    const double seconds = platform::secondsBetween(now, *expires);
    return RemotePassPhase::pending(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(seconds / 60))));
}

std::optional<std::string> signProblem(const RemotePassText& text, bool secondWarningAccepted, bool codeLineShown,
                                       platform::TimePoint now) {
    if (const auto problem = RemotePassCheck::problem(text, now, Unshipped::refuse)) {
        return Text::notTurnedOnBody(*problem);
    }
    const auto found = PassTemplates::find(text.templateId);
    const bool runsCode = !found || found->runsCode;
    if (runsCode && !codeLineShown) return std::string(Text::runsCodeNotShown);
    if (text.ends == RemotePassText::Ends::standing && !secondWarningAccepted) {
        return std::string(Text::standingNeedsSecondStep);
    }
    return std::nullopt;
}

std::string left(platform::TimePoint until, platform::TimePoint now) {
    const double seconds = std::max(0.0, platform::secondsBetween(now, until));
    if (seconds >= 3600) return number(static_cast<std::int64_t>(std::floor(seconds / 3600))) + " h left";
    return number(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(seconds / 60)))) + " min left";
}

std::string time(const std::optional<platform::TimePoint>& date, const std::string& zone) {
    if (!date) return "—";
    return formatted(*date, "h:mm a", zone);
}

std::int64_t hoursSpan(const RemotePassText& text) {
    const auto from = text.fromDate();
    const auto until = text.untilDate();
    if (!from || !until) return 0;
    return std::llround(platform::secondsBetween(*from, *until) / 3600);
}

Model model(const RemotePassText& text, const std::string& topicTitle, const std::string& zone) {
    Model model;
    model.subtitle = text.title;
    model.bullets = RemotePassCheck::words(text);
    model.never = std::string(Text::never);
    const std::string end = time(text.untilDate(), zone);
    std::string endsLine;
    switch (text.ends) {
        case RemotePassText::Ends::task: endsLine = Text::endsTask(end, hoursSpan(text)); break;
        case RemotePassText::Ends::hours: endsLine = Text::endsHours(end, hoursSpan(text)); break;
        case RemotePassText::Ends::standing: endsLine = Text::standingEnds(reviewDay(text.review)); break;
    }
    model.checked = {std::string(Text::checkedEvery),
                     Text::checkedWho(text.binding.kind == RemotePassText::Binding::Kind::session, text.subagents,
                                      topicTitle),
                     endsLine};
    const auto found = PassTemplates::find(text.templateId);
    model.noticed = found ? found->noticed : std::nullopt;
    if (!found || found->runsCode) model.warning = std::string(Text::runsCode);
    model.standing = text.ends == RemotePassText::Ends::standing;
    return model;
}

namespace Text {

std::string checkedWho(bool session, bool helpers, const std::string& topic) {
    std::string who = session ? "Only this desktop Claude session" : "Only Quellit's runs for this topic";
    if (helpers) who += " and its helpers";
    return who + " · topic “" + topic + "”.";
}

std::string youAsked(const std::string& text) {
    const std::string shown =
        platform::characterCount(text) > 140 ? platform::prefixCharacters(text, 139) + "…" : text;
    return "You asked: “" + shown + "”";
}

std::string notTurnedOnBody(const std::string& reason) {
    return "Quellit didn't turn it on: " + reason + ". Nothing changed.";
}
std::string endsTask(const std::string& time, std::int64_t hours) {
    return "Ends when you mark the topic done, or at " + time + " (" + number(hours) + " h).";
}
std::string endsHours(const std::string& time, std::int64_t hours) {
    return "Ends at " + time + " (" + number(hours) + " h).";
}
std::string standingEnds(const std::string& date) { return "Comes back for review on " + date + "."; }
std::string standingLasts(const std::string& day) {
    return "Lasts 30 days, until " + day + ". It keeps working when you are not watching.";
}
std::string sign(const std::string& method) { return "Sign with " + method; }
std::string activeLine(const std::string& title, const std::string& left) {
    return "Pass active · " + title + " · " + left;
}
std::string used(std::int64_t count) { return " · used " + number(count) + " times"; }
std::string endedDoneBody(std::int64_t count) {
    return "Ended when you marked the topic done. Used " + number(count) + " times.";
}
std::string endedTimeBody(const std::string& time) {
    return "Ended at " + time + ". Steps that need it will ask again.";
}
std::string revokedBody(const std::string& time) {
    return "You revoked it at " + time + ". Claude asks again for each step.";
}
std::string compactTitle(const std::string& text) { return "Pass · " + text; }
std::string compactSubtitle(const std::string& text) { return "Needs your signature · " + text; }
std::string todayLine(const std::string& text) { return "Pass active · " + text; }
std::string lineOn(const std::string& title, const std::string& until) {
    return "Pass on: " + title + ", until " + until + ". You can now run the steps it lists without asking.";
}
std::string lineEndedClaude(const std::string& time) { return "Pass ended: Claude gave it back at " + time + "."; }
std::string lineEndedTime(const std::string& time) { return "Pass ended at " + time + "."; }
std::string lineRevoked(const std::string& time) {
    return "Pass revoked by the user at " + time + ". Ask again for each step.";
}
std::string lineNotOn(const std::string& reason) { return "Pass not turned on: " + reason + ". Nothing changed."; }
std::string linePinChanged(const std::string& pin) {
    return pin + " changed after the user signed the pass; steps that use it will ask again.";
}
std::string lineNotCovered(const std::string& step) { return "Not covered by the active pass (" + step + ")."; }
std::string linePassEnded(const std::string& name, const std::string& time) {
    return "The pass " + name + " ended at " + time + ".";
}

}  // namespace Text

}  // namespace ApprovalCore::RemotePassCard
