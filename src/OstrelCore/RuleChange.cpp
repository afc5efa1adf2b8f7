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

std::string toString(RuleChange::Op op) {
    switch (op) {
        case RuleChange::Op::edit: return "edit";
        case RuleChange::Op::add: return "add";
        case RuleChange::Op::delete_: return "delete";
    }
    return "edit";
}

std::string toString(RuleChange::State state) {
    switch (state) {
        case RuleChange::State::pending: return "pending";
        case RuleChange::State::applied: return "applied";
        case RuleChange::State::declined: return "declined";
    }
    return "pending";
}

std::optional<RuleChange::Op> ruleChangeOpFromString(std::string_view text) {
    if (text == "edit") return RuleChange::Op::edit;
    if (text == "add") return RuleChange::Op::add;
    if (text == "delete") return RuleChange::Op::delete_;
    return std::nullopt;
}

std::optional<RuleChange::State> ruleChangeStateFromString(std::string_view text) {
    if (text == "pending") return RuleChange::State::pending;
    if (text == "applied") return RuleChange::State::applied;
    if (text == "declined") return RuleChange::State::declined;
    return std::nullopt;
}

RuleChange RuleChange::make(std::string agentId, Op op, State state, std::optional<std::string> ruleId,
                            std::optional<std::int64_t> index, std::optional<std::string> now,
                            std::optional<std::string> newText, std::optional<std::string> why) {
    return RuleChange{std::move(agentId), toString(op),      toString(state),    std::move(ruleId),
                      index,              std::move(now),    std::move(newText), std::move(why)};
}

std::optional<RuleChange::Op> RuleChange::op() const { return ruleChangeOpFromString(opRaw); }
std::optional<RuleChange::State> RuleChange::state() const { return ruleChangeStateFromString(stateRaw); }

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

RuleChangeView RuleChangeView::derive(const RuleChange& change, const std::vector<WidgetTap>& taps) {
    RuleChangeView view{Phase::pending, change.newText, std::nullopt};
    const auto state = change.state();
    if (!change.op() || !state) {
        view.phase = Phase::readOnly;
        return view;
    }
    if (*state == RuleChange::State::applied) {
        view.phase = Phase::applied;
        return view;
    }
    if (*state == RuleChange::State::declined) {
        view.phase = Phase::declined;
        return view;
    }
    for (const auto& tap : WidgetState::kept(taps)) {
        if (tap.action == edit) {
            if (!tap.value) continue;
            const auto text = (*tap.value)["text"];
            // str() answers only for a text that is not blank once trimmed; the text itself is
            // kept exactly as the person typed it.
            if (text && text->str()) view.newText = *text->str();
        } else if (tap.action == apply) {
            view.phase = Phase::applying;
            view.tappedAt = tap.at;
        } else if (tap.action == decline) {
            view.phase = Phase::declined;
            view.tappedAt = tap.at;
        }
    }
    return view;
}

BlockOp RuleChangeView::op(const std::string& action, const std::string& topic, const std::string& message,
                           const std::string& block, const std::optional<std::string>& text,
                           const std::optional<std::string>& rev) {
    BlockOp op;
    op.surface = "message";
    op.topic = topic;
    op.of = message;
    op.block = block;
    op.rev = rev;
    op.action = action;
    if (text) op.value = JSONValue(platform::Json{{"text", *text}});
    op.label = action == apply ? "Apply" : action == decline ? "Decline" : "Edit";
    return op;
}

}  // namespace OstrelCore
