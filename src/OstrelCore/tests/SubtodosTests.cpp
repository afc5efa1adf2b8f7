#include "OstrelCore/Subtodos.h"

#include "OstrelCore/ItemActions.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using TestSupport::at;

const BoardCalendar utc = BoardCalendar::utc();
const auto now = at("2025-03-10T15:00:00Z");

BoardItem topic(const std::string& id, const std::string& text = "A topic", std::optional<std::string> parent = {},
                const std::string& status = "open") {
    BoardItem item;
    item.id = id;
    item.text = text;
    item.status = status;
    item.parent = std::move(parent);
    return item;
}

BoardItem onTurn(BoardItem item, const std::string& turn) {
    item.turnRaw = turn;
    return item;
}

BoardItem closedAt(BoardItem item, const std::string& stamp) {
    item.status = "done";
    item.checkedAt = stamp;
    return item;
}

BoardMessage planMessage(const std::string& id, std::vector<BoardProposal::Step> steps) {
    BoardMessage message;
    message.id = id;
    message.from = "claude";
    message.text = "A plan";
    BoardProposal proposal;
    proposal.kind = "subtodos";
    proposal.steps = std::move(steps);
    message.proposal = proposal;
    return message;
}

std::vector<std::string> ids(const std::vector<BoardItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item.id);
    return result;
}

TEST(SubtodosReadTest, SubsFollowTheParentFieldInBoardOrder) {
    const std::vector<BoardItem> all = {topic("p"), topic("a", "A", "p"), topic("x"), topic("b", "B", "p"),
                                        topic("self", "S", "self"), topic("orphan", "O", "gone")};
    EXPECT_EQ(ids(BoardViews::subs("p", all)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(BoardViews::subs("self", all)), (std::vector<std::string>{"self"}));
    // A sub-to-do of a topic that is not in the list, or of itself, is top level.
    EXPECT_EQ(ids(BoardViews::topLevel(all)), (std::vector<std::string>{"p", "x", "self", "orphan"}));
    EXPECT_TRUE(BoardViews::isSub(all[1], {"p"}));
    EXPECT_FALSE(BoardViews::isSub(all[4], {"self"}));
    EXPECT_FALSE(BoardViews::isSub(all[0], {"p"}));
}

TEST(SubtodosReadTest, ProgressCountsDoneSubtodos) {
    const auto parent = topic("p");
    EXPECT_EQ(BoardViews::subProgress(parent, {parent}), std::nullopt);
    std::vector<BoardItem> all = {parent, topic("a", "A", "p"), closedAt(topic("b", "B", "p"), "2025-03-10T10:00:00Z"),
                                  topic("c", "C", "p")};
    const auto progress = BoardViews::subProgress(parent, all);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->line(), "1 of 3 done");
    EXPECT_DOUBLE_EQ(progress->fraction(), 1.0 / 3.0);
    EXPECT_FALSE(progress->allDone());
    EXPECT_DOUBLE_EQ(BoardViews::SubProgress{}.fraction(), 0.0);
    EXPECT_FALSE(BoardViews::SubProgress{}.allDone());
    all[1] = closedAt(all[1], "2025-03-10T09:00:00Z");
    all[3] = closedAt(all[3], "2025-03-10T11:00:00Z");
    EXPECT_TRUE(BoardViews::subProgress(parent, all)->allDone());
    const auto status = BoardViews::parentStatus(parent, all, utc, now);
    EXPECT_EQ(status.state, TodayState::your);
    EXPECT_EQ(status.detail, "All done · Check it off");
}

TEST(SubtodosReadTest, RowsShowOpenInOrderThenNewestClosedFirst) {
    const auto parent = topic("p");
    const std::vector<BoardItem> all = {parent,
                                        closedAt(topic("old", "O", "p"), "2025-03-09T10:00:00Z"),
                                        topic("a", "A", "p"),
                                        topic("untimed", "U", "p", "done"),
                                        closedAt(topic("new", "N", "p"), "2025-03-10T10:00:00Z"),
                                        topic("b", "B", "p"),
                                        topic("untimed2", "U2", "p", "done")};
    EXPECT_EQ(ids(BoardViews::openSubRows(parent, all)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids(BoardViews::doneSubRows(parent, all)), (std::vector<std::string>{"new", "old", "untimed", "untimed2"}));
    EXPECT_EQ(ids(BoardViews::subRows(parent, all)),
              (std::vector<std::string>{"a", "b", "new", "old", "untimed", "untimed2"}));
}

TEST(SubtodosReadTest, NextSubWaitsOnlyForSiblings) {
    const auto parent = topic("p");
    auto a = topic("a", "A", "p");
    a.dependsOn = std::vector<std::string>{"b"};
    auto b = topic("b", "B", "p");
    b.dependsOn = std::vector<std::string>{"elsewhere"};
    const std::vector<BoardItem> all = {parent, topic("elsewhere"), a, b};
    // b waits on a topic outside the plan, which never holds it back; a waits on b.
    EXPECT_EQ(BoardViews::nextSub(parent, all)->id, "b");
    auto bDone = all;
    bDone[3] = closedAt(b, "2025-03-10T10:00:00Z");
    EXPECT_EQ(BoardViews::nextSub(parent, bDone)->id, "a");
    auto cycle = all;
    cycle[3].dependsOn = std::vector<std::string>{"a"};
    EXPECT_EQ(BoardViews::nextSub(parent, cycle), std::nullopt);
    EXPECT_EQ(BoardViews::nextSub(topic("lonely"), all), std::nullopt);
}

TEST(SubtodosReadTest, SubStatusNamesWhatItWaitsFor) {
    const auto parent = topic("p");
    auto queued = onTurn(topic("q", "Q", "p"), "velmo");
    queued.dependsOn = std::vector<std::string>{"missing", "w"};
    const auto blocker = topic("w", "**Write** the outline of the whole thing for the board review");
    const std::vector<BoardItem> all = {parent, blocker, queued};
    const auto status = BoardViews::subStatus(queued, parent, all, utc, now);
    EXPECT_EQ(status.state, TodayState::queued);
    EXPECT_EQ(status.detail, "After write the outline of the whole thing fo…");
    EXPECT_EQ(status.carried, std::nullopt);
}

TEST(SubtodosReadTest, SubStatusQueuesUnstartedClaudeWorkAndMarksTheStart) {
    const auto parent = topic("p");
    const auto claudeSub = onTurn(topic("c", "C", "p"), "claude");
    const auto first = onTurn(topic("a", "A", "p"), "velmo");
    const auto second = onTurn(topic("b", "B", "p"), "velmo");
    const std::vector<BoardItem> all = {parent, first, second, claudeSub};
    EXPECT_EQ(BoardViews::subStatus(claudeSub, parent, all, utc, now).state, TodayState::queued);
    EXPECT_EQ(BoardViews::subStatus(first, parent, all, utc, now), (TodayStatus{TodayState::your, "Start here", {}}));
    EXPECT_EQ(BoardViews::subStatus(second, parent, all, utc, now), (TodayStatus{TodayState::your, "", {}}));
}

TEST(SubtodosReadTest, ParentStatusLines) {
    const auto mine = onTurn(topic("p"), "velmo");
    const auto claudes = onTurn(topic("p"), "claude");
    const auto subYours = onTurn(topic("a", "Write the outline", "p"), "velmo");
    const auto subYoursSecond = onTurn(topic("b", "Fix the login form", "p"), "velmo");
    const auto subClaude = onTurn(topic("c", "Check the figures", "p"), "claude");
    const auto doneSub = closedAt(topic("d", "Done one", "p"), "2025-03-10T10:00:00Z");
    struct Case {
        const char* what;
        BoardItem parent;
        std::vector<BoardItem> subs;
        TodayStatus expected;
    };
    const Case cases[] = {
        {"the person's first step", claudes, {subYours, subClaude}, {TodayState::your, "0 of 2 done · Start with write the outline", {}}},
        {"the person's step after progress", claudes, {doneSub, subYoursSecond}, {TodayState::your, "1 of 2 done · Fix the login form", {}}},
        {"the person's parent, Claude's steps", mine, {subClaude, doneSub}, {TodayState::your, "1 of 2 done", {}}},
        {"Claude's parent and steps", claudes, {subClaude, doneSub}, {TodayState::claude, "1 of 2 done · Check the figures", {}}},
    };
    for (const auto& c : cases) {
        std::vector<BoardItem> all = {c.parent};
        all.insert(all.end(), c.subs.begin(), c.subs.end());
        EXPECT_EQ(BoardViews::parentStatus(c.parent, all, utc, now), c.expected) << c.what;
    }
}

TEST(SubtodosReadTest, ParentStatusWithoutSubtodosIsTheTopicsOwnUnlessAPlanWaits) {
    auto mine = onTurn(topic("p"), "velmo");
    EXPECT_EQ(BoardViews::parentStatus(mine, {mine}, utc, now), BoardViews::todayStatus(mine, {mine}, utc, now));
    mine.thread = {planMessage("plan", {{"s1", "Step", std::nullopt, std::nullopt, std::nullopt}})};
    mine.turnRaw = "velmo";
    const auto status = BoardViews::parentStatus(mine, {mine}, utc, now);
    EXPECT_EQ(status.state, TodayState::your);
    EXPECT_EQ(status.detail, "Review Claude’s plan");
    auto done = closedAt(mine, "2025-03-10T10:00:00Z");
    EXPECT_EQ(BoardViews::parentStatus(done, {done}, utc, now), BoardViews::todayStatus(done, {done}, utc, now));
}

TEST(SubtodosReadTest, OnlyTheNewestPlanDecides) {
    const BoardProposal::Step step{"s1", "Step", std::nullopt, std::nullopt, std::nullopt};
    auto item = topic("t");
    item.thread = {planMessage("older", {step}), planMessage("newer", {step})};
    EXPECT_EQ(BoardViews::openPlan(item)->messageId, "newer");
    item.thread[1].proposal->declinedAt = "2025-03-10T10:00:00Z";
    EXPECT_EQ(BoardViews::openPlan(item), std::nullopt);
    item.thread[1] = planMessage("empty", {});
    EXPECT_EQ(BoardViews::openPlan(item), std::nullopt);
    // A project proposal after the plan is passed over.
    item.thread[1] = planMessage("project", {step});
    item.thread[1].proposal->kind.reset();
    EXPECT_EQ(BoardViews::openPlan(item)->messageId, "older");
    item.status = "done";
    EXPECT_EQ(BoardViews::openPlan(item), std::nullopt);
}

TEST(SubtodosReadTest, PlanStepsTakeOwnerAndDependencies) {
    BoardProposal proposal;
    proposal.steps = {{"a", "Mine", "velmo", std::nullopt, "detail"},
                      {"b", "Theirs", "Velmo", std::vector<std::string>{"a"}, std::nullopt},
                      {"c", "Nobody's", std::nullopt, std::nullopt, std::nullopt}};
    const std::vector<PlanStep> expected = {{"a", "Mine", "velmo", std::nullopt},
                                            {"b", "Theirs", "claude", std::vector<std::string>{"a"}},
                                            {"c", "Nobody's", "claude", std::nullopt}};
    EXPECT_EQ(BoardViews::planSteps(proposal), expected);
}

TEST(SubtodosReadTest, LowerFirstLeavesNamesAndAcronyms) {
    const std::pair<const char*, const char*> cases[] = {
        {"Write the outline", "write the outline"}, {"Ask Claude", "Ask Claude"}, {"API docs", "API docs"},
        {"write", "write"}, {"", ""}, {"GitHub issues", "GitHub issues"}, {"Élan  vital", "élan  vital"},
        {"A", "a"}, {"1 thing", "1 thing"}};
    for (const auto& [input, expected] : cases) EXPECT_EQ(BoardViews::lowerFirst(input), expected) << input;
}

TEST(SubtodosReadTest, LineTextMakesOneShortLine) {
    const std::string longWord(200, 'x');
    const std::string words = std::string(130, 'a') + " " + std::string(30, 'b');
    const std::pair<std::string, std::string> cases[] = {
        {"- Write the tests", "Write the tests"},
        {"  3. Fix **the** bug  ", "Fix the bug"},
        {"> quoted", "quoted"},
        {"first line\nsecond\tline", "first line second line"},
        {longWord, std::string(139, 'x') + "…"},
        {words, std::string(130, 'a') + "…"},
        {"   \n ", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(Subtodos::lineText(input), expected) << input;
}

TEST(SubtodosReadTest, WriteTexts) {
    EXPECT_EQ(Subtodos::createText({{"", "Write the outline", "claude", {}}, {"", "Check the figures", "velmo", {}}}),
              "Create 2 sub-to-dos: Write the outline · Check the figures");
    EXPECT_EQ(Subtodos::createText({{"", "One", "claude", {}}}), "Create 1 sub-to-do: One");
    EXPECT_EQ(Subtodos::addText(1), "→ Sub-to-do");
    EXPECT_EQ(Subtodos::addText(2), "");
    EXPECT_EQ(Subtodos::addText(0), "");
    EXPECT_EQ(Subtodos::addedMessage("Buy milk"), "Add a sub-to-do: Buy milk");
    EXPECT_EQ(Subtodos::fullMessageId("v-1"), "v-1-full");
    EXPECT_EQ(std::string(Subtodos::keepText), "Keep it as one to-do.");
    EXPECT_EQ(Subtodos::newStepId("t1", {"t1-s1", "t1-s2", "t1-s4"}), "t1-s3");
    EXPECT_EQ(Subtodos::newStepId("t1", {}), "t1-s1");
}

TEST(SubtodosReadTest, NotBeforeSortsAfterTheThread) {
    const std::string current = "2025-03-10T15:00:00.000Z";
    EXPECT_EQ(Subtodos::notBefore(current, {"2025-03-10T14:00:00Z", "junk", "2025-03-10T15:00:05.000Z"}),
              "2025-03-10T15:00:05.001Z");
    EXPECT_EQ(Subtodos::notBefore(current, {"2025-03-10T15:00:00Z"}), "2025-03-10T15:00:00.001Z");
    EXPECT_EQ(Subtodos::notBefore(current, {"2025-03-10T14:00:00Z"}), current);
    EXPECT_EQ(Subtodos::notBefore(current, {"junk"}), current);
    EXPECT_EQ(Subtodos::notBefore("soon", {"2025-03-10T16:00:00Z"}), "soon");
}

struct CheckCase {
    const char* what;
    std::string id;
    Subtodos::CheckPlan expected;
};

TEST(SubtodosReadTest, CheckPlanSaysWhatClosesTogether) {
    auto pinned = topic("solo");
    pinned.pinned = 1;
    auto pinnedSub = topic("q2", "Q2", "q");
    pinnedSub.pinned = 2;
    const std::vector<BoardItem> all = {
        topic("p"),
        closedAt(topic("a", "A", "p"), "2025-03-10T10:00:00Z"),
        closedAt(topic("b", "B", "p"), "2025-03-10T10:00:00Z"),
        topic("c", "C", "p"),
        topic("q"),
        topic("q1", "Q1", "q"),
        pinnedSub,
        closedAt(topic("q3", "Q3", "q"), "2025-03-10T10:00:00Z"),
        pinned,
        topic("closed", "C", std::nullopt, "done"),
        topic("r", "R", std::nullopt, "done"),
        topic("r1", "R1", "r"),
        topic("r2", "R2", "r"),
        topic("orphan", "O", "nowhere"),
        topic("own", "O", "own"),
    };
    const CheckCase cases[] = {
        {"last open sub-to-do", "c", {{"c", "p"}, "Marked done · All 3 sub-to-dos closed", false, "p"}},
        {"parent with open sub-to-dos", "q", {{"q", "q1", "q2"}, "Closed with 2 sub-to-dos · Unpinned", true, {}}},
        {"one of two open sub-to-dos", "q1", {{"q1"}, {}, false, {}}},
        {"pinned top-level to-do", "solo", {{"solo"}, "Marked done · Unpinned", true, {}}},
        {"done topic", "closed", {{}, {}, false, {}}},
        {"unknown topic", "nope", {{}, {}, false, {}}},
        {"sub-to-do of a done parent", "r1", {{"r1"}, {}, false, {}}},
        {"parent that is not on the board", "orphan", {{"orphan"}, {}, false, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Subtodos::checkPlan(c.id, all), c.expected) << c.what;
        EXPECT_EQ(Subtodos::checkSet(c.id, all), c.expected.ids) << c.what;
    }
}

TEST(SubtodosReadTest, PicksMatchListItemsOrQuoteTheLine) {
    BoardMessage message;
    message.id = "c-1";
    message.from = "claude";
    message.text = "Plan:\n- Write the **tests**\n- Ship it";
    const auto picked = Subtodos::picks("  - Write the tests\n\nSomething new\n   ", message);
    ASSERT_EQ(picked.steps.size(), 2u);
    EXPECT_EQ(picked.steps[0], (PlanStep{"", "Write the **tests**", "claude", std::nullopt}));
    EXPECT_EQ(picked.steps[1], (PlanStep{"", "Something new", "claude", std::nullopt}));
    const auto items = ItemActions::items(message.text);
    ASSERT_EQ(picked.quotes.size(), 2u);
    EXPECT_EQ(picked.quotes[0], ItemActions::quote(items[0], message, std::nullopt, std::nullopt));
    EXPECT_EQ(picked.quotes[0].of, std::optional<std::string>("c-1"));
    EXPECT_EQ(picked.quotes[1].of, std::optional<std::string>("c-1"));
    EXPECT_EQ(picked.quotes[1].note, std::nullopt);
    EXPECT_EQ(Subtodos::picks("\n  \n", message), Subtodos::Picks{});
}

}  // namespace
}  // namespace OstrelCore
