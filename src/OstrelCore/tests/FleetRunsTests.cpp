#include "OstrelCore/FleetRuns.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

Json parsed(const char* text) { return Json::parse(text); }

FleetRun run(std::string at, FleetRunOutcome outcome = FleetRunOutcome::ok) { return FleetRun{std::move(at), outcome, {}}; }

TEST(FleetEnumTextsTest, RoundTripAndAreCaseSensitive) {
    for (auto dir : {FleetTrendDir::up, FleetTrendDir::down, FleetTrendDir::flat})
        EXPECT_EQ(fleetTrendDirFromString(toString(dir)), dir);
    for (auto outcome : {FleetRunOutcome::ok, FleetRunOutcome::missed, FleetRunOutcome::failed, FleetRunOutcome::running})
        EXPECT_EQ(fleetRunOutcomeFromString(toString(outcome)), outcome);
    for (auto kind : {FleetContextKind::x, FleetContextKind::link, FleetContextKind::note, FleetContextKind::file})
        EXPECT_EQ(fleetContextKindFromString(toString(kind)), kind);
    EXPECT_EQ(toString(FleetRunOutcome::running), "running");
    EXPECT_FALSE(fleetContextKindFromString("LINK"));
    EXPECT_FALSE(fleetTrendDirFromString(" up"));
}

TEST(FleetTrendTest, LenientReading) {
    struct Case {
        const char* json;
        FleetTrend expected;
    };
    const std::vector<Case> cases = {
        {R"({"dir": "sideways", "text": "  growing \n", "series": [1, 2.5]})", {FleetTrendDir::flat, "growing", {1, 2.5}}},
        {R"({"dir": "down", "text": "x", "series": [1, "2", 3]})", {FleetTrendDir::down, "x", {}}},
        {R"({"dir": " up ", "series": "1"})", {FleetTrendDir::flat, "", {}}},
        {R"({"dir": "up", "text": 5})", {FleetTrendDir::up, "", {}}},
        {R"({})", {FleetTrendDir::flat, "", {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(FleetTrend::fromJson(parsed(c.json)), c.expected) << c.json;
    EXPECT_FALSE(FleetTrend::fromJson(parsed("[1]")));
}

TEST(FleetRunTest, NeedsATimeTextAndFallsBackToOk) {
    const auto bare = FleetRun::fromJson(parsed(R"({"at": "2025-01-07", "outcome": "great", "note": "   "})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (FleetRun{"2025-01-07", FleetRunOutcome::ok, std::nullopt}));
    EXPECT_EQ(bare->date(), at("2025-01-07T12:00:00Z"));

    const auto full = FleetRun::fromJson(parsed(R"({"at": " x ", "outcome": "failed", "note": " timed out\n"})"));
    EXPECT_EQ(*full, (FleetRun{" x ", FleetRunOutcome::failed, "timed out"}));
    EXPECT_FALSE(full->date());

    EXPECT_TRUE(FleetRun::fromJson(parsed(R"({"at": ""})"))) << "an empty time text is still a run";
    for (const char* text : {R"({"outcome": "ok"})", R"({"at": 5})", R"({"at": null})", R"("2025-01-07")"})
        EXPECT_FALSE(FleetRun::fromJson(parsed(text))) << text;
}

TEST(FleetScheduleTest, DecideWhetherThereIsASchedule) {
    using S = std::optional<std::string>;
    EXPECT_FALSE(FleetSchedule::decode(S(), S(), S(), std::nullopt, {}));
    EXPECT_FALSE(FleetSchedule::decode(S(), S(), S(), 0, {}));
    EXPECT_FALSE(FleetSchedule::decode(S(), S(), S(), -4, {}));

    const auto missedOnly = FleetSchedule::decode(S(), S(), S(), 2, {});
    ASSERT_TRUE(missedOnly);
    EXPECT_EQ(*missedOnly, FleetSchedule(S(), S(), S(), 2, {}));

    const auto cadence = FleetSchedule::decode(S("daily"), S(), S(), -4, {});
    ASSERT_TRUE(cadence);
    EXPECT_EQ(cadence->missed, 0);
    EXPECT_EQ(cadence->cadence, "daily");

    EXPECT_TRUE(FleetSchedule::decode(S(), S(), S(" "), std::nullopt, {})) << "a blank text counts";
    EXPECT_TRUE(FleetSchedule::decode(S(), S(), S(), std::nullopt, {run("x")}));
    EXPECT_EQ(FleetSchedule(S(), S(), S(), -9, {}).missed, 0);
}

TEST(FleetScheduleTest, RunsSortNewestFirstWithUnreadableTimesLast) {
    const auto schedule = FleetSchedule::decode(
        std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        {run("2025-01-05T10:00:00Z"), run("whenever"), run("2025-01-07"), run("later", FleetRunOutcome::failed),
         run("2025-01-05T10:00:00.000Z", FleetRunOutcome::missed)});
    ASSERT_TRUE(schedule);
    std::vector<std::string> order;
    for (const auto& r : schedule->runs) order.push_back(r.at);
    EXPECT_EQ(order, (std::vector<std::string>{"2025-01-07", "2025-01-05T10:00:00Z", "2025-01-05T10:00:00.000Z",
                                               "whenever", "later"}));
}

TEST(FleetScheduleTest, LastDatePrefersLastRunThenTheNewestRunThatRan) {
    using S = std::optional<std::string>;
    const std::vector<FleetRun> runs = {run("2025-01-09T00:00:00Z", FleetRunOutcome::missed),
                                        run("2025-01-08T00:00:00Z", FleetRunOutcome::failed),
                                        run("2025-01-07T00:00:00Z", FleetRunOutcome::ok)};
    EXPECT_EQ(FleetSchedule(S(), S(), S(), 0, runs).lastDate(), at("2025-01-07T00:00:00Z"));
    EXPECT_EQ(FleetSchedule(S(), S("soon"), S(), 0, runs).lastDate(), at("2025-01-07T00:00:00Z"));
    EXPECT_EQ(FleetSchedule(S(), S("2025-02-01T00:00:00Z"), S(), 0, runs).lastDate(), at("2025-02-01T00:00:00Z"));
    EXPECT_EQ(FleetSchedule(S(), S(), S(), 0,
                            {run("2025-01-09T00:00:00Z", FleetRunOutcome::running), run("2025-01-08T00:00:00Z")})
                  .lastDate(),
              at("2025-01-09T00:00:00Z"));
    // The first run that ran decides, even when its time does not read.
    EXPECT_FALSE(FleetSchedule(S(), S(), S(), 0, {run("bad"), run("2025-01-08T00:00:00Z")}).lastDate());
    EXPECT_FALSE(FleetSchedule(S(), S(), S(), 0, {run("2025-01-08T00:00:00Z", FleetRunOutcome::missed)}).lastDate());
}

TEST(FleetContextItemTest, CleanTextsAndReaders) {
    const auto note = FleetContextItem::fromJson(parsed(R"({"text": " Pricing page ", "readBy": ["ana", "", "bo"]})"));
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, (FleetContextItem{"Pricing page", FleetContextKind::note, std::nullopt, "Pricing page", std::nullopt,
                                       {"ana", "bo"}}));

    const auto numbered = FleetContextItem::fromJson(parsed(R"({"text": "t", "readBy": ["ana", 3, "bo"]})"));
    EXPECT_TRUE(numbered->readBy.empty());

    const auto link = FleetContextItem::fromJson(parsed(
        R"({"id": "c1", "text": "x.com/a", "kind": " link ", "who": " Ada ", "url": "https://x.com/a", "readBy": [" a "]})"));
    EXPECT_EQ(*link, (FleetContextItem{"c1", FleetContextKind::link, "Ada", "x.com/a", "https://x.com/a", {" a "}}));

    EXPECT_EQ(FleetContextItem::fromJson(parsed(R"({"text": "t", "kind": "LINK"})"))->kind, FleetContextKind::note);
    EXPECT_EQ(FleetContextItem::fromJson(parsed(R"({"text": "t", "kind": "file"})"))->kind, FleetContextKind::file);

    const auto blank = FleetContextItem::fromJson(parsed(R"({"id": "   ", "text": ""})"));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->id, "");
    EXPECT_EQ(blank->text, "");
    EXPECT_FALSE(FleetContextItem::fromJson(parsed(R"("note")")));
}

}  // namespace
}  // namespace OstrelCore
