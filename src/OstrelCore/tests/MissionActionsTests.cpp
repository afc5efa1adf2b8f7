#include "OstrelCore/MissionActions.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;
using Op = MissionAction::Op;
using Status = MissionApplyResult::Status;

namespace OstrelCore {
static void PrintTo(const MissionApplyResult& result, std::ostream* out) {
    *out << MissionApplyResult::toString(result.status) << " " << result.reason.value_or("(no reason)");
}
}  // namespace OstrelCore

namespace {

const std::string now = "2026-03-01T10:00:00.000Z";
const std::string earlier = "2026-02-20T08:00:00.000Z";

Json agent(const std::string& id, const std::string& name, std::optional<std::string> state) {
    Json made = {{"id", id}, {"name", name}, {"runner", "claude-code"}, {"notes", "kept"}};
    if (state) made["state"] = *state;
    return made;
}

// Scout is running, Old was removed, a3 has a blank name and no state; changes C2 and C7 and a
// plan start v1 were logged before.
Json missionIn(const Json& state) {
    Json mission = {{"v", 1},
                    {"goal", "Grow the newsletter"},
                    {"updatedAt", earlier},
                    {"custom", {{"keep", true}}},
                    {"agents", Json::array({agent("a1", "Scout", "running"), agent("a2", "Old", "removed"),
                                            agent("a3", " ", std::nullopt)})},
                    {"experiments", Json::array({Json{{"id", "C2"}}, Json{{"id", "C7"}}, Json{{"id", "v1"}}})}};
    if (!state.is_null()) mission["state"] = state;
    return mission;
}

Json missionTopic(const Json& mission) {
    return {{"id", "mission-1"},
            {"text", "Grow the newsletter"},
            {"status", "open"},
            {"resolvedAt", earlier},
            {"extra", "kept"},
            {"thread", Json::array({Json{{"id", "c-1"}, {"from", "claude"}, {"text", "Plan?"}, {"at", earlier}}})},
            {"mission", mission}};
}

// The mission topic sits second in the second section, so that writing it to the wrong place
// shows; the root and the sections carry keys no model knows.
Json boardWith(const Json& topic) {
    Json first = {{"id", "inbox"}, {"items", Json::array({Json{{"id", "far"}, {"text", "Far"}}})}};
    Json second = {{"id", "missions"},
                   {"title", "Missions"},
                   {"custom", "kept"},
                   {"items", Json::array({Json{{"id", "near"}, {"text", "Near"}}, topic})}};
    return {{"sections", Json::array({std::move(first), std::move(second)})}, {"unknownKey", "kept"}};
}

Json boardIn(const Json& state) { return boardWith(missionTopic(missionIn(state))); }

Json& topicOf(Json& root) { return root["sections"][1]["items"][1]; }

MissionAction action(Op op, std::optional<std::string> agentId = std::nullopt, std::string id = "v-act1") {
    MissionAction made(std::move(id), op, "2026-03-01T09:59:00.000Z", "mission-1");
    made.agentId = std::move(agentId);
    return made;
}

MissionAction asking(std::optional<std::string> text, std::optional<std::string> kind = "question",
                     std::optional<std::string> agentId = std::nullopt) {
    auto made = action(Op::ask, std::move(agentId));
    made.text = std::move(text);
    made.ask = std::move(kind);
    return made;
}

// Applies with a predicate that answers `his` and counts how often it was asked.
struct Applied {
    MissionApplyResult result;
    int asked = 0;
};
Applied applyTo(Json& root, const MissionAction& act, bool his = false) {
    Applied applied;
    applied.result = MissionActions::apply(act, root, now, [&](const Json& topic) {
        ++applied.asked;
        EXPECT_EQ(topic.value("id", ""), act.missionId);
        return his;
    });
    return applied;
}

// The message the last applied action posted.
const Json& posted(Json& root) { return topicOf(root)["thread"].back(); }

struct Case {
    const char* what;
    Json state;  // the mission's "state"; null leaves the key out
    MissionAction act;
    MissionApplyResult expected;
    std::string text;  // the posted message's text when applied
};

// Every op of the mission's life against the states it meets: applied ones post exactly their
// message; refusals and repeats leave the board as it was, byte for byte.
TEST(MissionActions, EachOpAgainstEachState) {
    const auto applied = MissionApplyResult::applied();
    const auto duplicate = MissionApplyResult::duplicate();
    const auto skipped = [](const char* reason) { return MissionApplyResult::skipped(reason); };
    auto answerWithoutCard = action(Op::answer);
    auto decideWithoutCard = action(Op::decide);
    auto decideOnCard = action(Op::decide);
    decideOnCard.messageId = "c-1";
    decideOnCard.choice = "ok";
    auto decideOnRow = action(Op::decide);
    decideOnRow.rowId = "r1";
    decideOnRow.block = "tbl";

    const Case cases[] = {
        {"pause running", "running", action(Op::pause), applied, "Pause the mission."},
        {"pause setting up", "setting_up", action(Op::pause), applied, "Pause the mission."},
        {"pause paused", "paused", action(Op::pause), duplicate, ""},
        {"pause draft", "draft", action(Op::pause), skipped("The mission is draft"), ""},
        {"pause proposed", "proposed", action(Op::pause), skipped("The mission is proposed"), ""},
        {"pause finished", "finished", action(Op::pause), skipped("The mission is finished"), ""},
        {"pause without state", nullptr, action(Op::pause), skipped("The mission is draft"), ""},
        {"pause with a state that is not text", 3, action(Op::pause), skipped("The mission is draft"), ""},
        {"resume paused", "paused", action(Op::resume), applied, "Resume the mission."},
        {"resume running", "running", action(Op::resume), duplicate, ""},
        {"resume setting up", "setting_up", action(Op::resume), skipped("The mission is setting_up"), ""},
        {"resume draft", "draft", action(Op::resume), skipped("The mission is draft"), ""},
        {"resume finished", "finished", action(Op::resume), skipped("The mission is finished"), ""},
        {"check in running", "running", action(Op::checkIn), applied, "Run a check-in now."},
        {"check in setting up", "setting_up", action(Op::checkIn), applied, "Run a check-in now."},
        {"check in paused", "paused", action(Op::checkIn), skipped("Resume the mission first"), ""},
        {"check in finished", "finished", action(Op::checkIn), skipped("The mission is finished"), ""},
        {"check in draft", "draft", action(Op::checkIn), skipped("The mission is draft"), ""},
        {"end running", "running", action(Op::end), applied, "End the mission and keep the history."},
        {"end setting up", "setting_up", action(Op::end), applied, "End the mission and keep the history."},
        {"end paused", "paused", action(Op::end), applied, "End the mission and keep the history."},
        {"end finished", "finished", action(Op::end), duplicate, ""},
        {"end draft", "draft", action(Op::end), skipped("A draft is discarded (Delete), not ended"), ""},
        {"end proposed", "proposed", action(Op::end), skipped("A draft is discarded (Delete), not ended"), ""},
        {"end an unknown state", "Running", action(Op::end), skipped("A draft is discarded (Delete), not ended"), ""},
        {"pause an agent", "running", action(Op::pauseAgent, "a1"), applied, "Pause the Scout."},
        {"pause an agent of a paused mission", "paused", action(Op::pauseAgent, "a1"), applied, "Pause the Scout."},
        {"pause an agent with a blank name", "running", action(Op::pauseAgent, "a3"), applied, "Pause the agent."},
        {"pause a removed agent", "running", action(Op::pauseAgent, "a2"), skipped("That agent is gone"), ""},
        {"pause an unknown agent", "running", action(Op::pauseAgent, "a9"), skipped("That agent is gone"), ""},
        {"pause an agent named by nobody", "running", action(Op::pauseAgent), skipped("That agent is gone"), ""},
        {"pause an unknown agent of a draft", "draft", action(Op::pauseAgent, "a9"), skipped("That agent is gone"), ""},
        {"pause an agent of a draft", "draft", action(Op::pauseAgent, "a1"), skipped("The mission is draft"), ""},
        {"pause an agent of a finished mission", "finished", action(Op::pauseAgent, "a1"),
         skipped("The mission is finished"), ""},
        {"resume an agent that runs", "running", action(Op::resumeAgent, "a1"), duplicate, ""},
        {"resume a removed agent", "running", action(Op::resumeAgent, "a2"), skipped("That agent is gone"), ""},
        {"ask", "running", asking("  What next?\n"), applied, "What next?"},
        {"ask a draft", "draft", asking("Shorter, please"), applied, "Shorter, please"},
        {"ask a finished mission", "finished", asking("And now?"), applied, "And now?"},
        {"ask nothing", "running", asking(" \n\t "), skipped("Empty message"), ""},
        {"ask without text", "running", asking(std::nullopt), skipped("Empty message"), ""},
        {"answer without a card", "running", answerWithoutCard, skipped("Those questions are gone"), ""},
        {"decide without a card or a row", "running", decideWithoutCard, skipped("That card is gone"), ""},
        {"decide on a message without a card", "proposed", decideOnCard, skipped("That card is gone"), ""},
        {"decide on a row of a mission without an overview", "running", decideOnRow, skipped("That row changed"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = boardIn(c.state);
        const Json before = root;
        const auto [result, asked] = applyTo(root, c.act);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(asked, 1);
        if (result.status != Status::applied) {
            EXPECT_EQ(root, before);
            continue;
        }
        const Json& message = posted(root);
        EXPECT_EQ(message["id"], "v-act1");
        EXPECT_EQ(message["from"], "velmo");
        EXPECT_EQ(message["text"], c.text);
        EXPECT_EQ(message["at"], now);
        EXPECT_EQ(message["missionOp"]["op"], MissionAction::toString(c.act.op));
        EXPECT_EQ(topicOf(root)["thread"].size(), 2u);
        EXPECT_EQ(topicOf(root)["mission"]["updatedAt"], now);
    }
}

TEST(MissionActions, AppliedOpsHandTheTurnToClaudeAndKeepUnknownKeys) {
    Json root = boardIn("running");
    Json expected = root;
    ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());

    Json& topic = expected["sections"][1]["items"][1];
    topic["thread"].push_back(Json{{"id", "v-act1"},
                                   {"from", "velmo"},
                                   {"text", "Pause the mission."},
                                   {"at", now},
                                   {"missionOp", {{"op", "pause"}}}});
    topic["reply"] = "Pause the mission.";
    topic["repliedAt"] = now;
    topic["turn"] = "claude";
    topic["turnAt"] = now;
    topic["updatedAt"] = now;
    Json& mission = topic["mission"];
    mission["state"] = "paused";
    mission["pausedFrom"] = "running";
    mission["pausedAt"] = now;
    mission["updatedAt"] = now;
    // Not the person's turn before, so the old resolvedAt stays; the agents keep their states.
    EXPECT_EQ(root, expected);
}

TEST(MissionActions, ResolvesATopicThatWaitedOnThePerson) {
    Json root = boardIn("running");
    ASSERT_EQ(applyTo(root, action(Op::checkIn), true).result, MissionApplyResult::applied());
    EXPECT_EQ(topicOf(root)["resolvedAt"], now);
    EXPECT_EQ(topicOf(root)["status"], "open");
    EXPECT_FALSE(topicOf(root).contains("checkedBy"));
}

TEST(MissionActions, EndingMarksTheTopicDoneAndALaterActionReopensIt) {
    Json root = boardIn("paused");
    topicOf(root)["mission"]["pausedFrom"] = "setting_up";
    topicOf(root)["mission"]["pausedAt"] = earlier;
    ASSERT_EQ(applyTo(root, action(Op::end)).result, MissionApplyResult::applied());
    const Json& mission = topicOf(root)["mission"];
    EXPECT_EQ(mission["state"], "finished");
    EXPECT_EQ(mission["finishedAt"], now);
    EXPECT_EQ(mission["endedBy"], "velmo");
    EXPECT_EQ(mission["teardown"], (Json{{"requestedAt", now}}));
    EXPECT_FALSE(mission.contains("pausedFrom"));
    EXPECT_EQ(mission["agents"], boardIn("paused")["sections"][1]["items"][1]["mission"]["agents"]);
    for (const char* key : {"checkedAt", "resolvedAt"}) EXPECT_EQ(topicOf(root)[key], now) << key;
    EXPECT_EQ(topicOf(root)["status"], "done");
    EXPECT_EQ(topicOf(root)["checkedBy"], "velmo");

    // The topic is done and the person writes again: it opens, and resolvedAt goes even though
    // the predicate says the topic waited on him.
    topicOf(root)["checkedAt"] = earlier;
    ASSERT_EQ(applyTo(root, asking("One more thing", "question"), true).result, MissionApplyResult::duplicate());
    auto later = asking("One more thing", "question");
    later.id = "v-act2";
    ASSERT_EQ(applyTo(root, later, true).result, MissionApplyResult::applied());
    EXPECT_EQ(topicOf(root)["status"], "open");
    EXPECT_EQ(topicOf(root)["checkedBy"], "velmo");
    EXPECT_EQ(topicOf(root)["checkedAt"], now);
    EXPECT_FALSE(topicOf(root).contains("resolvedAt"));
}

TEST(MissionActions, ResumeReturnsToTheStateItWasPausedFrom) {
    const struct {
        Json pausedFrom;
        const char* state;
    } cases[] = {{"setting_up", "setting_up"}, {"running", "running"}, {nullptr, "running"}, {7, "running"}};
    for (const auto& c : cases) {
        Json root = boardIn("paused");
        topicOf(root)["mission"]["pausedAt"] = earlier;
        if (!c.pausedFrom.is_null()) topicOf(root)["mission"]["pausedFrom"] = c.pausedFrom;
        ASSERT_EQ(applyTo(root, action(Op::resume)).result, MissionApplyResult::applied());
        const Json& mission = topicOf(root)["mission"];
        EXPECT_EQ(mission["state"], c.state);
        EXPECT_FALSE(mission.contains("pausedFrom"));
        EXPECT_FALSE(mission.contains("pausedAt"));
    }
}

TEST(MissionActions, CheckInKeepsTheCheckInObjectAndStampsTheRequest) {
    const struct {
        Json before;
        Json after;
    } cases[] = {
        {nullptr, {{"requestedAt", now}}},
        {{{"at", "Mondays"}, {"requestedAt", earlier}}, {{"at", "Mondays"}, {"requestedAt", now}}},
        {"weekly", {{"requestedAt", now}}},
    };
    for (const auto& c : cases) {
        Json root = boardIn("running");
        if (!c.before.is_null()) topicOf(root)["mission"]["checkIn"] = c.before;
        ASSERT_EQ(applyTo(root, action(Op::checkIn)).result, MissionApplyResult::applied());
        EXPECT_EQ(topicOf(root)["mission"]["checkIn"], c.after);
    }
}

TEST(MissionActions, PausingAnAgentLogsAChangeAndResumingBringsItBack) {
    Json root = boardIn("running");
    ASSERT_EQ(applyTo(root, action(Op::pauseAgent, "a1")).result, MissionApplyResult::applied());
    Json scout = agent("a1", "Scout", "paused");
    scout["pausedFrom"] = "running";
    scout["pausedBy"] = "velmo";
    scout["since"] = now;
    EXPECT_EQ(topicOf(root)["mission"]["agents"][0], scout);
    EXPECT_EQ(topicOf(root)["mission"]["experiments"].back(), (Json{{"id", "C8"},
                                                                  {"kind", "change"},
                                                                  {"what", "You paused the Scout"},
                                                                  {"by", "velmo"},
                                                                  {"startedAt", now},
                                                                  {"verdict", "running"}}));
    EXPECT_EQ(posted(root)["missionOp"], (Json{{"op", "pauseAgent"}, {"agentId", "a1"}}));

    // Pausing again is a repeat even under a new id.
    EXPECT_EQ(applyTo(root, action(Op::pauseAgent, "a1", "v-act2")).result, MissionApplyResult::duplicate());

    const std::size_t changes = topicOf(root)["mission"]["experiments"].size();
    ASSERT_EQ(applyTo(root, action(Op::resumeAgent, "a1", "v-act3")).result, MissionApplyResult::applied());
    Json back = agent("a1", "Scout", "running");
    back["since"] = now;
    EXPECT_EQ(topicOf(root)["mission"]["agents"][0], back);
    EXPECT_EQ(topicOf(root)["mission"]["experiments"].size(), changes);
    EXPECT_EQ(posted(root)["text"], "Resume the Scout.");
    EXPECT_EQ(posted(root)["missionOp"], (Json{{"op", "resumeAgent"}, {"agentId", "a1"}}));
}

TEST(MissionActions, AnAgentWithoutStateComesBackRunning) {
    Json root = boardIn("running");
    ASSERT_EQ(applyTo(root, action(Op::pauseAgent, "a3")).result, MissionApplyResult::applied());
    const Json& paused = topicOf(root)["mission"]["agents"][2];
    EXPECT_EQ(paused["state"], "paused");
    EXPECT_FALSE(paused.contains("pausedFrom"));
    EXPECT_EQ(topicOf(root)["mission"]["experiments"].back()["what"], "You paused the agent");
    ASSERT_EQ(applyTo(root, action(Op::resumeAgent, "a3", "v-act2")).result, MissionApplyResult::applied());
    EXPECT_EQ(topicOf(root)["mission"]["agents"][2]["state"], "running");
}

TEST(MissionActions, ARemovedAgentIsPassedOverForALaterOneWithTheSameId) {
    Json root = boardIn("running");
    topicOf(root)["mission"]["agents"] =
        Json::array({agent("a1", "Gone", "removed"), "not an agent", agent("a1", "Again", "ready")});
    ASSERT_EQ(applyTo(root, action(Op::pauseAgent, "a1")).result, MissionApplyResult::applied());
    const Json& agents = topicOf(root)["mission"]["agents"];
    EXPECT_EQ(posted(root)["text"], "Pause the Again.");
    EXPECT_EQ(agents[0]["state"], "removed");
    EXPECT_EQ(agents[1], "not an agent");
    EXPECT_EQ(agents[2]["pausedFrom"], "ready");
}

TEST(MissionActions, AskRecordsItsKindAndAgent) {
    const struct {
        std::optional<std::string> kind;
        std::optional<std::string> agentId;
        Json record;
    } cases[] = {
        {"changeGoal", std::nullopt, {{"op", "ask"}, {"ask", "changeGoal"}}},
        {"changePlan", std::nullopt, {{"op", "ask"}, {"ask", "changePlan"}}},
        {"removeAgent", "a1", {{"op", "ask"}, {"ask", "removeAgent"}, {"agentId", "a1"}}},
        {"changeAgent", "", {{"op", "ask"}, {"ask", "changeAgent"}}},
        {"ChangeGoal", std::nullopt, {{"op", "ask"}, {"ask", "question"}}},
        {std::nullopt, "zz", {{"op", "ask"}, {"ask", "question"}, {"agentId", "zz"}}},
    };
    for (const auto& c : cases) {
        Json root = boardIn("running");
        ASSERT_EQ(applyTo(root, asking("Hello", c.kind, c.agentId)).result, MissionApplyResult::applied());
        EXPECT_EQ(posted(root)["missionOp"], c.record);
    }
}

TEST(MissionActions, ListsTheMissionNeverHadStayAbsent) {
    Json root = boardIn("running");
    topicOf(root)["mission"].erase("agents");
    topicOf(root)["mission"].erase("experiments");
    ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());
    EXPECT_FALSE(topicOf(root)["mission"].contains("agents"));
    EXPECT_FALSE(topicOf(root)["mission"].contains("experiments"));
}

TEST(MissionActions, AThreadElementOfAnotherShapeSurvivesTheAppend) {
    Json root = boardIn("running");
    topicOf(root)["thread"].push_back("a stray line");
    ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());
    const Json& thread = topicOf(root)["thread"];
    ASSERT_EQ(thread.size(), 3u);
    EXPECT_EQ(thread[0]["id"], "c-1");
    EXPECT_EQ(thread[1], "a stray line");
    EXPECT_EQ(thread[2]["id"], "v-act1");
}

TEST(MissionActions, MissingTopicsAndMissionsAreRefusedBeforeAnythingIsAsked) {
    const struct {
        const char* what;
        Json board;
        const char* reason;
    } cases[] = {
        {"no such topic", boardWith(Json{{"id", "other"}}), MissionActions::missionGone},
        {"no sections", Json{{"unknownKey", "kept"}}, MissionActions::missionGone},
        {"a topic without a mission", boardWith(Json{{"id", "mission-1"}, {"text", "plain"}}), MissionActions::notAMission},
        {"a mission that is not an object", boardWith(missionTopic("running")), MissionActions::notAMission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Op op : MissionAction::allOps()) {
            if (op == Op::create) continue;
            Json root = c.board;
            const auto [result, asked] = applyTo(root, action(op));
            EXPECT_EQ(result, MissionApplyResult::skipped(c.reason)) << MissionAction::toString(op);
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(root, c.board);
        }
    }
}

TEST(MissionActions, ReplayingAnAppliedActionIsADuplicateEvenAfterTheMissionMovedOn) {
    const MissionAction ops[] = {action(Op::pause), asking("Hi"), action(Op::checkIn), action(Op::pauseAgent, "a1"),
                                 action(Op::end)};
    for (const auto& first : ops) {
        SCOPED_TRACE(MissionAction::toString(first.op));
        Json root = boardIn("running");
        ASSERT_EQ(applyTo(root, first).result, MissionApplyResult::applied());
        // The mission moves on: what would be refused or applied now is still a repeat.
        topicOf(root)["mission"]["state"] = "draft";
        const Json before = root;
        const auto [result, asked] = applyTo(root, first, true);
        EXPECT_EQ(result, MissionApplyResult::duplicate());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(root, before);
    }
}

TEST(MissionActions, FindsTheTopicInTheFirstSectionThatHoldsIt) {
    Json root = boardIn("running");
    Json decoy = missionTopic(missionIn("running"));
    root["sections"].push_back(Json{{"id", "later"}, {"items", Json::array({decoy})}});
    root["sections"].insert(root["sections"].begin(), Json("not a section"));
    root["sections"].insert(root["sections"].begin(), Json{{"id", "odd"}, {"items", "not a list"}});
    ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());
    EXPECT_EQ(root["sections"][3]["items"][1]["mission"]["state"], "paused");
    EXPECT_EQ(root["sections"][4]["items"][0], decoy);
    EXPECT_EQ(root["sections"][1], "not a section");
    EXPECT_EQ(root["sections"][0]["items"], "not a list");
}

TEST(MissionActions, AThreadOfAnotherShapeIsNeverWrittenOver) {
    Json root = boardIn("running");
    topicOf(root)["thread"] = {{"written", "by something newer"}};
    const Json before = root;
    const auto [result, asked] = applyTo(root, action(Op::pause));
    EXPECT_EQ(result, MissionApplyResult::skipped("unreadable topic"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(root, before);

    // A null thread is no thread: the message starts one.
    topicOf(root)["thread"] = nullptr;
    ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());
    ASSERT_EQ(topicOf(root)["thread"].size(), 1u);
    EXPECT_EQ(topicOf(root)["thread"][0]["id"], "v-act1");
}

TEST(MissionActions, AgentsOfAnotherShapeStayWhenTheOpDoesNotTouchThem) {
    const struct {
        Json agents;
        Json after;
    } cases[] = {
        {{{"a1", "Scout"}}, {{"a1", "Scout"}}},
        {"none", "none"},
        {nullptr, Json::array()},
        {Json::array(), Json::array()},
    };
    for (const auto& c : cases) {
        Json root = boardIn("running");
        topicOf(root)["mission"]["agents"] = c.agents;
        ASSERT_EQ(applyTo(root, action(Op::pause)).result, MissionApplyResult::applied());
        EXPECT_EQ(topicOf(root)["mission"]["agents"], c.after) << c.agents.dump();
    }
}

TEST(MissionActions, ResultStatusTexts) {
    using S = MissionApplyResult::Status;
    for (const auto& [status, text] : {std::pair{S::applied, "applied"}, {S::duplicate, "duplicate"}, {S::skipped, "skipped"}}) {
        EXPECT_EQ(MissionApplyResult::toString(status), text);
        EXPECT_EQ(MissionApplyResult::statusFromString(text), status);
    }
    for (const char* other : {"Applied", "", "done"}) EXPECT_EQ(MissionApplyResult::statusFromString(other), std::nullopt);
}

// --- create

MissionAction creating(std::optional<std::string> text, std::optional<std::string> title = std::nullopt,
                       std::string missionId = "mission-new") {
    MissionAction made("v-new1", Op::create, "2026-03-01T09:59:00.000Z", std::move(missionId));
    made.text = std::move(text);
    made.title = std::move(title);
    return made;
}

TEST(MissionActions, CreateMakesADraftFirstInTheMissionsSection) {
    Json root = boardIn("running");
    const auto [result, asked] = applyTo(root, creating("Grow the list\nto 5k by June", std::nullopt));
    ASSERT_EQ(result, MissionApplyResult::applied());
    EXPECT_EQ(asked, 0);
    const Json expected = {
        {"id", "mission-new"},
        {"text", "Grow the list"},
        {"owner", "claude"},
        {"status", "open"},
        {"createdBy", "velmo"},
        {"turn", "claude"},
        {"turnAt", now},
        {"thread", Json::array({Json{{"id", "v-new1"}, {"from", "velmo"}, {"text", "Grow the list\nto 5k by June"}, {"at", now}}})},
        {"reply", "Grow the list\nto 5k by June"},
        {"repliedAt", now},
        {"updatedAt", now},
        {"mission",
         {{"v", 1}, {"state", "draft"}, {"goal", "Grow the list"}, {"createdBy", "velmo"}, {"createdAt", now}, {"updatedAt", now}}}};
    Json& items = root["sections"][1]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], expected);
    EXPECT_EQ(items[1]["id"], "near");
    EXPECT_EQ(root["sections"][1]["custom"], "kept");
    EXPECT_EQ(root["unknownKey"], "kept");
}

TEST(MissionActions, CreateAppendsAMissionsSectionWhenThereIsNone) {
    const Json inbox = {{"id", "inbox"}, {"items", Json::array()}};
    const struct {
        const char* what;
        Json board;
        Json sectionsBefore;
    } cases[] = {
        {"a board of other sections", Json{{"sections", Json::array({inbox})}}, Json::array({inbox})},
        {"a board without sections", Json::object(), Json::array()},
        {"sections that are not a list", Json{{"sections", "broken"}}, Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.board;
        ASSERT_EQ(applyTo(root, creating("Ship it")).result, MissionApplyResult::applied());
        Json sections = root["sections"];
        ASSERT_EQ(sections.size(), c.sectionsBefore.size() + 1);
        const Json last = sections.back();
        sections.erase(sections.end() - 1);
        EXPECT_EQ(sections, c.sectionsBefore);
        EXPECT_EQ(last["id"], "missions");
        EXPECT_EQ(last["title"], "Missions");
        EXPECT_EQ(last.size(), 3u);
        ASSERT_EQ(last["items"].size(), 1u);
        EXPECT_EQ(last["items"][0]["id"], "mission-new");
    }
}

TEST(MissionActions, CreateIntoAMissionsSectionWhoseItemsDoNotRead) {
    Json root = {{"sections", Json::array({Json{{"id", "missions"}, {"title", "Mine"}, {"items", 4}}})}};
    ASSERT_EQ(applyTo(root, creating("Ship it")).result, MissionApplyResult::applied());
    EXPECT_EQ(root["sections"][0]["title"], "Mine");
    ASSERT_EQ(root["sections"][0]["items"].size(), 1u);
    EXPECT_EQ(root["sections"][0]["items"][0]["id"], "mission-new");
}

TEST(MissionActions, CreateTakesItsTitleFromOneLine) {
    const std::string long121 = std::string(119, 'a') + "é" + "bc";  // the é is one character of two bytes
    const std::string decomposed = std::string(119, 'a') + "e\u0301" + "z";  // e and a combining accent: one character
    const struct {
        const char* what;
        std::optional<std::string> text;
        std::optional<std::string> title;
        std::string expected;
    } cases[] = {
        {"the first non-blank line, runs of white space made one", "\n \n  Grow \t the   list \nmore", std::nullopt,
         "Grow the list"},
        {"a given title, made one line", "Goal text", "  My\t\ttitle\nhere ", "My title here"},
        {"an empty title", "Goal text\nmore", "", "Goal text"},
        {"a blank title", "Goal text\nmore", " \t ", "Goal text"},
        {"a title cut to 120 characters", "x", long121, std::string(119, 'a') + "é"},
        {"a cut that keeps a whole character", "x", decomposed, std::string(119, 'a') + "e\u0301"},
        {"a carriage return ends the first line", "First\r\nSecond", std::nullopt, "First"},
        {"no-break spaces count as white space", "A\u00a0\u00a0B", std::nullopt, "A B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = Json::object();
        ASSERT_EQ(applyTo(root, creating(c.text, c.title)).result, MissionApplyResult::applied());
        const Json& topic = root["sections"][0]["items"][0];
        EXPECT_EQ(topic["text"], c.expected);
        EXPECT_EQ(topic["mission"]["goal"], c.expected);
        EXPECT_EQ(topic["thread"][0]["text"], platform::trimWhitespaceAndNewlines(*c.text));
    }
}

TEST(MissionActions, CreateRefusesAnEmptyGoalAndRepeats) {
    const struct {
        const char* what;
        MissionAction act;
        MissionApplyResult expected;
    } cases[] = {
        {"spaces and newlines", creating(" \n\t \n"), MissionApplyResult::skipped("The mission is empty")},
        {"no text", creating(std::nullopt, "Title"), MissionApplyResult::skipped("The mission is empty")},
        {"the id of a mission", creating("Again", std::nullopt, "mission-1"), MissionApplyResult::duplicate()},
        {"the id of an ordinary topic", creating("Again", std::nullopt, "near"), MissionApplyResult::duplicate()},
        {"an existing id and no text", creating(std::nullopt, std::nullopt, "far"), MissionApplyResult::duplicate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = boardIn("running");
        const Json before = root;
        EXPECT_EQ(applyTo(root, c.act).result, c.expected);
        EXPECT_EQ(root, before);
    }
}

TEST(MissionActions, TwoCreationsOfOneMillisecondMakeOneMission) {
    const auto at = platform::TimePoint(std::chrono::milliseconds(1767225600000));
    Json root = boardIn("running");
    ASSERT_EQ(MissionActions::apply(MissionAction::create("One", std::nullopt, at), root, now, {}),
              MissionApplyResult::applied());
    const Json before = root;
    EXPECT_EQ(MissionActions::apply(MissionAction::create("Two", std::nullopt, at), root, now, {}),
              MissionApplyResult::duplicate());
    EXPECT_EQ(root, before);
}

// --- delete

TEST(MissionActions, DeleteLeavesATombstoneWithoutRemovedAgents) {
    Json root = boardIn("running");
    const auto [result, asked] = applyTo(root, action(Op::deleteMission));
    ASSERT_EQ(result, MissionApplyResult::applied());
    EXPECT_EQ(asked, 0);
    const Json& items = root["sections"][1]["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["id"], "near");
    EXPECT_EQ(root["missionTombstones"],
              Json::array({Json{{"id", "mission-1"},
                                {"goal", "Grow the newsletter"},
                                {"deletedAt", now},
                                {"state", "running"},
                                {"agents", Json::array({Json{{"id", "a1"}, {"name", "Scout"}, {"runner", "claude-code"}},
                                                        Json{{"id", "a3"}, {"name", " "}, {"runner", "claude-code"}}})}}}));
    EXPECT_EQ(root["unknownKey"], "kept");

    // Deleting it again is a repeat; the tombstone remembers it.
    const Json before = root;
    EXPECT_EQ(applyTo(root, action(Op::deleteMission, std::nullopt, "v-act2")).result, MissionApplyResult::duplicate());
    EXPECT_EQ(root, before);
}

TEST(MissionActions, DeleteTombstoneFallbacks) {
    const struct {
        const char* what;
        Json mission;
        Json topicText;
        Json expected;  // the tombstone without "deletedAt"
    } cases[] = {
        {"the topic's text when the mission has no goal", {{"agents", Json::array({Json{{"name", "Solo"}}, 3})}},
         "Topic title", {{"id", "mission-1"}, {"goal", "Topic title"}, {"agents", Json::array({Json{{"name", "Solo"}}})}}},
        {"the empty text when neither is text", {{"goal", 5}, {"state", "draft"}}, nullptr,
         {{"id", "mission-1"}, {"goal", ""}, {"agents", Json::array()}, {"state", "draft"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json topic = {{"id", "mission-1"}, {"mission", c.mission}};
        if (!c.topicText.is_null()) topic["text"] = c.topicText;
        Json root = boardWith(topic);
        ASSERT_EQ(applyTo(root, action(Op::deleteMission)).result, MissionApplyResult::applied());
        Json tombstone = root["missionTombstones"][0];
        tombstone.erase("deletedAt");
        EXPECT_EQ(tombstone, c.expected);
    }
}

TEST(MissionActions, TheRootKeepsTheNewestTwentyTombstones) {
    Json root = boardIn("running");
    Json tombstones = Json::array();
    for (int i = 0; i < 20; ++i) tombstones.push_back(Json{{"id", "old-" + std::to_string(i)}});
    root["missionTombstones"] = tombstones;
    ASSERT_EQ(applyTo(root, action(Op::deleteMission)).result, MissionApplyResult::applied());
    const Json& kept = root["missionTombstones"];
    ASSERT_EQ(kept.size(), MissionActions::tombstoneKeep);
    EXPECT_EQ(kept.front()["id"], "old-1");
    EXPECT_EQ(kept.back()["id"], "mission-1");

    Json unreadable = boardIn("running");
    unreadable["missionTombstones"] = "lost";
    ASSERT_EQ(applyTo(unreadable, action(Op::deleteMission)).result, MissionApplyResult::applied());
    ASSERT_EQ(unreadable["missionTombstones"].size(), 1u);
    EXPECT_EQ(unreadable["missionTombstones"][0]["id"], "mission-1");
}

// --- helpers

TEST(MissionActions, NextIdCountsOnFromTheLargestNumber) {
    const struct {
        const char* list;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"[]", "C", "C1"},
        {"[{\"id\":\"C2\"},{\"id\":\"C7\"}]", "C", "C8"},
        {"[{\"id\":\"C7\"},{\"id\":\"C2\"}]", "C", "C8"},
        {"[{\"id\":\"C\"},{\"id\":\"Cx\"},{\"id\":\"C3a\"},{\"id\":\"D9\"},{\"id\":9},\"C5\",{\"id\":\"c4\"}]", "C", "C1"},
        {"[{\"id\":\"C+4\"},{\"id\":\"C004\"}]", "C", "C5"},
        {"[{\"id\":\"C-3\"}]", "C", "C-2"},
        {"[{\"id\":\"C99999999999999999999\"},{\"id\":\"C2\"}]", "C", "C3"},
        {"[{\"id\":\"C9223372036854775807\"}]", "C", "C9223372036854775808"},
        {"[{\"id\":\"v1\"},{\"id\":\"v-abc\"},{\"id\":\"C9\"}]", "v", "v2"},
        {"{\"id\":\"C4\"}", "C", "C1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MissionActions::nextId(*platform::parseJson(c.list), c.prefix), c.expected) << c.list;
    }
}

TEST(MissionActions, OneLineJoinsTheWordsWithSingleSpaces) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {" \t\n ", ""},
        {"one", "one"},
        {"  a  b\tc\n d ", "a b c d"},
        {"a\u2028b\u3000c", "a b c"},
    };
    for (const auto& c : cases) EXPECT_EQ(MissionActions::oneLine(c.text), c.expected) << c.text;
}

}  // namespace
