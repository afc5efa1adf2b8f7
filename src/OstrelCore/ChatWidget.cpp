#include "OstrelCore/ChatWidget.h"

#include "OstrelCore/WidgetSigning.h"

#include <algorithm>
#include <limits>

namespace OstrelCore {

namespace {

struct KindText {
    WidgetKind kind;
    std::string_view text;
};

constexpr KindText kindTexts[] = {
    {WidgetKind::Decision, "decision"}, {WidgetKind::Options, "options"},      {WidgetKind::Compare, "compare"},
    {WidgetKind::Batch, "batch"},       {WidgetKind::OpenItems, "open_items"}, {WidgetKind::Email, "email"},
    {WidgetKind::Link, "link"},         {WidgetKind::Tryit, "tryit"},          {WidgetKind::Agents, "agents"},
};

std::optional<std::string> textAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->str() : std::nullopt;
}

}  // namespace

std::optional<WidgetKind> widgetKindFromString(std::string_view text) {
    for (const auto& entry : kindTexts) {
        if (entry.text == text) return entry.kind;
    }
    return std::nullopt;
}

std::string toString(WidgetKind kind) {
    for (const auto& entry : kindTexts) {
        if (entry.kind == kind) return std::string(entry.text);
    }
    return "decision";
}

std::optional<ChatWidget> ChatWidget::fromJson(const JSONValue& json) {
    if (!json.isObject() || json.json().empty()) return std::nullopt;
    const auto type = textAt(json, "type");
    if (!type) return std::nullopt;
    const auto kind = widgetKindFromString(*type);
    if (!kind) return std::nullopt;
    const auto id = textAt(json, "id");
    if (!id) return std::nullopt;

    ChatWidget widget;
    widget.kind = *kind;
    widget.id = *id;
    widget.title = textAt(json, "title");
    widget.alt = textAt(json, "alt");
    widget.empty = textAt(json, "empty");
    widget.updatedAt = textAt(json, "updatedAt");
    if (const auto revision = json["revision"]) widget.revision = revision->integer().value_or(0);
    widget.raw = json;
    return widget;
}

namespace WidgetText {

std::string text(const ChatWidget& widget) {
    std::string text;
    if (widget.title) text = "**" + *widget.title + "**";
    if (widget.alt) text += (text.empty() ? "" : "\n") + *widget.alt;
    return text;
}

}  // namespace WidgetText

namespace WidgetRev {

std::string string(const ChatWidget& widget) {
    return platform::writeJson(widget.raw.any(), platform::JsonLayout::Compact);
}

}  // namespace WidgetRev

ChatWidget::Batch ChatWidget::Batch::read(const JSONValue& object) {
    Batch batch;
    if (const auto currency = textAt(object, "currency")) batch.currency = *currency;
    if (const auto approve = object["approve"]) {
        if (const auto label = textAt(*approve, "label")) batch.approveLabel = *label;
    }
    const auto rows = object["rows"];
    for (const auto& entry : rows ? rows->items() : std::vector<JSONValue>{}) {
        auto id = textAt(entry, "id");
        auto who = textAt(entry, "who");
        const auto amount = entry["amount"];
        const auto value = amount ? amount->dbl() : std::nullopt;
        if (!id || !who || !value) continue;
        Row row;
        row.id = std::move(*id);
        row.who = std::move(*who);
        row.what = textAt(entry, "what");
        row.amount = *value;
        if (const auto on = entry["on"]) row.on = on->flag().value_or(true);
        row.why = textAt(entry, "why");
        row.state = textAt(entry, "state");
        row.reason = textAt(entry, "reason");
        batch.rows.push_back(std::move(row));
    }
    return batch;
}

double ChatWidget::Batch::total(const std::vector<std::string>& ids) const {
    std::vector<std::optional<double>> amounts;
    for (const auto& row : rows) {
        if (std::find(ids.begin(), ids.end(), row.id) != ids.end()) amounts.push_back(row.amount);
    }
    const auto cents = WidgetSigning::cents(amounts);
    return cents ? static_cast<double>(*cents) / 100.0 : std::numeric_limits<double>::quiet_NaN();
}

std::string ChatWidget::Batch::label(std::int64_t count) const {
    const std::string number = std::to_string(count);
    std::string out;
    std::size_t from = 0;
    for (auto at = approveLabel.find("{n}"); at != std::string::npos; at = approveLabel.find("{n}", from)) {
        out += approveLabel.substr(from, at - from) + number;
        from = at + 3;
    }
    return out + approveLabel.substr(from);
}

std::optional<ChatWidget::Batch> ChatWidget::batch() const {
    if (kind != WidgetKind::Batch) return std::nullopt;
    return Batch::read(raw);
}

}  // namespace OstrelCore
