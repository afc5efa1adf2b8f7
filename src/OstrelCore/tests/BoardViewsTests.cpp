#include "OstrelCore/BoardViews.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using TestSupport::at;

BoardItem topic(const std::string& id) {
    BoardItem item;
    item.id = id;
    item.text = id;
    item.status = "open";
    return item;
}

BoardItem worked(const std::string& id, std::optional<std::string> updatedAt) {
    BoardItem item = topic(id);
    item.updatedAt = std::move(updatedAt);
    return item;
}

BoardMessage said(const std::string& from, std::optional<std::string> stamp, const std::string& text = "hi") {
    BoardMessage message;
    message.id = "m" + stamp.value_or("-");
    message.from = from;
    message.text = text;
    message.at = std::move(stamp);
    return message;
}

std::vector<std::string> ids(const std::vector<BoardItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

const BoardCalendar utc = BoardCalendar::utc();

TEST(BoardViewsTest, LastWorkedAtCountsMessagesUpdatesAndReopensOnly) {
    BoardItem olderMessage = worked("a", "2025-03-05T10:00:00Z");
    olderMessage.thread = {said("claude", "2025-03-01T10:00:00.000Z"), said("claude", "not a time"), said("claude", {})};
    EXPECT_EQ(olderMessage.lastWorkedAt(), at("2025-03-05T10:00:00Z"));

    BoardItem replyOnly = topic("b");
    replyOnly.repliedAt = "2025-03-05T10:00:00Z";
    replyOnly.checkedAt = "2025-03-06T10:00:00Z";
    replyOnly.turnAt = "2025-03-06T10:00:00Z";
    EXPECT_EQ(replyOnly.lastWorkedAt(), std::nullopt);

    BoardItem reopened = worked("c", "2025-03-05T10:00:00Z");
    reopened.reopenedAt = "2025-03-07T10:00:00Z";
    reopened.thread = {said("velmo", "2025-03-06T10:00:00Z")};
    EXPECT_EQ(reopened.lastWorkedAt(), at("2025-03-07T10:00:00Z"));
}

TEST(BoardViewsTest, ByLastWorkedPutsLatestFirstAndTimelessLastInInputOrder) {
    const struct {
        const char* what;
        std::vector<BoardItem> items;
        std::vector<std::string> order;
    } cases[] = {
        {"no times keep input order", {topic("a"), topic("b"), topic("c")}, {"a", "b", "c"}},
        {"timeless after timed", {topic("a"), worked("b", "2025-01-01T00:00:00Z")}, {"b", "a"}},
        {"later first",
         {worked("a", "2025-01-01T00:00:00Z"), worked("b", "2025-01-03T00:00:00Z"), worked("c", "2025-01-02T00:00:00Z")},
         {"b", "c", "a"}},
        {"equal times keep input order",
         {worked("a", "2025-01-01T00:00:00Z"), worked("b", "2025-01-01T00:00:00.000Z"), topic("c"),
          worked("d", "2025-01-02T00:00:00Z")},
         {"d", "a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(BoardViews::byLastWorked(c.items)), c.order) << c.what;
}

TEST(BoardViewsTest, ProjectGroupsMergeSpellingsAndListNoProjectLast) {
    auto project = [](const std::string& id, const char* name, const char* time) {
        BoardItem item = worked(id, time);
        item.project = name;
        return item;
    };
    const std::vector<BoardItem> items = {
        project("a", "Home  lab", "2025-01-01T00:00:00Z"), project("b", "home lab", "2025-01-03T00:00:00Z"),
        project("c", "HOME LAB", "2025-01-02T00:00:00Z"),  project("d", "   ", "2025-02-01T00:00:00Z"),
        project("e", "Garden", "2025-01-02T00:00:00Z"),    topic("f"),
    };
    const auto groups = BoardViews::projectGroups(items);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title(), "Home lab");
    EXPECT_EQ(groups[0].id(), "project:home lab");
    EXPECT_EQ(ids(groups[0].rows), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(groups[1].title(), "Garden");
    // The most recently worked topic has no project, yet its group comes last.
    EXPECT_EQ(groups[2].name, std::nullopt);
    EXPECT_EQ(groups[2].title(), "No project");
    EXPECT_EQ(groups[2].id(), "project:-");
    EXPECT_EQ(ids(groups[2].rows), (std::vector<std::string>{"d", "f"}));

    EXPECT_TRUE(BoardViews::projectGroups(std::vector<BoardItem>{}).empty());
}

TEST(BoardViewsTest, ProjectGroupsWithEqualTimesKeepFirstAppearance) {
    std::vector<BoardItem> items = {worked("a", "2025-01-01T00:00:00Z"), worked("b", "2025-01-05T00:00:00Z"),
                                    worked("c", "2025-01-01T00:00:00Z"), topic("d")};
    items[0].project = "Zeta";
    items[1].project = "Alpha";
    items[2].project = "Beta";
    items[3].project = "Gamma";  // no time at all: after every timed group
    items[1].updatedAt = "2025-01-01T00:00:00Z";
    std::vector<std::string> titles;
    for (const auto& group : BoardViews::projectGroups(items)) titles.push_back(group.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Zeta", "Alpha", "Beta", "Gamma"}));
}

TEST(BoardViewsTest, ProjectGroupsOfRows) {
    struct Row {
        BoardItem item;
        int section;
    };
    std::vector<Row> rows = {{worked("a", "2025-01-01T00:00:00Z"), 1}, {worked("b", "2025-01-02T00:00:00Z"), 2}};
    rows[0].item.project = "x";
    rows[1].item.project = "X";
    const auto groups = BoardViews::projectGroups(rows, [](const Row& row) -> const BoardItem& { return row.item; });
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].rows[0].section, 2);
    EXPECT_EQ(groups[0].title(), "x");
}

TEST(BoardViewsTest, ClosedAt) {
    const struct {
        std::optional<std::string> resolved, checked, updated;
        std::optional<std::string> expected;
    } cases[] = {
        {"2025-01-01T09:00:00Z", "2025-01-01T10:00:00Z", "2025-01-02T00:00:00Z", "2025-01-01T10:00:00Z"},
        {"2025-01-01T11:00:00Z", "2025-01-01T10:00:00Z", {}, "2025-01-01T11:00:00Z"},
        {{}, "2025-01-01T10:00:00Z", "2025-01-02T00:00:00Z", "2025-01-01T10:00:00Z"},
        {"garbage", {}, "2025-01-02T00:00:00Z", "2025-01-02T00:00:00Z"},
        {{}, {}, "garbage", {}},
        {{}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        BoardItem item = topic("a");
        item.resolvedAt = c.resolved;
        item.checkedAt = c.checked;
        item.updatedAt = c.updated;
        const std::optional<platform::TimePoint> expected =
            c.expected ? std::optional(at(*c.expected)) : std::nullopt;
        EXPECT_EQ(BoardViews::closedAt(item), expected) << c.resolved.value_or("-") << c.checked.value_or("-");
    }
}

TEST(BoardViewsTest, Newer) {
    const auto early = at("2025-01-01T00:00:00Z");
    const auto late = at("2025-01-02T00:00:00Z");
    const struct {
        std::optional<platform::TimePoint> a, b;
        std::optional<bool> expected;
    } cases[] = {
        {{}, {}, {}}, {late, {}, true}, {{}, late, false}, {late, late, {}}, {late, early, true}, {early, late, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::newer(c.a, c.b), c.expected);
}

TEST(BoardViewsTest, IsOnTodayAndCanLeaveToday) {
    const auto now = at("2025-03-10T15:00:00Z");
    auto make = [](const std::string& id, auto&& change) {
        BoardItem item = topic(id);
        change(item);
        return item;
    };
    const struct {
        const char* what;
        BoardItem item;
        bool onToday;
        bool canLeave;
    } cases[] = {
        {"ordinary open topic", topic("a"), true, false},
        {"open topic with a day stays without it", make("a", [](BoardItem& i) { i.today = "2025-03-10"; }), true, false},
        {"open mission", make("a", [](BoardItem& i) { i.mission = platform::Json::object(); }), false, false},
        {"open mission with a day", make("a", [](BoardItem& i) { i.mission = platform::Json::object(); i.today = "2025-03-01"; }),
         true, true},
        {"done, closed today, with a day",
         make("a", [](BoardItem& i) { i.status = "done"; i.today = "2025-03-09"; i.checkedAt = "2025-03-10T01:00:00Z"; }),
         true, true},
        {"done, closed yesterday, with a day",
         make("a", [](BoardItem& i) { i.status = "done"; i.today = "2025-03-09"; i.checkedAt = "2025-03-09T23:00:00Z"; }),
         false, false},
        {"done today without a day",
         make("a", [](BoardItem& i) { i.status = "done"; i.checkedAt = "2025-03-10T01:00:00Z"; }), false, false},
        {"done with a day and no close time", make("a", [](BoardItem& i) { i.status = "done"; i.today = "2025-03-10"; }),
         false, false},
        {"job topic on Claude's turn", make("job-1", [](BoardItem& i) { i.turnRaw = "claude"; }), false, false},
        {"job topic on Claude's turn with a day", make("job-1", [](BoardItem& i) { i.turnRaw = "claude"; i.today = "2025-03-10"; }),
         true, true},
        {"job topic on the person's turn", make("job-1", [](BoardItem& i) { i.turnRaw = "velmo"; }), true, false},
        {"job agent chat on the person's turn",
         make("job-1", [](BoardItem& i) { i.turnRaw = "velmo"; i.kind = "agent-chat"; }), false, false},
        {"job mission on the person's turn",
         make("job-1", [](BoardItem& i) { i.turnRaw = "velmo"; i.mission = platform::Json::object(); }), false, false},
        {"goal of spaces is no goal", make("a", [](BoardItem& i) { i.goal = " \t "; }), true, false},
        {"goal topic with a day", make("a", [](BoardItem& i) { i.goal = " role/sub "; i.today = "2025-03-10"; }), false, false},
        {"goal that is no key", make("a", [](BoardItem& i) { i.goal = "a/b/c/d"; }), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardViews::isOnToday(c.item, utc, now), c.onToday) << c.what;
        EXPECT_EQ(BoardViews::canLeaveToday(c.item, utc, now), c.canLeave) << c.what;
    }
}

TEST(BoardViewsTest, IsOnTodayJudgesTheCloseDayInTheCalendarsZone) {
    BoardItem item = topic("a");
    item.status = "done";
    item.today = "2025-03-09";
    item.checkedAt = "2025-03-10T03:00:00Z";  // still March 9 in New York
    const auto now = at("2025-03-10T12:00:00Z");
    EXPECT_TRUE(BoardViews::isOnToday(item, utc, now));
    EXPECT_FALSE(BoardViews::isOnToday(item, BoardCalendar::inZone("America/New_York"), now));
}

TEST(BoardViewsTest, TodayRowsOrderOpenByWorkThenDoneByClose) {
    const auto now = at("2025-03-10T15:00:00Z");
    auto done = [](const std::string& id, std::optional<std::string> checked) {
        BoardItem item = topic(id);
        item.status = "done";
        item.today = "2025-03-10";
        item.checkedAt = std::move(checked);
        return item;
    };
    const std::vector<BoardItem> items = {
        done("d1", "2025-03-10T09:00:00Z"), worked("o1", "2025-03-09T00:00:00Z"), done("d2", "2025-03-10T11:00:00Z"),
        worked("o2", "2025-03-10T00:00:00Z"), topic("o3"), done("old", "2025-03-01T00:00:00Z"),
        worked("goal", "2025-03-10T00:00:00Z"),
    };
    auto rows = items;
    rows.back().goal = "g";
    const auto ordered = BoardViews::todayRows(rows, [](const BoardItem& i) -> const BoardItem& { return i; }, utc, now);
    EXPECT_EQ(ids(ordered), (std::vector<std::string>{"o2", "o1", "o3", "d2", "d1"}));
}

TEST(BoardViewsTest, DayKey) {
    const struct {
        const char* stamp;
        const char* zone;
        const char* key;
    } cases[] = {
        {"2025-03-08T02:00:00Z", "UTC", "2025-03-08"},
        {"2025-03-08T02:00:00Z", "America/Los_Angeles", "2025-03-07"},
        {"2025-12-31T23:30:00Z", "Asia/Tokyo", "2026-01-01"},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::dayKey(at(c.stamp), BoardCalendar::inZone(c.zone)), c.key) << c.zone;
}

TEST(BoardViewsTest, CleanDay) {
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {" 2025-03-07\t", "2025-03-07"}, {"2025-3-7", {}},         {"2025-03-07\n", {}}, {"2000-01-01", {}},
        {"2001-01-01", "2001-01-01"},    {"2025-02-31", "2025-02-31"}, {"2025-13-01", {}}, {"2025-00-10", {}},
        {"2025-01-32", {}},              {"2025-01-00", {}},       {"2025/03/07", {}},   {"20250-3-07", {}},
        {"2025-0a-07", {}},              {{}, {}},                 {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::cleanDay(c.text), c.expected) << c.text.value_or("(absent)");
}

TEST(BoardViewsTest, CleanProject) {
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    } cases[] = {
        {"  Home \t lab\n", "Home lab"}, {"HOME", "HOME"}, {" \n\t ", {}}, {"", {}}, {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::cleanProject(c.text), c.expected);
}

TEST(BoardViewsTest, TodayHint) {
    const auto now = at("2025-03-10T15:00:00Z");
    const struct {
        std::optional<std::string> today;
        std::optional<std::string> hint;
    } cases[] = {
        {{}, {}},
        {"2025-03-10", {}},
        {"2025-03-11", {}},
        {"2025-03-09", "from yesterday"},
        {"2025-03-03", "from Mon, Mar 3"},
        {"2024-12-30", "from Dec 30, 2024"},
        {"someday", {}},
        {"2025-03-xx", {}},
    };
    for (const auto& c : cases) {
        BoardItem item = topic("a");
        item.today = c.today;
        EXPECT_EQ(BoardViews::todayHint(item, utc, now), c.hint) << c.today.value_or("(absent)");
    }
}

TEST(BoardViewsTest, TodayHintCountsDaysInTheCalendarsZone) {
    BoardItem item = topic("a");
    item.today = "2025-03-08";
    // 03:00 UTC on March 10 is still March 9 in New York.
    EXPECT_EQ(BoardViews::todayHint(item, BoardCalendar::inZone("America/New_York"), at("2025-03-10T03:00:00Z")),
              "from yesterday");
    EXPECT_EQ(BoardViews::todayHint(item, utc, at("2025-03-10T03:00:00Z")), "from Sat, Mar 8");
}

}  // namespace
}  // namespace OstrelCore
