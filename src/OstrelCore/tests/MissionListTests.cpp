#include "OstrelCore/MissionList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OstrelCore;
using platform::Json;
using Figure = MissionListFigure;
using Point = MissionListFigure::Point;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
Mission mission(const std::string& text) { return *Mission::fromJson(parse(text)); }
MissionCard card(const std::string& text) { return *MissionCard::fromJson(parse(text)); }
OverviewBlock block(const std::string& text) { return *OverviewBlock::fromJson(parse(text)); }
OverviewBlock::Line lineOf(const std::string& text) { return *block(text).as<OverviewBlock::Line>(); }

// A day-based series with one point per day from day `first` to day `last`, y = x.
std::string daily(int first, int last) {
    Json points = Json::array();
    for (int x = first; x <= last; ++x) points.push_back({x, x});
    return points.dump();
}

void expectNear(const std::vector<Point>& actual, const std::vector<Point>& expected, const std::string& name) {
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << name << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << name << " point " << i;
    }
}

const MissionStatusLine behindLine("Behind plan", "Day 9 of 30", MissionTone::Warn);
const std::string gapLine = R"({"type": "line", "unit": "leads", "series": [
    {"name": "Leads", "role": "actual", "points": [[1, 10], [5, 30], [3, 20]]},
    {"name": "Plan", "role": "plan", "points": [[10, 300], [0, 0]]}]})";

}  // namespace

TEST(MissionListTest, Format) {
    const std::vector<std::pair<double, const char*>> cases{
        {1234.5, "1,235"},   {12.34, "12.3"},  {7.0, "7"},          {99.96, "100"},     {1000000, "1,000,000"},
        {0.04, "0"},         {-0.04, "0"},     {-1234.5, "-1,235"}, {-12.34, "-12.3"},  {100.4, "100"},
        {999.5, "1,000"},    {0.25, "0.3"},    {123456789.0, "123,456,789"},
        {std::numeric_limits<double>::infinity(), "—"}, {std::nan(""), "—"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(MissionList::format(value), expected) << value;
}

TEST(MissionListTest, FirstSentence) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"Leads are slow. Trying a new ad.", "Leads are slow"},
        {"\n\n  Waiting on the export...  \nmore", "Waiting on the export"},
        {"Version 2.0 shipped", "Version 2.0 shipped"},
        {"One line\r\nTwo", "One line"},
        {"Ends with a dot.", "Ends with a dot"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(MissionList::firstSentence(text), expected) << text;
}

TEST(MissionListTest, Interpolate) {
    const MissionList::Points points{{0, 0}, {10, 100}, {20, 100}};
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, -5), 0);
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, 0), 0);
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, 2.5), 25);
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, 10), 100);
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, 15), 100);
    EXPECT_DOUBLE_EQ(MissionList::interpolate(points, 30), 100);
}

TEST(MissionListTest, ActualAndPlanSeries) {
    const auto roles = lineOf(R"({"type": "line", "series": [{"name": "p", "role": "plan", "points": [[0, 1]]},
        {"name": "d", "style": "dashed", "points": [[0, 2]]}, {"name": "a", "points": [[0, 3]]},
        {"name": "b", "role": "actual", "points": [[0, 4]]}]})");
    EXPECT_EQ(MissionList::actualSeries(roles)->name, "b");
    EXPECT_EQ(MissionList::planSeries(roles)->name, "p");
    const auto fallback = lineOf(R"({"type": "line", "series": [{"name": "d", "style": "dashed", "points": [[0, 2]]},
        {"name": "a", "points": [[0, 3]]}]})");
    EXPECT_EQ(MissionList::actualSeries(fallback)->name, "a");
    EXPECT_EQ(MissionList::planSeries(fallback)->name, "d");
    // The series found has no points: no other series is tried.
    const auto empty = lineOf(R"({"type": "line", "series": [{"name": "a", "role": "actual", "points": []},
        {"name": "b", "points": [[0, 3]]}]})");
    EXPECT_FALSE(MissionList::actualSeries(empty));
    EXPECT_FALSE(MissionList::planSeries(empty));
}

TEST(MissionListTest, SparkWindowsAndScales) {
    struct Case {
        std::string name;
        std::string line;
        std::size_t actualCount;
        double firstX;  // the x of the first kept point, scaled from 0
    };
    const std::vector<Case> cases{
        {"30 days keep the last 14", R"({"type": "line", "series": [{"points": )" + daily(1, 30) + "}]}", 14, 0},
        {"a Day label is day based", R"({"type": "line", "xLabel": "Days since start", "series": [{"points": )" +
                                         daily(1, 30) + "}]}", 14, 0},
        {"20 weeks keep the last 14", R"({"type": "line", "xLabel": "Week", "series": [{"points": )" + daily(1, 20) + "}]}",
         14, 0},
        {"10 weeks keep all", R"({"type": "line", "xLabel": "Week", "series": [{"points": )" + daily(1, 10) + "}]}", 10, 0},
    };
    for (const auto& c : cases) {
        const auto visual = MissionList::spark(lineOf(c.line));
        const auto* spark = std::get_if<Figure::Spark>(&visual);
        ASSERT_TRUE(spark) << c.name;
        EXPECT_EQ(spark->actual.size(), c.actualCount) << c.name;
        EXPECT_DOUBLE_EQ(spark->actual.front().x, 0) << c.name;
        EXPECT_DOUBLE_EQ(spark->actual.back().x, 1) << c.name;
        EXPECT_DOUBLE_EQ(spark->actual.front().y, 0) << c.name;
        EXPECT_DOUBLE_EQ(spark->actual.back().y, 1) << c.name;
        EXPECT_TRUE(spark->plan.empty()) << c.name;
    }
    // Sparse days: only the points of the last 14 days count, not the last 14 points.
    const auto sparse = MissionList::spark(lineOf(R"({"type": "line", "series": [{"points": [[1, 5], [20, 6], [30, 7], [33, 9]]}]})"));
    expectNear(std::get<Figure::Spark>(sparse).actual, {{0, 0}, {10.0 / 13, 1.0 / 3}, {1, 1}}, "sparse");

    const auto flat = MissionList::spark(lineOf(R"({"type": "line", "invertY": true, "series": [{"points": [[2, 4], [1, 4]]}]})"));
    expectNear(std::get<Figure::Spark>(flat).actual, {{0, 0.5}, {1, 0.5}}, "flat");

    EXPECT_EQ(MissionList::spark(lineOf(R"({"type": "line", "series": [{"points": [[1, 4]]}]})")), Figure::Visual{Figure::None{}});
    EXPECT_EQ(MissionList::spark(lineOf(R"({"type": "line", "series": [{"role": "plan", "points": [[1, 4], [2, 5]]}]})")),
              Figure::Visual{Figure::None{}});
}

TEST(MissionListTest, SparkDrawsThePlanOnlyWhenItCoversTheActualRange) {
    const auto covered = MissionList::spark(lineOf(R"({"type": "line", "invertY": true, "series": [
        {"role": "actual", "points": [[2, 10], [4, 30]]},
        {"role": "plan", "points": [[0, 0], [3, 60], [10, 60]]}]})"));
    const auto& spark = std::get<Figure::Spark>(covered);
    // y from 10 to 60 over actual and plan together, then turned upside down.
    expectNear(spark.actual, {{0, 1}, {1, 0.6}}, "actual");
    expectNear(spark.plan, {{0, 0.4}, {0.5, 0}, {1, 0}}, "plan");

    const auto late = MissionList::spark(lineOf(R"({"type": "line", "series": [
        {"role": "actual", "points": [[2, 10], [4, 30]]},
        {"role": "plan", "points": [[3, 0], [10, 100]]}]})"));
    EXPECT_TRUE(std::get<Figure::Spark>(late).plan.empty());
    expectNear(std::get<Figure::Spark>(late).actual, {{0, 0}, {1, 1}}, "late plan");
}

TEST(MissionListTest, PlanGap) {
    EXPECT_EQ(MissionList::planGap({block(gapLine)}), "120 leads");
    const auto inverted = R"({"type": "line", "invertY": true, "series": [
        {"role": "actual", "points": [[5, 30]]}, {"role": "plan", "points": [[0, 0], [10, 40]]}]})";
    EXPECT_EQ(MissionList::planGap({block(inverted)}), "10");
    const auto onPlan = R"({"type": "line", "series": [
        {"role": "actual", "points": [[5, 150]]}, {"role": "plan", "points": [[0, 0], [10, 300]]}]})";
    EXPECT_EQ(MissionList::planGap({block(onPlan), block(gapLine)}), std::nullopt);
    const auto pastThePlan = R"({"type": "line", "series": [
        {"role": "actual", "points": [[12, 1]]}, {"role": "plan", "points": [[0, 0], [10, 300]]}]})";
    EXPECT_EQ(MissionList::planGap({block(pastThePlan)}), std::nullopt);
    EXPECT_EQ(MissionList::planGap({block(pastThePlan), block(gapLine)}), "120 leads");
    EXPECT_EQ(MissionList::planGap({block(R"({"type": "metric", "value": "5"})")}), std::nullopt);
}

TEST(MissionListTest, Figure) {
    const auto progress = block(R"({"type": "progress", "value": 30, "total": 40})");
    const auto overfull = block(R"({"type": "progress", "value": 50, "total": 40})");
    const auto emptyProgress = block(R"({"type": "progress", "value": 3, "total": 0})");
    const auto metric = block(R"({"type": "metric", "value": "12 clients", "target": "TARGET 50 clients"})");
    const auto colonMetric = block(R"({"type": "metric", "value": "12", "target": "Goal: 50"})");
    const auto plainMetric = block(R"({"type": "metric", "value": "12"})");
    const auto withTarget = block(R"({"type": "line", "target": {"y": 250}, "series": [{"points": [[1, 10], [2, 1234.5]]},
        {"role": "plan", "points": [[0, 0], [5, 500]]}]})");
    const auto onePoint = block(R"({"type": "line", "series": [{"points": [[1, 10]]}, {"role": "plan", "points": [[0, 0], [5, 500]]}]})");
    const auto noActual = block(R"({"type": "line", "series": [{"role": "plan", "points": [[0, 0], [5, 500]]}]})");
    const auto running = mission(R"({"state": "running"})");

    struct Case {
        std::string name;
        std::vector<OverviewBlock> blocks;
        Figure::Visual visual;
        std::optional<std::string> number;
        std::optional<std::string> goal;
    };
    const std::vector<Case> cases{
        {"progress first", {progress, withTarget}, Figure::Ring{0.75}, "30", "40"},
        {"a ring is full at most", {overfull}, Figure::Ring{1}, "50", "40"},
        {"progress after a metric", {metric, progress}, Figure::None{}, "12 clients", "50 clients"},
        {"progress after a line", {withTarget, progress}, MissionList::spark(*withTarget.as<OverviewBlock::Line>()), "1,235",
         "250"},
        {"a line without an actual series is skipped", {noActual, progress}, Figure::Ring{0.75}, "30", "40"},
        {"total 0 gives no ring", {emptyProgress}, Figure::None{}, std::nullopt, std::nullopt},
        {"metric names the number", {metric, withTarget}, MissionList::spark(*withTarget.as<OverviewBlock::Line>()),
         "12 clients", "250"},
        {"metric target when the line has none", {colonMetric, onePoint}, Figure::None{}, "12", "Goal: 50"},
        {"the plan's last point as goal", {onePoint}, Figure::None{}, "10", "500"},
        {"metric alone", {plainMetric}, Figure::None{}, "12", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto figure = MissionList::figure(running, c.blocks, false, std::nullopt);
        EXPECT_EQ(figure.visual, c.visual) << c.name;
        EXPECT_EQ(figure.number, c.number) << c.name;
        EXPECT_EQ(figure.goal, c.goal) << c.name;
        EXPECT_FALSE(figure.keyText) << c.name;
        EXPECT_FALSE(figure.keyIsAction) << c.name;
    }
}

TEST(MissionListTest, FigureKeysWithoutBlocks) {
    const auto questions = card(R"({"kind": "questions", "questions": [{"text": "a"}]})");
    struct Case {
        const char* mission;
        std::optional<MissionCard> openCard;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases{
        {R"({"state": "proposed"})", std::nullopt, "Review plan ›"},
        {R"({"state": "draft"})", questions, "Answer ›"},
        {R"({"state": "draft"})", card(R"({"kind": "plan"})"), std::nullopt},
        {R"({"state": "finished"})", std::nullopt, std::nullopt},
        {R"({"state": "running"})", questions, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto figure = MissionList::figure(mission(c.mission), {}, true, c.openCard);
        EXPECT_EQ(figure.keyText, c.key) << c.mission;
        EXPECT_EQ(figure.keyIsAction, c.key.has_value()) << c.mission;
        EXPECT_EQ(figure.visual, Figure::Visual{Figure::None{}});
        EXPECT_FALSE(figure.figureText());
    }
}

TEST(MissionListTest, RowFacts) {
    const std::string overview = R"(, "overview": {"blocks": [)" + gapLine + "]}";
    const std::string noPlan = R"(, "overview": {"blocks": [{"type": "metric", "value": "3"}]})";
    const std::string text = R"(, "statusText": "Ads paused. Trying email.")";
    const auto questions = card(R"({"kind": "questions", "questions": [{"text": "a"}, {"text": "b"}]})");
    const MissionStatusLine needsYou("Needs you", "At risk · Day 9", MissionTone::Warn);
    const MissionStatusLine onTrack("On track", "Day 9", MissionTone::Good);
    struct Case {
        std::string name;
        std::string mission;
        MissionStatusLine status;
        std::optional<MissionCard> openCard;
        std::string fact;
    };
    const std::vector<Case> cases{
        {"draft with questions", R"({"state": "draft"})", needsYou, questions, "2 quick questions"},
        {"draft", R"({"state": "draft"})", needsYou, std::nullopt, "not running"},
        {"proposed", R"({"state": "proposed"})", needsYou, std::nullopt, "Plan ready to approve"},
        {"paused", R"({"state": "paused")" + text + "}", MissionStatusLine("Paused", "since Mar 2", MissionTone::Neutral),
         std::nullopt, "since Mar 2"},
        {"behind with a gap", R"({"state": "running", "status": "behind")" + overview + text + "}", behindLine,
         std::nullopt, "120 leads short"},
        {"behind, needs you, with a gap", R"({"state": "running", "status": "behind")" + overview + "}", needsYou,
         std::nullopt, "120 leads behind plan"},
        {"behind without a plan", R"({"state": "running", "status": "behind")" + noPlan + text + "}", behindLine,
         std::nullopt, "Ads paused"},
        {"at risk, needs you, without a plan", R"({"state": "running", "status": "at_risk")" + text + "}", needsYou,
         std::nullopt, "behind plan"},
        {"on track", R"({"state": "running", "status": "on_track")" + overview + text + "}", onTrack, std::nullopt,
         "Ads paused"},
        {"on track without a status text", R"({"state": "running", "status": "on_track"})", onTrack, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto row = MissionList::row(mission(c.mission), c.status, false, c.openCard);
        EXPECT_EQ(row.fact, c.fact) << c.name;
        EXPECT_EQ(row.label, c.status.label) << c.name;
        EXPECT_EQ(row.tone, c.status.tone) << c.name;
    }
    const auto row = MissionList::row(mission(R"({"state": "running", "status": "behind")" + overview + "}"), behindLine,
                                      false, std::nullopt);
    EXPECT_EQ(row.line(), "Behind plan · 120 leads short");
    EXPECT_EQ(row.figure.figureText(), "30 / 300");
}

TEST(MissionListTest, RowReadsOnlyDrawableBlocks) {
    // A progress block with a negative value is not drawable, so the metric after it leads.
    const auto m = mission(R"({"state": "running", "overview": {"blocks": [
        {"type": "progress", "value": -1, "total": 10}, {"type": "metric", "value": "7", "target": "goal 9"}]}})");
    const auto row = MissionList::row(m, MissionStatusLine("On track", "", MissionTone::Good), false, std::nullopt);
    EXPECT_EQ(row.figure.figureText(), "7 / 9");
    EXPECT_EQ(row.line(), "On track");
}
