#include "OstrelCore/Mission.h"

#include "OstrelCore/BoardItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
Mission read(const std::string& text) { return *Mission::fromJson(parse(text)); }

// A mission as Claude and the action engine leave it: keys the record does not model, numbers
// in forms the reader normalises, list elements that do not read.
const char* const kStored = R"({
  "v": 1, "state": "running", "goal": "More newsletter sign-ups", "days": 30.0,
  "startedAt": "2026-03-01T09:00:00.000Z", "status": "on_track", "pausedFrom": "running",
  "teardown": {"requestedAt": "2026-03-02T09:00:00.000Z"}, "endedBy": "velmo",
  "checkIn": {"at": "09:00", "extra": 1},
  "plan": {"version": 2, "summary": "Post daily", "agents": [{"name": "Writer", "does": "drafts"}, "x"], "note": "kept"},
  "agents": [{"id": "w", "name": "Writer", "state": "paused", "pausedFrom": "running", "pausedBy": "velmo"}, 5,
             {"name": "Scout", "state": "Running"}],
  "experiments": [{"id": "E1", "verdict": "running"}],
  "memory": [{"text": "Mornings work", "kind": "works", "source": "check-in"}],
  "overview": {"note": "Week 1", "blocks": [{"type": "text", "text": "Hello"}, 7]},
  "future": [1, 2, 3]
})";

}  // namespace

TEST(MissionTest, AnEmptyObjectReadsAsANewDraft) {
    const auto mission = read("{}");
    EXPECT_EQ(mission.v, 1);
    EXPECT_EQ(mission.state, MissionState::draft);
    EXPECT_EQ(mission.goal, "");
    EXPECT_TRUE(mission.agents.empty() && mission.experiments.empty() && mission.memory.empty());
    EXPECT_FALSE(mission.why || mission.createdBy || mission.createdAt || mission.deadline || mission.days ||
                 mission.startedAt || mission.pausedAt || mission.finishedAt || mission.status || mission.statusText ||
                 mission.statusAt || mission.budget || mission.checkIn || mission.plan || mission.overview ||
                 mission.structure || mission.updatedAt);
    EXPECT_EQ(mission, Mission{});
    EXPECT_FALSE(Mission::fromJson(Json::array()));
    EXPECT_FALSE(Mission::fromJson(Json("mission")));
}

TEST(MissionTest, FieldsFallBackOneByOne) {
    struct Case {
        const char* json;
        std::function<bool(const Mission&)> holds;
    };
    const std::vector<Case> cases{
        {R"({"state": "Running"})", [](const Mission& m) { return m.state == MissionState::draft; }},
        {R"({"state": "running"})", [](const Mission& m) { return m.state == MissionState::running; }},
        {R"({"state": 3})", [](const Mission& m) { return m.state == MissionState::draft; }},
        {R"({"status": "great"})", [](const Mission& m) { return !m.status; }},
        {R"({"status": "unknown"})", [](const Mission& m) { return m.status == MissionStatus::unknown; }},
        {R"({"status": "At_risk"})", [](const Mission& m) { return !m.status; }},
        {R"({"days": 3})", [](const Mission& m) { return m.days == 3; }},
        {R"({"days": 14.9})", [](const Mission& m) { return m.days == 14; }},
        {R"({"days": -3})", [](const Mission& m) { return m.days == -3; }},
        {R"({"days": -0.5})", [](const Mission& m) { return m.days == 0; }},
        {R"({"days": "14"})", [](const Mission& m) { return !m.days; }},
        {R"({"days": null})", [](const Mission& m) { return !m.days; }},
        {R"({"v": 0})", [](const Mission& m) { return m.v == 0; }},
        {R"({"v": "2"})", [](const Mission& m) { return m.v == 1; }},
        {R"({"goal": ""})", [](const Mission& m) { return m.goal.empty(); }},
        {R"({"why": ""})", [](const Mission& m) { return !m.why; }},
        {R"({"why": "  "})", [](const Mission& m) { return m.why == "  "; }},
        {R"({"agents": {"name": "A"}})", [](const Mission& m) { return m.agents.empty(); }},
        {R"({"plan": "soon", "goal": "g"})", [](const Mission& m) { return !m.plan && m.goal == "g"; }},
        {R"({"checkIn": [], "overview": 3})", [](const Mission& m) { return !m.checkIn && !m.overview; }},
        {R"({"structure": 2.5})", [](const Mission& m) { return m.structure == 2; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.holds(read(c.json))) << c.json;
}

TEST(MissionTest, AgentsDropWhatDoesNotReadAndTakeTheirNameAsId) {
    const auto mission = read(R"({"agents": [{"name": "Writer"}, 5, {"id": "a2"}, {}]})");
    ASSERT_EQ(mission.agents.size(), 3u);
    EXPECT_EQ(mission.agents[0].id, "Writer");
    EXPECT_EQ(mission.agents[0].name, "Writer");
    EXPECT_EQ(mission.agents[1].id, "a2");
    EXPECT_EQ(mission.agents[1].name, "Agent");
    EXPECT_EQ(mission.agents[2].id, "Agent");
    for (const auto& agent : mission.agents) EXPECT_EQ(agent.state, AgentState::setting_up);
    // Empty texts count as missing.
    EXPECT_EQ(read(R"({"agents": [{"id": "", "name": ""}]})").agents.at(0).id, "Agent");

    const auto plan = *MissionPlan::fromJson(parse(R"({"agents": [{"name": "Scout"}], "version": 2.9})"));
    EXPECT_EQ(plan.version, 2);
    EXPECT_EQ(plan.agents.at(0), MissionPlanAgent("Scout", "Scout", "", std::nullopt, std::nullopt));
    const auto empty = *MissionPlan::fromJson(Json::object());
    EXPECT_EQ(empty.version, 1);
    EXPECT_EQ(empty.summary, "");
}

TEST(MissionTest, MemoryAndExperimentFallbacks) {
    const auto mission = read(R"({
        "memory": [{"text": "x"}, {"text": "y", "kind": "works"}, {"text": "z", "kind": "Works"}, {}],
        "experiments": [{}, {"id": "C2", "kind": "change", "what": "Price"}]})");
    ASSERT_EQ(mission.memory.size(), 4u);
    EXPECT_EQ(mission.memory[0].id, "x");
    EXPECT_EQ(mission.memory[0].kind, MemoryKind::idea);
    EXPECT_EQ(mission.memory[1].kind, MemoryKind::works);
    EXPECT_EQ(mission.memory[2].kind, MemoryKind::idea);
    EXPECT_EQ(mission.memory[3].id, "");
    EXPECT_EQ(mission.memory[3].text, "");
    ASSERT_EQ(mission.experiments.size(), 2u);
    EXPECT_EQ(mission.experiments[0].id, "?");
    EXPECT_EQ(mission.experiments[0].kind, "experiment");
    EXPECT_EQ(mission.experiments[0].what, "");
    EXPECT_EQ(mission.experiments[1].kind, "change");
}

TEST(MissionTest, CheckInIsRequestedUntilOneRunsAfterTheRequest) {
    struct Case {
        const char* json;
        bool requested;
    };
    const std::vector<Case> cases{
        {R"({})", false},
        {R"({"lastAt": "2026-03-02T09:00:00Z"})", false},
        {R"({"requestedAt": "2026-03-02T09:00:00Z"})", true},
        {R"({"requestedAt": "2026-03-02T10:00:00.000Z", "lastAt": "2026-03-02T09:00:00Z"})", true},
        {R"({"requestedAt": "2026-03-02T09:00:00Z", "lastAt": "2026-03-02T10:00:00.500Z"})", false},
        {R"({"requestedAt": "2026-03-02T09:00:00Z", "lastAt": "2026-03-02T09:00:00.000Z"})", false},
        // Times that do not read are compared as text.
        {R"({"requestedAt": "b", "lastAt": "a"})", true},
        {R"({"requestedAt": "a", "lastAt": "b"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MissionCheckIn::fromJson(parse(c.json))->isRequested(), c.requested) << c.json;
    const auto empty = read(R"({"checkIn": {}})").checkIn;
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->at || empty->requestedAt || empty->lastAt);
}

TEST(MissionTest, RunningExperimentIsTheLatestRunningTest) {
    const auto mission = read(R"({"experiments": [
        {"id": "E1", "verdict": "running"}, {"id": "E2", "kind": "experiment", "verdict": "running"},
        {"id": "E3", "verdict": "better"}, {"id": "C1", "kind": "change", "verdict": "running"}]})");
    ASSERT_TRUE(mission.runningExperiment());
    EXPECT_EQ(mission.runningExperiment()->id, "E2");
    EXPECT_TRUE(mission.experiments[3].isRunning());
    EXPECT_FALSE(read(R"({"experiments": [{"kind": "start", "verdict": "running"}, {"verdict": "Running"}]})")
                     .runningExperiment());
}

TEST(MissionTest, AgentsAndStatesAnswerTheirQuestions) {
    const auto mission = read(R"({"agents": [{"id": "a", "state": "removed"}, {"id": "b", "state": "paused",
        "pausedBy": "velmo"}, {"id": "c", "state": "paused", "pausedBy": "claude"}, {"id": "d", "state": "running"}]})");
    std::vector<std::string> active;
    for (const auto& agent : mission.activeAgents()) active.push_back(agent.id);
    EXPECT_EQ(active, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_TRUE(mission.agents[0].isRemoved());
    EXPECT_TRUE(mission.agents[1].pausedByVelmo());
    EXPECT_FALSE(mission.agents[2].pausedByVelmo());
    EXPECT_FALSE(mission.agents[3].pausedByVelmo());

    struct StateCase {
        MissionState state;
        bool active;
        bool preApproval;
    };
    const std::vector<StateCase> states{
        {MissionState::draft, false, true},     {MissionState::proposed, false, true},
        {MissionState::setting_up, true, false}, {MissionState::running, true, false},
        {MissionState::paused, true, false},    {MissionState::finished, false, false},
    };
    for (const auto& c : states) {
        EXPECT_EQ(isActive(c.state), c.active) << toString(c.state);
        EXPECT_EQ(isPreApproval(c.state), c.preApproval) << toString(c.state);
    }
}

TEST(MissionTest, EnumerationsReadOnlyTheirExactRawTexts) {
    const std::vector<std::string> states{"draft", "proposed", "setting_up", "running", "paused", "finished"};
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(toString(missionStateCases[i]), states[i]);
        EXPECT_EQ(missionStateFromString(states[i]), missionStateCases[i]);
    }
    const std::vector<std::pair<std::string, std::string>> statuses{
        {"on_track", "On track"}, {"ahead", "Ahead"},         {"behind", "Behind plan"},
        {"at_risk", "At risk"},   {"needs_you", "Needs you"}, {"unknown", "No numbers yet"}};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(missionStatusFromString(statuses[i].first), missionStatusCases[i]);
        EXPECT_EQ(label(missionStatusCases[i]), statuses[i].second);
    }
    const std::vector<std::pair<std::string, std::string>> kinds{{"works", "Works"},
                                                                 {"doesnt", "Doesn\u2019t work"},
                                                                 {"about_you", "About you"},
                                                                 {"watch", "Watch"},
                                                                 {"idea", "Idea"}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(memoryKindFromString(kinds[i].first), memoryKindCases[i]);
        EXPECT_EQ(label(memoryKindCases[i]), kinds[i].second);
    }
    const std::vector<std::string> agentStates{"setting_up", "ready", "running", "paused", "removed"};
    for (std::size_t i = 0; i < agentStates.size(); ++i) {
        EXPECT_EQ(agentStateFromString(agentStates[i]), agentStateCases[i]);
    }
    EXPECT_FALSE(missionStateFromString("Draft"));
    EXPECT_FALSE(agentStateFromString("setting-up"));
    EXPECT_FALSE(memoryKindFromString("doesn't"));
}

TEST(MissionTest, PlanTitleAndAsksFirstLabel) {
    MissionPlan plan;
    EXPECT_EQ(plan.title(), "My plan \u00B7 ongoing");
    plan.days = 30;
    EXPECT_EQ(plan.title(), "My plan \u00B7 30 days");
    plan.days = 1;
    EXPECT_EQ(plan.title(), "My plan \u00B7 1 days");
    EXPECT_EQ(MissionPlanAgent("a", "A", "", std::nullopt, std::nullopt).asksFirstLabel(), "No");
    EXPECT_EQ(MissionPlanAgent("a", "A", "", std::nullopt, "which list").asksFirstLabel(), "Yes \u00B7 which list");
}

TEST(MissionTest, OverviewKeepsTwelveReadItemsAtTheirStoredPositions) {
    Json blocks = Json::array();
    blocks.push_back(5);  // not a block: skipped, but it still takes position 0
    for (int i = 0; i < 13; ++i) {
        if (i == 2) {
            blocks.push_back(parse(R"({"type": "table", "columns": ["a"], "rows": [{"cells": ["1"]}]})"));
        } else {
            blocks.push_back(Json{{"type", "text"}, {"text", "block " + std::to_string(i)}});
        }
    }
    const auto overview = *MissionOverview::fromJson(Json{{"note", "n"}, {"blocks", blocks}});
    ASSERT_EQ(overview.items.size(), 12u);
    ASSERT_EQ(overview.blocks.size(), 12u);
    EXPECT_EQ(overview.items.front().index, 1);
    const auto* table = overview.blocks[2].as<OverviewBlock::Table>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->index, 3);
    EXPECT_EQ(overview.items.back().index, 12);

    Json fifteen = Json::array();
    for (int i = 0; i < 15; ++i) fifteen.push_back(Json{{"type", "text"}, {"text", "t"}});
    EXPECT_EQ(MissionOverview::fromJson(Json{{"blocks", fifteen}})->items.size(), 12u);

    const auto notArray = *MissionOverview::fromJson(parse(R"({"note": "still here", "blocks": {"type": "text"}})"));
    EXPECT_TRUE(notArray.items.empty());
    EXPECT_EQ(notArray.note, "still here");
}

TEST(MissionTest, OverviewTellsDrawableBlocksFromTheRest) {
    const auto overview = *MissionOverview::fromJson(parse(R"({"blocks": [
        {"type": "text", "text": "shown"}, {"type": "text"}, {"type": "mystery"}, {"type": "text", "text": "also"}]})"));
    const auto shown = overview.renderableBlocks();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].as<OverviewBlock::Text>()->text, "also");
    EXPECT_EQ(overview.unreadableCount(), 2u);
    EXPECT_EQ(overview.unreadableItems()[1].index, 2);
}

TEST(MissionTest, DecodeFromARawTopic) {
    EXPECT_FALSE(Mission::decode(Json::object()));
    EXPECT_FALSE(Mission::decode(parse(R"({"id": "t"})")));
    EXPECT_FALSE(Mission::decode(parse(R"({"id": "t", "mission": "yes"})")));
    EXPECT_FALSE(Mission::decode(parse(R"({"id": "t", "mission": null})")));
    EXPECT_FALSE(Mission::decode(Json::array()));
    const auto mission = Mission::decode(parse(R"({"id": "t", "mission": {"goal": "g", "state": "paused"}})"));
    ASSERT_TRUE(mission);
    EXPECT_EQ(mission->goal, "g");
    EXPECT_EQ(mission->state, MissionState::paused);

    const auto item = BoardItem::fromJson(parse(R"({"id": "t", "text": "T", "mission": {"goal": "g"}})"));
    ASSERT_TRUE(item && item->isMission());
    EXPECT_EQ(Mission::ofItem(*item), Mission::decode(parse(R"({"mission": {"goal": "g"}})")));
    EXPECT_FALSE(Mission::ofItem(*BoardItem::fromJson(parse(R"({"id": "t", "mission": 3})"))));
}

TEST(MissionTest, ReadingAndWritingUnchangedGivesTheStoredObjectBack) {
    const Json stored = parse(kStored);
    const auto mission = read(kStored);
    EXPECT_EQ(mission.toJson(), stored);
    EXPECT_EQ(platform::writeJson(mission.toJson()), platform::writeJson(stored));
    // The reader saw through the junk; the writer did not throw it away.
    EXPECT_EQ(mission.agents.size(), 2u);
    EXPECT_EQ(mission.agents[1].state, AgentState::setting_up);
    EXPECT_EQ(mission.days, 30);
}

TEST(MissionTest, WritingAChangeTouchesOnlyTheChangedKeys) {
    const Json stored = parse(kStored);
    auto mission = read(kStored);
    mission.state = MissionState::paused;
    mission.pausedAt = "2026-03-03T09:00:00.000Z";
    mission.why.reset();
    mission.agents[1].state = AgentState::ready;
    const Json written = mission.toJson();

    Json expected = stored;
    expected["state"] = "paused";
    expected["pausedAt"] = "2026-03-03T09:00:00.000Z";
    // The agents list is rewritten from the agents that read; each keeps its own unknown keys.
    expected["agents"] = parse(R"([{"id": "w", "name": "Writer", "state": "paused", "pausedFrom": "running",
                                    "pausedBy": "velmo"}, {"name": "Scout", "state": "ready"}])");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(Mission::fromJson(written), mission);
}

TEST(MissionTest, ARemovedOptionalLeavesItsKeyAndAChangedNameKeepsTheId) {
    auto mission = read(R"({"why": "because", "agents": [{"name": "A"}], "memory": [{"text": "t"}]})");
    mission.why.reset();
    mission.agents[0].name = "B";  // the id stays "A", so it must now be written out
    mission.memory[0].text = "u";  // likewise the memory id "t"
    const Json written = mission.toJson();
    EXPECT_FALSE(written.contains("why"));
    EXPECT_EQ(written["agents"][0]["id"], "A");
    EXPECT_EQ(written["memory"][0]["id"], "t");
    EXPECT_EQ(Mission::fromJson(written), mission);
}

TEST(MissionTest, AMissionMadeInCodeWritesItsRequiredAndPresentFields) {
    Mission mission;
    mission.goal = "Grow the list";
    mission.createdBy = "velmo";
    mission.createdAt = "2026-03-01T09:00:00.000Z";
    mission.updatedAt = mission.createdAt;
    EXPECT_EQ(mission.toJson(), parse(R"({"v": 1, "state": "draft", "goal": "Grow the list", "createdBy": "velmo",
        "createdAt": "2026-03-01T09:00:00.000Z", "updatedAt": "2026-03-01T09:00:00.000Z"})"));

    MissionAgent agent;
    agent.id = "w";
    agent.name = "Writer";
    mission.agents.push_back(agent);
    mission.status = MissionStatus::at_risk;
    mission.checkIn = MissionCheckIn{};
    mission.checkIn->requestedAt = "2026-03-02T09:00:00.000Z";
    const Json written = mission.toJson();
    EXPECT_EQ(written["agents"], parse(R"([{"id": "w", "name": "Writer", "state": "setting_up"}])"));
    EXPECT_EQ(written["status"], "at_risk");
    EXPECT_EQ(written["checkIn"], parse(R"({"requestedAt": "2026-03-02T09:00:00.000Z"})"));
    EXPECT_FALSE(written.contains("experiments"));
    EXPECT_EQ(Mission::fromJson(written), mission);
}

TEST(MissionTest, EnumerationsGoIntoJsonAsTheirTexts) {
    // Every case written and read back through JSON, in declaration order.
    const std::vector<std::string> states{"draft", "proposed", "setting_up", "running", "paused", "finished"};
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(Json(missionStateCases[i]), Json(states[i]));
        EXPECT_EQ(Json(states[i]).get<MissionState>(), missionStateCases[i]);
    }
    const std::vector<std::string> statuses{"on_track", "ahead", "behind", "at_risk", "needs_you", "unknown"};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(Json(missionStatusCases[i]), Json(statuses[i]));
        EXPECT_EQ(Json(statuses[i]).get<MissionStatus>(), missionStatusCases[i]);
    }
    const std::vector<std::string> agentStates{"setting_up", "ready", "running", "paused", "removed"};
    for (std::size_t i = 0; i < agentStates.size(); ++i) {
        EXPECT_EQ(Json(agentStateCases[i]), Json(agentStates[i]));
        EXPECT_EQ(Json(agentStates[i]).get<AgentState>(), agentStateCases[i]);
    }
    const std::vector<std::string> kinds{"works", "doesnt", "about_you", "watch", "idea"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(Json(memoryKindCases[i]), Json(kinds[i]));
        EXPECT_EQ(Json(kinds[i]).get<MemoryKind>(), memoryKindCases[i]);
    }
    // A record field written straight into JSON carries the text, never the case's number.
    EXPECT_EQ((Json{{"state", read(R"({"state": "paused"})").state}}).dump(), R"({"state":"paused"})");

    EXPECT_THROW((void)Json("Running").get<MissionState>(), std::invalid_argument);
    EXPECT_THROW((void)Json(3).get<MissionState>(), std::invalid_argument);
    EXPECT_THROW((void)Json("late").get<MissionStatus>(), std::invalid_argument);
    EXPECT_THROW((void)Json(nullptr).get<AgentState>(), std::invalid_argument);
    EXPECT_THROW((void)Json("Works").get<MemoryKind>(), std::invalid_argument);
}
