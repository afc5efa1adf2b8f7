#include "OstrelCore/RuleChange.h"

#include "platform/Text.h"

#include <cmath>

namespace OstrelCore {

namespace {

// A text member trimmed of white space and line breaks; blank or of another type reads absent.
std::optional<std::string> trimmedText(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    if (!member || member->kind() != JSONValue::Kind::String) return std::nullopt;
    auto text = platform::trimWhitespaceAndNewlines(member->json().get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<RuleChange> RuleChange::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    RuleChange change;
    auto agentId = trimmedText(json, "agentId");
    auto op = trimmedText(json, "op");
    if (!agentId || !op) return std::nullopt;
    change.agentId = *agentId;
    change.opRaw = *op;
    if (const auto index = json["index"]) {
        if (const auto number = index->dbl(); number && *number >= 1 && *number < 10000 && std::trunc(*number) == *number) {
            change.index = static_cast<std::int64_t>(*number);
        }
    }
    change.stateRaw = trimmedText(json, "state").value_or("pending");
    change.ruleId = trimmedText(json, "ruleId");
    change.now = trimmedText(json, "now");
    if (auto text = trimmedText(json, "new")) change.newText = platform::prefixCharacters(*text, maxText);
    if (auto why = trimmedText(json, "why")) change.why = platform::prefixCharacters(*why, maxWhy);

    if (change.opRaw == "delete" && !change.ruleId) return std::nullopt;
    if (change.opRaw == "add" && !change.newText) return std::nullopt;
    if (change.opRaw == "edit" && (!change.ruleId || !change.newText)) return std::nullopt;
    return change;
}

std::string RuleChange::title() const {
    const std::string suffix = index ? " " + std::to_string(*index) : "";
    if (opRaw == "edit") return "Change rule" + suffix;
    if (opRaw == "add") return "New rule";
    if (opRaw == "delete") return "Remove rule" + suffix;
    return "Rule change";
}

std::string RuleChange::text() const {
    std::string text = title();
    if (now) text += "\nNow: " + *now;
    if (newText) text += "\nNew: " + *newText;
    return text;
}

}  // namespace OstrelCore
