#include "OstrelCore/GoalTopics.h"

#include "OstrelCore/Board.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using GoalTopics::OriginLookup;
using GoalTopics::PlannedMove;

const std::string kNow = "2026-02-01T10:00:00.000Z";

// Goal "rev" with sub-goal "s1" (workstream "w1") and its own workstream "w2"; goal "ops" without
// sub-goals. Workstream "w1" holds its mission in topic "mis-1", "w2" in "mis-2".
FleetState fleet() {
    const auto read = FleetState::fromJson(Json::parse(R"({"roles": [
      {"id": "rev", "name": "Revenue", "topic": "g-rev",
       "subgoals": [{"id": "s1", "name": "Growth",
                     "workstreams": [{"id": "w1", "name": "Scout", "missionId": "mis-1"}]}],
       "workstreams": [{"id": "w2", "name": "Outreach", "missionId": "mis-2"}]},
      {"id": "ops", "name": "Operations", "workstreams": [{"id": "w3", "name": "Scout", "missionId": "mis-3"}]}
    ]})"));
    EXPECT_TRUE(read);
    return read.value_or(FleetState{});
}

// Stands in for the application's origin lookup: chat topic ids known for levels.
OriginLookup origins(std::map<std::string, std::string> topics) {
    return [topics = std::move(topics)](std::string_view id) -> std::optional<GoalLevelKey> {
        const auto found = topics.find(std::string(id));
        if (found == topics.end()) return std::nullopt;
        return GoalLevelKey::fromEncoded(found->second);
    };
}

Json item(const std::string& id, const std::string& text = "A topic") { return {{"id", id}, {"text", text}}; }

Json rootWith(Json items) {
    return {{"sections", Json::array({{{"id", "s"}, {"items", std::move(items)}}})}, {"kept", 1}};
}

TEST(GoalTopics, GoalFieldIsTrimmedOfSpacesAndTabsOnly) {
    struct Case {
        std::optional<std::string> goal;
        std::optional<std::string> encoded;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},         {" \t ", std::nullopt},
        {"rev", "rev"},               {" \trev/s1\t ", "rev/s1"}, {"rev//w2", "rev//w2"},
        {"rev\n", "rev\n"},  // line breaks stay part of the key
        {"/s1", std::nullopt},        {"a/b/c/d", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto key = GoalTopics::key(c.goal);
        EXPECT_EQ(key ? std::optional(key->encoded()) : std::nullopt, c.encoded) << c.goal.value_or("(none)");
        EXPECT_EQ(GoalTopics::isGoalTopic(c.goal), c.encoded.has_value());
        BoardItem topic;
        topic.goal = c.goal;
        EXPECT_EQ(GoalTopics::isGoalChat(topic), c.encoded.has_value());
    }
}

TEST(GoalTopics, LevelOfATopicTakesTheFirstRuleThatFindsOne) {
    const auto goals = fleet();
    const auto known = origins({{"g-rev", "rev"}, {"mis-2", "rev/s1"}});
    struct Case {
        const char* what;
        std::string id;
        std::string title;
        const FleetState* fleet;
        std::optional<std::string> level;
    };
    const std::vector<Case> cases = {
        {"no fleet", "g-rev", "", nullptr, std::nullopt},
        {"empty id", "", "Goal · Revenue", &goals, std::nullopt},
        {"chat topic", "g-rev", "", &goals, "rev"},
        {"chat topic that is also a mission topic", "mis-2", "", &goals, "rev/s1"},
        {"sub-goal's workstream mission", "mis-1", "", &goals, "rev/s1/w1"},
        {"second goal's mission", "mis-3", "", &goals, "ops//w3"},
        {"goal manager", "m-1", " \tGoal · Revenue \n", &goals, "rev"},
        {"goal manager title without m- id", "t-1", "Goal · Revenue", &goals, std::nullopt},
        {"sub-goal manager", "m-2", "Growth manager", &goals, "rev/s1"},
        {"sub-goal's workstream chat", "m-3", "Scout chat", &goals, "rev/s1/w1"},
        {"own workstream chat", "m-4", "Outreach chat", &goals, "rev//w2"},
        {"second goal manager", "m-5", "Goal · Operations", &goals, "ops"},
        {"titles compare case-sensitively", "m-6", "goal · Revenue", &goals, std::nullopt},
        {"a sub-goal is not a goal manager", "m-7", "Goal · Growth", &goals, std::nullopt},
        {"unknown topic", "t-9", "Anything", &goals, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = GoalTopics::level(c.id, c.title, c.fleet, known);
        EXPECT_EQ(found ? std::optional(found->encoded()) : std::nullopt, c.level) << c.what;
    }
    EXPECT_EQ(GoalTopics::level("g-rev", "", &goals, OriginLookup{}), std::nullopt);
}

TEST(GoalTopics, PlanSkipsTaggedSubToDosAndUnknownTopics) {
    const auto goals = fleet();
    Json parentSpaces = item("mis-2");
    parentSpaces["parent"] = " \t";
    Json child = item("m-2", "Growth manager");
    child["parent"] = "t-1";
    Json nullGoal = item("mis-1");
    nullGoal["goal"] = nullptr;
    Json emptyGoal = item("g-rev");
    emptyGoal["goal"] = "";
    Json noId = {{"text", "Goal · Revenue"}};
    Json numberId = {{"id", 4}, {"text", "Goal · Revenue"}};
    Json untitled = {{"id", "m-9"}, {"text", 5}};
    const Json sections = Json::array({
        {{"items", Json::array({nullGoal, emptyGoal, noId, numberId, untitled, child})}},
        {{"items", "not a list"}},
        {{"items", Json::array({item("m-1", "Goal · Revenue"), 3})}},  // not a list of objects
        {{"items", Json::array({parentSpaces, item("t-1"), item("m-3", "Scout chat")})}},
    });
    const std::vector<PlannedMove> expected = {{"mis-2", "rev//w2"}, {"m-3", "rev/s1/w1"}};
    EXPECT_EQ(GoalTopics::migrationPlan(sections, &goals, origins({})), expected);

    const FleetState empty;
    EXPECT_TRUE(GoalTopics::migrationPlan(sections, &empty, origins({})).empty());
    EXPECT_TRUE(GoalTopics::migrationPlan(sections, nullptr, origins({})).empty());
    EXPECT_TRUE(GoalTopics::migrationPlan(Json::array(), &goals, origins({})).empty());
}

TEST(GoalTopics, MigrateTagsPlannedTopicsAndRecordsTheMoveOnce) {
    const auto goals = fleet();
    Json duplicate = item("mis-1");
    Json root = rootWith(Json::array({item("t-1"), item("mis-1"), item("m-4", "Outreach chat"), duplicate}));
    const auto known = origins({{"m-4", "ops"}});

    const auto moved = GoalTopics::migrate(root, &goals, known, kNow);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, (std::vector<std::string>{"mis-1", "m-4", "mis-1"}));
    const Json& items = root["sections"][0]["items"];
    EXPECT_FALSE(items[0].contains("goal"));
    EXPECT_EQ(items[1]["goal"], "rev/s1/w1");
    EXPECT_EQ(items[2]["goal"], "ops");
    EXPECT_EQ(items[3]["goal"], "rev/s1/w1");
    EXPECT_EQ(root["goalsMove"], (Json{{"at", kNow}, {"ids", {"mis-1", "m-4", "mis-1"}}}));
    EXPECT_EQ(root["kept"], 1);

    const Json after = root;
    EXPECT_FALSE(GoalTopics::migrate(root, &goals, known, "2026-03-01T00:00:00.000Z"));
    EXPECT_EQ(root, after);
}

TEST(GoalTopics, MigrateWithoutMatchesStillRecordsTheMove) {
    const auto goals = fleet();
    Json root = rootWith(Json::array({item("t-1")}));
    const auto moved = GoalTopics::migrate(root, &goals, origins({}), kNow);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->empty());
    EXPECT_EQ(root["goalsMove"], (Json{{"at", kNow}, {"ids", Json::array()}}));
    const auto record = GoalsMove::fromJson(root["goalsMove"]);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->showsNotice(*ISO8601::date(kNow), false));
}

TEST(GoalTopics, MigrateRefusesAndChangesNothing) {
    const auto goals = fleet();
    const FleetState noRoles;
    Json recorded = rootWith(Json::array({item("mis-1")}));
    recorded["goalsMove"] = Json::object();
    Json nullRecord = rootWith(Json::array({item("mis-1")}));
    nullRecord["goalsMove"] = nullptr;
    struct Case {
        const char* what;
        Json root;
        const FleetState* fleet;
    };
    const std::vector<Case> cases = {
        {"an empty move record", recorded, &goals},
        {"a null move record", nullRecord, &goals},
        {"no fleet", rootWith(Json::array({item("mis-1")})), nullptr},
        {"no roles", rootWith(Json::array({item("mis-1")})), &noRoles},
        {"no sections", Json{{"x", 1}}, &goals},
        {"sections not objects", Json{{"sections", Json::array({1})}}, &goals},
    };
    for (auto c : cases) {
        const Json before = c.root;
        EXPECT_FALSE(GoalTopics::migrate(c.root, c.fleet, origins({}), kNow)) << c.what;
        EXPECT_EQ(c.root, before) << c.what;
    }
}

TEST(GoalTopics, UndoClearsListedTopicsOnce) {
    Json retagged = item("b");
    retagged["goal"] = "ops";
    Json root = rootWith(Json::array({item("a"), retagged, item("c")}));
    root["sections"][0]["items"][0]["goal"] = "rev";
    root["goalsMove"] = Json{{"at", "x"}, {"ids", {"a", "b", "gone"}}, {"extra", true}};

    EXPECT_EQ(GoalTopics::undoMove(root, kNow), 2);
    const Json& items = root["sections"][0]["items"];
    EXPECT_EQ(items[0]["goal"], "");
    EXPECT_EQ(items[1]["goal"], "");
    EXPECT_FALSE(items[2].contains("goal"));
    EXPECT_EQ(root["goalsMove"], (Json{{"at", "x"}, {"ids", {"a", "b", "gone"}}, {"extra", true}, {"undoneAt", kNow}}));

    const Json after = root;
    EXPECT_EQ(GoalTopics::undoMove(root, "2026-03-01T00:00:00.000Z"), 0);
    EXPECT_EQ(root, after);

    // A topic moved back is never planned again.
    const auto goals = fleet();
    EXPECT_TRUE(GoalTopics::migrationPlan(root["sections"], &goals, origins({{"a", "rev"}})).empty());
}

TEST(GoalTopics, UndoWithoutUsableRecordChangesNothing) {
    Json unreadableIds = rootWith(Json::array({item("a")}));
    unreadableIds["goalsMove"] = Json{{"ids", {"a", 3}}};
    struct Case {
        const char* what;
        Json root;
        int count;
        bool changes;
    };
    Json noRecord = rootWith(Json::array({item("a")}));
    Json notObject = noRecord;
    notObject["goalsMove"] = Json::array({"a"});
    Json noSections = Json{{"goalsMove", {{"ids", {"a"}}}}};
    const std::vector<Case> cases = {
        {"no record", noRecord, 0, false},
        {"record not an object", notObject, 0, false},
        {"no sections", noSections, 0, false},
        {"ids not all texts", unreadableIds, 0, true},
    };
    for (auto c : cases) {
        const Json before = c.root;
        EXPECT_EQ(GoalTopics::undoMove(c.root, kNow), c.count) << c.what;
        if (c.changes) {
            EXPECT_EQ(c.root["goalsMove"]["undoneAt"], kNow) << c.what;
            EXPECT_FALSE(c.root["sections"][0]["items"][0].contains("goal")) << c.what;
        } else {
            EXPECT_EQ(c.root, before) << c.what;
        }
    }
}

TEST(GoalsMove, ReadsLeniently) {
    struct Case {
        Json json;
        std::optional<GoalsMove> move;
    };
    const std::vector<Case> cases = {
        {Json::array(), std::nullopt},
        {"text", std::nullopt},
        {Json::object(), GoalsMove{}},
        {{{"at", 5}, {"ids", {"a", 1}}, {"undoneAt", false}}, GoalsMove{}},
        {{{"at", "t"}, {"ids", {"a", "b"}}, {"undoneAt", "u"}}, GoalsMove{"t", {"a", "b"}, "u"}},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalsMove::fromJson(c.json), c.move) << c.json.dump();

    Board board;
    EXPECT_FALSE(GoalsMove::ofBoard(board));
    board.goalsMove = Json{{"at", "t"}, {"ids", {"a"}}};
    EXPECT_EQ(GoalsMove::ofBoard(board), (GoalsMove{"t", {"a"}, std::nullopt}));
}

TEST(GoalsMove, NoticeShowsForThreeDays) {
    const std::string at = "2026-02-01T10:00:00.000Z";
    const auto moved = *ISO8601::date(at);
    const GoalsMove move{at, {"a"}, std::nullopt};
    struct Case {
        const char* what;
        GoalsMove move;
        double after;
        bool dismissed;
        bool shows;
    };
    const std::vector<Case> cases = {
        {"just moved", move, 0, false, true},
        {"one second before the end", move, 259'199, false, true},
        {"at the end", move, 259'200, false, false},
        {"moved in the future", move, -3600, false, true},
        {"dismissed", move, 10, true, false},
        {"undone", GoalsMove{at, {"a"}, at}, 10, false, false},
        {"nothing moved", GoalsMove{at, {}, std::nullopt}, 10, false, false},
        {"empty time", GoalsMove{"", {"a"}, std::nullopt}, 10, false, false},
        {"not a time", GoalsMove{"soon", {"a"}, std::nullopt}, 10, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.move.showsNotice(platform::addSeconds(moved, c.after), c.dismissed), c.shows) << c.what;
    }
}

TEST(GoalsMove, NoticeTextCountsChats) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Moved 0 chats into Goals"},
        {{"a"}, "Moved 1 chat into Goals"},
        {{"a", "b", "c", "d"}, "Moved 4 chats into Goals"},
    };
    for (const auto& [ids, text] : cases) EXPECT_EQ((GoalsMove{"t", ids, std::nullopt}.noticeText()), text);
}

}  // namespace
}  // namespace OstrelCore
