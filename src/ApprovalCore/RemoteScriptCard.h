#pragma once
// The script card's model, free of any user-interface toolkit: the phase of a remote script
// request, whether Sign must stay disabled, the facts Quellit checked, the footprint line,
// the notices about risky lines and every fixed text of the card. Nothing here reads a file;
// the current time is passed in.
#include "ApprovalCore/RemoteScriptNotice.h"
#include "ApprovalCore/RemoteScriptText.h"
#include "ApprovalCore/RuleCard.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ApprovalCore {

struct RemoteScriptPhase {
    enum class Kind { pending, running, done, failed, stopped, refused, expired, signed_, declined, replaced, interrupted };
    Kind kind = Kind::pending;
    std::int64_t minutesLeft = 0;              // pending
    std::optional<platform::TimePoint> since;  // running
    std::optional<RemoteLogLine> line;         // done, failed, stopped
    bool timeLimit = false;                    // stopped
    std::string reason;                        // refused
    bool afterSigning = false;                 // expired

    static RemoteScriptPhase pending(std::int64_t minutes) { return {Kind::pending, minutes, {}, {}, false, {}, false}; }
    static RemoteScriptPhase running(std::optional<platform::TimePoint> since) {
        return {Kind::running, 0, since, {}, false, {}, false};
    }
    static RemoteScriptPhase done(RemoteLogLine line) { return {Kind::done, 0, {}, std::move(line), false, {}, false}; }
    static RemoteScriptPhase failed(RemoteLogLine line) { return {Kind::failed, 0, {}, std::move(line), false, {}, false}; }
    static RemoteScriptPhase stopped(RemoteLogLine line, bool timeLimit) {
        return {Kind::stopped, 0, {}, std::move(line), timeLimit, {}, false};
    }
    static RemoteScriptPhase refused(std::string reason) {
        return {Kind::refused, 0, {}, {}, false, std::move(reason), false};
    }
    static RemoteScriptPhase expired(bool afterSigning) { return {Kind::expired, 0, {}, {}, false, {}, afterSigning}; }
    static RemoteScriptPhase simple(Kind kind) { return {kind, 0, {}, {}, false, {}, false}; }

    bool operator==(const RemoteScriptPhase&) const = default;
};

namespace RemoteScriptCard {

// The phase from the request's approval state, its denial reason, whether it carries an
// approve signature, its expiry and its audit lines (oldest first).
RemoteScriptPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                        bool hasApproveSignature, const std::string& expiresAt, const std::vector<RemoteLogLine>& log,
                        platform::TimePoint now);

// Why Sign must stay disabled for the request's action text, or absent when it may be pressed.
std::optional<std::string> signProblem(std::string_view text, bool wholeScriptShown);

// The two lines of facts Quellit checked.
std::vector<std::string> checked(const RemoteScriptText::Fields& fields, const std::optional<std::string>& home);

// "<lines> lines · <bytes> bytes · sha256 <first 12>…<last 4>".
std::string footprint(const RemoteScriptText::Parsed& parsed);

// The path with the home folder written "~".
std::string show(const std::string& path, const std::optional<std::string>& home);

// Whole minutes as "1 minute" / "<n> minutes", anything else as "<n> seconds".
std::string durationWords(std::int64_t seconds);

// At most five notices about the script's lines, red ones first.
std::vector<RemoteScriptNotice> noticed(std::string_view script);

namespace Text {
inline constexpr std::string_view needsSignature = "Needs your signature";
inline constexpr std::string_view redLabel = "Can't be read in full";
inline constexpr std::string_view lead = "Runs once on the Mac mini, exactly as written, as you.";
inline constexpr std::string_view scriptLabel = "Script, exactly as it will run";
inline constexpr std::string_view checkedLabel = RemoteRuleCard::Text::checkedLabel;
inline constexpr std::string_view noticedLabel = RemoteRuleCard::Text::noticedLabel;
inline constexpr std::string_view outputNote =
    "Claude reads the output. Quellit hides tokens it recognizes and can miss others.";
inline constexpr std::string_view reasonLabel = RemoteRuleCard::Text::reasonLabel;
inline constexpr std::string_view decline = RemoteRuleCard::Text::decline;
inline constexpr std::string_view askPlain = "Ask for a plain script";
inline constexpr std::string_view showAllFirst = "Read the whole script first: Sign works once all of it was on screen.";
inline constexpr std::string_view signedNow = "Signed · starting on the Mac mini";
inline constexpr std::string_view stoppedByYou = "Stopped by you";
inline constexpr std::string_view mayHaveDonePart = "It may have done part of its work.";
inline constexpr std::string_view outputLabel = "Output · end kept, tokens hidden";
inline constexpr std::string_view noOutput = "(no output)";
inline constexpr std::string_view showScript = "Show script";
inline constexpr std::string_view hideScript = "Hide script";
inline constexpr std::string_view askWhatWentWrong = "Ask Claude what went wrong";
inline constexpr std::string_view notRun = "Not run";
inline constexpr std::string_view expired = RemoteRuleCard::Text::expired;
inline constexpr std::string_view expiredBody = "Not signed in time. Nothing ran.";
inline constexpr std::string_view expiredAfterBody = "Expired before the Mac mini could run it. Nothing ran.";
inline constexpr std::string_view declined = RemoteRuleCard::Text::declined;
inline constexpr std::string_view declinedBody = "You declined. Nothing ran.";
inline constexpr std::string_view replaced = RemoteRuleCard::Text::replaced;
inline constexpr std::string_view replacedBody = "Claude asked again, so this one closed. Nothing ran.";
inline constexpr std::string_view interrupted = "Interrupted";
inline constexpr std::string_view interruptedBody =
    "Quellit stopped before it saw the script end. It may have run in part and won't run again.";

std::string plainMessage(const std::string& what);
std::string sign(const std::string& method);
std::string running(const std::string& elapsed);
std::string ranOnce(std::int64_t exit);
std::string failed(std::optional<std::int64_t> exit);
std::string stoppedAtLimit(const std::string& limit);
// Absent when nothing was dropped and nothing hidden.
std::optional<std::string> outputFoot(std::int64_t dropped, std::int64_t hidden);
std::string doneSubtitle(std::int64_t lines, const std::string& sha);
std::string wrongMessage(const std::string& what, std::optional<std::int64_t> exit);
std::string notRunBody(const std::string& reason);
std::string minutesLeft(std::int64_t minutes);
std::string compactSubtitle(std::int64_t lines, std::int64_t minutes);
std::string bytesWords(std::int64_t bytes);
}  // namespace Text

}  // namespace RemoteScriptCard

// The note on a card whose request changed while it was open.
namespace RemoteCardChange {
inline constexpr std::string_view note = "This request changed while it was open. Read it again.";
// Shown only while the request still waits for a signature.
inline bool showsNote(bool changedWhileOpen, bool pending) { return changedWhileOpen && pending; }
}  // namespace RemoteCardChange

}  // namespace ApprovalCore
