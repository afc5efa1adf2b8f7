#pragma once
// The rule card's model, free of any user-interface toolkit: the card's phase from the
// request's state and its audit lines, whether it may be signed, and every fixed text. Also
// the small record of one audit result that the rule, script and pass cards read.
#include "ApprovalCore/RemoteRequest.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

struct RemoteLogLine {
    std::string result;
    std::optional<std::string> why;
    std::string at;
    std::optional<std::string> kind;
    std::optional<std::string> file;
    std::optional<std::string> section;
    std::optional<std::string> rule;
    std::optional<std::int64_t> exit;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> output;
    std::optional<std::int64_t> dropped;
    std::optional<std::int64_t> hidden;

    // Absent optionals are left out (no nulls).
    platform::Json toJson() const;
    // "result" and "at" are required texts; an optional key may be absent or null; a value of
    // the wrong type fails the whole line; unknown keys are ignored.
    static std::optional<RemoteLogLine> fromJson(const platform::Json& json);

    bool operator==(const RemoteLogLine&) const = default;
};

struct RemoteCardPhase {
    enum class Kind { pending, done, refused, undone, signed_, expired, declined, replaced };
    Kind kind = Kind::pending;
    int minutesLeft = 0;                   // pending
    std::optional<platform::TimePoint> at;  // done, undone
    bool restored = false;                 // undone
    std::string reason;                    // refused

    static RemoteCardPhase pending(int minutes) { return {Kind::pending, minutes, {}, false, {}}; }
    static RemoteCardPhase done(std::optional<platform::TimePoint> at) { return {Kind::done, 0, at, false, {}}; }
    static RemoteCardPhase refused(std::string reason) { return {Kind::refused, 0, {}, false, std::move(reason)}; }
    static RemoteCardPhase undone(std::optional<platform::TimePoint> at, bool restored) {
        return {Kind::undone, 0, at, restored, {}};
    }
    static RemoteCardPhase simple(Kind kind) { return {kind, 0, {}, false, {}}; }
    bool operator==(const RemoteCardPhase&) const = default;
};

namespace RemoteRuleCard {

RemoteCardPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                      bool hasApproveSignature, const std::string& expiresAt, const std::vector<RemoteLogLine>& log,
                      platform::TimePoint now);

std::optional<std::string> signProblem(const RemoteRuleText& text, bool secondWarningAccepted);

namespace Text {
inline constexpr std::string_view title = "Add a rule for Claude";
inline constexpr std::string_view needsSignature = "Needs your signature";
inline constexpr std::string_view broadLabel = "Broad rule";
inline constexpr std::string_view reportedByMac = "Reported by your Mac. This device can't check it.";
inline constexpr std::string_view ruleLabel = "Rule, exactly as it will be added";
inline constexpr std::string_view ruleLabelBroad = "Rule, exactly as it would be added";
inline constexpr std::string_view checkedLabel = "Checked by Quellit";
inline constexpr std::string_view checkedOneLine = "Adds this one line; nothing else in the file changes. Undo stays here.";
inline constexpr std::string_view checkedFromNowOn = "Applies to Claude sessions you start from now on";
inline constexpr std::string_view noticedLabel = "Quellit noticed";
inline constexpr std::string_view reasonLabel = "Claude's reason, in its own words (not checked)";
inline constexpr std::string_view broadFoot =
    "Ask Claude for a rule that names the exact command. You can still sign this one, after a second warning.";
inline constexpr std::string_view decline = "Decline";
inline constexpr std::string_view copyRule = "Copy rule";
inline constexpr std::string_view askNarrower = "Ask for a narrower rule";
inline constexpr std::string_view signAnyway = "Sign anyway…";
inline constexpr std::string_view secondTitle = "Sign a broad rule?";
inline constexpr std::string_view secondLead = "Quellit marked this rule as broad:";
inline constexpr std::string_view secondRuleLabel = "The rule, in full";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view broadNeedsSecondStep =
    "A broad rule is signed only after its second warning, on its own card.";
inline constexpr std::string_view signedNow = "Signed · adding it on the Mac";
inline constexpr std::string_view added = "Rule added";
inline constexpr std::string_view restartHint = "Restart the session if it is still blocked.";
inline constexpr std::string_view undo = "Undo";
inline constexpr std::string_view notAdded = "Not added";
inline constexpr std::string_view expired = "Expired";
inline constexpr std::string_view expiredBody = "Not signed in time. Nothing changed.";
inline constexpr std::string_view declined = "Declined";
inline constexpr std::string_view declinedBody = "You declined. Nothing changed.";
inline constexpr std::string_view replaced = "Replaced by a newer request";
inline constexpr std::string_view replacedBody = "Claude asked again, so this one closed. Nothing changed.";
inline constexpr std::string_view removed = "Rule removed";
inline constexpr std::string_view review = "Review";

std::string goesIn(const std::string& file, const std::string& section);
std::string wouldGoIn(const std::string& file, const std::string& section);
std::string letsClaude(const std::string& words);
std::string narrowerMessage(const std::string& rule);
std::string sign(const std::string& method);
std::string secondStays(const std::string& file, const std::string& section);
std::string addedBody(const std::string& file, const std::string& section, const std::string& time);
std::string notAddedBody(const std::string& reason);
std::string undoneBody(const std::string& time, bool restored);
std::string minutesLeft(int minutes);
std::string compactSubtitle(int minutes);
}  // namespace Text

}  // namespace RemoteRuleCard

}  // namespace ApprovalCore
