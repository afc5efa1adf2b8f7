// How a topic's thread is assembled: the stored messages merged with the older flat fields
// (Claude's detail and note, the person's reply, a reopen), which every topic format may
// still carry.
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/ISO8601.h"

#include <algorithm>

namespace OstrelCore {
namespace {

using platform::TimePoint;

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

BoardMessage legacy(std::string id, std::string from, std::string text, std::optional<std::string> at) {
    return BoardMessage::create(std::move(id), std::move(from), std::move(text), std::move(at), {}, false, {},
                                std::nullopt, std::nullopt);
}

// The earlier of updatedAt and repliedAt that parse; updatedAt on equal instants.
std::optional<std::string> baseStamp(const BoardItem& item) {
    std::optional<std::pair<TimePoint, std::string>> base;
    for (const auto* stamp : {&item.updatedAt, &item.repliedAt}) {
        if (!*stamp) continue;
        const auto instant = ISO8601::date(**stamp);
        if (instant && (!base || *instant < base->first)) base = std::make_pair(*instant, **stamp);
    }
    if (!base) return std::nullopt;
    return base->second;
}

bool reopenedAfterReply(const BoardItem& item) {
    return item.note && item.reopenedAt && ISO8601::isAfter(*item.reopenedAt, item.repliedAt);
}

std::vector<BoardMessage> flatThread(const BoardItem& item) {
    std::vector<BoardMessage> thread;
    const auto base = baseStamp(item);
    const bool followUp = reopenedAfterReply(item);
    if (nonEmpty(item.detail)) thread.push_back(legacy("legacy-detail", "claude", *item.detail, base));
    if (nonEmpty(item.note) && !followUp) thread.push_back(legacy("legacy-note", "claude", *item.note, base));
    if (nonEmpty(item.reply)) {
        thread.push_back(legacy("legacy-reply", "velmo", *item.reply, item.repliedAt ? item.repliedAt : item.updatedAt));
    }
    if (nonEmpty(item.note) && followUp) thread.push_back(legacy("legacy-followup", "claude", *item.note, item.reopenedAt));
    return thread;
}

// Earlier instants first; equal instants, and messages whose time does not parse, keep their
// positions. That comparison is not a strict order once untimed messages mix with timed ones,
// so a plain insertion sort applies it: stable and well-defined for any comparison.
void sortByTime(std::vector<BoardMessage>& messages) {
    std::vector<std::pair<std::size_t, BoardMessage>> ordered;
    for (std::size_t i = 0; i < messages.size(); ++i) ordered.emplace_back(i, std::move(messages[i]));
    const auto before = [](const std::pair<std::size_t, BoardMessage>& a, const std::pair<std::size_t, BoardMessage>& b) {
        const auto ta = a.second.date();
        const auto tb = b.second.date();
        if (ta && tb && *ta != *tb) return *ta < *tb;
        return a.first < b.first;
    };
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        for (std::size_t j = i; j > 0 && before(ordered[j], ordered[j - 1]); --j) std::swap(ordered[j], ordered[j - 1]);
    }
    messages.clear();
    for (auto& entry : ordered) messages.push_back(std::move(entry.second));
}

}  // namespace

std::vector<BoardMessage> BoardItem::threadOf(const BoardItem& item, std::vector<BoardMessage> stored) {
    if (stored.empty()) return flatThread(item);
    if (nonEmpty(item.detail)) {
        for (auto& message : stored) {
            if (message.id == "legacy-detail") message.text = *item.detail;
        }
    }
    if (nonEmpty(item.reply)) {
        const bool said = std::any_of(stored.begin(), stored.end(), [&](const BoardMessage& message) {
            return message.isVelmo() && (message.text == *item.reply || message.summary() == *item.reply);
        });
        if (!said) stored.push_back(legacy("legacy-reply-" + item.repliedAt.value_or(""), "velmo", *item.reply, item.repliedAt));
    }
    if (nonEmpty(item.note) && nonEmpty(item.reopenedAt)) {
        const bool said = std::any_of(stored.begin(), stored.end(), [&](const BoardMessage& message) {
            return !message.isVelmo() && message.text == *item.note;
        });
        if (!said && !claudeSpokeAtReopen(*item.reopenedAt, stored)) {
            stored.push_back(legacy("legacy-followup-" + *item.reopenedAt, "claude", *item.note, item.reopenedAt));
        }
    }
    sortByTime(stored);
    return stored;
}

bool BoardItem::claudeSpokeAtReopen(const std::string& stamp, const std::vector<BoardMessage>& messages) {
    const auto reopened = ISO8601::date(stamp);
    if (!reopened) return false;
    for (const auto& message : messages) {
        if (message.isVelmo() || message.isNelka()) continue;
        const auto sent = message.date();
        if (!sent) continue;
        const double seconds = platform::secondsBetween(*reopened, *sent);
        if (seconds >= -0.1 && seconds <= 2) return true;
    }
    return false;
}

}  // namespace OstrelCore
