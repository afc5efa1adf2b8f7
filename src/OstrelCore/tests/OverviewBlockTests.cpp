#include "OstrelCore/OverviewBlock.h"

#include "OstrelCore/MissionReaders.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

OverviewBlock read(const char* text) { return *OverviewBlock::fromJson(*platform::parseJson(text)); }

}  // namespace

TEST(OverviewBlockTests, RefusesOnlyWhatIsNotAnObject) {
    EXPECT_FALSE(OverviewBlock::fromJson(Json::array()));
    EXPECT_FALSE(OverviewBlock::fromJson(Json(5)));
}

TEST(OverviewBlockTests, ProblemsByCaseInOrder) {
    struct Case {
        const char* json;
        std::vector<std::string> problems;
    };
    const std::string cell61(61, 'c');
    const std::string table13 = [&] {
        std::string rows;
        for (int i = 0; i < 13; ++i) {
            rows += std::string(i ? "," : "") + R"({"cells":["a","b","c","d","e",")" + cell61 + R"("]})";
        }
        return R"({"type":"table","columns":["x"],"rows":[)" + rows + "]}";
    }();
    const std::vector<Case> cases{
        {R"({})", {"unknown block type (none)"}},
        {R"({"type":5})", {"unknown block type (none)"}},
        {R"({"type":"Metric","value":"1"})", {"unknown block type Metric"}},
        {R"({"type":"metric","value":5})", {"metric needs a value"}},
        {R"({"type":"metric","value":"1234567890123456789012345"})", {"value longer than 24"}},
        {R"({"type":"metric","value":"123456789012345678901234"})", {}},
        {R"({"type":"line","series":[{"name":"a","points":[[1,2],"x"]}]})", {"each series needs 1–120 points"}},
        {R"({"type":"line","series":[{"name":"a","points":[[1,2]]}],"markers":[{"x":1,"label":"thirteen chars"}]})",
         {"marker label too long"}},
        {R"({"type":"bars","bars":[{"label":"a","value":"3"}]})", {"bars needs 1–12 bars"}},
        {R"({"type":"bars","bars":[{"label":"a","value":-0.0}]})", {}},
        {R"({"type":"bars","bars":[{"label":"a","value":-0.5}]})", {"bar values must be ≥ 0"}},
        {table13.c_str(),
         {"table needs 1–12 rows", "at most 5 columns", "every row needs one cell per column", "cell longer than 60"}},
        {R"({"type":"table","columns":[],"rows":[{"cells":["a","b","c"]}]})", {}},
        {R"({"type":"table","rows":[{"cells":[]}]})", {"at most 5 columns"}},
        {R"({"type":"progress","value":5})", {"progress needs total > 0 and value ≥ 0"}},
        {R"({"type":"progress","value":0,"total":1})", {}},
        {R"({"type":"list","items":[{"text":"a","tone":"great"}]})", {"list needs 1–10 items"}},
        {R"({"type":"funnel","steps":[{"label":"a","value":1}]})", {"funnel needs 2–6 steps"}},
        {R"({"type":"text"})", {"text is empty"}},
        {R"({"type":"callout","actions":[{"label":"a","kind":"k"},{"label":"b","kind":"k"},{"label":"c","kind":"k"}]})",
         {"callout needs a title", "at most 2 actions"}},
        {R"({"type":"decision","id":" "})", {"unknown block type decision"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json).problems(), c.problems) << c.json;
}

TEST(OverviewBlockTests, LenientMembersAndStrictElements) {
    const auto callout = read(R"({"type":"callout","tone":"danger"})");
    EXPECT_EQ(callout.as<OverviewBlock::Callout>()->tone, MissionTone::Info);
    EXPECT_EQ(callout.as<OverviewBlock::Callout>()->title, "");
    EXPECT_FALSE(read(R"({"type":"metric","tone":"Good"})").as<OverviewBlock::Metric>()->tone);
    EXPECT_FALSE(read(R"({"type":"metric","number":"12"})").as<OverviewBlock::Metric>()->number);
    EXPECT_FALSE(read(R"({"type":"list","numbered":"yes"})").as<OverviewBlock::List>()->numbered);

    const auto line = read(
        R"({"type":"line","series":[{"name":"s","points":[[1,2],[3],[4,5,6],[7,8]]}],"target":{"label":"Goal"},"markers":[{"x":1}]})");
    const auto* chart = line.as<OverviewBlock::Line>();
    ASSERT_EQ(chart->series.size(), 1u);
    EXPECT_EQ(chart->series[0].points, (std::vector<std::array<double, 2>>{{1, 2}, {7, 8}}));
    EXPECT_FALSE(chart->target);
    EXPECT_TRUE(chart->markers.empty());

    const auto bars = read(R"({"type":"bars","bars":[{"label":"a","value":1},{"label":"b"},{"label":"c","value":2,"tone":"great"}]})");
    ASSERT_EQ(bars.as<OverviewBlock::Bars>()->bars.size(), 1u);
    EXPECT_TRUE(read(R"({"type":"table","columns":["a",1]})").as<OverviewBlock::Table>()->columns.empty());
}

TEST(OverviewBlockTests, RowActionsAreReadTogether) {
    struct Case {
        const char* row;
        std::optional<std::string> action;
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases{
        {R"({"action":{"label":"Fix"},"actions":[{"label":"Approve"}]})", std::nullopt, {}},
        {R"({"id":"r","action":{"label":"Fix"}})", "Fix", {"Fix"}},
        {R"({"id":"r","action":{"label":"Fix"},"actions":[{"label":"Approve"}]})", "Fix", {"Approve"}},
        {R"({"id":"r","action":{"label":""},"actions":[{"label":"Approve"},{"label":""}]})", "Approve", {"Approve"}},
        {R"({"id":"r","actions":[{"label":"A"},"x"]})", std::nullopt, {}},
        {R"({"id":"r","actions":[{"label":"A"},{"label":"B"}]})", "A", {"A", "B"}},
    };
    for (const auto& c : cases) {
        const auto block = read((std::string(R"({"type":"table","rows":[)") + c.row + "]}").c_str());
        const auto& row = block.as<OverviewBlock::Table>()->rows.at(0);
        EXPECT_EQ(row.action ? std::optional(row.action->label) : std::nullopt, c.action) << c.row;
        std::vector<std::string> labels;
        for (const auto& a : row.actions) labels.push_back(a.label);
        EXPECT_EQ(labels, c.actions) << c.row;
    }
    const auto row = read(R"({"type":"table","rows":[{"id":"r","amount":5,"actions":[{"label":"Pay","op":"approve"}],"state":"sent"}]})")
                         .as<OverviewBlock::Table>()
                         ->rows.at(0);
    EXPECT_EQ(row.actions[0].style, "secondary");
    EXPECT_TRUE(row.isMoney());
    EXPECT_FALSE(row.isReadyMoney());
    EXPECT_EQ(row.actionFor(std::string())->label, "Pay");
    EXPECT_FALSE(row.actionFor(std::string("deny")));
}

TEST(OverviewBlockTests, StatusLooksWorking) {
    struct Case {
        const char* text;
        bool working;
    };
    const Case cases[] = {
        {"Claude is typing…", true},   {"Encrypting and uploading…", true}, {"Approved · sending…", true},
        {"Change something…", false},  {"Claude is typing", false},         {"Now sing…", false},
        {"Typing!…", false},           {"Typing...", true},                 {"Typing ...", true},
        {"  Typing…\n ", true},        {"Typing\n…", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OverviewRow::statusLooksWorking(c.text), c.working) << c.text;
    OverviewRow row;
    row.state = "Working";
    EXPECT_FALSE(row.isWorking());
    row.state.reset();
    row.cells = {"a", "Claude is typing…"};
    EXPECT_TRUE(row.isWorking());
}

TEST(OverviewBlockTests, DerivedMembers) {
    auto block = read(R"({"type":"table","rows":[]})");
    block.as<OverviewBlock::Table>()->index = 2;
    EXPECT_EQ(block.as<OverviewBlock::Table>()->blockKey(), "2");
    const auto kpi = read(R"({"type":"metric","value":"3"})").as<OverviewBlock::Metric>()->kpi();
    EXPECT_EQ(kpi.label, "");
    EXPECT_EQ(kpi.unit, "count");
    EXPECT_EQ(kpi.id, "metric");
    EXPECT_TRUE(read(R"({"type":"progress","steps":[{"name":"a","state":"failed"}]})").as<OverviewBlock::Progress>()->failed());
}

namespace {

// Whether one nested record reads from a JSON text, through its own reader.
template <class T>
bool reads(const char* text) {
    return T::fromJson(*platform::parseJson(text)).has_value();
}

}  // namespace

TEST(OverviewBlockTests, NestedRecordsReadOnTheirOwn) {
    struct Case {
        const char* record;
        bool (*reads)(const char*);
        const char* json;
        bool ok;
    };
    const std::vector<Case> cases{
        // Lenient: any object reads, nothing else does.
        {"series", reads<OverviewSeries>, R"({})", true},
        {"series", reads<OverviewSeries>, R"({"name": 5, "points": "x", "role": []})", true},
        {"series", reads<OverviewSeries>, R"([])", false},
        {"progress step", reads<OverviewProgressStep>, R"({"state": 1})", true},
        {"progress step", reads<OverviewProgressStep>, R"("done")", false},
        {"row", reads<OverviewRow>, R"({"cells": "a", "tone": "great", "amount": "5"})", true},
        {"row", reads<OverviewRow>, R"(null)", false},
        {"row action", reads<OverviewRowAction>, R"({"label": 3})", true},
        {"row action", reads<OverviewRowAction>, R"(7)", false},
        // Strict: every required member of its type, every present one of its type.
        {"marker", reads<OverviewMarker>, R"({"x": 1.5, "label": ""})", true},
        {"marker", reads<OverviewMarker>, R"({"x": 1})", false},
        {"marker", reads<OverviewMarker>, R"({"x": "1", "label": "a"})", false},
        {"target", reads<OverviewTarget>, R"({"y": 3, "label": null})", true},
        {"target", reads<OverviewTarget>, R"({"label": "Goal"})", false},
        {"target", reads<OverviewTarget>, R"({"y": 3, "label": 4})", false},
        {"bar", reads<OverviewBar>, R"({"label": "a", "value": 1, "display": "1", "tone": "good", "open": true})", true},
        {"bar", reads<OverviewBar>, R"({"label": "a", "value": 1, "tone": "great"})", false},
        {"bar", reads<OverviewBar>, R"({"label": "a", "value": 1, "open": "yes"})", false},
        {"bar", reads<OverviewBar>, R"({"label": "a"})", false},
        {"list item", reads<OverviewListItem>, R"({"text": "", "value": null, "tone": null})", true},
        {"list item", reads<OverviewListItem>, R"({"text": "a", "tone": "Good"})", false},
        {"list item", reads<OverviewListItem>, R"({"text": "a", "value": 3})", false},
        {"funnel step", reads<OverviewFunnelStep>, R"({"label": "a", "value": 0.5})", true},
        {"funnel step", reads<OverviewFunnelStep>, R"({"label": "a", "value": "1"})", false},
        {"funnel step", reads<OverviewFunnelStep>, R"({"label": "a", "value": 1, "display": false})", false},
        {"callout action", reads<OverviewAction>, R"({"label": "Open", "kind": "tab", "tab": "plan"})", true},
        {"callout action", reads<OverviewAction>, R"({"label": "Open"})", false},
        {"callout action", reads<OverviewAction>, R"({"label": "Open", "kind": "tab", "choice": 1})", false},
        {"callout action", reads<OverviewAction>, R"([{"label": "Open", "kind": "tab"}])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reads(c.json), c.ok) << c.record << " " << c.json;
}

TEST(OverviewBlockTests, NestedRecordsTakeTheirFallbacks) {
    const auto series = *OverviewSeries::fromJson(*platform::parseJson(R"({"points": [[0, 1], [1, 2, 3], [2]]})"));
    EXPECT_EQ(series.name, "");
    EXPECT_EQ(series.points, (std::vector<std::array<double, 2>>{{0, 1}}));
    EXPECT_TRUE(OverviewSeries::fromJson(*platform::parseJson(R"({"points": [[0, 1], [1, "2"]]})"))->points.empty());

    const auto step = *OverviewProgressStep::fromJson(Json::object());
    EXPECT_EQ(step, (OverviewProgressStep{"", "pending", std::nullopt}));
    EXPECT_EQ(*OverviewRowAction::fromJson(Json::object()), (OverviewRowAction{"", "secondary", std::nullopt}));

    // A row keeps what reads: cells with a number among them are no cells, an unknown tone no tone.
    const auto row = *OverviewRow::fromJson(
        *platform::parseJson(R"({"cells": ["a", 1], "tone": "great", "id": "r", "state": "sent", "amount": 12.5})"));
    EXPECT_TRUE(row.cells.empty());
    EXPECT_FALSE(row.tone);
    EXPECT_EQ(row.id, "r");
    EXPECT_EQ(row.state, "sent");
    EXPECT_EQ(row.amount, 12.5);
    EXPECT_FALSE(row.checkFirst);

    const auto bar = *OverviewBar::fromJson(*platform::parseJson(R"({"label": "", "value": -0.5})"));
    EXPECT_EQ(bar, (OverviewBar{"", -0.5, std::nullopt, std::nullopt, std::nullopt}));

    // Read as list elements, the records that fail drop out and the rest keep their order.
    const Json bars = *platform::parseJson(
        R"({"bars": [{"label": "a", "value": 1}, {"label": "b"}, {"label": "c", "value": 2, "tone": "great"}, 5,
                     {"label": "d", "value": 3, "tone": "bad"}]})");
    const auto kept = LenientKeys(bars).list<OverviewBar>("bars");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].label, "a");
    EXPECT_EQ(kept[1].tone, MissionTone::Bad);
}

TEST(OverviewBlockTests, BlocksTakeTheirFallbacks) {
    const auto progressBlock = read(R"({"type": "progress"})");
    const auto* progress = progressBlock.as<OverviewBlock::Progress>();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->value, 0);
    EXPECT_EQ(progress->total, 0);
    EXPECT_FALSE(progress->tone);

    const auto metricBlock = read(R"({"type": "metric", "tone": "warn", "number": 12, "title": ""})");
    const auto* metric = metricBlock.as<OverviewBlock::Metric>();
    ASSERT_TRUE(metric);
    EXPECT_EQ(metric->value, "");
    EXPECT_EQ(metric->tone, MissionTone::Warn);
    EXPECT_EQ(metric->number, 12);
    EXPECT_FALSE(metric->title);

    const auto calloutBlock = read(R"({"type": "callout", "tone": "bad", "title": "Heads up",
        "actions": [{"label": "Open", "kind": "tab"}, {"label": "Skip"}]})");
    const auto* callout = calloutBlock.as<OverviewBlock::Callout>();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->tone, MissionTone::Bad);
    EXPECT_EQ(callout->title, "Heads up");
    ASSERT_EQ(callout->actions.size(), 1u);
    EXPECT_EQ(callout->actions[0].kind, "tab");

    const auto listBlock =
        read(R"({"type": "list", "numbered": true, "items": [{"text": "a", "tone": "great"}, {"text": "b"}]})");
    const auto* list = listBlock.as<OverviewBlock::List>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->numbered);
    ASSERT_EQ(list->items.size(), 1u);
    EXPECT_EQ(list->items[0].text, "b");

    const auto lineBlock = read(R"({"type": "line", "target": {"y": 40, "label": "Goal"}, "invertY": 1})");
    const auto* line = lineBlock.as<OverviewBlock::Line>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->target, (OverviewTarget{40, "Goal"}));
    EXPECT_FALSE(line->invertY);

    const auto tableBlock = read(R"({"type": "table", "id": "tbl", "index": 4})");
    const auto* table = tableBlock.as<OverviewBlock::Table>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->id, "tbl");
    EXPECT_EQ(table->index, 0);  // set by the block list, never read

    const auto untyped = read(R"({"title": "x"})");
    ASSERT_TRUE(untyped.as<OverviewBlock::Unknown>());
    EXPECT_EQ(untyped.as<OverviewBlock::Unknown>()->type, "");
    const auto capital = read(R"({"type": "Metric"})");
    ASSERT_TRUE(capital.as<OverviewBlock::Unknown>());
    EXPECT_EQ(capital.as<OverviewBlock::Unknown>()->type, "Metric");
}
