#include "OstrelCore/TodayChecklist.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using TestSupport::at;

const BoardCalendar utc = BoardCalendar::utc();

BoardItem topic(const std::string& id, std::optional<std::string> updatedAt = std::nullopt) {
    BoardItem item;
    item.id = id;
    item.text = id;
    item.status = "open";
    item.updatedAt = std::move(updatedAt);
    return item;
}

BoardMessage said(const std::string& stamp) {
    BoardMessage message;
    message.id = "m" + stamp;
    message.from = "claude";
    message.at = stamp;
    return message;
}

std::vector<std::string> ids(const std::vector<BoardItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

const BoardItem& itself(const BoardItem& item) { return item; }

TEST(TodayChecklistTest, AddedAt) {
    BoardItem messages = topic("a", "2025-01-01T00:00:00Z");
    messages.thread = {said("2025-03-02T00:00:00Z"), said("bad"), said("2025-03-01T00:00:00Z")};
    EXPECT_EQ(BoardViews::addedAt(messages), at("2025-03-01T00:00:00Z"));

    BoardItem stamps = topic("b", "2025-01-05T00:00:00Z");
    stamps.turnAt = "2025-01-03T00:00:00Z";
    stamps.thread = {said("bad")};
    EXPECT_EQ(BoardViews::addedAt(stamps), at("2025-01-03T00:00:00Z"));
    stamps.turnAt = "bad";
    EXPECT_EQ(BoardViews::addedAt(stamps), at("2025-01-05T00:00:00Z"));
    EXPECT_EQ(BoardViews::addedAt(topic("c")), std::nullopt);
}

TEST(TodayChecklistTest, OrdersByAddedThenDoneByCloseWithPinsFirst) {
    const auto now = at("2025-03-10T15:00:00Z");
    auto done = [](const std::string& id, std::optional<std::string> checked, std::string added) {
        BoardItem item = topic(id, added);
        item.status = "done";
        item.today = "2025-03-10";
        item.checkedAt = std::move(checked);
        item.updatedAt.reset();
        item.turnAt = std::move(added);
        return item;
    };
    BoardItem parent = topic("parent", "2025-03-05T00:00:00Z");
    BoardItem child = topic("child", "2025-03-01T00:00:00Z");
    child.parent = "parent";
    BoardItem orphan = topic("orphan", "2025-03-02T00:00:00Z");
    orphan.parent = "gone";
    BoardItem pinned = topic("pinned", "2025-03-09T00:00:00Z");
    pinned.pinned = 1;
    BoardItem mission = topic("mission", "2025-03-01T00:00:00Z");
    mission.mission = platform::Json::object();
    const std::vector<BoardItem> items = {
        topic("undated"), parent, child, orphan, pinned, mission,
        done("closed-early", "2025-03-10T08:00:00Z", "2025-03-01T00:00:00Z"),
        done("no-close-a", std::nullopt, "2025-03-02T00:00:00Z"),
        done("closed-late", "2025-03-10T12:00:00Z", "2025-03-03T00:00:00Z"),
        topic("same-time", "2025-03-05T00:00:00Z"),
    };
    // no-close-a has no close time at all (updatedAt removed) and so is not on Today.
    EXPECT_EQ(ids(BoardViews::todayChecklist(items, itself, utc, now)),
              (std::vector<std::string>{"pinned", "orphan", "parent", "same-time", "undated", "closed-late", "closed-early"}));
}

TEST(TodayChecklistTest, DoneRowsThatCannotBeToldApartKeepAddedOrder) {
    const auto now = at("2025-03-10T15:00:00Z");
    auto done = [](const std::string& id, std::string added) {
        BoardItem item = topic(id, "2025-03-10T09:00:00Z");
        item.status = "done";
        item.today = "2025-03-10";
        item.thread = {said(added)};
        return item;
    };
    BoardItem self = topic("self", "2025-03-01T00:00:00Z");
    self.parent = "self";
    const std::vector<BoardItem> items = {done("b", "2025-03-02T00:00:00Z"), done("a", "2025-03-01T00:00:00Z"), self};
    EXPECT_EQ(ids(BoardViews::todayChecklist(items, itself, utc, now)), (std::vector<std::string>{"self", "a", "b"}));
}

TEST(TodayChecklistTest, Held) {
    const auto id = [](const std::string& row) { return row; };
    using Rows = std::vector<std::string>;
    const struct {
        Rows rows;
        Rows shown;
        Rows expected;
    } cases[] = {
        {{"a", "b", "c"}, {"b", "a"}, {"b", "a", "c"}},
        {{"c", "a", "b"}, {"b", "a"}, {"c", "b", "a"}},
        {{"a", "b"}, {}, {"a", "b"}},
        {{"x", "y", "a", "z"}, {"a"}, {"x", "y", "a", "z"}},
        {{"a", "b", "c"}, {"c", "gone", "b", "c"}, {"a", "c", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::held(c.rows, id, c.shown), c.expected);
}

TEST(TodayChecklistTest, MovedRows) {
    using Ids = std::vector<std::string>;
    const struct {
        Ids from, to;
        std::set<std::string> moved;
    } cases[] = {
        {{"a", "b", "c", "d"}, {"b", "c", "d", "a"}, {"a"}},
        {{"a", "b"}, {"b", "a"}, {"a"}},
        {{"a", "b", "c"}, {"a", "b", "c"}, {}},
        {{"a", "x"}, {"a", "y"}, {}},
        {{}, {"a"}, {}},
        {{"a", "b", "c", "d", "e"}, {"e", "a", "b", "c", "d"}, {"e"}},
        {{"a", "b", "c", "d"}, {"d", "c", "b", "a"}, {"a", "b", "c"}},
        {{"a", "gone", "b", "c"}, {"c", "new", "a", "b"}, {"c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::movedRows(c.from, c.to), c.moved);
}

TEST(TodayChecklistTest, DoneLineAndGroups) {
    BoardItem done = topic("d");
    done.status = "done";
    EXPECT_EQ(BoardViews::doneLine({}), "0 of 0 done");
    EXPECT_EQ(BoardViews::doneLine({done, topic("a"), done, topic("b"), done}), "3 of 5 done");
    EXPECT_TRUE(BoardViews::checklistGroups({topic("a")}, "today", utc).empty());
}

}  // namespace
}  // namespace OstrelCore
