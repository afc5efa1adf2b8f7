#include "OstrelCore/BoardRebuild.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using Plan = BoardRebuild::Plan;
using K = BoardAction::Kind;

BoardAction action(K kind, std::optional<std::string> itemId = std::nullopt) {
    BoardAction a;
    a.id = "act";
    a.kind = kind;
    a.at = "2025-01-01T00:00:00Z";
    a.itemId = std::move(itemId);
    return a;
}

TEST(BoardRebuildPlan, ByKind) {
    BoardAction quoted = action(K::reply, "t1");
    quoted.quotes = std::vector<BoardQuote>{BoardQuote{}};
    BoardAction unquoted = action(K::reply, "t1");
    unquoted.quotes = std::vector<BoardQuote>{};
    BoardAction blockOnly = action(K::block);
    blockOnly.blockOp = BlockOp{};
    blockOnly.blockOp->topic = "T";
    BoardAction blockBoth = blockOnly;
    blockBoth.itemId = "t1";

    const Plan full{Plan::Kind::full, {}};
    const std::vector<std::pair<BoardAction, Plan>> cases = {
        {action(K::reply, "t1"), Plan::patch("t1")},
        {unquoted, Plan::patch("t1")},
        {quoted, full},
        {action(K::reply), full},
        {action(K::newTopic, "n"), Plan::insert("n")},
        {action(K::newTopic), full},
        {blockOnly, Plan::patch("T")},
        {blockBoth, Plan::patch("t1")},
        {action(K::block), full},
        {action(K::chipNote, "t1"), Plan::patch("t1")},
        {action(K::viewed, "t1"), Plan::patch("t1")},
        {action(K::rename, "t1"), Plan::patch("t1")},
        {action(K::rename), full},
        {action(K::pin, "t1"), Plan{Plan::Kind::patchPins, {}}},
        {action(K::unpin), Plan{Plan::Kind::patchPins, {}}},
        {action(K::movePin, "t1"), full},
        {action(K::approve), Plan{Plan::Kind::none, {}}},
        {action(K::passRevoke), Plan{Plan::Kind::none, {}}},
        {action(K::enrollApprover), Plan{Plan::Kind::none, {}}},
        {action(K::archive, "t1"), full},
        {action(K::orderSessionEnd), full},
    };
    for (const auto& [a, expected] : cases)
        EXPECT_EQ(BoardRebuild::plan(a), expected) << BoardAction::toString(a.kind);
}

Json topic(const std::string& id, const std::string& text, std::optional<Json> pinned = std::nullopt) {
    Json item = {{"id", id}, {"text", text}};
    if (pinned) item["pinned"] = *pinned;
    return item;
}

Json root() {
    return Json{
        {"title", "Board"},
        {"updatedAt", "2025-01-01T00:00:00Z"},
        {"schemaVersion", 4},
        {"sections",
         Json::array({Json{{"id", "s1"}, {"title", "One"}, {"items", Json::array({topic("a", "A"), topic("b", "B", 1)})}},
                      Json{{"id", "s2"}, {"title", "Two"}, {"items", Json::array({topic("c", "C")})}}})},
    };
}

Board decoded(const Json& raw) { return *Board::fromJson(raw); }

TEST(BoardRebuildPatch, ReplacesOneTopicAndTakesTheStamps) {
    const Board board = decoded(root());
    Json changed = root();
    changed["sections"][0]["items"][1]["text"] = "B changed";
    changed["sections"][1]["items"][0]["text"] = "C changed";  // not asked for: stays
    changed["updatedAt"] = "2025-02-02T00:00:00Z";
    changed["updatedBy"] = "velmo";
    changed["timezone"] = "Europe/Madrid";
    changed["title"] = "Renamed";  // not a stamp: stays

    const std::optional<Board> copy = BoardRebuild::patching(board, "b", changed);
    ASSERT_TRUE(copy);
    Board expected = board;
    expected.sections[0].items[1] = *BoardItem::fromJson(changed["sections"][0]["items"][1]);
    expected.updatedAt = "2025-02-02T00:00:00Z";
    expected.updatedBy = "velmo";
    expected.timeZone = "Europe/Madrid";
    EXPECT_EQ(*copy, expected);
    EXPECT_EQ(board, decoded(root()));  // the original is untouched

    EXPECT_FALSE(BoardRebuild::patching(board, "gone", changed));  // not in the raw root
    Json extra = changed;
    extra["sections"][1]["items"].push_back(topic("x", "X"));
    EXPECT_FALSE(BoardRebuild::patching(board, "x", extra));  // not in the board
}

TEST(BoardRebuildPatch, StampsOfTheWrongTypeLeaveTheBoardsOwn) {
    const Board board = decoded(root());
    Json changed = root();
    changed["schemaVersion"] = "5";
    changed["updatedAt"] = 12;
    changed["timezone"] = nullptr;
    const std::optional<Board> copy = BoardRebuild::patching(board, "a", changed);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->schemaVersion, 4);
    EXPECT_EQ(copy->updatedAt, board.updatedAt);
    EXPECT_EQ(copy->timeZone, std::nullopt);
}

TEST(BoardRebuildInsert, Cases) {
    const Board board = decoded(root());
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::string id;
        std::optional<std::vector<std::string>> section2;  // ids of section s2 in the copy; none: no copy
    };
    const std::vector<Case> cases = {
        {"raw index past the end goes last",
         [](Json& r) {
             auto& items = r["sections"][1]["items"];
             for (int i = 0; i < 4; ++i) items.push_back(topic("f" + std::to_string(i), "F"));
             items.push_back(topic("n", "New"));  // raw index 5
         },
         "n", std::vector<std::string>{"c", "n"}},
        {"raw index inside", [](Json& r) { r["sections"][1]["items"].insert(r["sections"][1]["items"].begin(), topic("n", "New")); },
         "n", std::vector<std::string>{"n", "c"}},
        {"section unknown to the board",
         [](Json& r) { r["sections"].push_back(Json{{"id", "s9"}, {"items", Json::array({topic("n", "New")})}}); }, "n",
         std::nullopt},
        {"raw section without id",
         [](Json& r) { r["sections"][1].erase("id"); r["sections"][1]["items"].push_back(topic("n", "New")); }, "n",
         std::nullopt},
        {"not in the raw root", [](Json&) {}, "n", std::nullopt},
    };
    for (const Case& c : cases) {
        Json changed = root();
        c.change(changed);
        const std::optional<Board> copy = BoardRebuild::inserting(board, c.id, changed);
        ASSERT_EQ(copy.has_value(), c.section2.has_value()) << c.name;
        if (!copy) continue;
        std::vector<std::string> ids;
        for (const BoardItem& item : copy->sections[1].items) ids.push_back(item.id);
        EXPECT_EQ(ids, *c.section2) << c.name;
        EXPECT_EQ(copy->sections[0], board.sections[0]) << c.name;
    }
}

TEST(BoardRebuildInsert, KnownIdPatches) {
    const Board board = decoded(root());
    Json changed = root();
    changed["sections"][0]["items"][0]["text"] = "A changed";
    EXPECT_EQ(BoardRebuild::inserting(board, "a", changed), BoardRebuild::patching(board, "a", changed));
    EXPECT_EQ(BoardRebuild::inserting(board, "a", changed)->sections[0].items[0].text, "A changed");
}

TEST(BoardRebuildPins, ComparesOnlyPins) {
    const Board board = decoded(root());
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::optional<std::vector<std::string>> texts;  // a, b, c in the copy; none: no copy
    };
    const std::vector<Case> cases = {
        {"zero against no pin changes nothing",
         [](Json& r) { r["sections"][0]["items"][0]["pinned"] = 0; r["sections"][0]["items"][0]["text"] = "A2"; },
         std::vector<std::string>{"A", "B", "C"}},
        {"a new rank replaces the topic",
         [](Json& r) { r["sections"][0]["items"][1]["pinned"] = 2; r["sections"][0]["items"][1]["text"] = "B2"; },
         std::vector<std::string>{"A", "B2", "C"}},
        {"unpinned", [](Json& r) { r["sections"][0]["items"][1].erase("pinned"); r["sections"][0]["items"][1]["text"] = "B3"; },
         std::vector<std::string>{"A", "B3", "C"}},
        {"a text pin is no pin",
         [](Json& r) { r["sections"][1]["items"][0]["pinned"] = "1"; r["sections"][1]["items"][0]["text"] = "C2"; },
         std::vector<std::string>{"A", "B", "C"}},
        {"a topic the board lacks", [](Json& r) { r["sections"][1]["items"].push_back(topic("z", "Z")); }, std::nullopt},
        {"a topic without id is passed over", [](Json& r) { r["sections"][1]["items"].push_back(Json{{"text", "Z"}}); },
         std::vector<std::string>{"A", "B", "C"}},
        {"no sections", [](Json& r) { r.erase("sections"); r["updatedBy"] = "claude"; },
         std::vector<std::string>{"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        Json changed = root();
        c.change(changed);
        const std::optional<Board> copy = BoardRebuild::patchingPins(board, changed);
        ASSERT_EQ(copy.has_value(), c.texts.has_value()) << c.name;
        if (!copy) continue;
        std::vector<std::string> texts;
        for (const BoardItem* item : copy->allItems()) texts.push_back(item->text);
        EXPECT_EQ(texts, *c.texts) << c.name;
        EXPECT_EQ(copy->updatedBy, changed.contains("updatedBy") ? std::optional<std::string>("claude") : std::nullopt)
            << c.name;
    }
    EXPECT_EQ(BoardRebuild::patchingPins(Board{}, root()), std::nullopt);  // a board without topics
}

}  // namespace
}  // namespace OstrelCore
