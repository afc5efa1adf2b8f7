#pragma once
// The display rules of an approval card in a topic, free of any view: the phase of the
// approval a message refers to, its countdown, how much of the action a card shows and in
// which form, when a compact card may sign with one tap, and the reply words of a request.
// Everything is a pure function of its arguments; callers pass "now".
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeRisk.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ApprovalCore {

// A stored record that cannot be read as what it claims to be, such as a reference with an
// empty approval id. `key` names the member at fault. A containing record lets it propagate
// (or catches it) and so fails to decode as a whole.
class ApprovalDecodeError : public std::runtime_error {
public:
    ApprovalDecodeError(std::string key, const std::string& sentence)
        : std::runtime_error(sentence), key_(std::move(key)) {}
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

// A board message's reference to an approval request.
struct ThreadApprovalRef {
    std::string id;
    std::optional<std::string> actionHash;  // the reference holds only while the request keeps this hash
    std::optional<std::string> widget;      // the widget that asked, if any

    // "id", then "actionHash" and "widget" only when present.
    platform::Json toJson() const;
    // Throws ApprovalDecodeError: "empty approval id" for an empty id, and for a missing id or
    // one that is not a text. "actionHash" and "widget" of another type or empty read as absent.
    static ThreadApprovalRef decode(const platform::Json& json);
    // The same, with every failure read as absent.
    static std::optional<ThreadApprovalRef> fromJson(const platform::Json& json);

    bool operator==(const ThreadApprovalRef&) const = default;
};

// The phase of an approval shown in a thread: a kind and the payload that kind carries.
class ThreadApprovalPhase {
public:
    enum class Kind { approved, declined, expired, withdrawn, pending, replaced, gone };
    // What the main button of a compact approval row does.
    enum class CompactAction { sign, review };
    struct ApprovalCardModel;

    static constexpr int foldLines = 6;
    static constexpr std::size_t foldChars = 420;
    static constexpr const char* reviewHint = "Open Details to review this command";

    static ThreadApprovalPhase approved(std::optional<std::string> at, std::optional<std::string> deviceId);
    static ThreadApprovalPhase declined(std::optional<std::string> at);
    static ThreadApprovalPhase expired(std::optional<std::string> at);
    static ThreadApprovalPhase withdrawn(bool wasSigned);
    static ThreadApprovalPhase pending();
    static ThreadApprovalPhase replaced();
    static ThreadApprovalPhase gone();

    Kind kind() const { return kind_; }
    // approved, declined, expired: the signing, decision or expiry time.
    const std::optional<std::string>& at() const { return at_; }
    // approved: the signing device, when a signature is known.
    const std::optional<std::string>& deviceId() const { return deviceId_; }
    // withdrawn: whether the request had been signed before the agent stopped.
    bool wasSigned() const { return wasSigned_; }
    bool isOpen() const { return kind_ == Kind::pending; }

    bool operator==(const ThreadApprovalPhase&) const = default;

    // The phase of the approval `ref` points to. `found` says whether the request store has a
    // record for `ref.id`; `state`, `reason`, `decidedAt`, `request` and `signature` are that
    // record's.
    static ThreadApprovalPhase of(const ThreadApprovalRef& ref, bool found, const std::optional<std::string>& state,
                                  const std::optional<std::string>& reason,
                                  const std::optional<std::string>& decidedAt,
                                  const std::optional<SignedApprovalRequest>& request,
                                  const std::optional<ApprovalSignature>& signature, platform::TimePoint now);

    static std::string withdrawnLine(bool wasSigned);

    // "Expires in 4:05", "Expires in 12 min", "Expired", or empty when `until` does not read.
    static std::string countdown(const std::optional<std::string>& until, platform::TimePoint now);
    // "4:05 left", "12 min left", "Expired", or empty.
    static std::string shortCountdown(const std::optional<std::string>& until, platform::TimePoint now);

    // More than `foldLines` lines or more than `foldChars` characters.
    static bool folds(std::string_view text);
    static std::string preview(std::string_view text);
    // Long, a Work-mode turn-on, a shell operator or a dangerous command word.
    static bool needsReview(std::string_view action);

    struct CompactActionInput {
        std::string action;
        bool ready = false;
        bool expired = false;
        bool problem = false;
        bool readsOnItsOwn = false;
        std::optional<std::string> details;
        std::optional<WorkModeRisk> risk;
        bool touchOnly = false;
        std::optional<std::string> title;
        std::optional<std::string> question;
    };
    // Only `sign` lets a compact card sign with one tap; `review` opens the request first.
    static CompactAction compactAction(const CompactActionInput& input);

    // The refusal of a widget signature on this computer, when the action holds hidden characters.
    static std::optional<std::string> widgetSignRefusal(const std::string& action);

private:
    ThreadApprovalPhase(Kind kind, std::optional<std::string> at, std::optional<std::string> deviceId, bool wasSigned)
        : kind_(kind), at_(std::move(at)), deviceId_(std::move(deviceId)), wasSigned_(wasSigned) {}

    Kind kind_;
    std::optional<std::string> at_;
    std::optional<std::string> deviceId_;
    bool wasSigned_ = false;
};

// What a signed approval card shows of a request.
struct ThreadApprovalPhase::ApprovalCardModel {
    static constexpr int previewLineCount = 3;
    static constexpr int detailLineCount = 2;
    static constexpr std::size_t detailChars = 140;  // Unicode scalars
    static constexpr int fullBoxLines = 10;
    static constexpr std::size_t maxChars = 600;  // Unicode scalars
    static constexpr int blankRunMin = 3;
    static constexpr const char* hiddenWarning = "Contains characters that hide or reverse text";

    std::string title;
    std::optional<std::string> details;  // first two non-empty lines of the escaped details
    std::string previewLines;
    bool hasMore = false;
    std::string fullAction;  // the action unchanged, not escaped
    std::string displayAction;
    int displayLineCount = 0;
    bool hasHiddenChars = false;
    bool collapsedBlanks = false;
    bool detailsFit = false;
    bool showsFullByDefault = false;
    bool fitsOneTap = false;

    ApprovalCardModel(std::string title, const std::optional<std::string>& details, const std::string& action);

    static std::pair<std::string, bool> escape(std::string_view text);
    static std::string stripInvisible(std::string_view text);
    static bool isPlainASCII(std::string_view text);
    // Whether the details fit the card without opening it.
    static bool fitsDetails(const std::optional<std::string>& details);
    // Whether the request must be signed with the person's own touch rather than by Work mode.
    static bool needsDeliberateTouch(const std::string& action, const std::optional<std::string>& details,
                                     const std::optional<WorkModeRisk>& risk, const std::optional<std::string>& title,
                                     const std::optional<std::string>& question);

    bool operator==(const ApprovalCardModel&) const = default;
};

namespace CompactReadRule {

struct Input {
    bool signedRequest = false;  // the request is a signed approval
    bool hasTable = false;
    std::optional<std::string> details;
    std::optional<std::string> question;
    std::string title;
    bool cardTied = false;
    bool agent = false;
};
// Whether the Today stack's compact card must be opened before it can be signed.
bool needsOpening(const Input& input);

}  // namespace CompactReadRule

// The two reply words a request may carry for its buttons. Both are always clean: a value
// with an unclean word cannot be made.
class ApprovalChoices {
public:
    static constexpr std::size_t maxLength = 24;

    // Absent when either word cleans to nothing.
    static std::optional<ApprovalChoices> make(std::string_view approve, std::string_view decline);
    // From any decoded JSON value: an object with text values under "approve" and "decline".
    static std::optional<ApprovalChoices> parse(const platform::Json& value);
    // Trimmed of horizontal white space; absent unless 1 to 24 characters without a control
    // or line-end character.
    static std::optional<std::string> clean(std::string_view word);

    const std::string& approve() const { return approve_; }
    const std::string& decline() const { return decline_; }

    platform::Json toJson() const;
    // Throws ApprovalDecodeError: "bad approval choices" (key "approve") when a word does not
    // clean, and for a missing word or one that is not a text.
    static ApprovalChoices decode(const platform::Json& json);
    static std::optional<ApprovalChoices> fromJson(const platform::Json& json);

    bool operator==(const ApprovalChoices&) const = default;

private:
    ApprovalChoices(std::string approve, std::string decline)
        : approve_(std::move(approve)), decline_(std::move(decline)) {}
    std::string approve_;
    std::string decline_;
};

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::ThreadApprovalRef> {
    std::size_t operator()(const ApprovalCore::ThreadApprovalRef& ref) const noexcept;
};

template <>
struct std::hash<ApprovalCore::ApprovalChoices> {
    std::size_t operator()(const ApprovalCore::ApprovalChoices& choices) const noexcept;
};
