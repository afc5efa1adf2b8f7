#pragma once
// One proposed change to one standing rule of a background agent, as a "rule_change" block
// carries it, and the state of its card as the person's taps on it leave it.
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/JSONValue.h"
#include "OstrelCore/WidgetState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct RuleChange {
    static constexpr std::size_t maxText = 300;  // characters of `newText`
    static constexpr std::size_t maxWhy = 200;

    enum class Op { edit, add, delete_ };
    enum class State { pending, applied, declined };

    std::string agentId;
    std::string opRaw;     // "edit", "add", "delete"; any other text kept
    std::string stateRaw;  // "pending", "applied", "declined"; any other text kept
    std::optional<std::string> ruleId;
    std::optional<std::int64_t> index;  // 1 to 9999 when read from a block
    std::optional<std::string> now;
    std::optional<std::string> newText;  // the block's "new"
    std::optional<std::string> why;

    // Stores the values as given: nothing is trimmed, cut or checked.
    static RuleChange make(std::string agentId, Op op, State state = State::pending,
                           std::optional<std::string> ruleId = std::nullopt,
                           std::optional<std::int64_t> index = std::nullopt,
                           std::optional<std::string> now = std::nullopt,
                           std::optional<std::string> newText = std::nullopt,
                           std::optional<std::string> why = std::nullopt);

    // Absent when the value is not an object, "agentId" or "op" is missing or blank, or the
    // operation lacks what it needs ("delete" a rule id, "add" a new text, "edit" both). An
    // operation or state this version does not know is kept; its card is read-only.
    static std::optional<RuleChange> fromJson(const JSONValue& json);

    std::optional<Op> op() const;
    std::optional<State> state() const;
    bool readOnly() const { return !op() || !state(); }

    // The card's heading, and its plain text: the heading, then the current and the proposed
    // rule, one line each. The reason is not part of it.
    std::string title() const;
    std::string text() const;

    bool operator==(const RuleChange&) const = default;
};

std::string toString(RuleChange::Op op);
std::string toString(RuleChange::State state);
// Exact texts only.
std::optional<RuleChange::Op> ruleChangeOpFromString(std::string_view text);
std::optional<RuleChange::State> ruleChangeStateFromString(std::string_view text);

// What a rule-change card shows once the person's taps on it are folded in.
struct RuleChangeView {
    enum class Phase { pending, applying, applied, declined, readOnly };

    static constexpr const char* apply = "apply";
    static constexpr const char* decline = "decline";
    static constexpr const char* edit = "edit";

    Phase phase = Phase::pending;
    std::optional<std::string> newText;   // what applying would write: the last edit, else the proposal
    std::optional<std::string> tappedAt;  // when the Apply or Decline that set the phase was tapped

    // Taps are read only while the change is pending; a withdraw with an empty target takes back
    // the tap before it.
    static RuleChangeView derive(const RuleChange& change, const std::vector<WidgetTap>& taps);

    // The operation one tap on the card sends; the text travels as {"text": ...} unchanged.
    static BlockOp op(const std::string& action, const std::string& topic, const std::string& message,
                      const std::string& block, const std::optional<std::string>& text,
                      const std::optional<std::string>& rev);

    bool operator==(const RuleChangeView&) const = default;
};

}  // namespace OstrelCore
