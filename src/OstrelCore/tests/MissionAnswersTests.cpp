#include "OstrelCore/MissionAnswers.h"

#include "OstrelCore/BoardActionsEngine.h"
#include "OstrelCore/MissionActions.h"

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

// Three questions: the second has no id and goes by its text.
Json questionsCard() {
    return {{"kind", "questions"},
            {"title", "Before the plan"},
            {"claudeOnly", {{"keep", 1}}},
            {"questions", Json::array({Json{{"id", "q1"}, {"text", "How often?"}, {"options", {"Daily", "Weekly"}}},
                                       Json{{"text", "Budget?"}, {"options", {"Low", "High"}}},
                                       Json{{"id", "q3"}, {"text", "Tone?"}, {"options", {"Calm", "Bold"}}}})}};
}

Json planCard() {
    return {{"kind", "plan"},
            {"choices", Json::array({Json{{"id", "go"}, {"label", "Approve plan"}, {"effect", "approvePlan"}},
                                     Json{{"id", "later"}, {"label", "Not yet"}}})}};
}

Json changeCard(const Json& patch, const Json& extra = Json::object()) {
    Json card = {{"kind", "diff"},
                 {"what", "Make it weekly"},
                 {"changeId", "C5"},
                 {"patch", patch},
                 {"choices", Json::array({Json{{"id", "apply"}, {"label", "Apply"}, {"effect", "applyPatch"}},
                                          Json{{"id", "keep"}, {"effect", "none"}}})}};
    for (const auto& [key, value] : extra.items()) card[key] = value;
    return card;
}

Json agentCard(const Json& agentId, const std::string& effect) {
    Json card = {{"kind", "impact"}, {"choices", Json::array({Json{{"id", "do"}, {"label", "Do it"}, {"effect", effect}}})}};
    if (!agentId.is_null()) card["agentId"] = agentId;
    return card;
}

Json cardMessage(const std::string& id, const Json& card) {
    return {{"id", id}, {"from", "claude"}, {"text", "Over to you"}, {"at", earlier}, {"missionCard", card}};
}

Json planOf(const std::string& messageId) {
    return {{"messageId", messageId},
            {"summary", "Three agents"},
            {"days", 30},
            {"deadline", "2026-04-01"},
            {"budget", 40},
            {"checkInAt", "09:00"},
            {"rule", "kept"},
            {"agents", Json::array({Json{{"id", "p1"}, {"name", "Writer"}, {"does", "Writes"}, {"cadence", "daily"},
                                         {"asksFirst", "Topics"}, {"extra", "dropped"}},
                                    Json{{"id", "p2"}, {"name", "Editor"}}, "not an agent",
                                    Json{{"id", "p3"}, {"name", "Sender"}, {"asksFirst", nullptr}}})}};
}

// A running mission with agents Scout (running), Old (removed) and Quiet (paused from ready);
// changes C2 and C7 were logged before.
Json mission(const std::string& state) {
    return {{"v", 1},
            {"state", state},
            {"goal", "Grow the newsletter"},
            {"days", 14},
            {"checkIn", {{"at", "08:00"}, {"lastAt", earlier}}},
            {"custom", "kept"},
            {"agents", Json::array({Json{{"id", "a1"}, {"name", "Scout"}, {"state", "running"}, {"runner", "x"}},
                                    Json{{"id", "a2"}, {"name", "Old"}, {"state", "removed"}},
                                    Json{{"id", "a3"}, {"name", "Quiet"}, {"state", "paused"}, {"pausedFrom", "ready"},
                                         {"pausedBy", "velmo"}}})},
            {"experiments", Json::array({Json{{"id", "C2"}}, Json{{"id", "C7"}}})}};
}

Json topicWith(const Json& mission, const Json& thread) {
    return {{"id", "mission-1"}, {"text", "Grow the newsletter"}, {"status", "open"}, {"extra", "kept"},
            {"thread", thread}, {"mission", mission}};
}

Json boardWith(const Json& topic) {
    return {{"sections", Json::array({Json{{"id", "inbox"}, {"items", Json::array({Json{{"id", "far"}}})}},
                                      Json{{"id", "missions"}, {"items", Json::array({Json{{"id", "near"}}, topic})}}})},
            {"unknownKey", "kept"}};
}

Json boardWithCard(const std::string& state, const Json& card) {
    return boardWith(topicWith(mission(state), Json::array({cardMessage("card-1", card)})));
}

Json& topicOf(Json& root) { return root["sections"][1]["items"][1]; }
Json& missionOf(Json& root) { return topicOf(root)["mission"]; }
Json& cardOf(Json& root) { return topicOf(root)["thread"][0]["missionCard"]; }
const Json& posted(Json& root) { return topicOf(root)["thread"].back(); }

MissionAction act(Op op, std::string id = "v-act1") {
    return MissionAction(std::move(id), op, "2026-03-01T09:59:00.000Z", "mission-1");
}

MissionAction answering(std::optional<std::string> messageId, std::vector<MissionAnswer> answers, bool decide = false) {
    auto made = act(Op::answer);
    made.messageId = std::move(messageId);
    made.answers = std::move(answers);
    if (decide) made.decide = true;
    return made;
}

MissionAction deciding(std::optional<std::string> messageId, std::optional<std::string> choice,
                       std::string id = "v-act1") {
    auto made = act(Op::decide, std::move(id));
    made.messageId = std::move(messageId);
    made.choice = std::move(choice);
    return made;
}

MissionApplyResult applyTo(Json& root, const MissionAction& action) {
    return MissionActions::apply(action, root, now, [](const Json&) { return false; });
}

MissionApplyResult skipped(const char* reason) { return MissionApplyResult::skipped(reason); }

struct Refusal {
    const char* what;
    Json root;
    MissionAction action;
    MissionApplyResult expected;
};

// Every refusal and repeat of the three replies, each leaving the board exactly as it was.
TEST(MissionAnswers, RefusalsAndRepeatsLeaveTheBoardAsItWas) {
    const MissionAnswer weekly("q1", 1, std::nullopt);
    Json answered = questionsCard();
    answered["answeredAt"] = earlier;
    Json decidedGo = planCard();
    decidedGo["decidedAt"] = earlier;
    decidedGo["choice"] = "go";
    Json choicesNotAList = planCard();
    choicesNotAList["choices"] = "go";
    Json noCard = cardMessage("card-1", Json::object());
    noCard.erase("missionCard");
    Json cardNotObject = cardMessage("card-1", Json::object());
    cardNotObject["missionCard"] = "plan";

    Json proposedElsewhere = boardWithCard("proposed", planCard());
    missionOf(proposedElsewhere)["plan"] = planOf("card-0");
    Json proposedNoPlan = boardWithCard("proposed", planCard());
    Json proposedPlanNotObject = boardWithCard("proposed", planCard());
    missionOf(proposedPlanNotObject)["plan"] = "the plan";
    Json runningWithPlan = boardWithCard("running", planCard());
    missionOf(runningWithPlan)["plan"] = planOf("card-1");
    Json stalePlanRunning = boardWithCard("running", planCard());
    missionOf(stalePlanRunning)["plan"] = planOf("card-0");

    const auto withThread = [](const Json& message) { return boardWith(topicWith(mission("running"), Json::array({message}))); };

    const Refusal cases[] = {
        {"answer without a message id", boardWithCard("running", questionsCard()), answering(std::nullopt, {weekly}),
         skipped("Those questions are gone")},
        {"answer to an unknown message", boardWithCard("running", questionsCard()), answering("card-9", {weekly}),
         skipped("Those questions are gone")},
        {"answer to a message without a card", withThread(noCard), answering("card-1", {weekly}),
         skipped("Those questions are gone")},
        {"answer to a card that is not an object", withThread(cardNotObject), answering("card-1", {weekly}),
         skipped("Those questions are gone")},
        {"answer to a plan card", boardWithCard("proposed", planCard()), answering("card-1", {weekly}),
         skipped("Those questions are gone")},
        {"answer to an answered card", boardWithCard("running", answered), answering("card-1", {weekly}),
         skipped("Already answered")},
        {"answer with blank answers only", boardWithCard("running", questionsCard()),
         answering("card-1", {MissionAnswer("q1", std::nullopt, " \n "), MissionAnswer("q3", std::nullopt, std::nullopt)}),
         skipped("No answer")},
        {"answer with no answers at all", boardWithCard("running", questionsCard()), answering("card-1", {}),
         skipped("No answer")},
        {"decide without a message id", boardWithCard("proposed", planCard()), deciding(std::nullopt, "go"),
         skipped("That card is gone")},
        {"decide on a message without a card", withThread(noCard), deciding("card-1", "go"), skipped("That card is gone")},
        {"decide on a card without choices", boardWithCard("running", questionsCard()), deciding("card-1", "go"),
         skipped("That card is gone")},
        {"decide on a card whose choices are not a list", boardWithCard("proposed", choicesNotAList),
         deciding("card-1", "go"), skipped("That card is gone")},
        {"decide again with the same choice", boardWithCard("proposed", decidedGo), deciding("card-1", "go"),
         MissionApplyResult::duplicate()},
        {"decide again with another choice", boardWithCard("proposed", decidedGo), deciding("card-1", "later"),
         skipped("Already decided")},
        {"decide again without a choice", boardWithCard("proposed", decidedGo), deciding("card-1", std::nullopt),
         skipped("Already decided")},
        {"decide an unknown choice", boardWithCard("proposed", planCard()), deciding("card-1", "maybe"),
         skipped("Unknown choice")},
        {"decide without a choice", boardWithCard("proposed", planCard()), deciding("card-1", std::nullopt),
         skipped("Unknown choice")},
        {"approve a plan of a running mission", runningWithPlan, deciding("card-1", "go"),
         skipped("The plan is no longer waiting")},
        {"approve a replaced plan of a running mission", stalePlanRunning, deciding("card-1", "go"),
         skipped("The plan is no longer waiting")},
        {"approve a replaced plan", proposedElsewhere, deciding("card-1", "go"),
         skipped("This plan was replaced by a newer one")},
        {"approve without a plan", proposedNoPlan, deciding("card-1", "go"), skipped("This plan was replaced by a newer one")},
        {"approve a plan that is not an object", proposedPlanNotObject, deciding("card-1", "go"),
         skipped("This plan was replaced by a newer one")},
        {"apply a change to a draft", boardWithCard("draft", changeCard({{"days", 7}})), deciding("card-1", "apply"),
         skipped("The mission is draft")},
        {"apply a change to a finished mission", boardWithCard("finished", changeCard({{"days", 7}})),
         deciding("card-1", "apply"), skipped("The mission is finished")},
        {"pause an unknown agent", boardWithCard("running", agentCard("a9", "pauseAgent")), deciding("card-1", "do"),
         skipped("That agent is gone")},
        {"remove a removed agent", boardWithCard("running", agentCard("a2", "removeAgent")), deciding("card-1", "do"),
         skipped("That agent is gone")},
        {"resume the agent of a card without an agent", boardWithCard("running", agentCard(nullptr, "resumeAgent")),
         deciding("card-1", "do"), skipped("That agent is gone")},
        {"agent named by a number", boardWithCard("running", agentCard(3, "pauseAgent")), deciding("card-1", "do"),
         skipped("That agent is gone")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.root;
        EXPECT_EQ(applyTo(root, c.action), c.expected);
        EXPECT_EQ(root, c.root);
    }
}

TEST(MissionAnswers, AnswersBecomeNumberedLinesAndAreRecordedOnTheCard) {
    Json root = boardWithCard("draft", questionsCard());
    topicOf(root)["thread"].push_back(Json{{"id", "c-2"}, {"from", "claude"}, {"text", "Later"}});
    const auto action = answering("card-1",
                                  {MissionAnswer("q3", 0, "  Playful \n"), MissionAnswer("q1", 1, std::nullopt),
                                   MissionAnswer("q1", 0, std::nullopt), MissionAnswer("Budget?", 7, " "),
                                   MissionAnswer("q9", std::nullopt, "Unasked"), MissionAnswer("q3", std::nullopt, "  ")},
                                  true);
    ASSERT_EQ(applyTo(root, action), MissionApplyResult::applied());

    // The first usable answer of each question wins; a text goes before the option; an index
    // outside the options gives no line but is kept on the card.
    const Json& message = posted(root);
    EXPECT_EQ(message["text"], "1. Weekly\n3. Playful\nYou decide the rest.");
    EXPECT_EQ(message["missionOp"], (Json{{"op", "answer"}, {"of", "card-1"}}));
    EXPECT_EQ(message["replyTo"], "card-1");
    EXPECT_FALSE(message.contains("blockOp"));
    EXPECT_EQ(topicOf(root)["reply"], message["text"]);

    Json expectedCard = questionsCard();
    expectedCard["answers"] = Json::array({Json{{"id", "q3"}, {"choice", 0}, {"text", "Playful"}},
                                           Json{{"id", "q1"}, {"choice", 1}}, Json{{"id", "q1"}, {"choice", 0}},
                                           Json{{"id", "Budget?"}, {"choice", 7}}, Json{{"id", "q9"}, {"text", "Unasked"}}});
    expectedCard["decide"] = true;
    expectedCard["answeredAt"] = now;
    EXPECT_EQ(cardOf(root), expectedCard);
    EXPECT_EQ(topicOf(root)["thread"][1], (Json{{"id", "c-2"}, {"from", "claude"}, {"text", "Later"}}));
    // No state is checked and none changes.
    EXPECT_EQ(missionOf(root)["state"], "draft");
}

TEST(MissionAnswers, AQuestionWithoutAnIdIsAnsweredByItsText) {
    Json root = boardWithCard("running", questionsCard());
    ASSERT_EQ(applyTo(root, answering("card-1", {MissionAnswer("Budget?", 1, std::nullopt)})),
              MissionApplyResult::applied());
    EXPECT_EQ(posted(root)["text"], "2. High");
    // Without the decide flag the card gets no "decide" key.
    EXPECT_FALSE(cardOf(root).contains("decide"));
}

TEST(MissionAnswers, LeavingEverythingToClaudeNeedsNoAnswer) {
    Json root = boardWithCard("running", questionsCard());
    ASSERT_EQ(applyTo(root, answering("card-1", {}, true)), MissionApplyResult::applied());
    EXPECT_EQ(posted(root)["text"], "You decide the rest.");
    EXPECT_EQ(cardOf(root)["answers"], Json::array());
    EXPECT_EQ(cardOf(root)["decide"], true);

    // The card is answered now: the same answer with a new id is refused.
    Json before = root;
    auto again = answering("card-1", {}, true);
    again.id = "v-act2";
    EXPECT_EQ(applyTo(root, again), skipped("Already answered"));
    EXPECT_EQ(root, before);
}

TEST(MissionAnswers, ApprovingThePlanBuildsTheTeam) {
    Json root = boardWithCard("proposed", planCard());
    missionOf(root)["plan"] = planOf("card-1");
    missionOf(root)["experiments"].push_back(Json{{"id", "v4"}, {"kind", "start"}});
    ASSERT_EQ(applyTo(root, deciding("card-1", "go")), MissionApplyResult::applied());

    const Json& m = missionOf(root);
    Json expectedPlan = planOf("card-1");
    expectedPlan["approvedAt"] = now;
    EXPECT_EQ(m["plan"], expectedPlan);
    EXPECT_EQ(m["state"], "setting_up");
    EXPECT_EQ(m["startedAt"], now);
    EXPECT_EQ(m["days"], 30);
    EXPECT_EQ(m["deadline"], "2026-04-01");
    EXPECT_FALSE(m.contains("budget"));  // a budget that is not text is not copied
    EXPECT_EQ(m["checkIn"], (Json{{"at", "09:00"}, {"lastAt", earlier}}));
    EXPECT_EQ(m["structure"], 1);
    EXPECT_EQ(m["custom"], "kept");
    // The earlier agents are gone; each plan agent becomes one that is being set up.
    EXPECT_EQ(m["agents"],
              Json::array({Json{{"id", "p1"}, {"name", "Writer"}, {"does", "Writes"}, {"cadence", "daily"},
                                {"asksFirst", "Topics"}, {"state", "setting_up"}, {"since", now}},
                           Json{{"id", "p2"}, {"name", "Editor"}, {"asksFirst", nullptr}, {"state", "setting_up"}, {"since", now}},
                           Json{{"id", "p3"}, {"name", "Sender"}, {"asksFirst", nullptr}, {"state", "setting_up"}, {"since", now}}}));
    EXPECT_EQ(m["experiments"].back(), (Json{{"id", "v5"}, {"kind", "start"}, {"what", "First structure, 3 agents"},
                                             {"by", "velmo"}, {"startedAt", now}}));

    EXPECT_EQ(cardOf(root)["decidedAt"], now);
    EXPECT_EQ(cardOf(root)["choice"], "go");
    const Json& message = posted(root);
    EXPECT_EQ(message["text"], "Approve plan");
    EXPECT_EQ(message["missionOp"], (Json{{"op", "decide"}, {"of", "card-1"}, {"choice", "go"}}));
    EXPECT_EQ(message["replyTo"], "card-1");
}

TEST(MissionAnswers, ALaterPlanStartsANewStructure) {
    Json root = boardWithCard("proposed", planCard());
    Json plan = planOf("card-1");
    plan["agents"] = Json::array({Json{{"id", "solo"}}});
    plan["days"] = nullptr;
    plan.erase("checkInAt");
    missionOf(root)["plan"] = plan;
    missionOf(root)["structure"] = 2;
    missionOf(root)["experiments"] = Json::array({Json{{"id", "v1"}}, Json{{"id", "v3"}}, Json{{"id", "C9"}}});
    missionOf(root).erase("checkIn");
    ASSERT_EQ(applyTo(root, deciding("card-1", "go")), MissionApplyResult::applied());

    const Json& m = missionOf(root);
    EXPECT_EQ(m["structure"], 3);
    EXPECT_EQ(m["days"], 14);  // a null length in the plan leaves the mission's
    EXPECT_FALSE(m.contains("checkIn"));
    ASSERT_EQ(m["agents"].size(), 1u);
    EXPECT_EQ(m["agents"][0]["id"], "solo");
    EXPECT_EQ(m["experiments"].back()["id"], "v4");
    EXPECT_EQ(m["experiments"].back()["what"], "New structure, 1 agents");
}

TEST(MissionAnswers, ApprovePlanOnItsOwn) {
    // A structure that is not a whole number starts the count again; a plan without agents
    // leaves an empty team.
    Json m = {{"state", "proposed"}, {"structure", "two"}};
    Json agents = Json::array({Json{{"id", "old"}}});
    Json experiments = Json::array();
    MissionActions::approvePlan(m, Json{{"summary", "s"}}, agents, experiments, now);
    EXPECT_EQ(m["structure"], 1);
    EXPECT_EQ(agents, Json::array());
    EXPECT_EQ(experiments, Json::array({Json{{"id", "v1"}, {"kind", "start"}, {"what", "First structure, 0 agents"},
                                             {"by", "velmo"}, {"startedAt", now}}}));
    EXPECT_EQ(m["plan"], (Json{{"summary", "s"}, {"approvedAt", now}}));
    EXPECT_FALSE(m["plan"].contains("approvedBy"));
}

TEST(MissionAnswers, AChangeCardPatchesTheMission) {
    Json root = boardWithCard("paused", changeCard({{"days", nullptr},
                                                    {"checkInAt", "18:30"},
                                                    {"goal", "Reach 5,000 readers"},
                                                    {"budget", "$50"},
                                                    {"deadline", "2026-05-01"},
                                                    {"state", "finished"},
                                                    {"v", 9}}));
    ASSERT_EQ(applyTo(root, deciding("card-1", "apply")), MissionApplyResult::applied());

    const Json& m = missionOf(root);
    EXPECT_FALSE(m.contains("days"));
    EXPECT_FALSE(m.contains("checkInAt"));
    EXPECT_EQ(m["checkIn"], (Json{{"at", "18:30"}, {"lastAt", earlier}}));
    EXPECT_EQ(m["goal"], "Reach 5,000 readers");
    EXPECT_EQ(topicOf(root)["text"], "Reach 5,000 readers");
    EXPECT_EQ(m["budget"], "$50");
    EXPECT_EQ(m["deadline"], "2026-05-01");
    // Keys outside the patchable fields are ignored.
    EXPECT_EQ(m["state"], "paused");
    EXPECT_EQ(m["v"], 1);
    EXPECT_EQ(m["experiments"].back(), (Json{{"id", "C5"}, {"kind", "change"}, {"what", "Make it weekly"},
                                             {"by", "velmo"}, {"startedAt", now}, {"verdict", "running"}}));
    EXPECT_EQ(posted(root)["text"], "Apply");
    EXPECT_EQ(posted(root)["missionOp"], (Json{{"op", "decide"}, {"of", "card-1"}, {"choice", "apply"}}));
}

TEST(MissionAnswers, AChangeEntryTakesAFreeIdAndASummary) {
    const std::string longLabel(150, 'x');
    const struct {
        const char* what;
        Json extra;
        std::string id;
        std::string summary;
    } cases[] = {
        {"changeId taken", {{"changeId", "C7"}}, "C8", "Make it weekly"},
        {"changeId not text", {{"changeId", 5}}, "C8", "Make it weekly"},
        {"summary from the rows",
         {{"what", nullptr},
          {"rows", Json::array({Json{{"label", "Days"}, {"before", "14"}, {"after", "ongoing"}}, "not a row",
                                Json{{"label", "Goal"}, {"after", "More"}}})}},
         "C5", "Days: 14 → ongoing; Goal:  → More"},
        {"summary cut to 140 characters",
         {{"what", 3}, {"rows", Json::array({Json{{"label", longLabel}, {"before", "a"}, {"after", "b"}}})}},
         "C5", std::string(140, 'x')},
        {"no summary at all", {{"what", nullptr}}, "C5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json card = changeCard({{"days", 7}}, c.extra);
        if (card["what"].is_null()) card.erase("what");
        Json root = boardWithCard("running", card);
        ASSERT_EQ(applyTo(root, deciding("card-1", "apply")), MissionApplyResult::applied());
        const Json& entry = missionOf(root)["experiments"].back();
        EXPECT_EQ(entry["id"], c.id);
        EXPECT_EQ(entry["what"], c.summary);
        EXPECT_EQ(missionOf(root)["days"], 7);
    }
}

TEST(MissionAnswers, AgentCardsPauseResumeAndRemove) {
    {
        Json root = boardWithCard("running", agentCard("a1", "pauseAgent"));
        ASSERT_EQ(applyTo(root, deciding("card-1", "do")), MissionApplyResult::applied());
        const Json& scout = missionOf(root)["agents"][0];
        EXPECT_EQ(scout["state"], "paused");
        EXPECT_EQ(scout["pausedFrom"], "running");
        EXPECT_EQ(scout["pausedBy"], "velmo");
        EXPECT_EQ(missionOf(root)["experiments"].back()["what"], "You paused the Scout");
        EXPECT_EQ(missionOf(root)["experiments"].back()["id"], "C8");
        EXPECT_EQ(posted(root)["text"], "Do it");
    }
    {
        // Resuming an agent works whatever the mission's state, and logs nothing.
        Json root = boardWithCard("draft", agentCard("a3", "resumeAgent"));
        ASSERT_EQ(applyTo(root, deciding("card-1", "do")), MissionApplyResult::applied());
        const Json& quiet = missionOf(root)["agents"][2];
        EXPECT_EQ(quiet, (Json{{"id", "a3"}, {"name", "Quiet"}, {"state", "ready"}, {"since", now}}));
        EXPECT_EQ(missionOf(root)["experiments"].size(), 2u);
    }
    {
        // An agent already in the wished state stays as it is; the decision is still recorded.
        Json root = boardWithCard("running", agentCard("a3", "pauseAgent"));
        const Json agentsBefore = missionOf(root)["agents"];
        ASSERT_EQ(applyTo(root, deciding("card-1", "do")), MissionApplyResult::applied());
        EXPECT_EQ(missionOf(root)["agents"], agentsBefore);
        EXPECT_EQ(missionOf(root)["experiments"].size(), 2u);
        EXPECT_EQ(cardOf(root)["choice"], "do");
    }
    {
        Json root = boardWithCard("finished", agentCard("a3", "removeAgent"));
        ASSERT_EQ(applyTo(root, deciding("card-1", "do")), MissionApplyResult::applied());
        EXPECT_EQ(missionOf(root)["agents"][2], (Json{{"id", "a3"}, {"name", "Quiet"}, {"state", "removed"},
                                                     {"since", now}, {"changedBy", "C8"}, {"change", "removed"}}));
        EXPECT_EQ(missionOf(root)["experiments"].back()["what"], "You removed the Quiet");
        // A removed agent is gone for every later card.
        Json again = agentCard("a3", "pauseAgent");
        topicOf(root)["thread"].push_back(cardMessage("card-2", again));
        const Json before = root;
        EXPECT_EQ(applyTo(root, deciding("card-2", "do", "v-act2")), skipped("That agent is gone"));
        EXPECT_EQ(root, before);
    }
}

TEST(MissionAnswers, OtherEffectsOnlyRecordTheDecision) {
    Json card = changeCard({{"days", 7}});
    card["choices"].push_back(Json{{"id", "odd"}, {"effect", "launchRocket"}});
    card["choices"].push_back(Json{{"id", "odd2"}, {"effect", 4}, {"label", 4}});
    for (const char* choice : {"keep", "odd", "odd2"}) {
        SCOPED_TRACE(choice);
        Json root = boardWithCard("draft", card);
        const Json missionBefore = missionOf(root);
        ASSERT_EQ(applyTo(root, deciding("card-1", choice)), MissionApplyResult::applied());
        Json expectedMission = missionBefore;
        expectedMission["updatedAt"] = now;
        EXPECT_EQ(missionOf(root), expectedMission);
        // Without a label the action's choice is the message.
        EXPECT_EQ(posted(root)["text"], choice);
        EXPECT_EQ(cardOf(root)["choice"], choice);
        EXPECT_EQ(cardOf(root)["decidedAt"], now);
    }
}

// --- Table rows -------------------------------------------------------------------------------

Json overview() {
    return {{"note", "kept"},
            {"blocks", Json::array({Json{{"type", "text"}, {"text", "Hello"}},
                                    Json{{"type", "table"},
                                         {"id", "inv"},
                                         {"title", "Invoices"},
                                         {"rows", Json::array({Json{{"cells", {"A"}}, {"id", "r0"}},
                                                               Json{{"cells", {"B"}},
                                                                    {"id", "r1"},
                                                                    {"actions", Json::array({Json{{"label", "Approve"}, {"op", "approve"}},
                                                                                             Json{{"label", "Hold"}, {"op", "hold"}}})}}})}},
                                    Json{{"type", "table"},
                                         {"rows", Json::array({Json{{"cells", {"C"}}, {"id", "r1"},
                                                                    {"action", {{"label", "Look"}}}}})}}})}};
}

Json boardWithOverview(const std::string& state) {
    Json m = mission(state);
    m["overview"] = overview();
    return boardWith(topicWith(m, Json::array({cardMessage("c-1", Json{{"kind", "report"}})})));
}

MissionAction rowDecision(std::optional<std::string> block, std::string rowId, std::optional<std::string> choice,
                          std::string id = "v-act1") {
    auto made = act(Op::decide, std::move(id));
    made.block = std::move(block);
    made.rowId = std::move(rowId);
    made.choice = std::move(choice);
    return made;
}

TEST(MissionAnswers, ARowDecisionPostsTheTapAndLeavesTheTable) {
    const struct {
        const char* what;
        const char* state;
        MissionAction action;
        std::string text;
        Json record;
        Json blockOp;
    } cases[] = {
        {"the first action by default", "running", rowDecision("inv", "r1", std::nullopt), "Approve · row 2 of “Invoices”",
         {{"op", "decide"}, {"block", "inv"}, {"rowId", "r1"}, {"label", "Approve"}, {"choice", "approve"}},
         {{"surface", "overview"}, {"topic", "mission-1"}, {"block", "inv"}, {"target", "row:r1"}, {"action", "approve"},
          {"label", "Approve"}}},
        {"a chosen action of a paused mission", "paused", rowDecision("inv", "r1", "hold"), "Hold · row 2 of “Invoices”",
         {{"op", "decide"}, {"block", "inv"}, {"rowId", "r1"}, {"label", "Hold"}, {"choice", "hold"}},
         {{"surface", "overview"}, {"topic", "mission-1"}, {"block", "inv"}, {"target", "row:r1"}, {"action", "hold"},
          {"label", "Hold"}}},
        {"an action without an op, in a table keyed by its place", "setting_up", rowDecision("2", "r1", ""),
         "Look · row 1", {{"op", "decide"}, {"block", "2"}, {"rowId", "r1"}, {"label", "Look"}},
         {{"surface", "overview"}, {"topic", "mission-1"}, {"block", "2"}, {"target", "row:r1"}, {"action", ""},
          {"label", "Look"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = boardWithOverview(c.state);
        ASSERT_EQ(applyTo(root, c.action), MissionApplyResult::applied());
        const Json& message = posted(root);
        EXPECT_EQ(message["text"], c.text);
        EXPECT_EQ(message["missionOp"], c.record);
        EXPECT_EQ(message["blockOp"], c.blockOp);
        EXPECT_FALSE(message.contains("replyTo"));
        EXPECT_EQ(missionOf(root)["overview"], overview());
        EXPECT_EQ(missionOf(root)["state"], c.state);
    }
}

TEST(MissionAnswers, ARowIsDecidedOnce) {
    Json root = boardWithOverview("running");
    // Decisions that do not name this row of this table, or are not the person's, do not count.
    Json& thread = topicOf(root)["thread"];
    thread.push_back(Json{{"id", "x1"}, {"from", "claude"}, {"missionOp", {{"op", "decide"}, {"block", "inv"}, {"rowId", "r1"}}}});
    thread.push_back(Json{{"id", "x2"}, {"from", "velmo"}, {"missionOp", {{"op", "decide"}, {"block", "2"}, {"rowId", "r1"}}}});
    thread.push_back(Json{{"id", "x3"}, {"from", "velmo"}, {"missionOp", {{"op", "ask"}, {"block", "inv"}, {"rowId", "r1"}}}});
    thread.push_back(Json{{"id", "x4"}, {"from", "velmo"}, {"missionOp", "decide inv r1"}});
    ASSERT_EQ(applyTo(root, rowDecision("inv", "r1", "hold")), MissionApplyResult::applied());

    // Any later decision of the same row is a repeat, whatever the choice.
    const Json before = root;
    EXPECT_EQ(applyTo(root, rowDecision("inv", "r1", "approve", "v-act2")), MissionApplyResult::duplicate());
    EXPECT_EQ(applyTo(root, rowDecision("inv", "r1", "hold", "v-act3")), MissionApplyResult::duplicate());
    EXPECT_EQ(root, before);
}

TEST(MissionAnswers, ARowDecisionThatNoLongerFitsIsRefused) {
    Json noOverview = boardWithOverview("running");
    missionOf(noOverview).erase("overview");
    Json overviewNotObject = boardWithOverview("running");
    missionOf(overviewNotObject)["overview"] = "soon";
    const Refusal cases[] = {
        {"a draft", boardWithOverview("draft"), rowDecision("inv", "r1", std::nullopt), skipped("The mission is draft")},
        {"a proposed mission", boardWithOverview("proposed"), rowDecision("inv", "r1", std::nullopt),
         skipped("The mission is proposed")},
        {"a finished mission", boardWithOverview("finished"), rowDecision("inv", "r1", std::nullopt),
         skipped("The mission is finished")},
        {"no overview", noOverview, rowDecision("inv", "r1", std::nullopt), skipped("That row changed")},
        {"an overview that is not an object", overviewNotObject, rowDecision("inv", "r1", std::nullopt),
         skipped("That row changed")},
        {"an unknown table", boardWithOverview("running"), rowDecision("bills", "r1", std::nullopt), skipped("That row changed")},
        {"no table named", boardWithOverview("running"), rowDecision(std::nullopt, "r1", std::nullopt),
         skipped("That row changed")},
        {"an unknown row", boardWithOverview("running"), rowDecision("inv", "r9", std::nullopt), skipped("That row changed")},
        {"a row without actions", boardWithOverview("running"), rowDecision("inv", "r0", std::nullopt),
         skipped("That row changed")},
        {"an unknown action", boardWithOverview("running"), rowDecision("inv", "r1", "refund"), skipped("That row changed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.root;
        EXPECT_EQ(applyTo(root, c.action), c.expected);
        EXPECT_EQ(root, c.root);
    }
}

// --- From the phone ---------------------------------------------------------------------------

BoardAction fromPhone(const MissionAction& mission) {
    auto made = BoardAction::make(mission.id, BoardAction::Kind::mission, mission.at, mission.missionId);
    made.mission = mission.toJson();
    return made;
}

TEST(MissionAnswers, RepliesFromThePhoneGoThroughTheActionEngine) {
    Json root = boardWithCard("proposed", planCard());
    missionOf(root)["plan"] = planOf("card-1");
    // Claude spoke last, so the topic waited on the person.
    const auto approve = MissionAction::decideCard("mission-1", "card-1", "go", platform::parseStamp(now).value());
    const auto result = BoardActions::apply(fromPhone(approve), root, now);
    EXPECT_EQ(result.status, ActionResult::Status::applied);
    EXPECT_EQ(result.id, approve.id);
    EXPECT_EQ(root["updatedAt"], now);
    EXPECT_EQ(root["unknownKey"], "kept");
    EXPECT_EQ(missionOf(root)["state"], "setting_up");
    EXPECT_EQ(missionOf(root)["agents"].size(), 3u);
    EXPECT_EQ(posted(root)["id"], approve.id);
    EXPECT_EQ(topicOf(root)["turn"], "claude");
    EXPECT_EQ(topicOf(root)["resolvedAt"], now);

    // The same action again is a repeat; another decision of the card is refused with its reason.
    const Json after = root;
    EXPECT_EQ(BoardActions::apply(fromPhone(approve), root, now).status, ActionResult::Status::duplicate);
    const auto other = MissionAction::decideCard("mission-1", "card-1", "later", platform::parseStamp(now).value());
    const auto refused = BoardActions::apply(fromPhone(other), root, now);
    EXPECT_EQ(refused.status, ActionResult::Status::skipped);
    EXPECT_EQ(refused.reason, "Already decided");
    EXPECT_EQ(root, after);

    // A row of the overview, decided from the phone.
    Json rows = boardWithOverview("running");
    const auto row = MissionAction::rowDecide("mission-1", "inv", "r1", std::string("hold"), platform::parseStamp(now).value());
    EXPECT_EQ(BoardActions::apply(fromPhone(row), rows, now).status, ActionResult::Status::applied);
    EXPECT_EQ(posted(rows)["text"], "Hold · row 2 of “Invoices”");
    EXPECT_EQ(posted(rows)["blockOp"]["target"], "row:r1");
}

TEST(MissionAnswers, AnAnswerFromThePhoneIsReadStrictlyFirst) {
    Json root = boardWithCard("running", questionsCard());
    const Json before = root;
    auto answer = MissionAction::answer("mission-1", "card-1", {MissionAnswer("q1", 0, std::nullopt)}, false,
                                        platform::parseStamp(now).value());
    auto broken = fromPhone(answer);
    (*broken.mission)["answers"].push_back(Json{{"choice", 1}});  // an answer without an id
    const auto refused = BoardActions::apply(broken, root, now);
    EXPECT_EQ(refused.status, ActionResult::Status::skipped);
    EXPECT_EQ(refused.reason, "unreadable mission action");
    EXPECT_EQ(root, before);

    const auto applied = BoardActions::apply(fromPhone(answer), root, now);
    EXPECT_EQ(applied.status, ActionResult::Status::applied);
    EXPECT_EQ(posted(root)["text"], "1. Daily");
    EXPECT_EQ(cardOf(root)["answers"], Json::array({Json{{"id", "q1"}, {"choice", 0}}}));
}

}  // namespace
