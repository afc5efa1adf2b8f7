#include "OstrelCore/OverviewBlock.h"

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
