// The constructors with which devices make their actions: each stamps the time of building and
// draws a fresh id whose prefix names the kind.
#include "OstrelCore/BoardAction.h"

#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"
#include "OstrelCore/TopicTitles.h"
#include "platform/Text.h"

#include <chrono>
#include <mutex>
#include <set>

namespace OstrelCore {

namespace {

constexpr std::size_t titleLimit = 60;
constexpr std::size_t projectLimit = 60;

std::string newMessageId(platform::TimePoint now) { return BoardMessage::newId("velmo", now); }

// A prefix that names the kind, then the base-36 milliseconds and four random hexadecimal digits.
std::string prefixedId(std::string_view prefix, platform::TimePoint now) {
    return std::string(prefix) + newMessageId(now).substr(2);
}

BoardAction stamped(std::string id, BoardAction::Kind kind, platform::TimePoint now) {
    return BoardAction::make(std::move(id), kind, ISO8601::now(now));
}

BoardAction onTopic(std::string_view prefix, BoardAction::Kind kind, const BoardItem& item, platform::TimePoint now) {
    auto action = stamped(prefixedId(prefix, now), kind, now);
    action.itemId = item.id;
    return action;
}

BoardAction onProposal(BoardAction::Kind kind, const BoardItem& item, const std::string& proposalMessageId,
                       platform::TimePoint now) {
    auto action = stamped(newMessageId(now), kind, now);
    action.itemId = item.id;
    action.title = item.text;
    action.messageId = proposalMessageId;
    return action;
}

template <class T>
std::optional<std::vector<T>> unlessEmpty(const std::vector<T>& list) {
    if (list.empty()) return std::nullopt;
    return list;
}

std::optional<std::string> trimmedUnlessEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto trimmed = platform::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// The new topic's id: "v-" and the base-36 milliseconds, and the action id that begins with it.
// Two topics made by this process in one millisecond would share an id, so a millisecond once
// used moves the next topic on to the next free one.
std::pair<std::string, std::string> newTopicIds(platform::TimePoint now) {
    static std::mutex lock;
    static std::set<long long> used;
    const long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    long long chosen = millis;
    {
        std::lock_guard guard(lock);
        // Only recent milliseconds can be met again; older ones are let go.
        used.erase(used.begin(), used.lower_bound(millis - 600'000));
        while (used.contains(chosen)) ++chosen;
        used.insert(chosen);
    }
    std::string id = newMessageId(now + std::chrono::milliseconds(chosen - millis));
    std::string itemId = id.substr(0, id.size() - 4);
    return {std::move(itemId), std::move(id)};
}

}  // namespace

BoardAction BoardAction::reply(const BoardItem& to, const std::string& text, const std::vector<BoardQuote>& quotes,
                               const std::optional<std::string>& replyTo, const std::vector<ActionFile>& files,
                               platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::reply, now);
    action.itemId = to.id;
    action.text = TextClean::clean(text);
    action.title = to.text;
    action.quotes = unlessEmpty(quotes);
    if (replyTo && !replyTo->empty()) action.replyTo = replyTo;
    action.files = unlessEmpty(files);
    return action;
}

BoardAction BoardAction::chipNote(const BoardItem& item, const BoardMessage& message, const ReplyChip& chip,
                                  platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::chipNote, now);
    action.itemId = item.id;
    action.title = item.text;
    action.messageId = message.id;
    action.chip = chip;
    return action;
}

BoardAction BoardAction::sendToBuilder(const BoardItem& item, const BoardMessage& message,
                                       const std::string& builderTopic, bool listening, platform::TimePoint now) {
    auto action = stamped(BoardMessage::newId("claude", now), Kind::sendToBuilder, now);
    action.itemId = item.id;
    action.title = item.text;
    action.messageId = message.id;
    action.builderTopic = builderTopic;
    action.listening = listening;
    return action;
}

BoardAction BoardAction::archive(const BoardItem& item, platform::TimePoint now) {
    return onTopic("a-", Kind::archive, item, now);
}
BoardAction BoardAction::reopen(const BoardItem& item, platform::TimePoint now) {
    return onTopic("o-", Kind::reopen, item, now);
}
BoardAction BoardAction::checkOff(const BoardItem& item, platform::TimePoint now) {
    return onTopic("k-", Kind::checkOff, item, now);
}
BoardAction BoardAction::pin(const BoardItem& item, platform::TimePoint now) {
    return onTopic("pn-", Kind::pin, item, now);
}
BoardAction BoardAction::unpin(const BoardItem& item, platform::TimePoint now) {
    return onTopic("up-", Kind::unpin, item, now);
}
BoardAction BoardAction::viewed(const BoardItem& item, platform::TimePoint now) {
    return onTopic("vw-", Kind::viewed, item, now);
}
BoardAction BoardAction::leaveToday(const BoardItem& item, platform::TimePoint now) {
    return onTopic("lt-", Kind::leaveToday, item, now);
}

BoardAction BoardAction::movePin(const BoardItem& item, std::int64_t to, platform::TimePoint now) {
    auto action = onTopic("mp-", Kind::movePin, item, now);
    action.index = to;
    return action;
}

BoardAction BoardAction::rename(const BoardItem& item, const std::string& to, platform::TimePoint now) {
    auto action = onTopic("rn-", Kind::rename, item, now);
    action.title = to;
    return action;
}

BoardAction BoardAction::promote(const BoardItem& item, const std::string& proposalMessageId,
                                 platform::TimePoint now) {
    return onProposal(Kind::promote, item, proposalMessageId, now);
}
BoardAction BoardAction::declineProposal(const BoardItem& item, const std::string& proposalMessageId,
                                         platform::TimePoint now) {
    return onProposal(Kind::declineProposal, item, proposalMessageId, now);
}
BoardAction BoardAction::declineSubtodos(const BoardItem& item, const std::string& proposalMessageId,
                                         platform::TimePoint now) {
    return onProposal(Kind::declineSubtodos, item, proposalMessageId, now);
}

BoardAction BoardAction::acceptSubtodos(const BoardItem& item, const std::string& proposalMessageId,
                                        const std::vector<PlanStep>& plan, platform::TimePoint now) {
    auto action = onProposal(Kind::acceptSubtodos, item, proposalMessageId, now);
    action.plan = plan;
    return action;
}

BoardAction BoardAction::addSubtodos(const BoardItem& item, const std::vector<PlanStep>& steps,
                                     const std::vector<BoardQuote>& quotes, const std::optional<std::string>& replyTo,
                                     platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::addSubtodos, now);
    action.itemId = item.id;
    action.title = item.text;
    action.plan = steps;
    action.quotes = unlessEmpty(quotes);
    action.replyTo = replyTo;
    return action;
}

BoardAction BoardAction::addSubtodo(const BoardItem& item, const std::string& text, const std::string& owner,
                                    platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::addSubtodos, now);
    action.itemId = item.id;
    action.text = text;
    action.title = item.text;
    action.plan = std::vector<PlanStep>{PlanStep{"", text, owner, std::nullopt}};
    return action;
}

BoardAction BoardAction::batch(const std::vector<BatchEntry>& entries, const std::optional<std::string>& note,
                               platform::TimePoint now) {
    auto action = stamped(prefixedId("b-", now), Kind::batch, now);
    std::vector<BatchReply> replies;
    std::set<std::string> used;
    for (const auto& entry : entries) {
        std::string id = newMessageId(now);
        while (used.contains(id)) id = newMessageId(now);
        used.insert(id);
        replies.push_back(BatchReply{std::move(id), entry.item.id, entry.text, trimmedUnlessEmpty(entry.quote),
                                     entry.item.text});
    }
    action.replies = std::move(replies);
    action.note = trimmedUnlessEmpty(note);
    return action;
}

BoardAction BoardAction::newTopic(const std::string& title, const std::string& text,
                                  const std::optional<std::string>& sectionId, const std::vector<ActionFile>& files,
                                  const std::optional<std::string>& today, const std::optional<std::string>& project,
                                  const std::optional<std::string>& owner, const std::optional<std::string>& priority,
                                  const std::optional<std::string>& goal, platform::TimePoint now) {
    auto [itemId, id] = newTopicIds(now);
    auto action = stamped(std::move(id), Kind::newTopic, now);
    action.itemId = std::move(itemId);
    action.text = TextClean::clean(text);
    action.title = TextClean::shortTitle(TextClean::clean(title), titleLimit);
    action.sectionId = sectionId;
    action.files = unlessEmpty(files);
    action.today = BoardViews::cleanDay(today);
    action.project = cleanProject(project);
    action.owner = cleanOwner(owner);
    action.priority = cleanPriority(priority);
    if (goal) {
        // Spaces and tabs only: a line break is no part of a key and makes it fail below.
        const auto trimmed = platform::trimHorizontalWhitespace(*goal);
        if (const auto key = GoalLevelKey::fromEncoded(trimmed); key && !trimmed.empty()) {
            action.goal = key->encoded();
        }
    }
    return action;
}

BoardAction BoardAction::agentChatTopic(const std::string& agentId, const std::string& name, const std::string& text,
                                        platform::TimePoint now) {
    auto action = newTopic("Chat · " + name, text, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, now);
    action.itemId = "agent-chat-" + agentId;
    action.agentChat = agentId;
    return action;
}

BoardAction BoardAction::goalContext(const std::string& role, const std::string& text, platform::TimePoint now) {
    auto action = stamped(prefixedId("ctx-", now), Kind::goalContext, now);
    action.itemId = role;
    action.text = text;
    return action;
}

BoardAction BoardAction::refresh(platform::TimePoint now) { return stamped(prefixedId("rf-", now), Kind::refresh, now); }

BoardAction BoardAction::goalsUndo(platform::TimePoint now) {
    return stamped(prefixedId("gu-", now), Kind::goalsUndo, now);
}

BoardAction BoardAction::decide(const PendingApproval& request, bool approve,
                                const std::optional<ApprovalCore::ApprovalSignature>& signature,
                                platform::TimePoint now) {
    auto action = stamped(prefixedId(approve ? "ap-" : "dn-", now), approve ? Kind::approve : Kind::deny, now);
    action.itemId = request.id;
    action.title = request.title;
    action.signature = signature;
    return action;
}

BoardAction BoardAction::enrollApprover(const ApprovalCore::ApproverEnrollment& enrollment, platform::TimePoint now) {
    auto action = stamped(prefixedId("en-", now), Kind::enrollApprover, now);
    action.title = enrollment.name;
    action.enrollment = enrollment;
    return action;
}

BoardAction BoardAction::enrollRequest(const ApprovalCore::ApproverEnrollment& enrollment, const std::string& code,
                                       const std::string& target, platform::TimePoint now) {
    auto action = enrollApprover(enrollment, now);
    action.text = code;
    action.target = target;
    return action;
}

BoardAction BoardAction::passRevoke(const std::string& id, platform::TimePoint now) {
    auto action = stamped(prefixedId("pr-", now), Kind::passRevoke, now);
    action.itemId = id;
    return action;
}

BoardAction BoardAction::orderSwitch(bool on, const std::optional<ApprovalCore::OrderKeyRecord>& key,
                                     std::optional<std::int64_t> baseVersion, const std::string& device,
                                     platform::TimePoint now) {
    auto action = stamped(prefixedId("os-", now), Kind::orderSwitch, now);
    action.text = on ? "on" : "off";
    action.title = device;
    if (on) action.orderKey = key;
    action.version = baseVersion.value_or(0);
    return action;
}

BoardAction BoardAction::orderSessionStart(const ApprovalCore::OrderSessionRecord& record, platform::TimePoint now) {
    auto action = stamped(prefixedId("wo-", now), Kind::orderSession, now);
    action.text = record.sessionId;
    action.title = "iphone";
    action.orderSession = record;
    return action;
}

BoardAction BoardAction::orderSessionEnd(const ApprovalCore::OrderSessionRecord& record,
                                         const ApprovalCore::OrderSessionEnd& end, platform::TimePoint now) {
    auto action = stamped(prefixedId("we-", now), Kind::orderSessionEnd, now);
    action.text = record.sessionId;
    action.title = "iphone";
    action.orderSession = record;
    action.orderEnd = end;
    return action;
}

BoardAction BoardAction::missionAction(const platform::Json& mission) {
    const auto field = [&mission](const char* key) { return JsonRead::text(mission, key); };
    auto action = make(field("id").value_or(""), Kind::mission, field("at").value_or(""), field("missionId"),
                       field("text"), field("title"));
    action.messageId = field("messageId");
    action.mission = mission;
    return action;
}

BoardAction BoardAction::block(const BlockOp& op, platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::block, now);
    action.itemId = op.topic;
    action.blockOp = op;
    return action;
}

BoardAction BoardAction::clientReport(const platform::Json& report, platform::TimePoint now) {
    auto action = stamped(newMessageId(now), Kind::client, now);
    action.client = report;
    return action;
}

std::optional<std::string> BoardAction::cleanProject(const std::optional<std::string>& project) {
    if (!project) return std::nullopt;
    std::u32string joined;
    std::u32string word;
    const auto flush = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined += U' ';
        joined += word;
        word.clear();
    };
    for (const char32_t c : platform::scalars(*project)) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    std::string cleaned = platform::utf8(joined);
    if (cleaned.empty() || platform::characterCount(cleaned) > projectLimit) return std::nullopt;
    return cleaned;
}

std::optional<std::string> BoardAction::cleanOwner(const std::optional<std::string>& owner) {
    if (owner == std::optional<std::string>("velmo")) return owner;
    return std::nullopt;
}

std::optional<std::string> BoardAction::cleanPriority(const std::optional<std::string>& priority) {
    if (!priority) return std::nullopt;
    for (std::string_view allowed : {"alta", "media", "baja"}) {
        if (*priority == allowed) return priority;
    }
    return std::nullopt;
}

}  // namespace OstrelCore
