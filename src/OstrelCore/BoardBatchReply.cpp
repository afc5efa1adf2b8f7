#include "OstrelCore/BoardBatchReply.h"

#include "OstrelCore/BoardViews.h"
#include "platform/Text.h"

namespace OstrelCore::BoardActions {
namespace {

using platform::Json;
using Status = ActionResult::Status;

enum class Landing { landed, duplicate, unreadable };

struct Tallies {
    Json landed = Json::array();
    int duplicates = 0;
    int unreadable = 0;
    std::vector<std::string> redirects;
};

bool batchRecorded(const Json& root, const std::string& id) {
    const auto batches = root.find("batches");
    if (batches == root.end() || !batches->is_array()) return false;
    for (const auto& record : *batches) {
        if (!record.is_object()) continue;
        const auto recordId = record.find("id");
        if (recordId != record.end() && recordId->is_string() && recordId->get<std::string>() == id) return true;
    }
    return false;
}

BoardMessage replyMessage(const BoardAction::BatchReply& reply, const std::string& text,
                          const std::vector<BoardQuote>& quotes, const std::string& at, const std::string& batchId) {
    auto message = BoardMessage::create(reply.id, "velmo", text, at, {}, false, quotes, std::nullopt, std::nullopt);
    message.batchId = batchId;
    return message;
}

Landing land(Json& topic, const BoardAction::BatchReply& reply, const std::string& text,
             const std::vector<BoardQuote>& quotes, const std::string& now, const std::string& batchId) {
    const auto item = readTopic(topic);
    if (!item || !canAppend(topic)) return Landing::unreadable;
    if (hasMessage(*item, reply.id)) return Landing::duplicate;
    const std::string t = notBefore(now, messageTimes(*item, WithRepliedAt::yes));
    appendMessage(replyMessage(reply, text, quotes, t, batchId), topic, *item);
    topic["turn"] = "claude";
    topic["turnAt"] = t;
    topic["updatedAt"] = t;
    const auto status = topic.find("status");
    if (status != topic.end() && status->is_string() && status->get<std::string>() == "done") {
        topic["status"] = "open";
        topic["checkedBy"] = "velmo";
        topic["checkedAt"] = t;
        topic.erase("resolvedAt");
    } else if (isPersonsTurn(*item)) {
        topic["resolvedAt"] = t;
    }
    return Landing::landed;
}

std::string redirectReason(std::size_t count) {
    if (count == 1) return "a topic was gone: it went in as a new topic";
    return std::to_string(count) + " topics were gone: they went in as new topics";
}

// Said when some replies landed while others found their topic there but could not be written.
std::string unreadableReason(int count) {
    if (count == 1) return "a reply didn’t go in: its topic can’t be read; the other replies went in";
    return std::to_string(count) + " replies didn’t go in: their topics can’t be read; the other replies went in";
}

}  // namespace

ActionResult batch(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (batchRecorded(root, action.id)) return result(Status::duplicate, std::nullopt);

    std::vector<const BoardAction::BatchReply*> usable;
    if (action.replies) {
        for (const auto& reply : *action.replies) {
            if (reply.itemId.empty()) continue;
            const bool hasText = !platform::trimWhitespaceAndNewlines(reply.text).empty();
            const bool hasQuote = reply.quote && !platform::trimWhitespaceAndNewlines(*reply.quote).empty();
            if (hasText || hasQuote) usable.push_back(&reply);
        }
    }
    if (usable.empty()) return result(Status::skipped, "empty batch");

    Tallies tallies;
    for (const auto* reply : usable) {
        std::string text = platform::trimWhitespaceAndNewlines(reply->text);
        std::vector<BoardQuote> quotes;
        const std::string quote = reply->quote ? platform::trimWhitespaceAndNewlines(*reply->quote) : std::string();
        if (!quote.empty()) {
            auto line = BoardQuote::line(quote);
            if (storesStructuredQuotes(root)) {
                quotes.push_back(std::move(line));
            } else {
                text = composeQuotes({line}, text);
            }
        }

        std::optional<Landing> landing;
        const bool found = mutateItem(reply->itemId, root, [&](Json& topic) {
            landing = land(topic, *reply, text, quotes, now, action.id);
        });
        if (found) {
            if (landing == Landing::landed) tallies.landed.push_back({{"item", reply->itemId}, {"msg", reply->id}});
            if (landing == Landing::duplicate) ++tallies.duplicates;
            if (landing == Landing::unreadable) ++tallies.unreadable;
            continue;
        }

        const std::string redirectId = "v-r" + (reply->id.size() > 2 ? reply->id.substr(2) : std::string());
        if (findItem(redirectId, root)) {
            ++tallies.duplicates;
            continue;
        }
        const std::string title = "Re: " + reply->title.value_or("a topic that’s gone");
        insertTopic(redirectId, title, replyMessage(*reply, text, quotes, now, action.id), std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, now, root);
        tallies.landed.push_back({{"item", redirectId}, {"msg", reply->id}});
        tallies.redirects.push_back(redirectId);
    }

    if (tallies.landed.empty()) {
        if (tallies.duplicates > 0) return result(Status::duplicate, std::nullopt);
        return result(Status::skipped, "the topics are gone");
    }

    Json record = {{"id", action.id}, {"at", now}, {"count", tallies.landed.size()}, {"replies", tallies.landed}};
    if (action.note) {
        const auto note = platform::trimWhitespaceAndNewlines(*action.note);
        if (!note.empty()) record["note"] = note;
    }
    Json batches = root.contains("batches") && root["batches"].is_array() ? root["batches"] : Json::array();
    batches.push_back(std::move(record));
    if (batches.size() > batchKeep) batches.erase(batches.begin(), batches.end() - batchKeep);
    root["batches"] = std::move(batches);
    stamp(root, now);

    std::optional<std::string> reason;
    if (!tallies.redirects.empty()) reason = redirectReason(tallies.redirects.size());
    // Replies that could not go in make the batch a skip, so the person hears of them, even
    // though the others landed and are recorded.
    auto answer = result(Status::applied, reason);
    if (tallies.unreadable > 0) {
        std::string unread = unreadableReason(tallies.unreadable);
        if (reason) unread += "; " + *reason;
        answer = result(Status::skipped, unread);
    }
    if (!tallies.redirects.empty()) answer.redirectedTo = tallies.redirects.front();
    return answer;
}

}  // namespace OstrelCore::BoardActions
