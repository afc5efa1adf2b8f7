#include "OstrelCore/DoneToggle.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using Kind = BoardAction::Kind;
using DoneToggle::Step;

BoardAction queued(const std::string& id, Kind kind, std::optional<std::string> itemId) {
    BoardAction action;
    action.id = id;
    action.kind = kind;
    action.itemId = std::move(itemId);
    return action;
}

TEST(DoneToggleTest, Step) {
    const struct {
        const char* what;
        bool isDone;
        std::vector<BoardAction> unsent;
        Step expected;
    } cases[] = {
        {"empty queue, done topic", true, {}, Step::reopen()},
        {"empty queue, open topic", false, {}, Step::archive()},
        {"archive passed over by a newer reply", true,
         {queued("a1", Kind::archive, "t"), queued("r1", Kind::reply, "t")}, Step::drop("a1")},
        {"two archives: the newer goes", true,
         {queued("a1", Kind::archive, "t"), queued("a2", Kind::archive, "t")}, Step::drop("a2")},
        {"a queued archive stays when the topic shows open", false, {queued("a1", Kind::archive, "t")},
         Step::archive()},
        {"a queued reopen is withdrawn when the topic shows open", false,
         {queued("o1", Kind::reopen, "t"), queued("a9", Kind::archive, "other")}, Step::drop("o1")},
        {"another topic's archive is passed over", true, {queued("a1", Kind::archive, "other")}, Step::reopen()},
        {"an action without a topic is passed over", true, {queued("a1", Kind::archive, std::nullopt)},
         Step::reopen()},
        {"topic ids compare exactly", true, {queued("a1", Kind::archive, "T")}, Step::reopen()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DoneToggle::step(c.isDone, "t", c.unsent), c.expected) << c.what;
    }
}

Json message(const std::string& from, std::optional<Json> quiet = std::nullopt) {
    Json json = {{"id", "m"}, {"from", from}, {"text", "hi"}};
    if (quiet) json["quiet"] = *quiet;
    return json;
}

Json topic(const std::string& id, std::optional<Json> thread) {
    Json json = {{"id", id}, {"text", id}, {"extra", {{"kept", true}}}};
    if (thread) json["thread"] = *thread;
    return json;
}

Json boardOf(std::vector<std::vector<Json>> sections) {
    Json list = Json::array();
    int index = 0;
    for (auto& items : sections) list.push_back({{"id", "s" + std::to_string(index++)}, {"items", items}});
    return {{"sections", list}, {"title", "Board"}};
}

// Topic ids left in each section.
std::vector<std::vector<std::string>> idsOf(const Json& root) {
    std::vector<std::vector<std::string>> ids;
    for (const auto& section : root["sections"]) {
        ids.emplace_back();
        for (const auto& item : section["items"]) ids.back().push_back(item["id"].get<std::string>());
    }
    return ids;
}

TEST(GreetingSyncTest, DropsUntouchedGreetingTopics) {
    const Json mine = message("velmo");
    const struct {
        const char* what;
        std::optional<Json> thread;
        bool removed;
    } cases[] = {
        {"only Claude's messages", Json::array({message("claude"), message("claude")}), true},
        {"empty thread", Json::array(), true},
        {"missing thread", std::nullopt, true},
        {"malformed thread", Json("text"), true},
        {"the user's one message is quiet", Json::array({message("claude"), message("velmo", true)}), true},
        {"quiet false", Json::array({message("velmo", false)}), false},
        {"no quiet key", Json::array({message("claude"), mine}), false},
        {"quiet that is not a boolean", Json::array({message("velmo", "true")}), false},
        {"only the second person wrote", Json::array({message("nelka")}), true},
        {"sender ids compare exactly", Json::array({message("Velmo")}), true},
        {"a message without a string from", Json::array({Json{{"from", 7}}, Json("velmo")}), true},
    };
    for (const auto& c : cases) {
        Json root = boardOf({{topic("welcome-claude-1", c.thread), topic("plain", std::nullopt)}});
        const auto removed = GreetingSync::dropUntouched(root, "welcome-claude", "velmo");
        if (c.removed) {
            EXPECT_EQ(removed, std::vector<std::string>{"welcome-claude-1"}) << c.what;
            EXPECT_EQ(idsOf(root), (std::vector<std::vector<std::string>>{{"plain"}})) << c.what;
        } else {
            EXPECT_TRUE(removed.empty()) << c.what;
            EXPECT_EQ(idsOf(root), (std::vector<std::vector<std::string>>{{"welcome-claude-1", "plain"}})) << c.what;
        }
    }
}

TEST(GreetingSyncTest, RemovedIdsComeInBoardOrderAndOtherTopicsKeepTheirPlace) {
    Json root = boardOf({
        {topic("a", std::nullopt), topic("welcome-claude-2", std::nullopt), topic("b", std::nullopt)},
        {topic("untouched", std::nullopt)},
        {topic("welcome-claude-1", Json::array()), topic("c", std::nullopt),
         topic("welcome-claude-3", Json::array({message("velmo")}))},
    });
    Json expected = root;
    expected["sections"][0]["items"].erase(1);
    expected["sections"][2]["items"].erase(0);

    EXPECT_EQ(GreetingSync::dropUntouched(root, "welcome-claude", "velmo"),
              (std::vector<std::string>{"welcome-claude-2", "welcome-claude-1"}));
    EXPECT_EQ(root, expected);
}

TEST(GreetingSyncTest, NothingToRemoveLeavesTheRootExactlyAsItWas) {
    const struct {
        const char* what;
        Json root;
    } cases[] = {
        {"no greeting topics", boardOf({{topic("a", std::nullopt), topic("welcome", std::nullopt)}})},
        {"prefix is case-sensitive", boardOf({{topic("Welcome-claude-1", std::nullopt)}})},
        {"touched greeting", boardOf({{topic("welcome-claude-1", Json::array({message("velmo")}))}})},
        {"id that is not a string", boardOf({{Json{{"id", 5}}}})},
        {"no sections", Json{{"title", "Board"}}},
        {"sections not a list", Json{{"sections", "x"}}},
        {"a section that is not an object", Json{{"sections", Json::array({1, boardOf({{}})["sections"][0]})}}},
        {"items holding a non-object beside a greeting",
         Json{{"sections", Json::array({Json{{"items", Json::array({topic("welcome-claude-1", std::nullopt), 3})}}})}}},
        {"root that is not an object", Json::array()},
    };
    for (const auto& c : cases) {
        Json root = c.root;
        EXPECT_TRUE(GreetingSync::dropUntouched(root, "welcome-claude", "velmo").empty()) << c.what;
        EXPECT_EQ(root, c.root) << c.what;
    }
}

TEST(GreetingSyncTest, SectionsWithoutTopicListsArePassedOverUnchanged) {
    Json root = {{"sections", Json::array({Json{{"id", "odd"}, {"items", "none"}},
                                           Json{{"id", "s"}, {"items", Json::array({topic("welcome-claude-1", std::nullopt)})}}})}};
    EXPECT_EQ(GreetingSync::dropUntouched(root, "welcome-claude", "velmo"), std::vector<std::string>{"welcome-claude-1"});
    EXPECT_EQ(root["sections"][0], (Json{{"id", "odd"}, {"items", "none"}}));
    EXPECT_EQ(root["sections"][1]["items"], Json::array());
}

}  // namespace
}  // namespace OstrelCore
