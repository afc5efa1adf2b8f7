// Order verification: a typed message approves an action only when every rule below holds, and
// the first rule that fails names what failed.
#include "ApprovalCore/OrderVerification.h"

#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

namespace ApprovalCore {

using platform::Json;

std::string OrderVerdict::reason() const {
    if (const auto* rejected = std::get_if<Rejected>(&value_)) return rejected->reason;
    return {};
}

std::string OrderVerdict::line() const {
    if (const auto* v = verifiedValue()) {
        return "VERIFIED (order " + v->messageId + ") in " + v->topicId + ", typed on " + v->approver.name +
               ", echoed in " + v->echoId + ", for sha256:" + v->actionHash;
    }
    return "NOT VERIFIED: " + reason();
}

namespace OrderApproval {

namespace {

constexpr const char* him = "velmo";
constexpr const char* claude = "claude";

constexpr std::array<const char*, 14> problemNames = {
    "switch-off", "action", "no-session-topic", "other-topic", "not-owner",  "time",      "future",
    "stale",      "used",   "no-message",       "log-damaged", "not-logged", "cancelled", "session-ended"};

// The position of the first message with the id.
std::optional<size_t> indexOf(const std::string& messageId, const Thread& thread) {
    const auto found =
        std::find_if(thread.begin(), thread.end(), [&](const OrderMessage& m) { return m.id == messageId; });
    if (found == thread.end()) return std::nullopt;
    return static_cast<size_t>(found - thread.begin());
}

bool isSpaceOrTab(char32_t c) { return c == U' ' || c == U'\t'; }
bool isEchoBoundary(char32_t c) { return c == U'\n' || c == U'\r' || c == U'`'; }

// Characters that make an action read differently from what it does: separators of lines
// and paragraphs, controls, formatting marks, surrogates, private use and unassigned ones.
bool isInvisibleOrControl(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
            return true;
        default:
            return false;
    }
}

std::string upperHex(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(c));
    return buffer;
}

// Whether the public key of the approver is what its device id says and a P-256 point.
std::optional<platform::Bytes> wellFormedKey(const ApproverRecord& approver) {
    auto bytes = platform::base64Decode(approver.publicKey);
    if (!bytes) return std::nullopt;
    if (SignedApproval::sha256Hex(*bytes).substr(0, 16) != approver.deviceId) return std::nullopt;
    if (!platform::isP256PublicKey(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::string toString(UseProblem problem) { return problemNames[static_cast<size_t>(problem)]; }

std::optional<UseProblem> useProblemFromString(std::string_view raw) {
    for (const UseProblem problem : allUseProblems) {
        if (raw == problemNames[static_cast<size_t>(problem)]) return problem;
    }
    return std::nullopt;
}

std::string useMessage(UseProblem problem, const std::string& messageId, const std::string& topicId) {
    const std::string message = "message " + messageId;
    switch (problem) {
        case UseProblem::switchOff:
            return "“Your message is the approval” is off; ask with request_approval instead";
        case UseProblem::action:
            return message + " was verified for another action";
        case UseProblem::noSessionTopic:
            return "this session has no topic on the board, and an order counts only in the topic it was typed in";
        case UseProblem::otherTopic:
            return message + " is in another topic than the request";
        case UseProblem::notOwner:
            return message + " answers another Claude session, not this one; ask with request_approval instead";
        case UseProblem::time:
            return message + " has an unreadable time";
        case UseProblem::future:
            return message + " is dated in the future";
        case UseProblem::stale:
            return message + " is more than 30 minutes old";
        case UseProblem::used:
            return message + " already approved an action";
        case UseProblem::noMessage:
            return "no message " + messageId + " in topic " + topicId;
        case UseProblem::logDamaged:
            return "Quellit's record of his messages is damaged, so every pending order counts as cancelled; ask "
                   "with request_approval instead";
        case UseProblem::notLogged:
            return message + " is not in Quellit's record of his messages (it did not come through his app)";
        case UseProblem::cancelled:
            return message + " was cancelled by a later message of his in the topic";
        case UseProblem::sessionEnded:
            return message + " was typed in a Work mode session that has ended; ask with request_approval instead";
    }
    return {};
}

std::string unknownKeyRefusal(const std::string& messageId, const std::string& deviceId) {
    return "message " + messageId + " is signed by a key that is not an enrolled order key (" + deviceId + ")";
}

std::optional<std::string> actionProblem(std::string_view action) {
    if (platform::trimWhitespaceAndNewlines(action) != action) {
        return "the action starts or ends with white space; give the exact action";
    }
    for (const char32_t c : platform::scalars(action)) {
        if (c == U'\t' || c == U'\n' || c == U'\r') continue;
        if (isInvisibleOrControl(c)) {
            return "the action contains an invisible or control character (U+" + upperHex(c) +
                   "); ask with request_approval instead";
        }
    }
    return std::nullopt;
}

bool shows(std::string_view text, std::string_view action) {
    const std::u32string haystack = platform::scalars(normalized(text));
    const std::u32string needle = platform::scalars(normalized(action));
    if (needle.empty() || haystack.size() < needle.size()) return false;
    for (size_t start = haystack.find(needle); start != std::u32string::npos;
         start = haystack.find(needle, start + 1)) {
        size_t left = start;
        while (left > 0 && isSpaceOrTab(haystack[left - 1])) --left;
        const bool leftFits = left == 0 || isEchoBoundary(haystack[left - 1]);
        size_t right = start + needle.size();
        while (right < haystack.size() && isSpaceOrTab(haystack[right])) ++right;
        const bool rightFits = right == haystack.size() || isEchoBoundary(haystack[right]);
        if (leftFits && rightFits) return true;
    }
    return false;
}

std::optional<OrderMessage> echo(const std::string& action, const std::string& messageId, const Thread& thread,
                                 const std::optional<std::string>& session) {
    if (!session || session->empty()) return std::nullopt;
    const auto order = indexOf(messageId, thread);
    if (!order) return std::nullopt;
    if (platform::trimWhitespaceAndNewlines(action).empty()) return std::nullopt;
    for (size_t i = *order + 1; i < thread.size(); ++i) {
        const OrderMessage& m = thread[i];
        if (m.from == claude && !m.job && m.session == *session && shows(m.text, action)) return m;
    }
    return std::nullopt;
}

bool cancelled(const std::string& messageId, const Thread& thread) {
    const auto order = indexOf(messageId, thread);
    if (!order) return false;
    for (size_t i = *order + 1; i < thread.size(); ++i) {
        const OrderMessage& m = thread[i];
        if (m.from != him || m.job) continue;
        std::optional<std::string> origin = m.origin;
        if (!origin && m.order) origin = m.order->origin;
        // A message of his that says nothing about where it came from counts as his word.
        if (!origin) return true;
        if (*origin == "agent" || *origin == "imported") continue;
        return true;
    }
    return false;
}

std::optional<std::string> ownerSession(const std::string& messageId, const Thread& thread) {
    const auto order = indexOf(messageId, thread);
    if (!order || *order == 0) return std::nullopt;
    std::optional<std::string> candidate;
    for (size_t i = *order; i-- > 0;) {
        const OrderMessage& m = thread[i];
        if (m.from == him) break;
        if (m.from != claude || m.job) continue;
        if (!m.session) return std::nullopt;
        if (!candidate) {
            candidate = m.session;
        } else if (*candidate != *m.session) {
            return std::nullopt;
        }
    }
    return candidate;
}

std::optional<Thread> thread(const std::string& topicId, const std::optional<Json>& board) {
    if (!board) return std::nullopt;
    // Depth first, with a stack of our own so that a deeply nested board cannot exhaust the
    // call stack. Children are pushed in reverse so that they are visited in order.
    std::vector<const Json*> pending{&*board};
    while (!pending.empty()) {
        const Json* value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            const auto id = value->find("id");
            const auto list = value->find("thread");
            if (id != value->end() && id->is_string() && id->get_ref<const std::string&>() == topicId &&
                list != value->end() && list->is_array() &&
                std::all_of(list->begin(), list->end(), [](const Json& m) { return m.is_object(); })) {
                Thread messages;
                for (const Json& element : *list) {
                    if (auto message = OrderMessage::fromJson(element)) messages.push_back(std::move(*message));
                }
                return messages;
            }
            std::vector<const Json*> children;
            for (auto it = value->begin(); it != value->end(); ++it) {
                if (it.key() != "thread") children.push_back(&it.value());
            }
            pending.insert(pending.end(), children.rbegin(), children.rend());
        } else if (value->is_array()) {
            for (auto it = value->rbegin(); it != value->rend(); ++it) pending.push_back(&*it);
        }
    }
    return std::nullopt;
}

std::optional<UseProblem> useProblem(const OrderUse& use, const std::string& action, const UseContext& ctx,
                                     bool switchOn, const std::optional<Thread>& thread,
                                     const std::set<std::string>& spent, platform::TimePoint now) {
    if (!switchOn) return UseProblem::switchOff;
    if (use.workSession && !ctx.liveWorkSessions.contains(*use.workSession)) return UseProblem::sessionEnded;
    if (platform::lowercased(use.actionHash) != SignedApproval::sha256Hex(action)) return UseProblem::action;
    if (!ctx.sessionId || ctx.sessionId->empty() || !ctx.sessionTopic || ctx.sessionTopic->empty()) {
        return UseProblem::noSessionTopic;
    }
    if (*ctx.sessionTopic != use.topicId) return UseProblem::otherTopic;
    const auto messageAt = SignedApproval::date(use.messageAt);
    if (!messageAt) return UseProblem::time;
    if (*messageAt > platform::addSeconds(now, clockSkew)) return UseProblem::future;
    if (*messageAt < platform::addSeconds(now, -maxAge)) return UseProblem::stale;
    if (spent.contains(use.messageId)) return UseProblem::used;
    if (!thread || !indexOf(use.messageId, *thread)) return UseProblem::noMessage;
    const bool runsHere = ctx.runTopic && *ctx.runTopic == use.topicId;
    if (!runsHere) {
        const auto owner = ownerSession(use.messageId, *thread);
        if (!owner || *owner != *ctx.sessionId) return UseProblem::notOwner;
    }
    if (!ctx.log) return UseProblem::logDamaged;
    const auto position = ctx.log->position(use.messageId, use.topicId);
    if (!position) return UseProblem::notLogged;
    if (cancelled(use.messageId, *thread) || ctx.log->hasLater(*position, use.topicId)) return UseProblem::cancelled;
    return std::nullopt;
}

OrderVerdict verify(const std::string& messageId, const std::string& topicId, const UseContext& ctx,
                    const std::optional<Thread>& thread, const std::string& action,
                    const std::vector<ApproverRecord>& orderKeys, const std::set<std::string>& used, bool switchOn,
                    platform::TimePoint now, const std::vector<OrderSessionKey>& sessionKeys) {
    const auto refuse = [](std::string reason) { return OrderVerdict::rejected(std::move(reason)); };
    const std::string message = "message " + messageId;

    if (!switchOn) return refuse(useMessage(UseProblem::switchOff, messageId, topicId));
    if (action.empty()) return refuse("give the exact action");
    if (auto problem = actionProblem(action)) return refuse(*problem);
    if (!thread) return refuse("no topic " + topicId + " on the board");

    const auto index = indexOf(messageId, *thread);
    if (!index) return refuse("no message " + messageId + " in topic " + topicId);
    const OrderMessage& order = (*thread)[*index];
    if (order.from != him) return refuse(message + " is not his");
    if (!order.order) return refuse(message + " is not signed (only messages he types in the app are)");
    const OrderSignature& signature = *order.order;
    if (signature.v != format) {
        return refuse(message + " uses an unknown order format (v" + std::to_string(signature.v) + ")");
    }
    const auto signedOrigin = messageOriginFromString(signature.origin);
    if (!signedOrigin || !qualifies(*signedOrigin) || (order.origin && *order.origin != signature.origin)) {
        return refuse(message + " was not typed by him (origin " + order.origin.value_or(signature.origin) + ")");
    }

    // An enrolled order key is preferred; a Work-mode session key signs only what was typed on
    // this computer during its session.
    std::optional<ApproverRecord> approver;
    const OrderSessionKey* sessionKey = nullptr;
    const auto orderKey = std::find_if(orderKeys.begin(), orderKeys.end(),
                                       [&](const ApproverRecord& key) { return key.deviceId == signature.deviceId; });
    if (orderKey != orderKeys.end()) {
        approver = *orderKey;
    } else {
        const auto live = std::find_if(sessionKeys.begin(), sessionKeys.end(), [&](const OrderSessionKey& key) {
            return key.approver.deviceId == signature.deviceId;
        });
        if (live == sessionKeys.end()) return refuse(unknownKeyRefusal(messageId, signature.deviceId));
        sessionKey = &*live;
        approver = live->approver;
    }

    const auto publicKey = wellFormedKey(*approver);
    if (!publicKey) return refuse("the order key " + approver->deviceId + " is malformed");

    if (sessionKey) {
        const auto at = SignedApproval::date(signature.at);
        if (!at || *at < platform::addSeconds(sessionKey->startedAt, -clockSkew) ||
            *at > platform::addSeconds(sessionKey->expiresAt, clockSkew)) {
            return refuse(message + " was signed outside its Work mode session");
        }
    }

    const std::string hashOfText = textHash(order.text);
    if (hashOfText != platform::lowercased(signature.textHash)) {
        return refuse(message + " was changed after it was signed");
    }

    const std::string mismatch =
        "the signature of message " + messageId + " does not match " + approver->name + "'s key";
    platform::Bytes payload;
    try {
        payload = canonicalPayload(topicId, messageId, order.text, signature.at, signature.deviceId, signature.origin);
    } catch (const std::exception&) {
        return refuse(mismatch);
    }
    const auto der = platform::base64Decode(signature.signature);
    if (!der || !platform::verifyP256(*publicKey, payload, *der)) return refuse(mismatch);

    OrderUse use{messageId, topicId, signature.at, SignedApproval::sha256Hex(action),
                 sessionKey ? std::optional(sessionKey->sessionId) : std::nullopt};
    if (auto problem = useProblem(use, action, ctx, true, thread, used, now)) {
        return refuse(useMessage(*problem, messageId, topicId));
    }

    const auto echoed = echo(action, messageId, *thread, ctx.sessionId);
    if (!echoed) {
        return refuse("this session has not echoed this exact action in topic " + topicId + " after message " +
                      messageId + "; say it there first, alone on its own line(s) or in a code span");
    }

    return OrderVerdict::verified(
        {messageId, topicId, *approver, echoed->id, use.actionHash, hashOfText, use.workSession});
}

}  // namespace OrderApproval

}  // namespace ApprovalCore
