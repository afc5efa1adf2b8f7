#include "ListenerCore/TopicActivity.h"

#include "platform/Text.h"

namespace ListenerCore {

std::string toString(ReceiptLevel level) {
    switch (level) {
        case ReceiptLevel::sent: return "sent";
        case ReceiptLevel::received: return "received";
        case ReceiptLevel::read: return "read";
    }
    return "sent";
}

std::optional<ReceiptLevel> receiptLevelFromString(std::string_view raw) {
    for (const auto level : {ReceiptLevel::sent, ReceiptLevel::received, ReceiptLevel::read}) {
        if (toString(level) == raw) return level;
    }
    return std::nullopt;
}

std::string label(ReceiptLevel level) {
    switch (level) {
        case ReceiptLevel::sent: return "Sent";
        case ReceiptLevel::received: return "Received";
        case ReceiptLevel::read: return "Read by Claude";
    }
    return "Sent";
}

std::optional<TopicActivity> TopicActivity::resolve(const Facts& facts) {
    if (facts.isDone) {
        if (facts.unanswered) return receipt(*facts.unanswered);
        return std::nullopt;
    }
    const auto& work = facts.work;
    // Run lines, context restarts and Codex work show even while the listener is off.
    if (work && (work->isRunLine() || work->isCompacting() || platform::startsWith(work->who, "codex"))) {
        return working(*work);
    }
    if (facts.listenerOff && !facts.turnAlive && (facts.unanswered || work)) return notListening();
    if (work) return working(*work);
    if (facts.unanswered) return receipt(*facts.unanswered);
    return std::nullopt;
}

bool TopicActivity::listenerOff(bool notListening, const std::optional<platform::TimePoint>& since,
                                platform::TimePoint now) {
    if (!notListening) return false;
    return !since || platform::secondsBetween(*since, now) >= 20;
}

std::string TopicActivity::label() const {
    if (const auto* level = std::get_if<ReceiptLevel>(&value)) return ListenerCore::label(*level);
    if (const auto* entry = std::get_if<WorkEntry>(&value)) {
        return entry->isCompacting() ? std::string(WorkEntry::compactingText) : "Working";
    }
    return "Claude isn\u2019t listening";
}

std::optional<std::string> TopicActivity::detail() const {
    const auto* entry = std::get_if<WorkEntry>(&value);
    if (!entry || entry->isCompacting()) return std::nullopt;
    auto text = entry->detail();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string TopicActivity::text() const {
    const auto first = label();
    const auto second = detail().value_or("");
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + " \u00B7 " + second;
}

std::optional<WorkEntry> TopicActivity::work() const {
    if (const auto* entry = std::get_if<WorkEntry>(&value)) return *entry;
    return std::nullopt;
}

}  // namespace ListenerCore
