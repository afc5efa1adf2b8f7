#include "OstrelCore/GoalAsk.h"

#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;

// Goal "r" (Revenue, chat "g"): sub-goal "s" (Growth) with workstream "w1" (Signups agent), and
// the goal's own workstream "w2" (Outreach). Goal "q" (Quality) has no chat topic.
FleetState fleet() {
    const auto read = FleetState::fromJson(Json::parse(R"({"roles": [
      {"id": "r", "name": "Revenue", "topic": "g",
       "subgoals": [{"id": "s", "name": "Growth", "workstreams": [{"id": "w1", "name": "Signups agent"}]}],
       "workstreams": [{"id": "w2", "name": "Outreach"}]},
      {"id": "q", "name": "Quality"}]})"));
    EXPECT_TRUE(read);
    return read.value_or(FleetState{});
}

GoalLevelKey key(const std::string& encoded) { return *GoalLevelKey::fromEncoded(encoded); }

Json message(const std::string& id, const std::string& from, const std::string& text, const std::string& at,
             const Json& extra = Json::object()) {
    Json m = {{"id", id}, {"from", from}, {"text", text}, {"at", at}};
    for (const auto& [k, v] : extra.items()) m[k] = v;
    return m;
}

const std::string kDecision =
    R"({"type":"decision","id":"d","question":"Ship it?","default":"y","answers":[{"id":"y","label":"Yes"},{"id":"n","label":"No"}]})";
const std::string kFailedAgents =
    R"({"type":"agents","id":"g","agents":[{"id":"a","role":"Tester","state":"failed"}]})";

Json blocks(const std::string& widget) { return Json::array({Json::parse(widget)}); }

// A topic whose turn is stored without a time, so it is exactly the given turn.
BoardItem topic(const std::string& id, std::optional<std::string> goal, const std::string& turn, Json thread,
                const Json& extra = Json::object()) {
    Json t = {{"id", id}, {"text", "**Pick** a plan\nmore"}, {"status", "open"}, {"turn", turn}, {"thread", thread}};
    if (goal) t["goal"] = *goal;
    for (const auto& [k, v] : extra.items()) t[k] = v;
    auto item = BoardItem::fromJson(t);
    EXPECT_TRUE(item);
    return item.value_or(BoardItem{});
}

platform::TimePoint at(const std::string& stamp) { return *ISO8601::date(stamp); }

const std::string kT1 = "2026-02-01T09:00:00.000Z";
const std::string kT2 = "2026-02-01T09:30:00.000Z";
const std::string kT3 = "2026-02-01T10:00:00.000Z";

TEST(GoalAsk, NamesFallBackToTheDeepestKnownLevel) {
    const auto f = fleet();
    struct Case {
        std::string key;
        std::optional<std::string> used;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"r/s/w1", "r/s/w1", {"Revenue", "Growth", "Signups agent"}},
        {"r//w2", "r//w2", {"Revenue", "Outreach"}},
        {"r/s/gone", "r/s", {"Revenue", "Growth"}},
        {"r/gone/w1", "r", {"Revenue"}},
        {"r//gone", "r", {"Revenue"}},
        {"r/gone", "r", {"Revenue"}},
        {"x/s", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = GoalTopics::names(key(c.key), &f);
        ASSERT_EQ(found.has_value(), c.used.has_value());
        if (!found) continue;
        EXPECT_EQ(found->first, key(*c.used));
        EXPECT_EQ(found->second, c.names);
    }
    EXPECT_FALSE(GoalTopics::names(key("r"), nullptr));
}

TEST(GoalAsk, IsUnderCoversTheLevelAndBelow) {
    GoalAsk ask;
    ask.key = key("r/s/w1");
    EXPECT_TRUE(ask.isUnder(key("r")));
    EXPECT_TRUE(ask.isUnder(key("r/s")));
    EXPECT_TRUE(ask.isUnder(key("r/s/w1")));
    EXPECT_FALSE(ask.isUnder(key("r/s2")));
    EXPECT_FALSE(ask.isUnder(key("r/s/w2")));
    EXPECT_FALSE(ask.isUnder(key("q")));
    ask.key = key("r");
    EXPECT_FALSE(ask.isUnder(key("r/s")));
}

TEST(GoalAsk, FirstLineTakesTheLastQuestion) {
    struct Case {
        std::optional<std::string> text;
        std::string line;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {"  \n\t\n", ""},
        {"First line\nsecond line", "First line"},
        {"We shipped it.\n\n**Shall we go on?**", "Shall we go on?"},
        {"Is A fine?\nWe shipped it.\n\n**Shall we go on?**", "Shall we go on?"},
        {"Use `npm`?\r\nok", "Use npm?"},
        {"Done\u2028  Which one?  \u2029after", "Which one?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(GoalTopics::firstLine(c.text), c.line);
    }
}

TEST(GoalAsk, AskKindWeighsApprovalThenFailureThenDecision) {
    struct Case {
        bool fyi, approval, permission, failed;
        int chips;
        bool decision;
        std::optional<GoalAskKind> kind;
    };
    const std::vector<Case> cases = {
        {false, true, false, true, 2, true, GoalAskKind::approval},
        {false, false, true, false, 0, false, GoalAskKind::approval},
        {false, false, false, true, 2, true, GoalAskKind::failure},
        {false, false, false, false, 1, false, GoalAskKind::decision},
        {false, false, false, false, 0, true, GoalAskKind::decision},
        {true, false, false, false, 1, false, GoalAskKind::decision},
        {true, false, false, false, 0, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoalTopics::askKind(c.fyi, c.approval, c.permission, c.failed, c.chips, c.decision), c.kind);
    }
}

TEST(GoalAsk, BlockFactsReadOnlyFirstGenerationWidgets) {
    const Json list = Json::array({Json::parse(R"({"type":"decision","id":"d0","question":"","answers":[]})"),
                                   Json::parse(kDecision),
                                   Json::parse(R"({"type":"decision","id":"d2","question":"Later?"})"),
                                   Json::parse(R"({"type":"email","id":"e","to":["a@b.co"],"subject":"Hi","body":"x"})"),
                                   Json::parse(kFailedAgents), Json::parse(R"({"type":"metric","label":"x"})")});
    const auto facts = GoalTopics::blockFacts(BlockItem::list(&list, 10));
    EXPECT_EQ(facts, (GoalTopics::BlockFacts{true, true, true, "Ship it?"}));
    const Json quiet = Json::array({Json::parse(R"({"type":"agents","id":"g","agents":[{"id":"a","state":"running"}]})"),
                                    Json::parse(R"({"type":"link","id":"l","url":"https://a.co"})")});
    EXPECT_EQ(GoalTopics::blockFacts(BlockItem::list(&quiet, 10)), GoalTopics::BlockFacts{});
    const Json options = Json::array({Json::parse(R"({"type":"options","id":"o","options":[]})"),
                                      Json::parse(R"({"type":"batch","id":"b","rows":[]})")});
    EXPECT_EQ(GoalTopics::blockFacts(BlockItem::list(&options, 10)), (GoalTopics::BlockFacts{false, true, true, {}}));
}

TEST(GoalAsk, AskOfOneTopic) {
    const auto f = fleet();
    const Json twoChips = {{"replies", Json::array({"Yes", "No", Json{{"label", "Docs"}, {"url", "https://a.co"}}})}};
    const Json approveAndDecide = {{"replies", Json::array({Json{{"label", "Approve"}, {"approve", "req-1"}}})},
                                   {"blocks", blocks(kDecision)}};
    struct Case {
        std::string what;
        BoardItem topic;
        bool approval = false;
        bool failed = false;
        std::optional<GoalAskKind> kind;
        std::string question;
        std::optional<std::string> at;
        std::string level = "r/s";
    };
    const std::vector<Case> cases = {
        {"person wrote last: nothing",
         topic("t", "r/s", "velmo", Json::array({message("c1", "claude", "Which?", kT1, twoChips),
                                                 message("v1", "velmo", "This", kT2)}),
               {{"turnAt", kT3}}),
         false, false, std::nullopt, "", std::nullopt},
        {"person wrote last, caller says approval: title and turnAt",
         topic("t", "r/s", "velmo", Json::array({message("v1", "velmo", "This", kT2)}), {{"turnAt", kT3}}),
         true, false, GoalAskKind::approval, "Pick a plan", kT3},
        {"person wrote last, caller says failed",
         topic("t", "r/s", "claude", Json::array({message("v1", "velmo", "This", kT2)}), {{"turnAt", kT3}}),
         false, true, GoalAskKind::failure, "Pick a plan", kT3},
        {"two plain chips: decision with the last question line",
         topic("t", "r/s", "velmo",
               Json::array({message("v1", "velmo", "go", kT1),
                            message("c1", "claude", "Is A ok?\nDone.\n\n**Shall I go on?**", kT2, twoChips)})),
         false, false, GoalAskKind::decision, "Shall I go on?", kT2},
        {"approve chip and open decision: approval with the decision's question",
         topic("t", "r/s", "velmo", Json::array({message("c1", "claude", "Look", kT2, approveAndDecide)})),
         false, false, GoalAskKind::approval, "Ship it?", kT2},
        {"newer asks nothing, older holds a failed agent",
         topic("t", "r/s", "velmo",
               Json::array({message("c1", "claude", "Run report", kT1, {{"blocks", blocks(kFailedAgents)}}),
                            message("c2", "claude", "Still here", kT2)})),
         false, false, GoalAskKind::failure, "Run report", kT1},
        {"Claude's turn and no caller test: nothing",
         topic("t", "r/s", "claude", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})),
         false, false, std::nullopt, "", std::nullopt},
        {"an agent chat on the person's turn: nothing",
         topic("agent-chat-a", "r/s", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})),
         false, false, std::nullopt, "", std::nullopt},
        {"second person's message after the person's is passed over",
         topic("t", "r/s", "velmo",
               Json::array({message("c1", "claude", "Old?", kT1, twoChips), message("v1", "velmo", "ok", kT1),
                            message("n1", "nelka", "Which?", kT2, twoChips)})),
         false, false, std::nullopt, "", std::nullopt},
        {"no message from the person: whole thread",
         topic("t", "r/s", "velmo",
               Json::array({message("c1", "claude", "Old?", kT1, twoChips), message("n1", "nelka", "hi", kT2)})),
         false, false, GoalAskKind::decision, "Old?", kT1},
        {"permission, lead wins over text",
         topic("t", "r/s", "velmo",
               Json::array({message("c1", "claude", "text", kT2,
                                    {{"permission", {{"text", "May I?"}}}, {"lead", "Allow **edits**?"}})})),
         false, false, GoalAskKind::approval, "Allow edits?", kT2},
        {"asking message without words: the newest message's line and the asking time",
         topic("t", "r/s", "velmo",
               Json::array({message("c1", "claude", " \t", kT1, twoChips), message("c2", "claude", "Later line", kT2)})),
         false, false, GoalAskKind::decision, "Later line", kT1},
        {"caller's approval on the person's turn with a plain message: newest message's line and time",
         topic("t", "r/s", "velmo", Json::array({message("c1", "claude", "FYI done", kT2)})), true, false,
         GoalAskKind::approval, "FYI done", kT2},
        {"workstream gone: asks under the sub-goal",
         topic("t", "r/s/gone", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})),
         false, false, GoalAskKind::decision, "Which?", kT2, "r/s"},
        {"sub-goal gone too: asks under the goal",
         topic("t", "r/gone/gone", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})),
         false, false, GoalAskKind::decision, "Which?", kT2, "r"},
        {"a goal the fleet lacks: nothing",
         topic("t", "x/s", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})), true, false,
         std::nullopt, "", std::nullopt},
        {"closed: nothing",
         topic("t", "r/s", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)}),
               {{"status", "done"}}),
         true, false, std::nullopt, "", std::nullopt},
        {"not a goal topic: nothing",
         topic("t", "  ", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})), true, false,
         std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = GoalTopics::ask(c.topic, &f, c.approval, c.failed, std::nullopt);
        ASSERT_EQ(found.has_value(), c.kind.has_value());
        if (!found) continue;
        EXPECT_EQ(found->id, c.topic.id);
        EXPECT_EQ(found->kind, *c.kind);
        EXPECT_EQ(found->question, c.question);
        EXPECT_EQ(found->at, c.at ? std::optional(at(*c.at)) : std::nullopt);
        EXPECT_EQ(found->key, key(c.level));
    }
    EXPECT_FALSE(GoalTopics::ask(topic("t", "r", "velmo", Json::array({message("c1", "claude", "Which?", kT2, twoChips)})),
                                 nullptr, true, false, std::nullopt));
}

TEST(GoalAsk, SubtodosAskUnderTheirParentsGoal) {
    const auto f = fleet();
    const Json chips = {{"replies", Json::array({"Yes", "No"})}};
    const auto ask = [&](const std::string& id, const std::string& parent) {
        return topic(id, std::nullopt, "velmo", Json::array({message("c-" + id, "claude", "Which?", kT2, chips)}),
                     {{"parent", parent}});
    };
    const std::vector<BoardItem> items = {
        topic("open", "r//w2", "claude", Json::array()),
        topic("closed", "r/s", "claude", Json::array(), {{"status", "done"}}),
        topic("plain", std::nullopt, "claude", Json::array()),
        ask("sub-open", "open"),
        ask("sub-closed", "closed"),
        ask("sub-plain", "plain"),
        topic("own", "q", "velmo", Json::array({message("c-own", "claude", "Which?", kT1, chips)})),
    };
    const auto found = GoalTopics::asks(items, &f, {}, {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, "sub-open");
    EXPECT_EQ(found[0].key, key("r//w2"));
    EXPECT_EQ(found[0].names, (std::vector<std::string>{"Revenue", "Outreach"}));
    EXPECT_EQ(found[1].id, "own");

    // The caller's tests apply to each topic on its own.
    const auto flagged = GoalTopics::asks(items, &f, [](const BoardItem& t) { return t.id == "open"; },
                                          [](const BoardItem& t) { return t.id == "own"; });
    ASSERT_EQ(flagged.size(), 3u);
    EXPECT_EQ(flagged[0].id, "open");
    EXPECT_EQ(flagged[0].kind, GoalAskKind::approval);
    EXPECT_EQ(flagged[2].kind, GoalAskKind::failure);
}

TEST(GoalAsk, AnsweredInTheGoalsTopicIsDropped) {
    const auto f = fleet();
    const Json chips = {{"replies", Json::array({"Yes", "No"})}};
    const auto answer = [](const std::string& of) {
        return message("v-g", "velmo", "Yes", kT3, {{"quotes", Json::array({Json{{"text", "Which?"}, {"of", of}}})}});
    };
    const std::vector<BoardItem> items = {
        topic("ws", "r/s/w1", "velmo", Json::array({message("c-ws", "claude", "Which?", kT1, chips)})),
        topic("goal-level", "r", "velmo", Json::array({message("c-gl", "claude", "Which?", kT1, chips)})),
        topic("g", "r", "velmo", Json::array({answer("c-ws"), answer("c-gl")})),
    };
    const auto found = GoalTopics::asks(items, &f, {}, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, "goal-level");

    EXPECT_TRUE(GoalTopics::answeredInGoalTopic(GoalTopics::ask(items[0], &f, false, false, {}).value(), items, &f));
    // Without the goal's chat topic on the board, nothing was answered there.
    const std::vector<BoardItem> withoutGoal(items.begin(), items.begin() + 2);
    EXPECT_EQ(GoalTopics::asks(withoutGoal, &f, {}, {}).size(), 2u);

    // A goal without a chat topic in the fleet finds its chat by the exact goal tag.
    auto other = FleetState::fromJson(Json::parse(R"({"roles": [{"id": "r", "name": "Revenue",
        "subgoals": [{"id": "s", "name": "Growth"}]}]})"));
    const std::vector<BoardItem> byTag = {
        topic("sub", "r/s", "velmo", Json::array({message("c-s", "claude", "Which?", kT1, chips)})),
        topic("chat", "r", "velmo", Json::array({answer("c-s")})),
    };
    EXPECT_TRUE(GoalTopics::asks(byTag, &*other, {}, {}).empty());
    const std::vector<BoardItem> unanswered = {byTag[0], topic("chat", "r", "velmo", Json::array({message("v", "velmo", "hi", kT3)}))};
    ASSERT_EQ(GoalTopics::asks(unanswered, &*other, {}, {}).size(), 1u);
    EXPECT_EQ(GoalTopics::asks(unanswered, &*other, {}, {})[0].id, "sub");
}

TEST(GoalAsk, CountsAsHisTurn) {
    const auto f = fleet();
    const Json chips = {{"replies", Json::array({"Yes", "No"})}};
    struct Case {
        std::string what;
        BoardItem topic;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"ordinary topic on his turn", topic("t", std::nullopt, "velmo", Json::array()), true},
        {"blank goal on his turn", topic("t", " ", "velmo", Json::array()), true},
        {"ordinary topic on Claude's turn", topic("t", std::nullopt, "claude", Json::array()), false},
        {"closed", topic("t", std::nullopt, "velmo", Json::array(), {{"status", "done"}}), false},
        {"agent chat", topic("t", std::nullopt, "velmo", Json::array(), {{"kind", "agent-chat"}}), false},
        {"goal topic asking nothing",
         topic("t", "r", "velmo", Json::array({message("c1", "claude", "Done.", kT1)})), false},
        {"goal topic asking", topic("t", "r", "velmo", Json::array({message("c1", "claude", "Which?", kT1, chips)})),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GoalTopics::countsAsHisTurn(c.topic, &f), c.counts);
    }
}

TEST(GoalAsk, MessageAsThreadEntry) {
    const auto m = BoardMessage::fromJson(message(
        "m1", "scout", "body", kT1,
        {{"lead", "Lead line"},
         {"job", "run-1"},
         {"replyTo", "m0"},
         {"quotes", Json::array({Json{{"text", "a"}, {"src", "about:"}}, Json{{"text", "b"}, {"of", "q1"}, {"src", "about:r/s"}},
                                 Json{{"text", "c"}, {"src", "about:r"}, {"of", "q2"}}})}}));
    ASSERT_TRUE(m);
    const auto entry = goalEntry(*m, "topic-1");
    EXPECT_EQ(entry.id, "m1");
    EXPECT_EQ(entry.topicId, "topic-1");
    EXPECT_EQ(entry.date, at(kT1));
    EXPECT_FALSE(entry.isVelmo);
    EXPECT_TRUE(entry.isClaude);
    EXPECT_EQ(entry.job, "run-1");
    EXPECT_EQ(entry.text, "Lead line");
    EXPECT_EQ(entry.about, "r/s");
    EXPECT_EQ(entry.answers, (std::vector<std::string>{"q1", "q2", "m0"}));

    const auto nelka = goalEntry(*BoardMessage::fromJson(message("n", "nelka", "hi", "not a time")), "t");
    EXPECT_FALSE(nelka.isVelmo);
    EXPECT_FALSE(nelka.isClaude);
    EXPECT_FALSE(nelka.date);
    EXPECT_EQ(nelka.text, "hi");
    EXPECT_FALSE(nelka.about);
    EXPECT_TRUE(goalEntry(*BoardMessage::fromJson(message("v", "velmo", "x", kT1)), "t").isVelmo);
}

}  // namespace
}  // namespace OstrelCore
