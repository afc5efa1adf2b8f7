#include "OstrelCore/Fleet.h"
#include "OstrelCore/FleetWorkstream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

Json parsed(const std::string& text) { return Json::parse(text); }

FleetWorkstream stream(const std::string& json) {
    auto read = FleetWorkstream::fromJson(parsed(json));
    EXPECT_TRUE(read) << json;
    return read.value_or(FleetWorkstream{});
}

TEST(FleetWorkstreamTest, OnlyANameGivesTheDefaults) {
    const auto named = stream(R"({"name": "Outreach"})");
    EXPECT_EQ(named.id, "Outreach");
    EXPECT_EQ(named.status, FleetAgentStatus::running);
    EXPECT_FALSE(named.schedule || named.kpi || named.sub || named.chart || named.missionId);
    EXPECT_TRUE(named.chain.empty() && named.work.empty() && named.drafts.empty() && named.detail.empty());

    const auto bare = stream("{}");
    EXPECT_EQ(bare.name, "Workstream");
    EXPECT_EQ(bare.id, "Workstream");
    EXPECT_FALSE(FleetWorkstream::fromJson(Json::array()));
}

TEST(FleetWorkstreamTest, StatusChoices) {
    const std::vector<std::pair<std::string, FleetAgentStatus>> cases = {
        {R"("blocked")", FleetAgentStatus::blocked}, {R"("Blocked")", FleetAgentStatus::running},
        {R"("paused")", FleetAgentStatus::running},  {R"("idle")", FleetAgentStatus::idle},
        {R"("waiting")", FleetAgentStatus::waiting}, {"3", FleetAgentStatus::running},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(stream(R"({"status": )" + status + "}").status, expected) << status;
}

TEST(FleetWorkstreamTest, NestedRecordGates) {
    EXPECT_FALSE(stream(R"({"sub": {"actual": 3, "target": 5}})").sub);
    EXPECT_FALSE(stream(R"({"sub": {"label": "", "actual": 3}})").sub);
    const auto sub = stream(R"({"sub": {"label": "Replies"}})").sub;
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, (FleetSub{"Replies", std::nullopt, std::nullopt, std::nullopt}));

    EXPECT_FALSE(stream(R"({"chart": {"name": "c", "series": []}})").chart);
    EXPECT_FALSE(stream(R"({"chart": {"name": "c", "series": ["2025-01-01", [1, 2]]}})").chart);
    const auto chart = stream(R"({"chart": {"series": [["2025-01-02", 2], ["2025-01-01", 1]]}})").chart;
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->series.front().day, "2025-01-01");

    const auto kpi = stream(R"({"kpi": {}, "contribution": {"actual": "3"}, "experiment": {}})");
    EXPECT_EQ(kpi.kpi, (FleetKPI{"", ""}));
    EXPECT_EQ(kpi.contribution, (FleetContribution{0, 0}));
    EXPECT_EQ(kpi.experiment, (FleetExperiment{"E", "", std::nullopt}));
    EXPECT_FALSE(stream(R"({"kpi": "12 replies"})").kpi);
}

TEST(FleetWorkstreamTest, ScheduleComesFromTheWorkstreamsOwnKeys) {
    EXPECT_FALSE(stream(R"({"missed": 0})").schedule);
    EXPECT_FALSE(stream(R"({"missed": "2", "cadence": ""})").schedule);
    EXPECT_FALSE(stream(R"({"schedule": {"cadence": "daily"}})").schedule) << "there is no nested schedule object";
    EXPECT_FALSE(stream(R"({"missed": 2.5})").schedule);

    const auto missed = stream(R"({"missed": 2})").schedule;
    ASSERT_TRUE(missed);
    EXPECT_EQ(missed->missed, 2);
    EXPECT_FALSE(missed->cadence || missed->lastRun || missed->nextRun);

    const auto full = stream(R"({"cadence": " ", "missed": -4, "nextRun": "2025-01-08",
        "runs": [{"at": "2025-01-05T10:00:00Z"}, {"outcome": "ok"}, 7, {"at": "2025-01-07", "outcome": "failed"}]})")
                          .schedule;
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cadence, " ");
    EXPECT_EQ(full->missed, 0);
    ASSERT_EQ(full->runs.size(), 2u);
    EXPECT_EQ(full->runs[0].at, "2025-01-07");
    EXPECT_EQ(full->runs[0].outcome, FleetRunOutcome::failed);
}

TEST(FleetWorkstreamTest, ChainStepsKeepStoredOrder) {
    const auto chain = stream(R"({"chain": [{"actual": "4", "series": [["2025-01-02", 2], ["2025-01-01", 1]]},
        {"id": "s2", "label": "Calls", "unit": "calls", "actual": 3, "plan": 5}, "x"]})")
                           .chain;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].label, "Step");
    EXPECT_EQ(chain[0].id, "Step");
    EXPECT_EQ(chain[0].actual, 0);
    EXPECT_EQ(chain[0].plan, 0);
    EXPECT_EQ(chain[0].series.front().day, "2025-01-02");
    EXPECT_EQ(chain[1], (FleetStep{"s2", "Calls", "calls", 3, 5, {}}));
}

TEST(FleetWorkstreamTest, DraftsAndWork) {
    const auto read = stream(R"({"drafts": [{}, {"who": "Ana", "where": "r/saas", "whereText": "no", "text": " hi ",
        "state": "Posted"}, {"id": "d3", "state": "approved", "dm": "hey", "post": "p"}],
        "work": [{"title": "Wrote post", "day": "2025-01-02"}, {}]})");
    ASSERT_EQ(read.drafts.size(), 3u);
    EXPECT_EQ(read.drafts[0], (FleetDraft{"", "", "", std::nullopt, "", std::nullopt, FleetDraftState::pending}));
    EXPECT_EQ(read.drafts[1], (FleetDraft{"Ana", "Ana", "r/saas", std::nullopt, " hi ", std::nullopt,
                                          FleetDraftState::pending}));
    EXPECT_EQ(read.drafts[2].state, FleetDraftState::approved);
    EXPECT_EQ(read.drafts[2].dm, "hey");
    ASSERT_EQ(read.work.size(), 2u);
    EXPECT_EQ(read.work[0], (FleetWork{"Wrote post", std::nullopt, "2025-01-02"}));
    EXPECT_EQ(read.work[1].title, "");
}

TEST(FleetDecisionActionTest, LimitsAndPlainText) {
    const std::string label24(24, 'a');
    const std::string say200(200, 'b');
    struct Case {
        std::string label, say;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {label24, say200, true},
        {label24 + "a", say200, false},
        {label24, say200 + "b", false},
        {"  " + label24 + "\t", "\u00A0" + say200 + " ", true},
        {"", "say", false},
        {"   ", "say", false},
        {"Go", "", false},
        {"Go\nnow", "say", false},
        {"Go", "line\u2028break", false},
        {"Go", "bidi \u202Emark", false},
        {"Go", "isolate \u2066x\u2069", false},
        {"Go", "bell \u0007", false},
        {"Go", "c1 \u0085", false},
        {"Go\n", "say", false},
        {std::string(24, ' ') + "Go", "say", true},
        // Characters are grapheme clusters: 24 of them here, in many more bytes and code points.
        {"caf\u00e9 \U0001F44D\U0001F3FD" + std::string(18, 'x'), "say", true},
        {"caf\u00e9 \U0001F44D\U0001F3FD" + std::string(19, 'x'), "say", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FleetDecisionAction::make(c.label, c.say).has_value(), c.accepted) << c.label << " / " << c.say;

    const auto trimmed = FleetDecisionAction::make(" Approve ", "Go ahead");
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->label(), "Approve");
    EXPECT_EQ(trimmed->say(), "Go ahead");
}

TEST(FleetDecisionTest, ARefusedActionLeavesTheDecisionWithoutOne) {
    const std::vector<std::string> refused = {
        R"({"label": ")" + std::string(25, 'a') + R"(", "say": "x"})",
        R"({"label": "Yes", "say": ""})",
        R"({"label": "   ", "say": "x"})",
        R"("Yes")",
    };
    for (const auto& action : refused) {
        const auto decision = FleetDecision::fromJson(parsed(R"({"text": "Raise price?", "action": )" + action + "}"));
        ASSERT_TRUE(decision) << action;
        EXPECT_EQ(decision->text, "Raise price?");
        EXPECT_FALSE(decision->action) << action;
    }
    const auto accepted =
        FleetDecision::fromJson(parsed(R"({"text": "t", "moves": "m", "action": {"label": "  Yes  ", "say": "Do it"}})"));
    ASSERT_TRUE(accepted && accepted->action);
    EXPECT_EQ(accepted->action->label(), "Yes");
    EXPECT_EQ(accepted->moves, "m");
}

TEST(FleetProposalTest, ReadingDropsNamelessAgentsAndMixedRules) {
    const auto proposal = FleetProposal::fromJson(
        parsed(R"({"ask": "Add it?", "title": "Grow", "agents": [3, {"name": ""}], "rules": ["a", 1]})"));
    ASSERT_TRUE(proposal);
    EXPECT_TRUE(proposal->agents.empty());
    EXPECT_TRUE(proposal->rules.empty());
    EXPECT_FALSE(proposal->isUsable());

    const auto kept = FleetProposal::fromJson(parsed(R"({"agents": [{"name": "Scout", "sub": 3}], "rules": ["a", ""]})"));
    ASSERT_EQ(kept->agents.size(), 1u);
    EXPECT_EQ(kept->agents[0], (FleetProposal::Agent{"Scout", ""}));
    EXPECT_EQ(kept->rules, (std::vector<std::string>{"a", ""}));
}

TEST(FleetProposalTest, Usable) {
    const FleetProposal::Agent scout{"Scout", ""};
    struct Case {
        FleetProposal proposal;
        bool usable;
    };
    const std::vector<Case> cases = {
        {{"Add?", {}, "Grow", {}, {scout}, {}, {}}, true},
        {{"Add?", {}, "", {}, {scout}, {}, {}}, false},
        {{"", {}, "Grow", {}, {scout}, {}, {}}, false},
        {{"Add?", {}, "Grow", {}, {}, {}, {}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.proposal.isUsable(), c.usable) << c.proposal.title;
}

TEST(FleetProposalTest, OwnerIsTheFirstRoleMatchingByTopicOrNormalisedName) {
    FleetRole byName;
    byName.name = "grow revenue";
    FleetRole byTopic;
    byTopic.name = "Other";
    byTopic.topic = "t1";
    FleetProposal proposal;
    proposal.title = "Grow  Revenue ";
    proposal.topic = "t1";
    const std::vector<FleetRole> roles = {byName, byTopic};
    EXPECT_EQ(FleetProposal::owner(proposal, roles), &roles[0]);
    const std::vector<FleetRole> reversed = {byTopic, byName};
    EXPECT_EQ(FleetProposal::owner(proposal, reversed), &reversed[0]);

    FleetProposal untitled;
    untitled.title = "New\tgoal\n";
    FleetRole noTopic;
    noTopic.name = "Elsewhere";
    EXPECT_EQ(FleetProposal::owner(untitled, {noTopic}), nullptr) << "no topic on either side is no match";
    FleetRole sameName;
    sameName.name = " NEW goal";
    const std::vector<FleetRole> named = {noTopic, sameName};
    EXPECT_EQ(FleetProposal::owner(untitled, named), &named[1]);
}

}  // namespace
}  // namespace OstrelCore
