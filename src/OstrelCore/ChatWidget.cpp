#include "OstrelCore/ChatWidget.h"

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

}  // namespace OstrelCore
