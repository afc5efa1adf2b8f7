#pragma once
// A widget card never stores what the person did with it: every tap is a message of the person
// carrying a block operation, and the card's state is folded again from those messages whenever
// it is needed. Only what decisions and option lists show is folded so far (the picked answer,
// put off for later, asked for other options); taps on the other widget kinds are collected and
// kept but not yet folded.
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/JSONValue.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardMessage;

// One recorded tap on a widget or card.
struct WidgetTap {
    std::string target;  // the row or item tapped, may be empty
    std::string action;
    std::optional<JSONValue> value;
    std::optional<std::string> at;  // ISO-8601 time of the tap, never parsed here

    bool operator==(const WidgetTap&) const = default;
};

// One message of a thread as the tap rules read it.
struct ThreadEntry {
    bool his = false;  // the person sent it
    std::optional<BlockOp> op;
    std::optional<std::string> at;

    bool operator==(const ThreadEntry&) const = default;
};

struct WidgetState {
    std::optional<std::string> picked;    // the chosen answer or option
    std::optional<std::string> pickedAt;
    bool later = false;                   // a decision put off
    std::optional<std::string> laterAt;
    bool askedChanges = false;            // other options asked for

    // The person's taps on one block of one message, in thread order.
    static std::vector<WidgetTap> taps(const std::vector<ThreadEntry>& thread, const std::string& of,
                                       const std::string& block);
    static std::vector<WidgetTap> taps(const std::vector<BoardMessage>& messages, const std::string& of,
                                       const std::string& block);
    // A "withdraw" with an empty target takes back the last tap kept so far and is dropped.
    static std::vector<WidgetTap> kept(const std::vector<WidgetTap>& taps);
    // Folds the kept taps, in order, into the widget's state; later taps overwrite earlier ones.
    static WidgetState derive(const ChatWidget& widget, const std::vector<WidgetTap>& taps);

    bool operator==(const WidgetState&) const = default;
};

// One entry per message: the person's messages are those from "velmo".
std::vector<ThreadEntry> threadEntries(const std::vector<BoardMessage>& messages);

}  // namespace OstrelCore
