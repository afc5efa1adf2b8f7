#pragma once
// Where the signature a widget asked for stands. A tap that needs a signature is recorded in the
// thread with the exact text to sign; Claude then files an approval request and shows it as an
// approval card. These rules find which card belongs to which block, and turn the request's
// state in the approval store into the phase the card shows. Nothing is stored: all of it is
// read again from the thread and the store each time a card is shown.
#include "ApprovalCore/SignedApprovalRequest.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/OverviewBlock.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardItem;

struct WidgetSignaturePhase {
    enum class Kind { waiting, signed_, used, declined, expired, notAsked, changed, gone };
    Kind kind = Kind::notAsked;
    // waiting: until when the request may be signed; signed, used, declined, expired: when.
    std::optional<std::string> at;

    static WidgetSignaturePhase waiting(std::optional<std::string> expiresAt) { return {Kind::waiting, std::move(expiresAt)}; }
    static WidgetSignaturePhase signed_(std::optional<std::string> at) { return {Kind::signed_, std::move(at)}; }
    static WidgetSignaturePhase used(std::optional<std::string> at) { return {Kind::used, std::move(at)}; }
    static WidgetSignaturePhase declined(std::optional<std::string> at) { return {Kind::declined, std::move(at)}; }
    static WidgetSignaturePhase expired(std::optional<std::string> at) { return {Kind::expired, std::move(at)}; }
    static WidgetSignaturePhase notAsked() { return {Kind::notAsked, std::nullopt}; }
    static WidgetSignaturePhase changed() { return {Kind::changed, std::nullopt}; }
    static WidgetSignaturePhase gone() { return {Kind::gone, std::nullopt}; }

    // The action will not run as it was asked.
    bool endedUnsent() const {
        return kind == Kind::declined || kind == Kind::expired || kind == Kind::changed || kind == Kind::gone;
    }
    bool operator==(const WidgetSignaturePhase&) const = default;
};

std::string toString(WidgetSignaturePhase::Kind kind);

namespace WidgetSigning {

// The tap actions that ask for a signature.
const std::set<std::string>& signActions();

// An approval request's action text by its id; nothing for a request the store does not know.
using ActionLookup = std::function<std::optional<std::string>(const std::string& approvalId)>;

// The approval request tied to block `block` of message `of`: the first approval card after the
// person's last signing tap on it that names this block, or names no widget and carries the
// tap's text to sign. A further tap of his on a block with that id first ends the search.
std::optional<std::string> approval(const std::vector<BoardMessage>& thread, const std::string& of,
                                    const std::string& block, const ActionLookup& actionOf);

// The approval ids tied to the signable blocks (widgets and money tables) of Claude's messages.
std::set<std::string> signatureIds(const std::vector<BoardMessage>& thread, const ActionLookup& actionOf = {});

// The approval request of a release card, or of any card whose text to sign is known: the newest
// approval card from the widget message on that names this block (or names none and carries the
// expected text); an older card counts only when it carries the expected text and names no
// widget or this block.
std::optional<std::string> releaseApproval(const std::vector<BoardMessage>& thread, const std::string& of,
                                           const std::string& block, const std::string& expected,
                                           const ActionLookup& actionOf);

// The phase of a widget's request from what the approval store holds about it. `state` absent
// reads as "pending"; `expected` is the text the widget asks to sign now; `acted` whether the
// approved action has run. An expiry equal to `now` has passed.
WidgetSignaturePhase phase(const std::optional<std::string>& approvalId, bool found, const std::optional<std::string>& state,
                           const std::optional<std::string>& reason, const std::optional<std::string>& decidedAt,
                           const std::optional<ApprovalCore::SignedApprovalRequest>& request,
                           const std::optional<ApprovalCore::ApprovalSignature>& signature,
                           const std::optional<std::string>& expected, bool acted, platform::TimePoint now);

}  // namespace WidgetSigning

namespace TableV2Signing {

// One message of a thread as far as a table's signature needs it.
struct Tap {
    bool his = false;
    std::optional<BlockOp> op;
};

struct Pending {
    std::vector<std::string> rows;
    std::string sign;  // the text to sign
    bool operator==(const Pending&) const = default;
};

// The row ids an operation names: one for a "row:<id>" target, the non-blank texts of
// value.rows for a "rows" target, none otherwise.
std::vector<std::string> namedRows(const BlockOp& op);

// The signature a money table of message `of` waits for: the person's newest tap on it that
// carries a text to sign, or approves money rows of the table only; newer taps of other kinds do
// not hide it. Nothing without such a tap or when its first row offers no approve label.
std::optional<Pending> pending(const std::vector<Tap>& taps, const std::string& of, const std::string& block,
                               const std::optional<OverviewBlock::Table>& table);

// The taps of a thread in order, one per message.
std::vector<Tap> taps(const std::vector<BoardMessage>& thread);

}  // namespace TableV2Signing

// Whether the topic waits for the person's signature: his turn, and the last message not his
// shows an approval card that belongs to a widget.
bool widgetSignatureWaits(const BoardItem& topic);

}  // namespace OstrelCore
