#include "OstrelCore/BoardItem.h"

#include "OstrelCore/BoardViews.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"
#include "OstrelCore/MissionViews.h"
#include "platform/Text.h"

namespace OstrelCore {
namespace {

using platform::Json;
using platform::TimePoint;

std::optional<TimePoint> dateOf(const std::optional<std::string>& stamp) {
    if (!stamp) return std::nullopt;
    return ISO8601::date(*stamp);
}

std::optional<TimePoint> later(std::optional<TimePoint> a, std::optional<TimePoint> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

std::optional<std::vector<std::string>> cleanBullets(std::optional<std::vector<std::string>> bullets) {
    if (!bullets) return std::nullopt;
    std::vector<std::string> kept;
    for (const auto& bullet : *bullets) {
        auto trimmed = platform::trimWhitespaceAndNewlines(bullet);
        if (!trimmed.empty()) kept.push_back(std::move(trimmed));
    }
    return kept;
}

std::optional<std::string> cleanParent(std::optional<std::string> parent) {
    if (!parent || platform::trimHorizontalWhitespace(*parent).empty()) return std::nullopt;
    return parent;
}

std::optional<std::int64_t> cleanPin(const Json& json) {
    const auto pin = JsonRead::integer(json, "pinned");
    if (!pin || *pin < 1) return std::nullopt;
    return pin;
}

std::vector<BoardMessage> storedThread(const Json& json) {
    std::vector<BoardMessage> messages;
    const auto found = json.find("thread");
    if (found == json.end() || !found->is_array()) return messages;
    for (const auto& element : *found) {
        auto message = BoardMessage::fromJson(element);
        if (!message) return {};
        if (message->hasBody()) messages.push_back(std::move(*message));
    }
    return messages;
}

}  // namespace

std::optional<BoardItem> BoardItem::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    using JsonRead::text;
    BoardItem item;
    item.text = text(json, "text").value_or("");
    item.id = text(json, "id").value_or("t:" + item.text);
    item.owner = text(json, "owner").value_or("claude");
    item.status = text(json, "status").value_or("open");
    item.note = text(json, "note");
    item.link = text(json, "link");
    item.detail = text(json, "detail");
    item.place = text(json, "where");
    item.updatedAt = text(json, "updatedAt");
    item.reply = text(json, "reply");
    item.repliedAt = text(json, "repliedAt");
    item.replyAckAt = text(json, "replyAckAt");
    item.reopenedAt = text(json, "reopenedAt");
    item.checkedBy = text(json, "checkedBy");
    item.checkedAt = text(json, "checkedAt");
    item.settledAt = text(json, "settledAt");
    item.reviewAt = text(json, "reviewAt");
    item.turnRaw = text(json, "turn");
    item.turnAt = text(json, "turnAt");
    item.createdBy = text(json, "createdBy");
    item.dependsOn = JsonRead::texts(json, "dependsOn");
    item.resolvedAt = text(json, "resolvedAt");
    item.promotedTo = text(json, "promotedTo");
    item.bullets = cleanBullets(JsonRead::texts(json, "bullets"));
    item.priority = text(json, "priority");
    item.project = BoardViews::cleanProject(text(json, "project"));
    item.today = BoardViews::cleanDay(text(json, "today"));
    item.parent = cleanParent(text(json, "parent"));
    item.pinned = cleanPin(json);
    item.viewedAt = text(json, "viewedAt");
    if (const auto mission = json.find("mission"); mission != json.end() && mission->is_object()) item.mission = *mission;
    item.goal = text(json, "goal");
    if (const auto wake = json.find("wake"); wake != json.end()) item.wake = TopicWake::fromJson(*wake);
    item.wokeAt = text(json, "wokeAt");
    item.kind = text(json, "kind");
    item.agentId = text(json, "agentId");
    // The flat fields above are all in place before the thread is assembled from them.
    item.thread = threadOf(item, storedThread(json));
    return item;
}

BoardItem BoardItem::showing(std::vector<BoardMessage> messages) const {
    BoardItem copy = *this;
    copy.thread = std::move(messages);
    return copy;
}

std::string BoardItem::turn() const {
    if (turnRaw && !turnAt) return *turnRaw;
    std::optional<std::pair<TimePoint, std::string>> best;
    // An equal instant replaces the earlier choice, so ties go to the later offer.
    const auto offer = [&best](const std::optional<std::string>& stamp, const std::string& sender) {
        const auto instant = dateOf(stamp);
        if (!instant) return;
        if (!best || *instant >= best->first) best = std::make_pair(*instant, sender);
    };
    if (hasReply()) offer(repliedAt, "claude");
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (!it->isClaude() || it->fyi || it->id.starts_with("legacy-")) continue;
        offer(it->at, "velmo");
        break;
    }
    offer(reopenedAt, "velmo");
    if (turnRaw) offer(turnAt, *turnRaw);
    if (best) return best->second;
    return owner == "velmo" ? "velmo" : "claude";
}

bool BoardItem::isMyTurn() const { return !isDone() && turn() == "velmo" && !AgentChat::isChat(*this); }
bool BoardItem::isWithClaude() const { return !isDone() && turn() == "claude" && !AgentChat::isChat(*this); }

const BoardMessage* BoardItem::lastFromClaude() const {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (it->isClaude()) return &*it;
    }
    return nullptr;
}

const BoardMessage* BoardItem::lastFromVelmo() const {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (it->isVelmo()) return &*it;
    }
    return nullptr;
}

const BoardMessage* BoardItem::lastSaid() const {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (!it->isNelka() && !it->quiet) return &*it;
    }
    return nullptr;
}

std::optional<TimePoint> BoardItem::typingEndsAt() const {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (it->isNelka() || it->quiet) continue;
        if (it->job && *it->job != BoardMessage::builderResultJob) continue;
        return it->date();
    }
    return std::nullopt;
}

std::optional<TimePoint> BoardItem::activityDate() const {
    return later(thread.empty() ? std::nullopt : thread.back().date(), dateOf(updatedAt));
}

std::optional<TimePoint> BoardItem::doneDate() const {
    if (!isDone()) return std::nullopt;
    return later(dateOf(checkedAt), dateOf(updatedAt));
}

std::optional<TimePoint> BoardItem::lastWorkedAt() const {
    std::optional<TimePoint> latest = later(dateOf(updatedAt), dateOf(reopenedAt));
    for (const auto& message : thread) latest = later(latest, message.date());
    return latest;
}

bool BoardItem::seenByClaude(const BoardMessage& message) const {
    if (!replyAckAt || replyAckAt->empty()) return false;
    const std::string stamp = message.at ? *message.at : repliedAt.value_or("");
    const auto sent = ISO8601::date(stamp);
    const auto acknowledged = ISO8601::date(*replyAckAt);
    if (sent && acknowledged) return *sent <= *acknowledged;
    return stamp == *replyAckAt || !(*replyAckAt < stamp);
}

std::optional<std::pair<std::string, Json>> BoardItem::openMissionCard() const {
    std::vector<std::pair<std::string, std::optional<Json>>> pairs;
    for (const auto& message : thread) pairs.emplace_back(message.id, message.missionCard);
    return MissionViews::openCard(pairs);
}

bool BoardItem::resolvedByVelmoToday(const BoardCalendar& calendar, TimePoint now) const {
    if (const auto resolved = dateOf(resolvedAt)) return calendar.isSameDay(*resolved, now);
    if (!isDone()) {
        if (turn() != "claude" || AgentChat::isChat(*this) || !hasReply()) return false;
        const auto replied = dateOf(repliedAt);
        return replied && calendar.isSameDay(*replied, now);
    }
    if (checkedBy != std::optional<std::string>("velmo")) return false;
    const auto checked = dateOf(checkedAt);
    return checked && calendar.isSameDay(*checked, now);
}

}  // namespace OstrelCore
