#pragma once
// A first-generation interactive widget card inside a message block. Only its header is read
// into fields for now; the body stays the block's JSON object, which the widget cards read.
#include "OstrelCore/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

enum class WidgetKind { Decision, Options, Compare, Batch, OpenItems, Email, Link, Tryit, Agents };

// Exactly the nine raw texts: no trimming, no case folding.
std::optional<WidgetKind> widgetKindFromString(std::string_view text);
std::string toString(WidgetKind kind);

struct ChatWidget {
    WidgetKind kind = WidgetKind::Decision;
    std::string id;
    std::optional<std::string> title;
    std::int64_t revision = 0;
    std::optional<std::string> alt;
    std::optional<std::string> empty;
    std::optional<std::string> updatedAt;
    JSONValue raw;  // the whole block object the widget was read from

    // Absent unless the value is an object with at least one key, an exact kind text in "type"
    // and a non-blank "id".
    static std::optional<ChatWidget> fromJson(const JSONValue& json);

    // The validation of the widget's body is not built yet: no widget reports a problem.
    std::vector<std::string> problems() const { return {}; }

    bool operator==(const ChatWidget&) const = default;
};

// The widget's plain text. Until the bodies are read it is the bold title line and the alt text.
namespace WidgetText {
std::string text(const ChatWidget& widget);
}

// The widget's fingerprint. Until the bodies are read it covers the whole block object, so any
// change makes older taps stale: a tap is refused rather than applied to content it did not see.
namespace WidgetRev {
std::string string(const ChatWidget& widget);
}

}  // namespace OstrelCore
