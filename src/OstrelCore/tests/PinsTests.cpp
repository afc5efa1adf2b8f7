#include "OstrelCore/Pins.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

Json topic(const std::string& id, std::optional<Json> pinned = std::nullopt, Json extra = Json::object()) {
    Json item = {{"id", id}, {"text", id}};
    if (pinned) item["pinned"] = *pinned;
    for (auto& [key, value] : extra.items()) item[key] = value;
    return item;
}

Json board(std::vector<Json> items) {
    return Json{{"sections", Json::array({Json{{"id", "s"}, {"items", items}}})}, {"other", 1}};
}

// The "pinned" value of each topic, null when absent.
std::vector<Json> marks(const Json& root) {
    std::vector<Json> values;
    for (const auto& item : root["sections"][0]["items"]) values.push_back(item.value("pinned", Json()));
    return values;
}

TEST(PinsTest, Normalize) {
    const Json done = {{"status", "done"}};
    const Json child = {{"parent", "a"}};
    const struct {
        const char* what;
        std::vector<Json> items;
        bool changed;
        std::vector<Json> after;
    } cases[] = {
        {"ties by board order, fourth loses", {topic("a", 1), topic("b", 1), topic("c", 2), topic("d", 3)}, true, {1, 2, 3, nullptr}},
        {"already tidy", {topic("a", 1), topic("b", 2), topic("c", 3)}, false, {1, 2, 3}},
        {"finished topic loses its mark", {topic("a", 1, done), topic("b", 2)}, true, {nullptr, 1}},
        {"sub-to-do of a present topic", {topic("a"), topic("c", 1, child)}, true, {nullptr, nullptr}},
        {"sub-to-do of a gone topic counts", {topic("x"), topic("c", 2, child)}, true, {nullptr, 1}},
        {"older boolean left alone", {topic("a", true), topic("b", "1")}, false, {true, "1"}},
        {"zero and negatives go", {topic("a", 0), topic("b", -1), topic("c", 2.7)}, true, {nullptr, nullptr, 1}},
        {"a fraction is its whole part", {topic("a", 1), topic("b", 2.7)}, false, {1, 2.7}},
        {"gaps renumbered", {topic("a", 5), topic("b", 2)}, true, {2, 1}},
    };
    for (const auto& c : cases) {
        Json root = board(c.items);
        EXPECT_EQ(Pins::normalize(root), c.changed) << c.what;
        EXPECT_EQ(marks(root), c.after) << c.what;
        EXPECT_EQ(root["other"], 1);
    }
    Json noSections = {{"sections", Json::array({1})}};
    EXPECT_FALSE(Pins::normalize(noSections));
}

TEST(PinsTest, PinUnpinMove) {
    const Json done = {{"status", "done"}};
    const Json child = {{"parent", "a"}};
    const auto three = std::vector<Json>{topic("a", 1), topic("b", 2), topic("c", 3), topic("d")};
    enum class Op { pin, unpin, move };
    const struct {
        const char* what;
        std::vector<Json> items;
        Op op;
        std::string id;
        long to;
        RuleResult expected;
        std::vector<Json> after;
    } cases[] = {
        {"fourth pin", three, Op::pin, "d", 0, RuleResult::limit(), {1, 2, 3, nullptr}},
        {"pin goes last", {topic("a", 2), topic("b", 5), topic("c")}, Op::pin, "c", 0, RuleResult::applied(), {1, 2, 3}},
        {"pin of a gone topic", three, Op::pin, "z", 0, RuleResult::skipped("the topic is gone"), {1, 2, 3, nullptr}},
        {"pin of a finished topic", {topic("a", 1, done)}, Op::pin, "a", 0,
         RuleResult::skipped("a finished topic can’t be pinned"), {1}},
        {"pin of a sub-to-do", {topic("a"), topic("c", std::nullopt, child)}, Op::pin, "c", 0,
         RuleResult::skipped("a sub-to-do can’t be pinned"), {nullptr, nullptr}},
        {"pin again", three, Op::pin, "b", 0, RuleResult::duplicate(), {1, 2, 3, nullptr}},
        {"pin over an older boolean", {topic("a", true)}, Op::pin, "a", 0, RuleResult::applied(), {1}},
        {"unpin renumbers", three, Op::unpin, "a", 0, RuleResult::applied(), {nullptr, 1, 2, nullptr}},
        {"unpin of a finished topic", {topic("a", 1, done)}, Op::unpin, "a", 0, RuleResult::applied(), {nullptr}},
        {"unpin of an older boolean", {topic("a", true)}, Op::unpin, "a", 0, RuleResult::applied(), {nullptr}},
        {"unpin without a mark", three, Op::unpin, "d", 0, RuleResult::duplicate(), {1, 2, 3, nullptr}},
        {"unpin of a gone topic", three, Op::unpin, "z", 0, RuleResult::skipped("the topic is gone"), {1, 2, 3, nullptr}},
        {"move far back lands first", three, Op::move, "c", -5, RuleResult::applied(), {2, 3, 1, nullptr}},
        {"move far on lands last", three, Op::move, "a", 99, RuleResult::applied(), {3, 1, 2, nullptr}},
        {"move to its place", three, Op::move, "b", 1, RuleResult::duplicate(), {1, 2, 3, nullptr}},
        {"move of an unpinned topic", three, Op::move, "d", 0, RuleResult::skipped("not pinned"), {1, 2, 3, nullptr}},
        {"move of a gone topic", three, Op::move, "z", 0, RuleResult::skipped("not pinned"), {1, 2, 3, nullptr}},
    };
    for (const auto& c : cases) {
        Json root = board(c.items);
        const Json before = root;
        const RuleResult result = c.op == Op::pin     ? Pins::pin(root, c.id)
                                  : c.op == Op::unpin ? Pins::unpin(root, c.id)
                                                      : Pins::move(root, c.id, c.to);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(marks(root), c.after) << c.what;
        if (result.kind != RuleResult::Kind::applied) {
            EXPECT_EQ(root, before) << c.what;
        }
    }
}

BoardItem item(const std::string& id, std::optional<std::int64_t> pinned, std::string status = "open",
               std::optional<std::string> parent = std::nullopt) {
    BoardItem result;
    result.id = id;
    result.pinned = pinned;
    result.status = std::move(status);
    result.parent = std::move(parent);
    return result;
}

std::vector<std::string> ids(const std::vector<BoardItem>& items) {
    std::vector<std::string> result;
    for (const auto& i : items) result.push_back(i.id);
    return result;
}

TEST(PinsTest, TypedRules) {
    const std::vector<BoardItem> items = {item("a", 2), item("b", 1), item("c", 1, "done"), item("d", 3, "open", "gone"),
                                          item("e", 1, "open", "a"), item("f", 4), item("g", std::nullopt)};
    EXPECT_EQ(ids(Pins::ranked(items)), (std::vector<std::string>{"b", "a", "d"}));
    EXPECT_EQ(Pins::count(items), 3u);
    EXPECT_TRUE(Pins::isPinned(items[0], items));
    EXPECT_FALSE(Pins::isPinned(items[5], items));
    EXPECT_FALSE(Pins::rowPinned(items[2], items));
    EXPECT_TRUE(Pins::canPin(items[6], items));
    EXPECT_TRUE(Pins::canPin(items[3], items));
    EXPECT_FALSE(Pins::canPin(items[4], items));
    EXPECT_FALSE(Pins::canPin(items[2], items));
    EXPECT_EQ(Pins::clean(0), std::nullopt);
    EXPECT_EQ(Pins::clean(2), 2);
}

TEST(PinsTest, PinnedFirst) {
    struct Row {
        std::string label;
        BoardItem item;
    };
    const std::vector<Row> rows = {{"x", item("x", std::nullopt)}, {"b1", item("b", 2)}, {"a", item("a", 1)},
                                   {"b2", item("b", 2)}};
    const auto ordered = BoardViews::pinnedFirst(rows, [](const Row& row) { return row.item; });
    std::vector<std::string> labels;
    for (const auto& row : ordered.rows) labels.push_back(row.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b1", "x"}));
    EXPECT_EQ(ordered.pinCount, 2u);
    const auto none = BoardViews::pinnedFirst(std::vector<Row>{rows[0]}, [](const Row& row) { return row.item; });
    EXPECT_EQ(none.pinCount, 0u);
    EXPECT_EQ(none.rows.size(), 1u);
    EXPECT_EQ(Pins::limitMessage, "Pin limit is 3 · Unpin one to pin another");
}

}  // namespace
}  // namespace OstrelCore
