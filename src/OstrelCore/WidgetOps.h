#pragma once
// What a tap on a widget card means for the card as it now stands: the words posted in the
// person's name and what goes with them (closing the topic, staying quiet, taking back the last
// tap, waking the topic later, asking for a signature). A tap that does not fit the card gives
// nothing and the caller posts nothing. Pure functions: no clock, no files.
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/JSONValue.h"
#include "OstrelCore/WidgetV2.h"

#include <optional>
#include <string>

namespace OstrelCore {

// One tap of the person on a widget, as the thread recorded it.
struct WidgetTap {
    std::string target;               // empty for the card as a whole
    std::string action;
    std::optional<JSONValue> value;
    std::optional<std::string> at;    // the time of the message that carries it, as stored
    bool operator==(const WidgetTap&) const = default;
};

// A request to wake the topic later; `at` is kept as the widget wrote it.
struct WidgetWakeRequest {
    std::string at;
    std::optional<std::string> label;
    bool operator==(const WidgetWakeRequest&) const = default;
};

namespace WidgetOps {

struct Found {
    std::string label;  // what the person pressed, recorded with the operation
    std::string text;   // the message posted in the person's name
    bool closes = false;
    bool quiet = false;     // recorded only: the topic's turn, reply and status stay
    bool withdraw = false;  // takes back the person's last tap on this card
    std::optional<WidgetWakeRequest> wake;
    std::optional<std::string> signs;  // the exact text a signature must cover first
    bool operator==(const Found&) const = default;
};

// Whether a tap stays valid after the card's revision moved on. `type` is the block's type.
bool revExempt(const std::string& type, const std::optional<std::string>& target, const std::string& action);

std::optional<Found> resolve(const ChatWidget& widget, const std::optional<std::string>& target,
                             const std::string& action, const std::optional<JSONValue>& value);

// Empty for an absent or empty text, else " · “text”".
std::string quoteSuffix(const std::optional<std::string>& text);

}  // namespace WidgetOps

namespace WidgetV2Ops {

std::optional<WidgetOps::Found> resolve(const WidgetV2& widget, const std::optional<std::string>& target,
                                        const std::string& action, const std::optional<JSONValue>& value);

}  // namespace WidgetV2Ops

}  // namespace OstrelCore
