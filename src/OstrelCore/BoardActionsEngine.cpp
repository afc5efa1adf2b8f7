#include "OstrelCore/BoardActionsEngine.h"

#include "ApprovalCore/OrderApprovalSetting.h"
#include "OstrelCore/BlockActions.h"
#include "OstrelCore/BoardBatchReply.h"
#include "OstrelCore/BoardActionsReply.h"
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/BuilderSend.h"
#include "OstrelCore/GoalContextWrite.h"
#include "OstrelCore/GoalTopics.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/MissionAction.h"
#include "OstrelCore/MissionActions.h"
#include "OstrelCore/Pins.h"
#include "OstrelCore/ProposalPromotion.h"
#include "OstrelCore/ReadMarks.h"
#include "OstrelCore/SubtodoWrites.h"
#include "OstrelCore/TopicTitles.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>

namespace OstrelCore::BoardActions {
namespace {

using platform::Json;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

bool isDoneRaw(const Json& topic) {
    const auto status = topic.find("status");
    return status != topic.end() && status->is_string() && status->get<std::string>() == "done";
}

// A rule's answer as the action's result; the root is stamped only when it applied.
ActionResult mapped(const RuleResult& rule, Json& root, const std::string& now, const ResultBuilder& result) {
    switch (rule.kind) {
    case RuleResult::Kind::applied:
        stamp(root, now);
        return result(Status::applied, std::nullopt);
    case RuleResult::Kind::duplicate: return result(Status::duplicate, std::nullopt);
    case RuleResult::Kind::limit: return result(Status::skipped, std::string(Pins::limitMessage));
    case RuleResult::Kind::skipped: break;
    }
    return result(Status::skipped, rule.reason);
}

// The mission and block models answer with a status and a reason, both passed on as they come;
// only an applied operation stamps the board.
ActionResult mapped(const MissionApplyResult& outcome, Json& root, const std::string& now, const ResultBuilder& result) {
    switch (outcome.status) {
    case MissionApplyResult::Status::applied:
        stamp(root, now);
        return result(Status::applied, outcome.reason);
    case MissionApplyResult::Status::duplicate: return result(Status::duplicate, outcome.reason);
    case MissionApplyResult::Status::skipped: break;
    }
    return result(Status::skipped, outcome.reason);
}

// The sub-to-do writes' reasons pass on as they come; only an applied write stamps the board.
ActionResult mapped(const SubtodoWrite& write, Json& root, const std::string& now, const ResultBuilder& result) {
    switch (write.kind) {
    case SubtodoWrite::Kind::applied:
        stamp(root, now);
        return result(Status::applied, std::nullopt);
    case SubtodoWrite::Kind::duplicate: return result(Status::duplicate, std::nullopt);
    case SubtodoWrite::Kind::skipped: break;
    }
    return result(Status::skipped, write.reason);
}

// The hand-off's skip reasons pass on as they come; only an applied hand-off stamps the board.
ActionResult mapped(const BuilderSend::Outcome& outcome, Json& root, const std::string& now, const ResultBuilder& result) {
    switch (outcome.kind) {
    case BuilderSend::Outcome::Kind::applied:
        stamp(root, now);
        return result(Status::applied, std::nullopt);
    case BuilderSend::Outcome::Kind::duplicate: return result(Status::duplicate, std::nullopt);
    case BuilderSend::Outcome::Kind::skipped: break;
    }
    return result(Status::skipped, outcome.reason);
}

ActionResult archive(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    auto answer = result(Status::skipped, "the topic is gone");
    mutateItem(*action.itemId, root, [&](Json& topic) {
        const auto item = readTopic(topic);
        if (!item) {
            answer = result(Status::skipped, "unreadable topic");
            return;
        }
        if (item->isDone()) {
            answer = result(Status::duplicate, std::nullopt);
            return;
        }
        // Only Claude's latest word counts: archiving is refused when it came after the tap.
        const auto last = std::find_if(item->thread.rbegin(), item->thread.rend(), [](const BoardMessage& message) {
            return message.from != "velmo" && !message.fyi && !platform::startsWith(message.id, "legacy-");
        });
        if (last != item->thread.rend() && last->at && ISO8601::isAfter(*last->at, action.at)) {
            answer = result(Status::skipped, "Claude wrote after that; it stays in Your turn");
            return;
        }
        topic["status"] = "done";
        topic["checkedBy"] = "velmo";
        topic["checkedAt"] = now;
        topic["resolvedAt"] = now;
        topic["updatedAt"] = now;
        topic.erase("pinned");
        answer = result(Status::applied, std::nullopt);
    });
    if (answer.status == Status::applied) {
        Pins::normalize(root);
        stamp(root, now);
    }
    return answer;
}

// A change of one topic through mutateItem: the body answers applied or duplicate.
template <class Body>
ActionResult onTopic(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result,
                     Body body) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    auto answer = result(Status::skipped, "the topic is gone");
    mutateItem(*action.itemId, root, [&](Json& topic) { answer = result(body(topic), std::nullopt); });
    if (answer.status == Status::applied) stamp(root, now);
    return answer;
}

ActionResult refresh(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    const auto asked = root.find("refreshRequestedAt");
    if (asked != root.end() && asked->is_string() && !ISO8601::isAfter(action.at, asked->get<std::string>())) {
        return result(Status::duplicate, std::nullopt);
    }
    root["refreshRequestedAt"] = now;
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

ActionResult orderSwitch(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (action.text != std::optional<std::string>("on") && action.text != std::optional<std::string>("off")) {
        return result(Status::skipped, "no switch value");
    }
    if (!action.version || *action.version <= 0) return result(Status::skipped, "no switch version");
    const bool on = *action.text == "on";
    if (on && !action.orderKey) {
        return result(Status::skipped, "turning it on needs this device's endorsed message key");
    }
    const auto storedValue = root.find(ApprovalCore::OrderApproval::boardKey);
    const std::int64_t stored =
        ApprovalCore::OrderApproval::version(storedValue == root.end() ? std::nullopt : std::optional<Json>(*storedValue))
            .value_or(0);
    if (on && *action.version != stored + 1) {
        return result(Status::skipped, "the switch changed meanwhile; turn it on again");
    }
    ApprovalCore::OrderApprovalSetting setting;
    setting.on = on;
    setting.version = std::max(*action.version, stored + 1);
    setting.changedAt = now;
    setting.by = action.title.value_or("iphone");
    root[ApprovalCore::OrderApproval::boardKey] = setting.boardJson();
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

// A mission action must read as one, its id must be the action's, and a topic named by the
// action must be the mission's. The missions model's status and reason pass on as they come;
// only an applied one stamps the board.
ActionResult mission(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    const auto decoded = action.mission ? MissionAction::fromJson(*action.mission) : std::nullopt;
    if (!decoded || decoded->id != action.id || (action.itemId && *action.itemId != decoded->missionId)) {
        return result(Status::skipped, "unreadable mission action");
    }
    return mapped(MissionActions::apply(*decoded, root, now, isPersonsTurnRaw), root, now, result);
}

// The goal's context answers for itself; only an applied item stamps the board.
ActionResult mapped(const GoalContextWrite::Result& outcome, Json& root, const std::string& now,
                    const ResultBuilder& result) {
    switch (outcome.kind) {
    case GoalContextWrite::Result::Kind::applied:
        stamp(root, now);
        return result(Status::applied, std::nullopt);
    case GoalContextWrite::Result::Kind::duplicate: return result(Status::duplicate, std::nullopt);
    case GoalContextWrite::Result::Kind::skipped: break;
    }
    return result(Status::skipped, outcome.reason);
}

// The item takes the action's id, so a replayed action finds it and answers duplicate.
ActionResult goalContext(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    const std::string text = action.text.value_or("");
    if (action.itemId) {
        if (const auto item = GoalContextWrite::item(text, action.id)) {
            return mapped(GoalContextWrite::add(root, *action.itemId, *item, now), root, now, result);
        }
    }
    return result(Status::skipped, GoalContextWrite::linkTooLong(text) ? "that link is too long" : "nothing to add");
}

// A replayed undo finds nothing left to move back and answers duplicate.
ActionResult goalsUndo(Json& root, const std::string& now, const ResultBuilder& result) {
    if (!root.contains(std::string(GoalTopics::moveKey))) return result(Status::skipped, "nothing was moved");
    const int moved = GoalTopics::undoMove(root, now);
    return mapped(moved > 0 ? RuleResult::applied() : RuleResult::duplicate(), root, now, result);
}

// The device does not use the closed topics that a check-off returns for its undo.
ActionResult checkOff(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    const auto topic = findItem(*action.itemId, root);
    if (!topic) return result(Status::skipped, "the topic is gone");
    if (isDoneRaw(*topic)) return result(Status::duplicate, std::nullopt);
    Subtodos::checkOff(root, *action.itemId, now);
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

ActionResult acceptSubtodos(const BoardAction& action, Json& root, const std::string& now,
                            const ResultBuilder& result) {
    if (!action.itemId || !action.messageId || !action.plan) return result(Status::skipped, "no plan");
    return mapped(Subtodos::accept(root, *action.itemId, *action.messageId, *action.plan, action.id, now), root, now,
                  result);
}

ActionResult declineSubtodos(const BoardAction& action, Json& root, const std::string& now,
                             const ResultBuilder& result) {
    if (!action.itemId || !action.messageId) return result(Status::skipped, "no plan");
    return mapped(Subtodos::decline(root, *action.itemId, *action.messageId, action.id, now), root, now, result);
}

// A text on the action, even an empty one, marks the one step as typed by the person.
ActionResult addSubtodos(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId || !action.plan) return result(Status::skipped, "no sub-to-dos");
    const auto added = Subtodos::add(root, *action.itemId, *action.plan, action.quotes.value_or(std::vector<BoardQuote>{}),
                                     action.replyTo, action.text.has_value(), action.id, now);
    return mapped(added.write, root, now, result);
}

ActionResult block(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.blockOp || (action.itemId && *action.itemId != action.blockOp->topic)) {
        return result(Status::skipped, "unreadable block action");
    }
    return mapped(BlockActions::apply(action.id, *action.blockOp, root, now, isPersonsTurnRaw), root, now, result);
}

// The phone's hand-off: the action's id is the fresh message id from which the post, the source
// line and the record take their ids. The record for "main-handoffs.json" is written by the
// board file store after the board, from the builder topic's thread.
ActionResult sendToBuilder(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId || !action.messageId || !action.builderTopic || action.builderTopic->empty()) {
        return result(Status::skipped, "no message");
    }
    const std::string& id = action.id;
    const auto recordId = id.size() > 8 ? id.substr(id.size() - 8) : id;
    const auto handed = BuilderSend::apply(root, *action.itemId, *action.messageId, *action.builderTopic,
                                           action.listening.value_or(false), id, id + "s", recordId, now);
    return mapped(handed.outcome, root, now, result);
}

ActionResult pins(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    const auto& id = *action.itemId;
    if (action.kind == Kind::pin) return mapped(Pins::pin(root, id), root, now, result);
    if (action.kind == Kind::unpin) return mapped(Pins::unpin(root, id), root, now, result);
    return mapped(Pins::move(root, id, static_cast<long>(action.index.value_or(0))), root, now, result);
}

ActionResult viewed(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    const auto at = ISO8601::date(action.at).value_or(std::chrono::system_clock::now());
    return mapped(Viewed::stamp(root, *action.itemId, at), root, now, result);
}

ActionResult rename(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId) return result(Status::skipped, "no topic");
    auto rule = RuleResult::skipped("the topic is gone");
    mutateItem(*action.itemId, root, [&](Json& topic) { rule = TopicRename::set(topic, action.title.value_or("")); });
    return mapped(rule, root, now, result);
}

}  // namespace

std::optional<BoardItem> readTopic(const Json& raw) {
    if (!raw.is_object()) return std::nullopt;
    const auto thread = raw.find("thread");
    if (thread == raw.end() || !thread->is_array() ||
        std::all_of(thread->begin(), thread->end(), [](const Json& element) { return element.is_object(); })) {
        return BoardItem::fromJson(raw);
    }
    Json readable = raw;
    Json messages = Json::array();
    for (const auto& element : *thread) {
        if (element.is_object()) messages.push_back(element);
    }
    readable["thread"] = std::move(messages);
    return BoardItem::fromJson(readable);
}

bool canAppend(const Json& raw) {
    const auto thread = raw.find("thread");
    return thread == raw.end() || thread->is_null() || thread->is_array();
}

bool hasMessage(const BoardItem& item, const std::string& id) {
    return std::any_of(item.thread.begin(), item.thread.end(), [&](const BoardMessage& message) { return message.id == id; });
}

std::vector<std::string> messageTimes(const BoardItem& item, WithRepliedAt withRepliedAt) {
    std::vector<std::string> times;
    if (withRepliedAt == WithRepliedAt::yes && item.repliedAt) times.push_back(*item.repliedAt);
    for (const auto& message : item.thread) {
        if (message.at) times.push_back(*message.at);
    }
    return times;
}

bool isPersonsTurn(const BoardItem& item) {
    return !item.isDone() && item.turn() == "velmo" && !AgentChat::isChat(item);
}

bool isPersonsTurnRaw(const Json& raw) {
    const auto item = readTopic(raw);
    return item && isPersonsTurn(*item);
}

ActionResult apply(const BoardAction& action, Json& root, const std::string& now, const AttachResolver& attach) {
    const ResultBuilder result = [&](Status status, std::optional<std::string> reason) {
        return ActionResult{action.id, status, std::move(reason), now, std::nullopt};
    };
    switch (action.kind) {
    case Kind::reply: return reply(action, root, now, attach, result);
    case Kind::archive: return archive(action, root, now, result);
    case Kind::reopen:
        return onTopic(action, root, now, result, [&](Json& topic) {
            if (!isDoneRaw(topic)) return Status::duplicate;
            topic["status"] = "open";
            topic["checkedBy"] = "velmo";
            topic["checkedAt"] = now;
            topic.erase("resolvedAt");
            topic["updatedAt"] = now;
            topic.erase("pinned");
            return Status::applied;
        });
    case Kind::newTopic: return newTopic(action, root, now, attach, result);
    case Kind::promote: return promote(action, root, now, result);
    case Kind::declineProposal: {
        if (!action.itemId || !action.messageId) return result(Status::skipped, "no proposal");
        auto answer = result(Status::skipped, "the topic is gone");
        mutateItem(*action.itemId, root,
                   [&](Json& topic) { declineStep(topic, action.id, *action.messageId, now, answer); });
        if (answer.status == Status::applied) stamp(root, now);
        return answer;
    }
    case Kind::batch: return batch(action, root, now, result);
    case Kind::approve:
    case Kind::deny:
    case Kind::enrollApprover:
    case Kind::client:
    case Kind::passRevoke:
    case Kind::orderSession:
    case Kind::orderSessionEnd: return result(Status::skipped, "not a board action");
    case Kind::refresh: return refresh(action, root, now, result);
    case Kind::leaveToday:
        return onTopic(action, root, now, result, [](Json& topic) {
            return topic.erase("today") > 0 ? Status::applied : Status::duplicate;
        });
    case Kind::mission: return mission(action, root, now, result);
    case Kind::acceptSubtodos: return acceptSubtodos(action, root, now, result);
    case Kind::declineSubtodos: return declineSubtodos(action, root, now, result);
    case Kind::checkOff: return checkOff(action, root, now, result);
    case Kind::addSubtodos: return addSubtodos(action, root, now, result);
    case Kind::block: return block(action, root, now, result);
    case Kind::chipNote: return chipNote(action, root, now, result);
    case Kind::pin:
    case Kind::unpin:
    case Kind::movePin: return pins(action, root, now, result);
    case Kind::goalsUndo: return goalsUndo(root, now, result);
    case Kind::sendToBuilder: return sendToBuilder(action, root, now, result);
    case Kind::viewed: return viewed(action, root, now, result);
    case Kind::rename: return rename(action, root, now, result);
    case Kind::goalContext: return goalContext(action, root, now, result);
    case Kind::orderSwitch: return orderSwitch(action, root, now, result);
    }
    return result(Status::skipped, "not a board action");
}

}  // namespace OstrelCore::BoardActions
