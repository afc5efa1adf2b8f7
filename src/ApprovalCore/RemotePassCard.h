#pragma once
// The pass card's model, free of any user-interface toolkit: the phase of a pass request from
// its state and audit lines, whether the card may sign, what the card lays out, how times and
// time left are written, and every text of the card, the pass row and the pass result lines.
// Everything is a pure function of its arguments; the current time is always passed in.
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/RuleCard.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

struct RemotePassPhase {
    enum class Kind { pending, active, endedDone, endedTime, revoked, refused, signed_, expired, declined };
    Kind kind = Kind::pending;
    std::int64_t minutesLeft = 0;            // pending: at least 1
    std::optional<platform::TimePoint> at;   // active: until; endedTime, revoked: when
    std::int64_t used = 0;                   // active, endedDone
    std::string reason;                      // refused

    static RemotePassPhase pending(std::int64_t minutesLeft) { return {Kind::pending, minutesLeft, {}, 0, {}}; }
    static RemotePassPhase active(platform::TimePoint until, std::int64_t used) {
        return {Kind::active, 0, until, used, {}};
    }
    static RemotePassPhase endedDone(std::int64_t used) { return {Kind::endedDone, 0, {}, used, {}}; }
    static RemotePassPhase endedTime(platform::TimePoint at) { return {Kind::endedTime, 0, at, 0, {}}; }
    static RemotePassPhase revoked(platform::TimePoint at) { return {Kind::revoked, 0, at, 0, {}}; }
    static RemotePassPhase refused(std::string reason) { return {Kind::refused, 0, {}, 0, std::move(reason)}; }
    static RemotePassPhase simple(Kind kind) { return {kind, 0, {}, 0, {}}; }  // signed_, expired, declined

    bool operator==(const RemotePassPhase&) const = default;
};

namespace RemotePassCard {

struct Model {
    std::string subtitle;
    std::vector<std::string> bullets;
    std::string never;
    std::vector<std::string> checked;  // every command checked, who is covered, when it ends
    std::optional<std::string> noticed;
    std::optional<std::string> warning;
    bool standing = false;

    bool operator==(const Model&) const = default;
};

// `state` is the request's state ("approved", "denied", ...); `reason` its decision reason
// ("timeout" when it lapsed); `log` the audit lines of this request in the order written.
RemotePassPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                      bool hasApproveSignature, const std::string& expiresAt,
                      const std::optional<platform::TimePoint>& until, const std::vector<RemoteLogLine>& log,
                      std::int64_t used, platform::TimePoint now);

// The sentence to show instead of signing, or none when the card may sign.
std::optional<std::string> signProblem(const RemotePassText& text, bool secondWarningAccepted, bool codeLineShown,
                                       platform::TimePoint now);

// "2 h left", "59 min left"; never less than "1 min left".
std::string left(platform::TimePoint until, platform::TimePoint now);
// "9:05 PM" in the given time zone (an IANA id such as "Europe/Berlin"); "—" without a time.
std::string time(const std::optional<platform::TimePoint>& date, const std::string& zone);
// The pass's window in whole hours, halves away from zero; 0 when a time does not read.
std::int64_t hoursSpan(const RemotePassText& text);

Model model(const RemotePassText& text, const std::string& topicTitle, const std::string& zone);

namespace Text {
inline constexpr std::string_view title = "Pass for this task";
inline constexpr std::string_view needsSignature = "Needs your signature";
inline constexpr std::string_view standingLabel = "Standing pass";
inline constexpr std::string_view mayLead = "While this task runs, Claude can, without asking you:";
inline constexpr std::string_view neverWord = "Never with this pass:";
inline constexpr std::string_view neverRest =
    " sending claims or emails, deploying, merging, writing to production or changing settings. Those still ask "
    "you, one by one.";
inline constexpr std::string_view never =
    "Never with this pass: sending claims or emails, deploying, merging, writing to production or changing "
    "settings. Those still ask you, one by one.";
inline constexpr std::string_view checkedLabel = "Checked by Quellit";
inline constexpr std::string_view checkedEvery =
    "Every command is checked against this list. Anything else asks as it does today.";
inline constexpr std::string_view noticedLabel = "Quellit noticed";
inline constexpr std::string_view runsCode =
    "Claude can run code in this folder that it can also change. Quellit does not review that code.";
inline constexpr std::string_view runsCodeNotShown = "This pass is signed only from its card, with its red line shown.";
inline constexpr std::string_view standingNeedsSecondStep =
    "A standing pass is signed only after its second warning, on its own card.";
inline constexpr std::string_view exactList = "Exact list (for the curious)";
inline constexpr std::string_view decline = "Decline";
inline constexpr std::string_view reviewSecondStep = "Review the second step";
inline constexpr std::string_view secondTitle = "Sign a standing pass?";
inline constexpr std::string_view secondBody = "This pass stays on for 30 days. Sign anyway?";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view signedNow = "Signed · turning it on";
inline constexpr std::string_view revoke = "Revoke";
inline constexpr std::string_view details = "Details";
inline constexpr std::string_view ended = "Pass ended";
inline constexpr std::string_view extend = "Extend 2 hours";
inline constexpr std::string_view revokedLabel = "Pass revoked";
inline constexpr std::string_view declined = "Declined";
inline constexpr std::string_view expired = "Expired";
inline constexpr std::string_view nothingChanged = "Nothing changed.";
inline constexpr std::string_view notTurnedOn = "Not turned on";
inline constexpr std::string_view revokeConfirmTitle = "Revoke this pass?";
inline constexpr std::string_view revokeConfirmBody = "Claude will ask again for each step.";
inline constexpr std::string_view lineEndedDone = "Pass ended: the topic was marked done.";

std::string checkedWho(bool session, bool helpers, const std::string& topic);
std::string youAsked(const std::string& text);
std::string notTurnedOnBody(const std::string& reason);
std::string endsTask(const std::string& time, std::int64_t hours);
std::string endsHours(const std::string& time, std::int64_t hours);
std::string standingEnds(const std::string& date);
std::string standingLasts(const std::string& day);
std::string sign(const std::string& method);
std::string activeLine(const std::string& title, const std::string& left);
std::string used(std::int64_t count);
std::string endedDoneBody(std::int64_t count);
std::string endedTimeBody(const std::string& time);
std::string revokedBody(const std::string& time);
std::string compactTitle(const std::string& text);
std::string compactSubtitle(const std::string& text);
std::string todayLine(const std::string& text);
std::string lineOn(const std::string& title, const std::string& until);
std::string lineEndedClaude(const std::string& time);
std::string lineEndedTime(const std::string& time);
std::string lineRevoked(const std::string& time);
std::string lineNotOn(const std::string& reason);
std::string linePinChanged(const std::string& pin);
std::string lineNotCovered(const std::string& step);
std::string linePassEnded(const std::string& name, const std::string& time);
}  // namespace Text

}  // namespace RemotePassCard

}  // namespace ApprovalCore
