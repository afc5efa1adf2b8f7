#include "OstrelCore/SubtodoWrites.h"

#include "OstrelCore/Subtodos.h"

#include <gtest/gtest.h>

#include <ostream>

namespace OstrelCore {

// Readable failures instead of byte dumps.
void PrintTo(const SubtodoWrite& write, std::ostream* out) {
    const char* kinds[] = {"skipped", "applied", "duplicate"};
    *out << kinds[static_cast<int>(write.kind)] << (write.reason.empty() ? "" : " \"" + write.reason + "\"");
}
namespace Subtodos {
void PrintTo(const Added& added, std::ostream* out) {
    OstrelCore::PrintTo(added.write, out);
    *out << " parent=" << added.parent << " created=" << added.created.size() << " message=" << added.messageId;
}
}  // namespace Subtodos

namespace {

using platform::Json;

const std::string kNow = "2026-02-01T10:00:00.000Z";
const std::string kClaudeAt = "2026-02-01T09:00:00.000Z";

Json message(const std::string& id, const std::string& from, const std::string& at, const Json& extra = Json::object()) {
    Json m = {{"id", id}, {"from", from}, {"text", "hello " + id}, {"at", at}};
    for (const auto& [key, value] : extra.items()) m[key] = value;
    return m;
}

// An open topic on the person's turn: Claude's last message at 09:00.
Json topic(const std::string& id, const Json& extra = Json::object()) {
    Json t = {{"id", id}, {"text", "Topic " + id}, {"status", "open"}, {"custom", "kept"},
              {"thread", Json::array({message("c-1", "claude", kClaudeAt)})}};
    for (const auto& [key, value] : extra.items()) t[key] = value;
    return t;
}

Json board(Json items, Json more = Json::array()) {
    Json sections = Json::array({Json{{"id", "s1"}, {"items", std::move(items)}}});
    for (auto& section : more) sections.push_back(section);
    return {{"sections", sections}, {"unknownKey", "kept"}};
}

std::vector<std::string> order(const Json& root, std::size_t section = 0) {
    std::vector<std::string> ids;
    for (const auto& item : root["sections"][section]["items"]) ids.push_back(item.value("id", "?"));
    return ids;
}

const Json& find(const Json& root, const std::string& id) {
    for (const auto& section : root["sections"]) {
        for (const auto& item : section["items"]) {
            if (item.value("id", "") == id) return item;
        }
    }
    static const Json none;
    ADD_FAILURE() << "no topic " << id;
    return none;
}

PlanStep step(const std::string& text, const std::string& id = "", const std::string& owner = "claude",
              std::optional<std::vector<std::string>> dependsOn = std::nullopt) {
    return {id, text, owner, std::move(dependsOn)};
}

BoardQuote quoteOf(const std::string& text) { return {"c-1", text, std::vector<std::int64_t>{0, 3}, "old note", "line"}; }

Json planMessage(const std::string& id, const Json& proposal = Json::object()) {
    Json p = {{"kind", "subtodos"}, {"title", "Plan"}, {"steps", Json::array({{{"id", "a"}, {"text", "A"}}})},
              {"extra", 1}};
    for (const auto& [key, value] : proposal.items()) p[key] = value;
    return message(id, "claude", kClaudeAt, {{"proposal", p}});
}

Json planBoard(const Json& proposal = Json::object());

// ---- add -----------------------------------------------------------------------------------

TEST(SubtodoAddTest, PickedLinesGoAfterTheTopicAndItsSubtodos) {
    Json root = board(Json::array({topic("t1"), topic("t1-s1", {{"parent", "t1"}}), topic("t2")}));
    const auto added = Subtodos::add(root, "t1", {step("- First"), step("Second"), step("Third", "", "velmo")},
                                     {quoteOf("First"), quoteOf("Second"), quoteOf("Third")}, "c-1", false, "v-1", kNow);
    EXPECT_EQ(added.write, SubtodoWrite::applied());
    EXPECT_EQ(added.parent, "t1");
    EXPECT_EQ(added.created, (std::vector<std::string>{"t1-s2", "t1-s3", "t1-s4"}));
    EXPECT_EQ(added.messageId, "v-1");
    EXPECT_EQ(order(root), (std::vector<std::string>{"t1", "t1-s1", "t1-s2", "t1-s3", "t1-s4", "t2"}));
    const Json expectedSub = {{"id", "t1-s2"},      {"text", "First"},     {"owner", "claude"}, {"status", "open"},
                              {"parent", "t1"},     {"createdBy", "velmo"}, {"turn", "claude"},  {"turnAt", kNow},
                              {"updatedAt", kNow}};
    EXPECT_EQ(find(root, "t1-s2"), expectedSub);
    EXPECT_EQ(find(root, "t1-s4")["owner"], "velmo");
    EXPECT_EQ(find(root, "t1-s4")["turn"], "velmo");

    const Json& t1 = find(root, "t1");
    const Json& posted = t1["thread"].back();
    EXPECT_EQ(posted["id"], "v-1");
    EXPECT_EQ(posted["from"], "velmo");
    EXPECT_EQ(posted["text"], "");
    EXPECT_EQ(posted["replyTo"], "c-1");
    ASSERT_EQ(posted["quotes"].size(), 3u);
    for (const auto& quote : posted["quotes"]) {
        EXPECT_EQ(quote["note"], "→ Sub-to-do");
        EXPECT_EQ(quote["src"], "line");
        EXPECT_EQ(quote["range"], Json::array({0, 3}));
    }
    EXPECT_EQ(t1["turn"], "claude");
    EXPECT_EQ(t1["turnAt"], kNow);
    EXPECT_EQ(t1["repliedAt"], kNow);
    EXPECT_EQ(t1["resolvedAt"], kNow);  // the person's open turn was answered
    EXPECT_EQ(t1["reply"], BoardMessage::fromJson(posted)->summary());
    EXPECT_FALSE(t1["reply"].get<std::string>().empty());
    EXPECT_EQ(t1["custom"], "kept");
    EXPECT_EQ(root["unknownKey"], "kept");
    EXPECT_EQ(added.prior.at("t1"), Json::object({{"status", "open"}}));
}

TEST(SubtodoAddTest, OnePickedLineHasTheArrowTextAndAQuoteWithoutNote) {
    Json root = board(Json::array({topic("t1")}));
    const auto added = Subtodos::add(root, "t1", {step("Only")}, {quoteOf("Only")}, "elsewhere", false, "v-1", kNow);
    ASSERT_EQ(added.write, SubtodoWrite::applied());
    const Json& posted = find(root, "t1")["thread"].back();
    EXPECT_EQ(posted["text"], "→ Sub-to-do");
    EXPECT_FALSE(posted["quotes"][0].contains("note"));
    EXPECT_FALSE(posted.contains("replyTo"));  // the answered message is not in this thread
}

TEST(SubtodoAddTest, LongTypedStepKeepsItsFullTextInAMessage) {
    Json root = board(Json::array({topic("t1")}));
    const std::string words = "Plan the whole release of the new board with every team involved and check "
                              "the figures twice before anything ships to anyone at all, then write it down "
                              "for the people who come later and need to know.";
    ASSERT_GT(words.size(), 150u);
    const auto added = Subtodos::add(root, "t1", {step("  " + words + "\n")}, {}, std::nullopt, true, "v-1", kNow);
    ASSERT_EQ(added.write, SubtodoWrite::applied());
    const Json& sub = find(root, added.created.at(0));
    const std::string title = sub["text"];
    EXPECT_LE(title.size(), 64u);
    EXPECT_TRUE(words.starts_with(title.substr(0, title.size() - std::string("…").size())));
    ASSERT_TRUE(sub.contains("thread"));
    ASSERT_EQ(sub["thread"].size(), 1u);
    EXPECT_EQ(sub["thread"][0]["id"], "v-1-full");
    EXPECT_EQ(sub["thread"][0]["from"], "velmo");
    EXPECT_EQ(sub["thread"][0]["text"], words);
    EXPECT_EQ(sub["thread"][0]["at"], kNow);
    const Json& t1 = find(root, "t1");
    EXPECT_EQ(t1["thread"].back()["text"], "Add a sub-to-do: " + title);
    // A typed sub-to-do leaves the turn where it was.
    EXPECT_FALSE(t1.contains("turn"));
    EXPECT_FALSE(t1.contains("reply"));
    EXPECT_FALSE(t1.contains("resolvedAt"));
}

TEST(SubtodoAddTest, ShortTypedStepHasNoFullTextMessage) {
    Json root = board(Json::array({topic("t1")}));
    const auto added = Subtodos::add(root, "t1", {step("Buy milk", "", "velmo")}, {}, std::nullopt, true, "v-1", kNow);
    ASSERT_EQ(added.write, SubtodoWrite::applied());
    EXPECT_FALSE(find(root, "t1-s1").contains("thread"));
    EXPECT_EQ(find(root, "t1-s1")["owner"], "velmo");
    EXPECT_EQ(find(root, "t1")["thread"].back()["text"], "Add a sub-to-do: Buy milk");
}

TEST(SubtodoAddTest, AddingToASubtodoMakesSiblingsAndReopensTheParent) {
    Json root = board(Json::array({topic("p", {{"status", "done"}, {"checkedBy", "claude"}, {"checkedAt", "x"},
                                                {"resolvedAt", "y"}, {"updatedAt", "z"}}),
                                   topic("s", {{"parent", "p"}}), topic("p-s1", {{"parent", "p"}}), topic("other")}));
    const Json before = root;
    const auto added = Subtodos::add(root, "s", {step("New")}, {}, std::nullopt, false, "v-1", kNow);
    ASSERT_EQ(added.write, SubtodoWrite::applied());
    EXPECT_EQ(added.parent, "p");
    EXPECT_EQ(added.created, (std::vector<std::string>{"p-s2"}));
    EXPECT_EQ(order(root), (std::vector<std::string>{"p", "s", "p-s1", "p-s2", "other"}));
    EXPECT_EQ(find(root, "p-s2")["parent"], "p");
    EXPECT_EQ(find(root, "s")["thread"].back()["id"], "v-1");
    EXPECT_EQ(find(root, "p")["thread"].size(), 1u);
    const Json& parent = find(root, "p");
    EXPECT_EQ(parent["status"], "open");
    EXPECT_EQ(parent["checkedBy"], "velmo");
    EXPECT_EQ(parent["checkedAt"], kNow);
    EXPECT_EQ(parent["updatedAt"], kNow);
    EXPECT_FALSE(parent.contains("resolvedAt"));
    EXPECT_EQ(added.prior.size(), 2u);
    EXPECT_EQ(added.prior.at("p")["checkedBy"], "claude");

    ASSERT_TRUE(Subtodos::undoAdd(root, "s", added));
    EXPECT_EQ(root, before);
}

TEST(SubtodoAddTest, UndoBringsADoneTopicBack) {
    Json root = board(Json::array({topic("t1", {{"status", "done"}, {"checkedBy", "claude"}, {"checkedAt", "x"},
                                                {"resolvedAt", "y"}, {"pinned", 1}}),
                                   topic("t2")}));
    const Json before = root;
    const auto added = Subtodos::add(root, "t1", {step("A"), step("B")}, {}, std::nullopt, false, "v-1", kNow);
    ASSERT_EQ(added.write, SubtodoWrite::applied());
    EXPECT_EQ(find(root, "t1")["status"], "open");
    EXPECT_EQ(find(root, "t1")["checkedBy"], "velmo");
    EXPECT_FALSE(find(root, "t1").contains("resolvedAt"));
    ASSERT_TRUE(Subtodos::undoAdd(root, "t1", added));
    EXPECT_EQ(root, before);
    // Once taken back, the same add cannot be undone again.
    EXPECT_FALSE(Subtodos::undoAdd(root, "t1", added));
    EXPECT_EQ(root, before);
}

TEST(SubtodoAddTest, UndoRefusesOnceSomethingHappened) {
    struct Case {
        const char* what;
        std::function<void(Json&)> after;
    };
    const Case cases[] = {
        {"Claude answered", [](Json& root) {
             for (auto& item : root["sections"][0]["items"]) {
                 if (item["id"] == "t1") item["thread"].push_back(message("c-2", "claude", kNow));
             }
         }},
        {"a sub-to-do was checked off", [](Json& root) { root["sections"][0]["items"][1]["status"] = "done"; }},
        {"a sub-to-do got a message",
         [](Json& root) { root["sections"][0]["items"][2]["thread"] = Json::array({message("c-3", "claude", kNow)}); }},
        {"the topic is gone", [](Json& root) { root["sections"][0]["items"].erase(0); }},
        {"the board has no sections", [](Json& root) { root.erase("sections"); }},
    };
    for (const auto& c : cases) {
        Json root = board(Json::array({topic("t1")}));
        const auto added = Subtodos::add(root, "t1", {step("A"), step("B")}, {}, std::nullopt, false, "v-1", kNow);
        ASSERT_EQ(order(root), (std::vector<std::string>{"t1", "t1-s1", "t1-s2"}));
        c.after(root);
        const Json changed = root;
        EXPECT_FALSE(Subtodos::undoAdd(root, "t1", added)) << c.what;
        EXPECT_EQ(root, changed) << c.what;
    }
    Json root = board(Json::array({topic("t1")}));
    EXPECT_FALSE(Subtodos::undoAdd(root, "t1", Subtodos::Added(SubtodoWrite::duplicate())));
}

TEST(SubtodoAddTest, UndoLeavesKeysTheAddDidNotTouch) {
    Json root = board(Json::array({topic("t1")}));
    const auto added = Subtodos::add(root, "t1", {step("A")}, {}, std::nullopt, false, "v-1", kNow);
    root["sections"][0]["items"][0]["today"] = "2026-02-01";
    ASSERT_TRUE(Subtodos::undoAdd(root, "t1", added));
    Json expected = board(Json::array({topic("t1", {{"today", "2026-02-01"}})}));
    EXPECT_EQ(root, expected);
}

TEST(SubtodoAddTest, RefusalsChangeNothing) {
    Json nested = board(Json::array({topic("g"), topic("p", {{"parent", "g"}}), topic("s", {{"parent", "p"}})}));
    Json applied = board(Json::array({topic("t1", {{"thread", Json::array({message("v-1", "velmo", kClaudeAt)})}})}));
    Json broken = board(Json::array({Json{{"id", "t1"}, {"text", 5}}}));
    struct Case {
        const char* what;
        Json root;
        std::string topicId;
        std::vector<PlanStep> steps;
        SubtodoWrite expected;
    };
    const Case cases[] = {
        {"no text", board(Json::array({topic("t1")})), "t1", {step("  \n"), step("\u200B\t")}, SubtodoWrite::skipped("nothing to add")},
        {"no steps", board(Json::array({topic("t1")})), "t1", {}, SubtodoWrite::skipped("nothing to add")},
        {"unknown topic", board(Json::array({topic("t1")})), "zz", {step("A")}, SubtodoWrite::skipped("the topic is gone")},
        {"no sections", Json{{"unknownKey", "kept"}}, "t1", {step("A")}, SubtodoWrite::skipped("the topic is gone")},
        {"applied before", applied, "t1", {step("A")}, SubtodoWrite::duplicate()},
        {"two levels deep", nested, "s", {step("A")}, SubtodoWrite::skipped("a sub-to-do can't have its own")},
    };
    for (auto c : cases) {
        const Json before = c.root;
        const auto added = Subtodos::add(c.root, c.topicId, c.steps, {}, std::nullopt, false, "v-1", kNow);
        EXPECT_EQ(added, Subtodos::Added(c.expected)) << c.what;
        EXPECT_EQ(c.root, before) << c.what;
    }
}

TEST(SubtodoAddTest, TakenStepIdsGetTheNextFreeNumber) {
    Json root = board(Json::array({topic("t1"), topic("x"), topic("t1-s1")}));
    const auto added = Subtodos::add(root, "t1", {step("A", "x"), step("B", "y"), step("C", "y")}, {}, std::nullopt,
                                     false, "v-1", kNow);
    EXPECT_EQ(added.created, (std::vector<std::string>{"t1-s2", "y", "t1-s3"}));
}

TEST(SubtodoAddTest, EveryStampFollowsAThreadAheadOfTheClock) {
    Json root = board(Json::array({topic("t1", {{"thread", Json::array({message("c-1", "claude", "2026-02-01T10:00:05.000Z")})}})}));
    const auto added = Subtodos::add(root, "t1", {step("A")}, {}, std::nullopt, false, "v-1", kNow);
    const std::string later = "2026-02-01T10:00:05.001Z";
    const Json& t1 = find(root, "t1");
    EXPECT_EQ(t1["thread"].back()["at"], later);
    EXPECT_EQ(t1["updatedAt"], later);
    EXPECT_EQ(t1["turnAt"], later);
    EXPECT_EQ(find(root, added.created.at(0))["turnAt"], later);
    EXPECT_EQ(find(root, added.created.at(0))["updatedAt"], later);
}

TEST(SubtodoMutateTest, ChangesOnlyTheFirstMatch) {
    Json root = board(Json::array({Json("junk"), topic("t1"), topic("t1")}),
                      Json::array({Json{{"id", "s2"}, {"items", "not a list"}}}));
    Subtodos::mutate("t1", root, [](Json& t) { t["seen"] = true; });
    EXPECT_TRUE(root["sections"][0]["items"][1]["seen"]);
    EXPECT_FALSE(root["sections"][0]["items"][2].contains("seen"));
    const Json before = root;
    bool ran = false;
    Subtodos::mutate("zz", root, [&](Json&) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(root, before);
}

TEST(SubtodoMutateTest, RawThreadKeepsStoredMessages) {
    const Json stored = topic("t1", {{"thread", Json::array({message("m", "claude", kClaudeAt, {{"future", 1}})})}});
    const auto item = BoardItem::fromJson(stored);
    ASSERT_TRUE(item);
    EXPECT_EQ(Subtodos::rawThread(stored, *item), stored["thread"]);
    Json empty = stored;
    empty["thread"] = Json::array();
    BoardItem decoded = *item;
    EXPECT_EQ(Subtodos::rawThread(empty, decoded), Json::array({decoded.thread[0].toJson()}));
}

TEST(SubtodoMutateTest, AForeignThreadElementSurvivesAWrite) {
    Json root = planBoard();
    root["sections"][0]["items"][0]["thread"].insert(root["sections"][0]["items"][0]["thread"].begin(), Json("note"));
    ASSERT_EQ(Subtodos::decline(root, "t1", "plan", "ds-1", kNow), SubtodoWrite::applied());
    const Json& thread = find(root, "t1")["thread"];
    ASSERT_EQ(thread.size(), 4u);
    EXPECT_EQ(thread[0], "note");
    EXPECT_EQ(thread[2]["proposal"]["declinedAt"], kNow);
    EXPECT_EQ(thread[3]["id"], "ds-1");
}

// ---- accept and decline ------------------------------------------------------------------

Json planBoard(const Json& proposal) {
    return board(Json::array({topic("t1", {{"thread", Json::array({message("c-1", "claude", kClaudeAt), planMessage("plan", proposal)})}}),
                              topic("t1-s1", {{"parent", "t1"}}), topic("t2")}));
}

TEST(SubtodoAcceptTest, MakesTheStepsAndRecordsThemInThePlan) {
    Json root = planBoard();
    const auto outcome = Subtodos::accept(root, "t1", "plan", {step(" Write\n"), step("Check", "", "velmo"), step("Ship")},
                                          "as-1", kNow);
    ASSERT_EQ(outcome, SubtodoWrite::applied());
    EXPECT_EQ(order(root), (std::vector<std::string>{"t1", "t1-s1", "t1-s2", "t1-s3", "t1-s4", "t2"}));
    EXPECT_EQ(find(root, "t1-s2")["text"], "Write");
    EXPECT_EQ(find(root, "t1-s3")["owner"], "velmo");
    EXPECT_FALSE(find(root, "t1-s2").contains("dependsOn"));
    const Json& t1 = find(root, "t1");
    const Json& proposal = t1["thread"][1]["proposal"];
    EXPECT_EQ(proposal["acceptedAt"], kNow);
    EXPECT_EQ(proposal["created"], Json::array({"t1-s2", "t1-s3", "t1-s4"}));
    EXPECT_EQ(proposal["extra"], 1);
    EXPECT_EQ(t1["thread"].back()["text"], "Create 3 sub-to-dos: Write · Check · Ship");
    EXPECT_EQ(t1["thread"].back()["id"], "as-1");
    EXPECT_EQ(t1["turn"], "claude");
    EXPECT_EQ(t1["reply"], "Create 3 sub-to-dos: Write · Check · Ship");
    EXPECT_EQ(t1["resolvedAt"], kNow);
    EXPECT_EQ(t1["updatedAt"], kNow);
    EXPECT_EQ(t1["custom"], "kept");
    EXPECT_EQ(root["unknownKey"], "kept");
    // The same action again is a duplicate and changes nothing.
    const Json after = root;
    EXPECT_EQ(Subtodos::accept(root, "t1", "plan", {step("Write")}, "as-1", kNow), SubtodoWrite::duplicate());
    EXPECT_EQ(root, after);
}

TEST(SubtodoAcceptTest, DependenciesPointAtTheNewIdsInsideThePlan) {
    Json root = planBoard();
    root["sections"][0]["items"].push_back(topic("x"));
    root["sections"][0]["items"].push_back(topic("x-2"));
    const auto outcome = Subtodos::accept(root, "t1", "plan",
                                          {step("A", "a"), step("B", "b", "claude", std::vector<std::string>{"a", "", "b"}),
                                           step("C", "c", "claude", std::vector<std::string>{"elsewhere", "t2"}),
                                           step("X", "x"), step("Y1", "y"), step("Y2", "y"),
                                           step("D", "d", "claude", std::vector<std::string>{"y", "x"})},
                                          "as-1", kNow);
    ASSERT_EQ(outcome, SubtodoWrite::applied());
    EXPECT_EQ(find(root, "b")["dependsOn"], Json::array({"a"}));
    EXPECT_FALSE(find(root, "a").contains("dependsOn"));
    EXPECT_FALSE(find(root, "c").contains("dependsOn"));
    EXPECT_EQ(find(root, "x-3")["text"], "X");
    EXPECT_EQ(find(root, "y")["text"], "Y1");
    EXPECT_EQ(find(root, "y-2")["text"], "Y2");
    EXPECT_EQ(find(root, "d")["dependsOn"], Json::array({"y-2", "x-3"}));
}

TEST(SubtodoAcceptTest, RefusalsChangeNothing) {
    Json subtodo = planBoard();
    subtodo["sections"][0]["items"][0]["parent"] = "";
    Json unreadable = board(Json::array({Json{{"id", "t1"}, {"thread", "not a list"}, {"text", 4}}}));
    struct Case {
        const char* what;
        Json root;
        std::string messageId;
        std::vector<PlanStep> steps;
        SubtodoWrite expected;
    };
    const Case cases[] = {
        {"empty plan", planBoard(), "plan", {step(" \n")}, SubtodoWrite::skipped("the plan is empty")},
        {"no sections", Json::object(), "plan", {step("A")}, SubtodoWrite::skipped("the topic is gone")},
        {"a sub-to-do", subtodo, "plan", {step("A")}, SubtodoWrite::skipped("a sub-to-do can't have its own")},
        {"no such message", planBoard(), "gone", {step("A")}, SubtodoWrite::skipped("the plan is gone")},
        {"message without plan", planBoard(), "c-1", {step("A")}, SubtodoWrite::skipped("the plan is gone")},
        {"a project proposal", planBoard({{"kind", "project"}}), "plan", {step("A")}, SubtodoWrite::skipped("the plan is gone")},
        {"accepted before", planBoard({{"acceptedAt", kNow}}), "plan", {step("A")}, SubtodoWrite::skipped("already created")},
        {"declined before", planBoard({{"declinedAt", kNow}}), "plan", {step("A")}, SubtodoWrite::skipped("already kept as one")},
    };
    for (auto c : cases) {
        const Json before = c.root;
        EXPECT_EQ(Subtodos::accept(c.root, "t1", c.messageId, c.steps, "as-1", kNow), c.expected) << c.what;
        EXPECT_EQ(c.root, before) << c.what;
    }
    Json root = planBoard();
    EXPECT_EQ(Subtodos::accept(root, "zz", "plan", {step("A")}, "as-1", kNow), SubtodoWrite::skipped("the topic is gone"));
}

TEST(SubtodoAcceptTest, ADoneTopicStaysDone) {
    Json root = planBoard();
    root["sections"][0]["items"][0]["status"] = "done";
    ASSERT_EQ(Subtodos::accept(root, "t1", "plan", {step("A")}, "as-1", kNow), SubtodoWrite::applied());
    EXPECT_EQ(find(root, "t1")["status"], "done");
    // A done topic's turn is not the person's, so nothing was answered.
    EXPECT_FALSE(find(root, "t1").contains("resolvedAt"));
}

TEST(SubtodoDeclineTest, KeepsTheTopicAsOne) {
    Json root = planBoard();
    ASSERT_EQ(Subtodos::decline(root, "t1", "plan", "ds-1", kNow), SubtodoWrite::applied());
    const Json& t1 = find(root, "t1");
    EXPECT_EQ(t1["thread"][1]["proposal"]["declinedAt"], kNow);
    EXPECT_FALSE(t1["thread"][1]["proposal"].contains("acceptedAt"));
    EXPECT_EQ(t1["thread"].back()["text"], "Keep it as one to-do.");
    EXPECT_EQ(t1["thread"].back()["from"], "velmo");
    EXPECT_EQ(t1["reply"], "Keep it as one to-do.");
    EXPECT_EQ(t1["turn"], "claude");
    EXPECT_EQ(t1["resolvedAt"], kNow);
    EXPECT_EQ(order(root), (std::vector<std::string>{"t1", "t1-s1", "t2"}));

    struct Case {
        const char* what;
        std::string topicId;
        std::string actionId;
        SubtodoWrite expected;
    };
    const Case cases[] = {
        {"the same action again", "t1", "ds-1", SubtodoWrite::duplicate()},
        {"declined before", "t1", "ds-2", SubtodoWrite::skipped("already kept as one")},
        {"unknown topic", "zz", "ds-3", SubtodoWrite::skipped("the topic is gone")},
    };
    for (const auto& c : cases) {
        const Json before = root;
        EXPECT_EQ(Subtodos::decline(root, c.topicId, "plan", c.actionId, kNow), c.expected) << c.what;
        EXPECT_EQ(root, before) << c.what;
    }
    Json accepted = planBoard({{"acceptedAt", kNow}});
    EXPECT_EQ(Subtodos::decline(accepted, "t1", "plan", "ds-1", kNow), SubtodoWrite::skipped("already created"));
}

TEST(SubtodoDeclineTest, ClaudesTurnIsNotResolved) {
    Json root = planBoard();
    root["sections"][0]["items"][0]["turn"] = "claude";
    ASSERT_EQ(Subtodos::decline(root, "t1", "plan", "ds-1", kNow), SubtodoWrite::applied());
    EXPECT_FALSE(find(root, "t1").contains("resolvedAt"));
}

// ---- check off and restore ---------------------------------------------------------------

TEST(SubtodoCheckOffTest, TheLastOpenSubtodoClosesItsParent) {
    Json root = board(Json::array({topic("p", {{"pinned", 2}}), topic("a", {{"parent", "p"}, {"status", "done"}}),
                                   topic("b", {{"parent", "p"}}), topic("q", {{"pinned", 3}}), topic("z", {{"pinned", 1}})}));
    const Json before = root;
    const auto closed = Subtodos::checkOff(root, "b", kNow);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0], before["sections"][0]["items"][2]);
    EXPECT_EQ(closed[1], before["sections"][0]["items"][0]);
    for (const char* id : {"b", "p"}) {
        const Json& t = find(root, id);
        EXPECT_EQ(t["status"], "done") << id;
        EXPECT_EQ(t["checkedBy"], "velmo") << id;
        EXPECT_EQ(t["checkedAt"], kNow) << id;
        EXPECT_EQ(t["resolvedAt"], kNow) << id;
        EXPECT_EQ(t["updatedAt"], kNow) << id;
        EXPECT_FALSE(t.contains("pinned")) << id;
    }
    EXPECT_EQ(find(root, "z")["pinned"], 1);
    EXPECT_EQ(find(root, "q")["pinned"], 2);  // renumbered
    EXPECT_EQ(find(root, "a"), before["sections"][0]["items"][1]);

    Subtodos::restore(root, closed);
    EXPECT_EQ(root, before);
}

TEST(SubtodoCheckOffTest, AParentClosesWithItsOpenSubtodos) {
    Json root = board(Json::array({topic("p"), topic("a", {{"parent", "p"}}), topic("b", {{"parent", "p"}}), topic("c")}));
    const auto closed = Subtodos::checkOff(root, "p", kNow);
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed[1]["id"], "a");
    for (const char* id : {"p", "a", "b"}) EXPECT_EQ(find(root, id)["status"], "done") << id;
    EXPECT_EQ(find(root, "c")["status"], "open");
}

TEST(SubtodoCheckOffTest, ADoneOrUnknownTopicClosesNothing) {
    for (const char* id : {"done", "zz"}) {
        Json root = board(Json::array({topic("done", {{"status", "done"}})}));
        const Json before = root;
        EXPECT_TRUE(Subtodos::checkOff(root, id, kNow).empty()) << id;
        EXPECT_EQ(root, before) << id;
    }
}

TEST(SubtodoCheckOffTest, RestorePassesOverWhatItCannotPlace) {
    Json root = board(Json::array({topic("t1")}));
    const Json before = root;
    Subtodos::restore(root, {Json{{"text", "no id"}}, topic("zz"), Json("junk")});
    EXPECT_EQ(root, before);
}

}  // namespace
}  // namespace OstrelCore
