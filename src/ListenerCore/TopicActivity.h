#pragma once
// The one short line a topic shows about what is happening in it right now: how far the person's
// message has got, the work a session reports, or that Claude is not listening.
#include "ListenerCore/WorkEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ListenerCore {

enum class ReceiptLevel { sent, received, read };
std::string toString(ReceiptLevel level);
// Exactly "sent", "received" or "read"; any other text (other letter cases included) is absent.
std::optional<ReceiptLevel> receiptLevelFromString(std::string_view raw);
// "Sent", "Received", "Read by Claude".
std::string label(ReceiptLevel level);

struct TopicActivity {
    struct NotListening {
        bool operator==(const NotListening&) const = default;
    };
    std::variant<ReceiptLevel, WorkEntry, NotListening> value;

    static TopicActivity receipt(ReceiptLevel level) { return {level}; }
    static TopicActivity working(WorkEntry entry) { return {std::move(entry)}; }
    static TopicActivity notListening() { return {NotListening{}}; }

    // What the caller knows about the topic.
    struct Facts {
        bool isDone = false;
        std::optional<ReceiptLevel> unanswered = std::nullopt;  // the person's newest waiting message
        std::optional<WorkEntry> work = std::nullopt;           // the topic's entry of WorkFile::byTopic
        bool listenerOff = false;
        bool turnAlive = false;  // a turn for this topic is known to be running
    };
    // The one line for the topic, or absent when it has nothing to say.
    static std::optional<TopicActivity> resolve(const Facts& facts);
    // Whether a not-listening listener counts as off: once it has been so for 20 seconds, or
    // when the time it stopped is unknown. The caller passes its status's state and since.
    static bool listenerOff(bool notListening, const std::optional<platform::TimePoint>& since,
                            platform::TimePoint now);

    std::string label() const;
    std::optional<std::string> detail() const;
    std::string text() const;
    std::optional<WorkEntry> work() const;

    bool operator==(const TopicActivity&) const = default;
};

}  // namespace ListenerCore
