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

    // A batch of payments, read on demand from the block object.
    struct Batch {
        struct Row {
            std::string id;
            std::string who;
            std::optional<std::string> what;
            double amount = 0;
            bool on = true;
            std::optional<std::string> why;
            std::optional<std::string> state;
            std::optional<std::string> reason;
            // Switched on, or off without a reason and so still offered.
            bool isReady() const { return on || !why; }
            bool operator==(const Row&) const = default;
        };
        std::string currency = "USD";
        std::vector<Row> rows;
        std::string approveLabel = "Approve {n}";

        // Rows lacking an id, a who or a numeric amount are left out.
        static Batch read(const JSONValue& object);
        // The named rows' amounts in whole cents (halves away from zero), summed; a repeated id
        // counts once. Not a number when the cents do not fit 64 bits.
        double total(const std::vector<std::string>& ids) const;
        // The approve label with every "{n}" replaced by the count.
        std::string label(std::int64_t count) const;
        bool operator==(const Batch&) const = default;
    };
    // The batch body; absent for every other kind.
    std::optional<Batch> batch() const;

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
