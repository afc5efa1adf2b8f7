#include "OstrelCore/OverviewBlock.h"

#include "OstrelCore/JSONValue.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <functional>

namespace OstrelCore {

using platform::Json;

namespace {

const Json* memberOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Lenient rules: a member of the wrong type reads as absent (or the stated default).
std::optional<std::string> text(const Json& object, const char* key) { return BKey::s(object, key); }

std::optional<double> number(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

bool flag(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<MissionTone> tone(const Json& object, const char* key) {
    const auto raw = text(object, key);
    return raw ? missionToneFromString(*raw) : std::nullopt;
}

// Every entry a text, or no list at all.
std::vector<std::string> textList(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    std::vector<std::string> list;
    if (!value || !value->is_array()) return list;
    for (const auto& entry : *value) {
        if (!entry.is_string()) return {};
        list.push_back(entry.get<std::string>());
    }
    return list;
}

template <class T>
std::vector<T> lossyList(const Json& object, const char* key, const std::function<std::optional<T>(const Json&)>& read) {
    const Json* value = memberOf(object, key);
    std::vector<T> list;
    if (!value || !value->is_array()) return list;
    for (const auto& entry : *value) {
        if (auto element = read(entry)) list.push_back(std::move(*element));
    }
    return list;
}

// A strict element: required members present with their type, optional members of their type
// when present and not null. Any violation fails the element.
class Strict {
public:
    explicit Strict(const Json& object) : object_(object), ok_(object.is_object()) {}
    bool ok() const { return ok_; }

    std::string requiredText(const char* key) {
        const Json* value = member(key);
        if (!value || !value->is_string()) return fail<std::string>();
        return value->get<std::string>();
    }
    double requiredNumber(const char* key) {
        const Json* value = member(key);
        if (!value || !value->is_number()) return fail<double>();
        return value->get<double>();
    }
    std::optional<std::string> optionalText(const char* key) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) return fail<std::optional<std::string>>();
        return value->get<std::string>();
    }
    std::optional<bool> optionalFlag(const char* key) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) return fail<std::optional<bool>>();
        return value->get<bool>();
    }
    std::optional<MissionTone> optionalTone(const char* key) {
        const auto raw = optionalText(key);
        if (!raw) return std::nullopt;
        const auto known = missionToneFromString(*raw);
        if (!known) return fail<std::optional<MissionTone>>();
        return known;
    }

private:
    const Json* member(const char* key) const { return ok_ ? memberOf(object_, key) : nullptr; }
    template <class T>
    T fail() {
        ok_ = false;
        return T{};
    }

    const Json& object_;
    bool ok_;
};

std::optional<OverviewSeries> readSeries(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    OverviewSeries series;
    series.name = text(json, "name").value_or("");
    if (const Json* points = memberOf(json, "points"); points && points->is_array()) {
        bool shaped = true;
        for (const auto& point : *points) {
            shaped = point.is_array() && std::all_of(point.begin(), point.end(), [](const Json& n) { return n.is_number(); });
            if (!shaped) break;
        }
        if (shaped) {
            for (const auto& point : *points) {
                if (point.size() != 2) continue;
                const double x = point[0].get<double>();
                const double y = point[1].get<double>();
                if (std::isfinite(x) && std::isfinite(y)) series.points.push_back({x, y});
            }
        }
    }
    series.role = text(json, "role");
    series.style = text(json, "style");
    return series;
}

std::optional<OverviewMarker> readMarker(const Json& json) {
    Strict strict(json);
    OverviewMarker marker{strict.requiredNumber("x"), strict.requiredText("label")};
    if (!strict.ok()) return std::nullopt;
    return marker;
}

std::optional<OverviewTarget> readTarget(const Json& json) {
    Strict strict(json);
    OverviewTarget target{strict.requiredNumber("y"), strict.optionalText("label")};
    if (!strict.ok()) return std::nullopt;
    return target;
}

std::optional<OverviewBar> readBar(const Json& json) {
    Strict strict(json);
    OverviewBar bar;
    bar.label = strict.requiredText("label");
    bar.value = strict.requiredNumber("value");
    bar.display = strict.optionalText("display");
    bar.tone = strict.optionalTone("tone");
    bar.open = strict.optionalFlag("open");
    if (!strict.ok()) return std::nullopt;
    return bar;
}

std::optional<OverviewProgressStep> readProgressStep(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    OverviewProgressStep step;
    step.name = text(json, "name").value_or("");
    step.state = text(json, "state").value_or("pending");
    step.detail = text(json, "detail");
    return step;
}

std::optional<OverviewRowAction> readRowAction(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    OverviewRowAction action;
    action.label = text(json, "label").value_or("");
    action.style = text(json, "style").value_or("secondary");
    action.op = text(json, "op");
    return action;
}

std::optional<OverviewRow> readRow(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    OverviewRow row;
    row.cells = textList(json, "cells");
    row.tone = tone(json, "tone");
    row.id = text(json, "id");
    row.detail = text(json, "detail");
    if (row.id) {
        if (const Json* single = memberOf(json, "action")) {
            auto action = readRowAction(*single);
            if (action && !action->label.empty()) row.action = std::move(action);
        }
        std::vector<OverviewRowAction> actions;
        if (const Json* list = memberOf(json, "actions"); list && list->is_array()) {
            for (const auto& entry : *list) {
                if (!entry.is_object()) {
                    actions.clear();
                    break;
                }
                auto action = readRowAction(entry);
                if (!action->label.empty()) actions.push_back(std::move(*action));
            }
        }
        if (!actions.empty()) {
            if (!row.action) row.action = actions.front();
            row.actions = std::move(actions);
        } else if (row.action) {
            row.actions = {*row.action};
        }
    }
    row.checkFirst = flag(json, "checkFirst");
    row.state = text(json, "state");
    row.amount = number(json, "amount");
    row.why = text(json, "why");
    return row;
}

std::optional<OverviewListItem> readListItem(const Json& json) {
    Strict strict(json);
    OverviewListItem item;
    item.text = strict.requiredText("text");
    item.value = strict.optionalText("value");
    item.tone = strict.optionalTone("tone");
    if (!strict.ok()) return std::nullopt;
    return item;
}

std::optional<OverviewFunnelStep> readFunnelStep(const Json& json) {
    Strict strict(json);
    OverviewFunnelStep step;
    step.label = strict.requiredText("label");
    step.value = strict.requiredNumber("value");
    step.display = strict.optionalText("display");
    if (!strict.ok()) return std::nullopt;
    return step;
}

std::optional<OverviewAction> readAction(const Json& json) {
    Strict strict(json);
    OverviewAction action;
    action.label = strict.requiredText("label");
    action.kind = strict.requiredText("kind");
    action.messageId = strict.optionalText("messageId");
    action.choice = strict.optionalText("choice");
    action.tab = strict.optionalText("tab");
    if (!strict.ok()) return std::nullopt;
    return action;
}

OverviewBlock::Metric readMetric(const Json& json) {
    OverviewBlock::Metric metric;
    metric.value = text(json, "value").value_or("");
    metric.label = text(json, "label");
    metric.target = text(json, "target");
    metric.delta = text(json, "delta");
    metric.trend = text(json, "trend");
    metric.number = number(json, "number");
    metric.unit = text(json, "unit");
    metric.currency = text(json, "currency");
    metric.deltaValue = number(json, "deltaValue");
    metric.deltaUnit = text(json, "deltaUnit");
    metric.targetValue = number(json, "targetValue");
    metric.direction = text(json, "direction");
    metric.compare = text(json, "compare");
    return metric;
}

OverviewBlock::Line readLine(const Json& json) {
    OverviewBlock::Line line;
    line.unit = text(json, "unit");
    line.series = lossyList<OverviewSeries>(json, "series", readSeries);
    line.markers = lossyList<OverviewMarker>(json, "markers", readMarker);
    if (const Json* target = memberOf(json, "target")) line.target = readTarget(*target);
    line.xMax = number(json, "xMax");
    line.xLabel = text(json, "xLabel");
    line.now = number(json, "now");
    line.yMin = number(json, "yMin");
    line.yMax = number(json, "yMax");
    line.invertY = flag(json, "invertY");
    return line;
}

OverviewBlock::Table readTable(const Json& json) {
    OverviewBlock::Table table;
    table.columns = textList(json, "columns");
    table.align = textList(json, "align");
    table.rows = lossyList<OverviewRow>(json, "rows", readRow);
    table.currency = text(json, "currency");
    table.id = text(json, "id");
    return table;
}

OverviewBlock::Progress readProgress(const Json& json) {
    OverviewBlock::Progress progress;
    progress.label = text(json, "label");
    progress.value = number(json, "value").value_or(0);
    progress.total = number(json, "total").value_or(0);
    progress.display = text(json, "display");
    progress.steps = lossyList<OverviewProgressStep>(json, "steps", readProgressStep);
    progress.startedAt = text(json, "startedAt");
    progress.eta = text(json, "eta");
    progress.note = text(json, "note");
    return progress;
}

std::size_t characters(const std::string& text) { return platform::characterCount(text); }

// Collects messages in order, each once.
class Problems {
public:
    void add(bool failed, const std::string& message) {
        if (failed && std::find(list_.begin(), list_.end(), message) == list_.end()) list_.push_back(message);
    }
    std::vector<std::string> take() { return std::move(list_); }

private:
    std::vector<std::string> list_;
};

std::vector<std::string> metricProblems(const OverviewBlock::Metric& metric) {
    Problems problems;
    problems.add(metric.value.empty(), "metric needs a value");
    problems.add(characters(metric.value) > 24, "value longer than 24");
    problems.add(metric.label && characters(*metric.label) > 80, "label longer than 80");
    problems.add(metric.title && characters(*metric.title) > 60, "title longer than 60");
    return problems.take();
}

std::vector<std::string> lineProblems(const OverviewBlock::Line& line) {
    Problems problems;
    problems.add(line.series.empty() || line.series.size() > 4, "line needs 1–4 series");
    problems.add(std::any_of(line.series.begin(), line.series.end(),
                             [](const auto& s) { return s.points.empty() || s.points.size() > 120; }),
                 "each series needs 1–120 points");
    problems.add(line.markers.size() > 10, "too many markers");
    problems.add(std::any_of(line.markers.begin(), line.markers.end(),
                             [](const auto& m) { return characters(m.label) > 12; }),
                 "marker label too long");
    return problems.take();
}

std::vector<std::string> barsProblems(const OverviewBlock::Bars& bars) {
    Problems problems;
    problems.add(bars.bars.empty() || bars.bars.size() > 12, "bars needs 1–12 bars");
    problems.add(std::any_of(bars.bars.begin(), bars.bars.end(),
                             [](const auto& b) { return !std::isfinite(b.value) || b.value < 0; }),
                 "bar values must be ≥ 0");
    return problems.take();
}

std::vector<std::string> tableProblems(const OverviewBlock::Table& table) {
    Problems problems;
    const auto& rows = table.rows;
    problems.add(rows.empty() || rows.size() > 12, "table needs 1–12 rows");
    problems.add(table.columns.size() > 5 || std::any_of(rows.begin(), rows.end(), [](const auto& r) {
                     return r.cells.empty() || r.cells.size() > 5;
                 }),
                 "at most 5 columns");
    problems.add(!table.columns.empty() && std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
                     return r.cells.size() != table.columns.size();
                 }),
                 "every row needs one cell per column");
    problems.add(std::any_of(rows.begin(), rows.end(),
                             [](const auto& r) {
                                 return std::any_of(r.cells.begin(), r.cells.end(),
                                                    [](const auto& c) { return characters(c) > 60; });
                             }),
                 "cell longer than 60");
    problems.add(std::any_of(rows.begin(), rows.end(),
                             [](const auto& r) {
                                 return (r.detail && characters(*r.detail) > 600) ||
                                        (r.action && characters(r.action->label) > 20);
                             }),
                 "row detail or action too long");
    return problems.take();
}

std::vector<std::string> otherProblems(const OverviewBlock::Content& content) {
    Problems problems;
    if (const auto* progress = std::get_if<OverviewBlock::Progress>(&content)) {
        problems.add(!(progress->total > 0) || progress->value < 0, "progress needs total > 0 and value ≥ 0");
    } else if (const auto* list = std::get_if<OverviewBlock::List>(&content)) {
        problems.add(list->items.empty() || list->items.size() > 10, "list needs 1–10 items");
    } else if (const auto* funnel = std::get_if<OverviewBlock::Funnel>(&content)) {
        problems.add(funnel->steps.size() < 2 || funnel->steps.size() > 6, "funnel needs 2–6 steps");
    } else if (const auto* text = std::get_if<OverviewBlock::Text>(&content)) {
        problems.add(text->text.empty(), "text is empty");
        problems.add(characters(text->text) > 600, "text longer than 600");
    } else if (const auto* callout = std::get_if<OverviewBlock::Callout>(&content)) {
        problems.add(callout->title.empty(), "callout needs a title");
        problems.add(callout->actions.size() > 2, "at most 2 actions");
        problems.add(callout->text && characters(*callout->text) > 300, "text longer than 300");
    } else if (const auto* widget = std::get_if<ChatWidget>(&content)) {
        return widget->problems();
    } else if (const auto* unknown = std::get_if<OverviewBlock::Unknown>(&content)) {
        problems.add(true, "unknown block type " + (unknown->type.empty() ? std::string("(none)") : unknown->type));
    }
    return problems.take();
}

}  // namespace

bool OverviewRow::isMoney() const {
    return amount && id && std::any_of(actions.begin(), actions.end(), [](const auto& a) { return a.op == "approve"; });
}

bool OverviewRow::isReadyMoney() const {
    if (!isMoney()) return false;
    const std::string current = state.value_or("");
    return current != "sent" && current != "refused" && current != "changed" && current != "working";
}

std::optional<OverviewRowAction> OverviewRow::compactAction() const {
    if (checkFirst || actions.size() != 1) return std::nullopt;
    return actions.front();
}

bool OverviewRow::isWorking() const {
    if (state) return *state == "working";
    return statusLooksWorking(cells.empty() ? std::string() : cells.back());
}

std::optional<OverviewRowAction> OverviewRow::actionFor(const std::optional<std::string>& op) const {
    if (op && !op->empty()) {
        const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.op == op; });
        if (found == actions.end()) return std::nullopt;
        return *found;
    }
    if (actions.empty()) return std::nullopt;
    return actions.front();
}

bool OverviewRow::statusLooksWorking(std::string_view status) {
    std::string text = platform::trimWhitespaceAndNewlines(status);
    if (platform::endsWith(text, "…")) {
        text.resize(text.size() - std::string_view("…").size());
    } else if (platform::endsWith(text, "...")) {
        text.resize(text.size() - 3);
    } else {
        return false;
    }
    text = platform::trimHorizontalWhitespace(text);
    // A byte below 0x80 is a whole scalar, so the run of ASCII letters can be read bytewise.
    std::size_t start = text.size();
    while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1])) &&
           static_cast<unsigned char>(text[start - 1]) < 0x80) {
        --start;
    }
    std::string word = text.substr(start);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word.size() > 4 && platform::endsWith(word, "ing") && !platform::endsWith(word, "thing");
}

WidgetV2::Kpi OverviewBlock::Metric::kpi() const {
    WidgetV2::Kpi kpi;
    kpi.id = "metric";
    kpi.label = label.value_or(title.value_or(""));
    kpi.value = number;
    kpi.unit = unit.value_or("count");
    kpi.currency = currency;
    kpi.delta = deltaValue;
    kpi.deltaUnit = deltaUnit;
    kpi.direction = direction;
    kpi.target = targetValue;
    return kpi;
}

std::string OverviewBlock::Table::blockKey() const { return id ? *id : std::to_string(index); }

bool OverviewBlock::Progress::failed() const {
    return std::any_of(steps.begin(), steps.end(), [](const auto& step) { return step.state == "failed"; });
}

std::optional<OverviewBlock> OverviewBlock::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const std::string type = text(json, "type").value_or("");
    const auto title = text(json, "title");
    const auto blockTone = tone(json, "tone");

    OverviewBlock block;
    if (type == "metric") {
        auto metric = readMetric(json);
        metric.title = title;
        metric.tone = blockTone;
        block.content = std::move(metric);
    } else if (type == "line") {
        auto line = readLine(json);
        line.title = title;
        block.content = std::move(line);
    } else if (type == "bars") {
        OverviewBlock::Bars bars;
        bars.title = title;
        bars.unit = text(json, "unit");
        bars.max = number(json, "max");
        bars.bars = lossyList<OverviewBar>(json, "bars", readBar);
        block.content = std::move(bars);
    } else if (type == "table") {
        auto table = readTable(json);
        table.title = title;
        block.content = std::move(table);
    } else if (type == "progress") {
        auto progress = readProgress(json);
        progress.title = title;
        progress.tone = blockTone;
        block.content = std::move(progress);
    } else if (type == "list") {
        OverviewBlock::List list;
        list.title = title;
        list.numbered = flag(json, "numbered");
        list.items = lossyList<OverviewListItem>(json, "items", readListItem);
        block.content = std::move(list);
    } else if (type == "funnel") {
        OverviewBlock::Funnel funnel;
        funnel.title = title;
        funnel.steps = lossyList<OverviewFunnelStep>(json, "steps", readFunnelStep);
        block.content = std::move(funnel);
    } else if (type == "text") {
        block.content = OverviewBlock::Text{title, text(json, "text").value_or("")};
    } else if (type == "callout") {
        OverviewBlock::Callout callout;
        callout.title = title.value_or("");
        callout.text = text(json, "text");
        callout.tone = blockTone.value_or(MissionTone::Info);
        callout.actions = lossyList<OverviewAction>(json, "actions", readAction);
        block.content = std::move(callout);
    } else if (widgetKindFromString(type)) {
        if (auto widget = ChatWidget::fromJson(JSONValue(json))) {
            block.content = std::move(*widget);
        } else {
            block.content = Unknown{type};
        }
    } else {
        block.content = Unknown{type};
    }
    return block;
}

std::vector<std::string> OverviewBlock::problems() const {
    if (const auto* metric = as<Metric>()) return metricProblems(*metric);
    if (const auto* line = as<Line>()) return lineProblems(*line);
    if (const auto* bars = as<Bars>()) return barsProblems(*bars);
    if (const auto* table = as<Table>()) return tableProblems(*table);
    return otherProblems(content);
}

}  // namespace OstrelCore
