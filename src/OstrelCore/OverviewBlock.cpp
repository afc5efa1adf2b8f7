#include "OstrelCore/OverviewBlock.h"

#include "OstrelCore/JSONValue.h"
#include "OstrelCore/MissionReaders.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>

namespace OstrelCore {

using platform::Json;

namespace {

// The points of a series: an array of arrays of numbers, or no points at all; of those, the pairs
// of two finite numbers, in order.
std::vector<std::array<double, 2>> readPoints(const Json& object) {
    std::vector<std::array<double, 2>> points;
    const auto found = object.find("points");
    if (found == object.end() || !found->is_array()) return points;
    for (const auto& point : *found) {
        if (!point.is_array() || !std::all_of(point.begin(), point.end(), [](const Json& n) { return n.is_number(); })) {
            return {};
        }
    }
    for (const auto& point : *found) {
        if (point.size() != 2) continue;
        const double x = point[0].get<double>();
        const double y = point[1].get<double>();
        if (std::isfinite(x) && std::isfinite(y)) points.push_back({x, y});
    }
    return points;
}

// A row's buttons. They are read only for a row with an id, since decisions name the row; a
// list with one element that is not an object gives no buttons, and unlabelled ones are dropped.
void readRowActions(const Json& object, OverviewRow& row) {
    if (!row.id) return;
    const LenientKeys keys(object);
    if (auto single = keys.nested<OverviewRowAction>("action"); single && !single->label.empty()) {
        row.action = std::move(single);
    }
    std::vector<OverviewRowAction> actions;
    if (const auto found = object.find("actions"); found != object.end() && found->is_array()) {
        for (const auto& element : *found) {
            auto action = OverviewRowAction::fromJson(element);
            if (!action) {
                actions.clear();
                break;
            }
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

OverviewBlock::Metric readMetric(const LenientKeys& keys) {
    OverviewBlock::Metric metric;
    metric.value = keys.str("value").value_or("");
    metric.label = keys.str("label");
    metric.target = keys.str("target");
    metric.delta = keys.str("delta");
    metric.trend = keys.str("trend");
    metric.number = keys.number("number");
    metric.unit = keys.str("unit");
    metric.currency = keys.str("currency");
    metric.deltaValue = keys.number("deltaValue");
    metric.deltaUnit = keys.str("deltaUnit");
    metric.targetValue = keys.number("targetValue");
    metric.direction = keys.str("direction");
    metric.compare = keys.str("compare");
    return metric;
}

OverviewBlock::Line readLine(const LenientKeys& keys) {
    OverviewBlock::Line line;
    line.unit = keys.str("unit");
    line.series = keys.list<OverviewSeries>("series");
    line.markers = keys.list<OverviewMarker>("markers");
    line.target = keys.nested<OverviewTarget>("target");
    line.xMax = keys.number("xMax");
    line.xLabel = keys.str("xLabel");
    line.now = keys.number("now");
    line.yMin = keys.number("yMin");
    line.yMax = keys.number("yMax");
    line.invertY = keys.flag("invertY");
    return line;
}

OverviewBlock::Table readTable(const LenientKeys& keys) {
    OverviewBlock::Table table;
    table.columns = keys.texts("columns");
    table.align = keys.texts("align");
    table.rows = keys.list<OverviewRow>("rows");
    table.currency = keys.str("currency");
    table.id = keys.str("id");
    return table;
}

OverviewBlock::Progress readProgress(const LenientKeys& keys) {
    OverviewBlock::Progress progress;
    progress.label = keys.str("label");
    progress.value = keys.number("value").value_or(0);
    progress.total = keys.number("total").value_or(0);
    progress.display = keys.str("display");
    progress.steps = keys.list<OverviewProgressStep>("steps");
    progress.startedAt = keys.str("startedAt");
    progress.eta = keys.str("eta");
    progress.note = keys.str("note");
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
    const auto isAsciiLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (start > 0 && isAsciiLetter(text[start - 1])) --start;
    std::string word = text.substr(start);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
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

std::optional<OverviewSeries> OverviewSeries::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    OverviewSeries series;
    series.name = keys.str("name").value_or("");
    series.points = readPoints(json);
    series.role = keys.str("role");
    series.style = keys.str("style");
    return series;
}

std::optional<OverviewMarker> OverviewMarker::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewMarker marker;
    marker.x = keys.requiredNumber("x");
    marker.label = keys.requiredText("label");
    if (!keys.ok()) return std::nullopt;
    return marker;
}

std::optional<OverviewTarget> OverviewTarget::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewTarget target;
    target.y = keys.requiredNumber("y");
    target.label = keys.optionalText("label");
    if (!keys.ok()) return std::nullopt;
    return target;
}

std::optional<OverviewBar> OverviewBar::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewBar bar;
    bar.label = keys.requiredText("label");
    bar.value = keys.requiredNumber("value");
    bar.display = keys.optionalText("display");
    bar.tone = keys.optionalChoice("tone", missionToneFromString);
    bar.open = keys.optionalFlag("open");
    if (!keys.ok()) return std::nullopt;
    return bar;
}

std::optional<OverviewProgressStep> OverviewProgressStep::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    OverviewProgressStep step;
    step.name = keys.str("name").value_or("");
    step.state = keys.str("state").value_or("pending");
    step.detail = keys.str("detail");
    return step;
}

std::optional<OverviewRowAction> OverviewRowAction::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    OverviewRowAction action;
    action.label = keys.str("label").value_or("");
    action.style = keys.str("style").value_or("secondary");
    action.op = keys.str("op");
    return action;
}

std::optional<OverviewRow> OverviewRow::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    OverviewRow row;
    row.cells = keys.texts("cells");
    row.tone = keys.choice("tone", missionToneFromString);
    row.id = keys.str("id");
    row.detail = keys.str("detail");
    readRowActions(json, row);
    row.checkFirst = keys.flag("checkFirst");
    row.state = keys.str("state");
    row.amount = keys.number("amount");
    row.why = keys.str("why");
    return row;
}

std::optional<OverviewListItem> OverviewListItem::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewListItem item;
    item.text = keys.requiredText("text");
    item.value = keys.optionalText("value");
    item.tone = keys.optionalChoice("tone", missionToneFromString);
    if (!keys.ok()) return std::nullopt;
    return item;
}

std::optional<OverviewFunnelStep> OverviewFunnelStep::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewFunnelStep step;
    step.label = keys.requiredText("label");
    step.value = keys.requiredNumber("value");
    step.display = keys.optionalText("display");
    if (!keys.ok()) return std::nullopt;
    return step;
}

std::optional<OverviewAction> OverviewAction::fromJson(const Json& json) {
    StrictKeys keys(json);
    OverviewAction action;
    action.label = keys.requiredText("label");
    action.kind = keys.requiredText("kind");
    action.messageId = keys.optionalText("messageId");
    action.choice = keys.optionalText("choice");
    action.tab = keys.optionalText("tab");
    if (!keys.ok()) return std::nullopt;
    return action;
}

std::optional<OverviewBlock> OverviewBlock::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    const std::string type = keys.str("type").value_or("");
    const auto title = keys.str("title");
    const auto blockTone = keys.choice("tone", missionToneFromString);

    OverviewBlock block;
    if (type == "metric") {
        auto metric = readMetric(keys);
        metric.title = title;
        metric.tone = blockTone;
        block.content = std::move(metric);
    } else if (type == "line") {
        auto line = readLine(keys);
        line.title = title;
        block.content = std::move(line);
    } else if (type == "bars") {
        OverviewBlock::Bars bars;
        bars.title = title;
        bars.unit = keys.str("unit");
        bars.max = keys.number("max");
        bars.bars = keys.list<OverviewBar>("bars");
        block.content = std::move(bars);
    } else if (type == "table") {
        auto table = readTable(keys);
        table.title = title;
        block.content = std::move(table);
    } else if (type == "progress") {
        auto progress = readProgress(keys);
        progress.title = title;
        progress.tone = blockTone;
        block.content = std::move(progress);
    } else if (type == "list") {
        OverviewBlock::List list;
        list.title = title;
        list.numbered = keys.flag("numbered");
        list.items = keys.list<OverviewListItem>("items");
        block.content = std::move(list);
    } else if (type == "funnel") {
        OverviewBlock::Funnel funnel;
        funnel.title = title;
        funnel.steps = keys.list<OverviewFunnelStep>("steps");
        block.content = std::move(funnel);
    } else if (type == "text") {
        block.content = OverviewBlock::Text{title, keys.str("text").value_or("")};
    } else if (type == "callout") {
        OverviewBlock::Callout callout;
        callout.title = title.value_or("");
        callout.text = keys.str("text");
        callout.tone = blockTone.value_or(MissionTone::Info);
        callout.actions = keys.list<OverviewAction>("actions");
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
