#pragma once
// One proposed change to one standing rule of a background agent, as a "rule_change" block
// carries it.
#include "OstrelCore/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OstrelCore {

struct RuleChange {
    static constexpr std::size_t maxText = 300;  // characters of `newText`
    static constexpr std::size_t maxWhy = 200;

    std::string agentId;
    std::string opRaw;     // "edit", "add", "delete"; any other text kept
    std::string stateRaw;  // "pending", "applied", "declined"; any other text kept
    std::optional<std::string> ruleId;
    std::optional<std::int64_t> index;  // 1 to 9999
    std::optional<std::string> now;
    std::optional<std::string> newText;  // the block's "new"
    std::optional<std::string> why;

    // Absent when the value is not an object, "agentId" or "op" is missing or blank, or the
    // operation lacks what it needs ("delete" a rule id, "add" a new text, "edit" both).
    static std::optional<RuleChange> fromJson(const JSONValue& json);

    std::string title() const;
    std::string text() const;

    bool operator==(const RuleChange&) const = default;
};

}  // namespace OstrelCore
