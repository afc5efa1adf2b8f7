#include "OstrelCore/BoardActionsReply.h"

#include "OstrelCore/BoardViews.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/ReplyChip.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore::BoardActions {
namespace {

using platform::Json;
using Status = ActionResult::Status;

constexpr std::string_view kNewTopicPrefix = "v-";
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

// The milliseconds of a new-topic id ("v-" and lower-case base 36), or absent for any other id.
std::optional<std::uint64_t> newTopicMillis(const std::string& id) {
    if (!platform::startsWith(id, kNewTopicPrefix)) return std::nullopt;
    const std::string digits = id.substr(kNewTopicPrefix.size());
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = kDigits.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        value = value * 36 + digit;
    }
    return value;
}

std::string newTopicId(std::uint64_t millis) {
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[millis % 36]);
        millis /= 36;
    } while (millis > 0);
    return std::string(kNewTopicPrefix) + digits;
}

bool holdsMessage(const Json& topic, const std::string& messageId) {
    const auto item = readTopic(topic);
    return item && hasMessage(*item, messageId);
}

// Where a new topic goes: its own id, or (when another action's topic made in the same
// millisecond holds it) the next free id of the same form. Absent when the action's topic is
// already on the board: that id is in `existing`.
std::optional<std::string> freeTopicId(const BoardAction& action, const Json& root, std::string& existing) {
    const std::string& id = *action.itemId;
    const auto taken = findItem(id, root);
    if (!taken) return id;
    existing = id;
    if (holdsMessage(*taken, action.id)) return std::nullopt;
    const auto millis = newTopicMillis(id);
    if (!millis) return std::nullopt;
    for (std::uint64_t next = *millis + 1;; ++next) {
        const std::string candidate = newTopicId(next);
        const auto other = findItem(candidate, root);
        if (!other) return candidate;
        if (holdsMessage(*other, action.id)) {
            existing = candidate;
            return std::nullopt;
        }
    }
}

std::optional<std::string> cleanGoal(const std::optional<std::string>& goal) {
    if (!goal) return std::nullopt;
    const auto text = platform::trimHorizontalWhitespace(*goal);
    if (text.empty()) return std::nullopt;
    const auto key = GoalLevelKey::fromEncoded(text);
    if (!key) return std::nullopt;
    return key->encoded();
}

}  // namespace

std::optional<std::string> droppedFilesNote(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    if (names.size() == 1) return "a file didn’t arrive: " + names.front();
    return std::to_string(names.size()) + " files didn’t arrive: " + join(names, ", ");
}

ActionResult reply(const BoardAction& action, Json& root, const std::string& now, const AttachResolver& attach,
                   const ResultBuilder& result) {
    std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    std::vector<BoardQuote> quotes;
    for (const auto& quote : action.quotes.value_or(std::vector<BoardQuote>{})) {
        if (!platform::trimWhitespaceAndNewlines(quote.text).empty()) quotes.push_back(quote);
    }
    const auto files = action.files.value_or(std::vector<ActionFile>{});
    if (text.empty() && quotes.empty() && files.empty()) return result(Status::skipped, "empty message");
    if (!action.itemId) return result(Status::skipped, "no topic");
    const std::string& itemId = *action.itemId;

    const auto existing = findItem(itemId, root);
    if (existing && holdsMessage(*existing, action.id)) return result(Status::duplicate, std::nullopt);

    const auto resolved = resolveFiles(files, attach);
    const auto note = droppedFilesNote(resolved.dropped);
    if (text.empty() && quotes.empty() && resolved.attachments.empty()) {
        return result(Status::skipped, note.value_or("empty message"));
    }
    std::vector<BoardQuote> messageQuotes = quotes;
    if (!quotes.empty() && !storesStructuredQuotes(root)) {
        text = composeQuotes(quotes, text);
        messageQuotes.clear();
    }

    auto answer = result(Status::applied, note);
    const bool found = mutateItem(itemId, root, [&](Json& topic) {
        const auto item = readTopic(topic);
        if (!item || !canAppend(topic)) {
            answer = result(Status::skipped, "unreadable topic");
            return;
        }
        const std::string at = notBefore(now, messageTimes(*item, WithRepliedAt::yes));
        std::optional<std::string> replyTo;
        if (action.replyTo && !action.replyTo->empty() && hasMessage(*item, *action.replyTo)) replyTo = action.replyTo;
        auto message = BoardMessage::create(action.id, "velmo", text, at, resolved.attachments, false, messageQuotes,
                                            std::nullopt, replyTo);
        if (action.order && (action.order->origin == "typed" || action.order->origin == "dictated")) {
            message.origin = action.order->origin;
            message.order = action.order->toJson();
        }
        appendMessage(message, topic, *item);
        topic["turn"] = "claude";
        topic["turnAt"] = at;
        topic["updatedAt"] = at;
        const auto status = topic.find("status");
        if (status != topic.end() && status->is_string() && status->get<std::string>() == "done") {
            topic["status"] = "open";
            topic["checkedBy"] = "velmo";
            topic["checkedAt"] = at;
            topic.erase("resolvedAt");
        }
        if (isPersonsTurn(*item)) topic["resolvedAt"] = at;
    });
    if (found) {
        if (answer.status == Status::applied) {
            giveSubtodosBack(quotes, itemId, root, now);
            stamp(root, now);
        }
        return answer;
    }

    const std::string redirectId = "v-r" + (action.id.size() > 2 ? action.id.substr(2) : std::string());
    if (findItem(redirectId, root)) {
        auto duplicate = result(Status::duplicate, std::nullopt);
        duplicate.redirectedTo = redirectId;
        return duplicate;
    }
    const auto message = BoardMessage::create(action.id, "velmo", text, now, resolved.attachments, false, messageQuotes,
                                              std::nullopt, std::nullopt);
    insertTopic(redirectId, "Re: " + action.title.value_or("a topic that’s gone"), message, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, root);
    stamp(root, now);
    std::string reason = "the topic was gone: it went in as a new topic";
    if (note) reason += "; " + *note;
    auto redirected = result(Status::applied, reason);
    redirected.redirectedTo = redirectId;
    return redirected;
}

ActionResult newTopic(const BoardAction& action, Json& root, const std::string& now, const AttachResolver& attach,
                      const ResultBuilder& result) {
    const std::string title = platform::trimWhitespaceAndNewlines(action.title.value_or(""));
    const std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    const auto files = action.files.value_or(std::vector<ActionFile>{});
    if (!action.itemId || title.empty() || (text.empty() && files.empty())) {
        return result(Status::skipped, "the title or the message is missing");
    }
    const bool chat = action.agentChat && *action.itemId == "agent-chat-" + *action.agentChat;
    if (chat && findItem(*action.itemId, root)) {
        // A second message to an agent's chat is a reply in it.
        BoardAction asReply = action;
        asReply.kind = BoardAction::Kind::reply;
        return apply(asReply, root, now, attach);
    }
    std::string existing;
    const auto id = freeTopicId(action, root, existing);
    if (!id) {
        auto duplicate = result(Status::duplicate, std::nullopt);
        if (existing != *action.itemId) duplicate.redirectedTo = existing;
        return duplicate;
    }

    const auto resolved = resolveFiles(files, attach);
    if (text.empty() && resolved.attachments.empty()) return result(Status::skipped, "empty message");
    const auto message = BoardMessage::create(action.id, "velmo", text, now, resolved.attachments, false, {},
                                              std::nullopt, std::nullopt);
    insertTopic(*id, title, message, action.sectionId, BoardViews::cleanDay(action.today),
                BoardAction::cleanProject(action.project), BoardAction::cleanOwner(action.owner),
                BoardAction::cleanPriority(action.priority),
                cleanGoal(action.goal), chat ? action.agentChat : std::nullopt, now, root);
    stamp(root, now);
    auto answer = result(Status::applied, droppedFilesNote(resolved.dropped));
    if (*id != *action.itemId) answer.redirectedTo = *id;
    return answer;
}

ActionResult chipNote(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId || !action.chip || !action.chip->url) return result(Status::skipped, "no chip");
    const auto tap = action.chip->action();
    if (tap.kind != ReplyChip::Action::Kind::link) return result(Status::skipped, "the chip's link isn't allowed");
    const auto existing = findItem(*action.itemId, root);
    const auto item = existing ? readTopic(*existing) : std::nullopt;
    if (!item || !canAppend(*existing)) return result(Status::skipped, "the topic is gone");
    if (hasMessage(*item, action.id)) return result(Status::duplicate, std::nullopt);

    mutateItem(*action.itemId, root, [&](Json& topic) {
        std::optional<std::string> of;
        if (action.messageId && hasMessage(*item, *action.messageId)) of = *action.messageId;
        const Json note = ChipNote::message(action.id, action.chip->label, tap.host, *action.chip->url,
                                            notBefore(now, messageTimes(*item, WithRepliedAt::no)), of);
        appendQuietNote(note, topic, *item);
    });
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

}  // namespace OstrelCore::BoardActions
