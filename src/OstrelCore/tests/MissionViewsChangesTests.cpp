#include "OstrelCore/MissionCopy.h"
#include "OstrelCore/MissionViews.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using namespace OstrelCore::MissionViews;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
Mission mission(const std::string& text) { return *Mission::fromJson(parse(text)); }
MissionCard card(const std::string& text) { return *MissionCard::fromJson(parse(text)); }
MissionAgent agent(const std::string& text) { return *MissionAgent::fromJson(parse(text)); }

const BoardCalendar utc = BoardCalendar::utc();

std::string rowsJson(std::initializer_list<std::array<const char*, 3>> rows) {
    Json list = Json::array();
    for (const auto& [label, before, after] : rows) list.push_back({{"label", label}, {"before", before}, {"after", after}});
    return list.dump();
}

}  // namespace

TEST(MissionViewsChangesTest, PatchField) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {"Goal", "goal"},         {"Goal metric", "goal"},     {"Goal deadline", "goal"},
        {"New deadline", "deadline"}, {"Ends", "deadline"},    {" End date\t", "deadline"},
        {"end", "deadline"},      {"Endpoint", std::nullopt},  {"  How long  ", "days"},
        {"DAYS", "days"},         {"Length", "days"},          {"Trial duration", "days"},
        {"Budget", std::nullopt}, {"how long?", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [label, expected] : cases) EXPECT_EQ(patchField(label), expected) << label;
}

TEST(MissionViewsChangesTest, DiffRowsWithoutPatchAreClaudesRows) {
    const auto plain = card(R"({"kind": "diff", "rows": )" + rowsJson({{"Deadline", "Mar 1", "Apr 1"}}) + "}");
    EXPECT_EQ(diffRows(plain, mission(R"({"deadline": "2026-05-01"})"), utc),
              (std::vector<MissionDiffRow>{{"Deadline", "Mar 1", "Apr 1"}}));
}

TEST(MissionViewsChangesTest, DiffRowsFillTheRowsThePatchNames) {
    const auto deadlineOnly = card(R"({"kind": "diff", "patch": {"deadline": "2026-04-30"}, "rows": )" +
                                   rowsJson({{"Goal", "20 clients", "25 clients"},
                                             {"End date", "Mar 31", "?"},
                                             {"Budget", "$100", "$150"},
                                             {"Deadline", "x", "y"}}) +
                                   "}");
    EXPECT_EQ(diffRows(deadlineOnly, std::nullopt, utc), (std::vector<MissionDiffRow>{
                                                             {"Goal", "20 clients", "20 clients"},
                                                             {"End date", "Mar 31", "Apr 30"},
                                                             {"Budget", "$100", "$150"},
                                                             {"Deadline", "x", "y"},
                                                         }));
    const auto freeText = card(R"({"kind": "diff", "patch": {"deadline": "end of spring"}, "rows": )" +
                               rowsJson({{"Deadline", "Mar 31", ""}}) + "}");
    EXPECT_EQ(diffRows(freeText, std::nullopt, utc), (std::vector<MissionDiffRow>{{"Deadline", "Mar 31", "end of spring"}}));
}

TEST(MissionViewsChangesTest, DiffRowsAddWhatThePatchChangesBeforeClaudesRows) {
    const std::string patch = R"("patch": {"goal": "30 clients a month", "days": 21}, "rows": )" +
                              rowsJson({{"Budget", "$100", "$150"}});
    const auto current = mission(R"({"goal": "20 clients a month", "days": 14, "deadline": "2026-04-01"})");
    const std::vector<MissionDiffRow> budget{{"Budget", "$100", "$150"}};

    const auto open = card(R"({"kind": "diff", )" + patch + "}");
    auto expected = std::vector<MissionDiffRow>{{"Goal", "20 clients a month", "30 clients a month"},
                                                {"Length", "14 days", "21 days"}};
    expected.insert(expected.end(), budget.begin(), budget.end());
    EXPECT_EQ(diffRows(open, current, utc), expected);

    // Once decided, or without the mission, there is no current value to compare with.
    expected = {{"Goal", "—", "30 clients a month"}, {"Length", "—", "21 days"}, budget.front()};
    EXPECT_EQ(diffRows(card(R"({"kind": "diff", "decidedAt": "2026-03-01T09:00:00Z", )" + patch + "}"), current, utc),
              expected);
    EXPECT_EQ(diffRows(open, std::nullopt, utc), expected);
    // A card kind that is never open never shows current values either.
    EXPECT_EQ(diffRows(card(R"({"kind": "checkin", )" + patch + "}"), current, utc), expected);
}

TEST(MissionViewsChangesTest, DiffRowsWordDaysAndOngoing) {
    struct Case {
        const char* patch;
        const char* mission;
        std::vector<MissionDiffRow> expected;
    };
    const std::vector<Case> cases{
        {R"({"days": null})", R"({})", {{"Length", "ongoing", "ongoing"}}},
        {R"({"days": null})", R"({"days": 1})", {{"Length", "1 day", "ongoing"}}},
        {R"({"days": 1})", R"({"days": 2})", {{"Length", "2 days", "1 day"}}},
        {R"({"deadline": "2026-06-15", "goal": "x"})", R"({"deadline": "whenever"})",
         {{"Goal", "—", "x"}, {"Deadline", "—", "Jun 15"}}},
        {R"({"deadline": "2026-06-15"})", R"({"deadline": "2026-05-01T00:00:00Z"})", {{"Deadline", "May 1", "Jun 15"}}},
        {R"({"budget": "$10", "checkInAt": "09:00"})", R"({"days": 3})", {}},
    };
    for (const auto& c : cases) {
        const auto changeCard = card(std::string(R"({"kind": "diff", "patch": )") + c.patch + "}");
        EXPECT_EQ(diffRows(changeCard, mission(c.mission), utc), c.expected) << c.patch << " on " << c.mission;
    }
    // A matching row with a patch that has no value for it shows no change.
    const auto noDays = card(R"({"kind": "diff", "patch": {"goal": "x"}, "rows": )" +
                             rowsJson({{"Length", "14 days", "21 days"}, {"Goal", "a", "b"}}) + "}");
    EXPECT_EQ(diffRows(noDays, std::nullopt, utc),
              (std::vector<MissionDiffRow>{{"Length", "14 days", "14 days"}, {"Goal", "a", "x"}}));
    const auto clears = card(R"({"kind": "diff", "patch": {"deadline": "2026-04-30", "days": null}, "rows": )" +
                             rowsJson({{"End date", "Mar 31", ""}}) + "}");
    EXPECT_EQ(diffRows(clears, std::nullopt, utc),
              (std::vector<MissionDiffRow>{{"Length", "—", "ongoing"}, {"End date", "Mar 31", "Apr 30"}}));
}

TEST(MissionViewsChangesTest, ExperimentName) {
    struct Case {
        const char* id;
        std::optional<std::string> by;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"E12", {}, "Test 12"},          {"E007", {}, "Test 7"},          {"E+5", {}, "Test 5"},
        {"C3", "claude", "Change 3"},    {"C3", "velmo", "Your change 3"}, {"C3", {}, "Your change 3"},
        {"C3", "Claude", "Your change 3"}, {"X1", {}, std::nullopt},      {"E", {}, std::nullopt},
        {"Eabc", {}, std::nullopt},      {"", {}, std::nullopt},          {"E1x", {}, std::nullopt},
        {"E 1", {}, std::nullopt},       {"e4", {}, std::nullopt},        {"E+-1", {}, std::nullopt},
        {"E99999999999999999999", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(experimentName(c.id, c.by), c.expected) << c.id;
}

TEST(MissionViewsChangesTest, SpellExperiments) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"E3 worked (C2).", "Test 3 worked (Your change 2)."},
        {"E12, E1x and C3", "Test 12, E1x and Your change 3"},
        {"X7 and E and e5 stay", "X7 and E and e5 stay"},
        {"Compare E2/E3", "Compare E2/E3"},
        {"two  spaces E4", "two  spaces Test 4"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(spellExperiments(text), expected) << text;
}

TEST(MissionViewsChangesTest, AgentTag) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"state": "setting_up", "changedBy": "C1"})", "setting up"},
        {R"({"state": "paused", "pausedBy": "velmo"})", "paused by you"},
        {R"({"state": "paused", "pausedBy": "claude"})", "paused"},
        {R"({"state": "removed"})", "removed"},
        {R"({"state": "removed", "changedBy": "C5"})", "removed by you"},
        {R"({"state": "removed", "changedBy": "X7"})", "removed in X7"},
        {R"({"state": "running", "changedBy": "E4", "change": "added"})", "added in Test 4"},
        {R"({"state": "running", "changedBy": "C2", "change": "added"})", "added by you"},
        {R"({"state": "ready", "changedBy": "E2", "change": "cadence"})", "changed in Test 2"},
        {R"({"state": "ready", "changedBy": "C9"})", "changed by you"},
        {R"({"state": "ready", "asksFirst": " ", "cadence": "daily"})", "asks you first"},
        // An empty text is no text when read, so the agent asks nothing first.
        {R"({"state": "ready", "asksFirst": "", "cadence": "daily"})", "daily"},
        {R"({"state": "ready", "cadence": "every morning"})", "every morning"},
        {R"({"state": "running"})", ""},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(agentTag(agent(json)), expected) << json;
        EXPECT_EQ(agentTagTone(agent(json)), MissionTone::Neutral);
    }
}

TEST(MissionViewsChangesTest, DecidedRows) {
    const auto record = [](const char* json) { return MissionOpRecord::fromJson(parse(json)); };
    const std::vector<std::optional<MissionOpRecord>> records{
        record(R"({"op": "decide", "block": "inv", "rowId": "r1", "choice": "approve"})"),
        std::nullopt,
        record(R"({"op": "decide", "rowId": "r2"})"),
        record(R"({"op": "decide", "choice": "plan"})"),
        record(R"({"op": "ask", "block": "inv", "rowId": "r3"})"),
        record(R"({"op": "decide", "block": "inv", "rowId": "r1", "choice": "fix"})"),
    };
    EXPECT_EQ(rowDecisions(records), (std::set<std::string>{"inv#r1", "#r2"}));
    EXPECT_EQ(rowDecisionChoices(records), (std::map<std::string, std::string>{{"inv#r1", "fix"}, {"#r2", ""}}));

    const std::vector<std::pair<OverviewRowAction, const char*>> labels{
        {{"Fix", "secondary", std::nullopt}, "Fix requested · Claude is on it"},
        {{"Ask for a fix", "secondary", "fix"}, "Fix requested · Claude is on it"},
        {{"APPROVE", "primary", "pay"}, "Approved · sending…"},
        {{"Skip", "secondary", "skip"}, "Sent to Claude"},
    };
    for (const auto& [action, expected] : labels) EXPECT_EQ(rowDecidedLabel(action), expected) << action.label;

    OverviewRow row;
    row.action = OverviewRowAction{"Open", "secondary", std::nullopt};
    row.actions = {{"Approve", "primary", "approve"}, {"Fix", "secondary", "fix"}};
    EXPECT_EQ(decidedAction(row, std::string("fix"))->label, "Fix");
    EXPECT_EQ(decidedAction(row, std::nullopt)->label, "Approve");
    EXPECT_EQ(decidedAction(row, std::string("refund"))->label, "Open");
}

TEST(MissionViewsChangesTest, FindRowAndItsText) {
    const auto withOverview = mission(R"({"overview": {"blocks": [
        {"type": "text", "text": "Hello"},
        {"type": "table", "title": "Leads", "rows": [{"cells": ["a"], "id": "r1"}]},
        {"type": "table", "id": "inv", "title": "Invoices", "rows": [{"cells": ["x"], "id": "r0"}, {"cells": ["y"], "id": "r0b"},
            {"cells": ["z"], "id": "r1", "action": {"label": "Pay"}}]},
        {"type": "table", "id": "", "rows": [{"cells": ["q"], "id": "r1"}]}
    ]}})");
    const auto& overview = withOverview.overview;

    const auto invoices = findRow(overview, std::string("inv"), "r1");
    ASSERT_TRUE(invoices);
    EXPECT_EQ(invoices->first.title, "Invoices");
    EXPECT_EQ(invoices->second, 2u);
    EXPECT_EQ(rowDecisionText(invoices->first, invoices->second, std::nullopt), "Pay · row 3 of “Invoices”");
    EXPECT_EQ(rowDecisionText(invoices->first, invoices->second, OverviewRowAction{"Refund", "secondary", "refund"}),
              "Refund · row 3 of “Invoices”");
    EXPECT_EQ(rowDecisionText(invoices->first, 0, std::nullopt), "Approve · row 1 of “Invoices”");

    // A table without an id is keyed by its position.
    const auto leads = findRow(overview, std::string("1"), "r1");
    ASSERT_TRUE(leads);
    EXPECT_EQ(leads->first.title, "Leads");
    // A missing block names only a table whose key is empty; an empty stored id reads as no id.
    EXPECT_FALSE(findRow(overview, std::nullopt, "r1"));
    const auto third = findRow(overview, std::string("3"), "r1");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->first.rows.front().cells, std::vector<std::string>{"q"});
    EXPECT_EQ(rowDecisionText(third->first, 0, std::nullopt), "Approve · row 1");
    MissionOverview built;
    OverviewBlock::Table unnamed;
    unnamed.id = "";
    unnamed.index = 4;
    unnamed.rows.push_back(OverviewRow{});
    unnamed.rows.back().id = "r1";
    built.blocks.push_back(OverviewBlock{unnamed});
    const auto found = findRow(built, std::nullopt, "r1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, unnamed);
    EXPECT_FALSE(findRow(built, std::string("4"), "r1"));

    EXPECT_FALSE(findRow(overview, std::string("inv"), "missing"));
    EXPECT_FALSE(findRow(overview, std::string("0"), "r1"));
    EXPECT_FALSE(findRow(std::nullopt, std::string("inv"), "r1"));
}

TEST(MissionViewsChangesTest, DialogTexts) {
    EXPECT_EQ(MissionCopy::dialogTitle("Leads", false, false), "End “Leads”?");
    EXPECT_EQ(MissionCopy::dialogTitle("Leads", true, false), "Delete “Leads”?");
    EXPECT_EQ(MissionCopy::dialogTitle("Leads", true, true), "Discard “Leads”?");
    EXPECT_EQ(MissionCopy::endBody(0, true), "Nothing outside Quellit changes.");
    EXPECT_EQ(MissionCopy::endBody(1, false), "Its 1 agent stop running. Nothing outside Quellit changes.");
    EXPECT_EQ(MissionCopy::endBody(3, true), "Its 3 agents won’t run again. Nothing outside Quellit changes.");
    ASSERT_EQ(MissionCopy::examples().size(), 4u);
    EXPECT_EQ(MissionCopy::examples()[1],
              (MissionCopy::Example{"Cut no-shows to under 5%", "Reminders and easy rescheduling · ongoing"}));
}
