#pragma once
// Whether one typed order approves one exact action for one Claude Code session: the decision
// itself, the smaller rules it is made of, and the verdict with the line the approval command
// prints. Everything here is a pure function of its arguments: it reads no file, writes none
// and never throws. Gathering the inputs and spending the order is ApprovalFiles'
// verifyOrderAndConsume.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderApprovalSetting.h"
#include "ApprovalCore/OrderMessageLog.h"
#include "ApprovalCore/OrderSessions.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ApprovalCore {

// The outcome of verifying one typed order, and its one-line text.
class OrderVerdict {
public:
    struct Verified {
        std::string messageId;
        std::string topicId;
        ApproverRecord approver;  // the key that signed the order
        std::string echoId;       // the session's message that echoed the action
        std::string actionHash;
        std::string textHash;
        std::optional<std::string> workSession;  // set when a Work-mode session key signed
        bool operator==(const Verified&) const = default;
    };
    struct Rejected {
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };

    static OrderVerdict verified(Verified verified) { return OrderVerdict(std::move(verified)); }
    static OrderVerdict rejected(std::string reason) { return OrderVerdict(Rejected{std::move(reason)}); }

    bool isVerified() const { return std::holds_alternative<Verified>(value_); }
    // Present only on a verified verdict.
    const Verified* verifiedValue() const { return std::get_if<Verified>(&value_); }
    // The refusal's sentence; empty on a verified verdict.
    std::string reason() const;
    // "VERIFIED (order <id>) in <topic>, typed on <name>, echoed in <echo>, for sha256:<hash>"
    // or "NOT VERIFIED: <reason>", without a line end.
    std::string line() const;

    bool operator==(const OrderVerdict&) const = default;

private:
    explicit OrderVerdict(std::variant<Verified, Rejected> value) : value_(std::move(value)) {}
    std::variant<Verified, Rejected> value_;
};

namespace OrderApproval {

inline constexpr double maxAge = 1800;               // seconds an order stays good
inline constexpr double sessionTopicWindow = 21600;  // seconds a session's latest time mark gives it a topic

// The messages of one topic in board order, oldest first.
using Thread = std::vector<OrderMessage>;

// What is being spent.
struct OrderUse {
    std::string messageId;
    std::string topicId;
    std::string messageAt;  // the "at" of the order's signature
    std::string actionHash;
    std::optional<std::string> workSession;
    bool operator==(const OrderUse&) const = default;
};

// The asking session's side of the check.
struct UseContext {
    std::optional<std::string> sessionId;     // absent when the caller's id was empty
    std::optional<std::string> sessionTopic;  // the topic this session works in
    std::optional<std::string> runTopic;      // the topic of a background run of this session
    std::optional<OrderMessageLog> log;       // absent when the record of his messages is damaged
    std::set<std::string> liveWorkSessions;   // ids of the live Work-mode order sessions
};

// Why an otherwise genuine order may not be spent, in the order the rules ask.
enum class UseProblem {
    switchOff,
    action,
    noSessionTopic,
    otherTopic,
    notOwner,
    time,
    future,
    stale,
    used,
    noMessage,
    logDamaged,
    notLogged,
    cancelled,
    sessionEnded,
};

inline constexpr std::array<UseProblem, 14> allUseProblems = {
    UseProblem::switchOff, UseProblem::action,      UseProblem::noSessionTopic, UseProblem::otherTopic,
    UseProblem::notOwner,  UseProblem::time,        UseProblem::future,         UseProblem::stale,
    UseProblem::used,      UseProblem::noMessage,   UseProblem::logDamaged,     UseProblem::notLogged,
    UseProblem::cancelled, UseProblem::sessionEnded};

// The raw value ("switch-off", "no-session-topic", ...).
std::string toString(UseProblem problem);
// Exact match of a raw value; absent for any other text.
std::optional<UseProblem> useProblemFromString(std::string_view raw);

// The whole decision. `thread` is absent when the topic was not found; `orderKeys` are the
// enrolled order keys as approvers; `used` the message ids already spent; `sessionKeys` the
// live Work-mode session keys. The first failing rule gives the refusal.
OrderVerdict verify(const std::string& messageId, const std::string& topicId, const UseContext& ctx,
                    const std::optional<Thread>& thread, const std::string& action,
                    const std::vector<ApproverRecord>& orderKeys, const std::set<std::string>& used, bool switchOn,
                    platform::TimePoint now, const std::vector<OrderSessionKey>& sessionKeys);

// The first reason why the use may not be spent for this action and session, or none.
std::optional<UseProblem> useProblem(const OrderUse& use, const std::string& action, const UseContext& ctx,
                                     bool switchOn, const std::optional<Thread>& thread,
                                     const std::set<std::string>& spent, platform::TimePoint now);

// The reason text of a problem for an order's message id and topic id.
std::string useMessage(UseProblem problem, const std::string& messageId, const std::string& topicId);

// The refusal of an order signed by a key that is neither an enrolled order key nor a live
// Work-mode session key.
std::string unknownKeyRefusal(const std::string& messageId, const std::string& deviceId);

// The session's first message after the order that shows the action, if any.
std::optional<OrderMessage> echo(const std::string& action, const std::string& messageId, const Thread& thread,
                                 const std::optional<std::string>& session);

// Whether the text shows the action alone on its line(s) or inside a code span, both taken in
// Normalization Form C.
bool shows(std::string_view text, std::string_view action);

// The refusal for an action that cannot be approved as typed, or none.
std::optional<std::string> actionProblem(std::string_view action);

// Whether a later message of his in the thread cancels the order.
bool cancelled(const std::string& messageId, const Thread& thread);

// The one Claude session that spoke in the topic since his previous message, or none.
std::optional<std::string> ownerSession(const std::string& messageId, const Thread& thread);

// The thread of a topic found anywhere in the parsed board.json; absent when there is none.
std::optional<Thread> thread(const std::string& topicId, const std::optional<platform::Json>& board);

}  // namespace OrderApproval

}  // namespace ApprovalCore
