#include "OstrelCore/ItemActions.h"

#include "OstrelCore/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

namespace IA = ItemActions;

BoardMessage said(const std::string& id, const std::string& from, const std::string& text,
                  std::vector<BoardQuote> quotes = {}) {
    BoardMessage message;
    message.id = id;
    message.from = from;
    message.text = text;
    message.quotes = std::move(quotes);
    return message;
}

BoardQuote quoting(const std::string& of, const std::string& text, std::optional<std::string> note = std::nullopt) {
    BoardQuote quote;
    quote.of = of;
    quote.text = text;
    quote.note = std::move(note);
    return quote;
}

TEST(ItemActionsTest, MarksCarryTheirWords) {
    const struct {
        ItemMark mark;
        const char* raw;
        const char* label;
        const char* answer;
        const char* symbol;
    } cases[] = {
        {ItemMark::done, "done", "Done", "Done", "checkmark"},
        {ItemMark::today, "today", "Today", "\u2192 Today", "sun.max"},
        {ItemMark::hold, "hold", "Hold", "On hold", "clock"},
        {ItemMark::sub, "sub", "Sub-to-do", "\u2192 Sub-to-do", "list.bullet.indent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toString(c.mark), c.raw);
        EXPECT_EQ(itemMarkFrom(c.raw), c.mark);
        EXPECT_EQ(label(c.mark), c.label);
        EXPECT_EQ(answer(c.mark), c.answer);
        EXPECT_EQ(symbol(c.mark), c.symbol);
        EXPECT_EQ(IA::markForAnswer(answer(c.mark)), c.mark) << c.answer;
    }
    EXPECT_EQ(itemMarkFrom("Done"), std::nullopt);
}

TEST(ItemActionsTest, ItemsOfAMixedText) {
    const auto items = IA::items("- a\n  - b\n1. c\nSome prose.\n> - d");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], ListItem::make(0, "\u2022", false, 0, "a", "a"));
    EXPECT_EQ(items[1], ListItem::make(1, "\u2022", false, 1, "b", "b"));
    EXPECT_EQ(items[2], ListItem::make(2, "1.", true, 0, "c", "c"));
    EXPECT_EQ(items[2].key, "c");
}

TEST(ItemActionsTest, WhatMakesAnItem) {
    const struct {
        const char* text;
        std::vector<std::string> markers;
        std::vector<std::string> raws;
    } cases[] = {
        {"-a\n1.b\n100. c\n7) d", {"7)"}, {"d"}},
        {"*  star\n\u2022 dot\n12)\tx", {"\u2022", "\u2022", "12)"}, {" star", "dot", "x"}},
        {"```\n- inside\n1. inside\n```\n- outside", {"\u2022"}, {"outside"}},
        {"# Heading\n\n-\n", {}, {}},
        {"3.   spaced\r\n", {"3."}, {"spaced"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> markers;
        std::vector<std::string> raws;
        for (const auto& item : IA::items(c.text)) {
            markers.push_back(item.marker);
            raws.push_back(item.raw);
        }
        EXPECT_EQ(markers, c.markers) << c.text;
        EXPECT_EQ(raws, c.raws) << c.text;
    }
}

TEST(ItemActionsTest, Classify) {
    const struct {
        const char* line;
        IA::LineKind kind;
    } cases[] = {
        {">  quoted \t", IA::Quote{"quoted"}},
        {"- x ", IA::Bullet{"x "}},
        {"\u2022 y", IA::Bullet{"y"}},
        {"*  z", IA::Bullet{" z"}},
        {"12) rest  ", IA::Num{"12)", "rest  "}},
        {"1.two", IA::Other{}},
        {"123. no", IA::Other{}},
        {"plain", IA::Other{}},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::classify(c.line), c.kind) << c.line;
}

TEST(ItemActionsTest, Level) {
    const struct {
        const char* line;
        int level;
    } cases[] = {
        {"- a", 0}, {" - a", 0}, {"  - a", 1}, {"   - a", 1}, {"     - a", 1}, {"      - a", 2},
        {"\t- a", 1}, {"\t\t- a", 2}, {"            - a", 3}, {"                    - a", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::level(c.line), c.level) << '"' << c.line << '"';
}

TEST(ItemActionsTest, Plain) {
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"**Buy** the *milk*", "Buy the milk"},
        {"See [[topic:abc-1|  The plan ]] now", "See The plan now"},
        {"See [[topic:abc-1|   ]]", "See abc-1"},
        {"[[topic:x.y_z]] and [[topic:q|Q]]", "x.y_z and Q"},
        {"Run `make  test` and [docs](https://example.com/a_(b)) ", "Run make  test and docs"},
        {"snake_case_name and 2 * 3 * 4", "snake_case_name and 2 * 3 * 4"},
        {"__strong__ and _em_ and ***both***", "strong and em and both"},
        {"\\*not emphasis\\*", "*not emphasis*"},
        {"<https://example.com> ok", "https://example.com ok"},
        {"**unclosed bold", "**unclosed bold"},
        {"  spaced   words  ", "spaced   words"},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::plain(c.text), c.plain) << c.text;
}

TEST(ItemActionsTest, KeyIgnoresPunctuationSpacingMarksAndCase) {
    EXPECT_EQ(IA::key("Re-order the **Milk**."), IA::key("reorder  the milk"));
    EXPECT_EQ(IA::key("Café №5 ½"), "café5½");  // № is a symbol, ½ a number
    EXPECT_EQ(IA::key("Straße"), "straße");
    EXPECT_EQ(IA::key("- * !"), "");
    EXPECT_NE(IA::key("milk 1"), IA::key("milk 2"));
}

TEST(ItemActionsTest, MarkForAnswer) {
    const struct {
        const char* answer;
        std::optional<ItemMark> mark;
    } cases[] = {
        {"  Done. \n", ItemMark::done},   {"\u2713 Done", ItemMark::done},   {"\u2192 Today", ItemMark::today},
        {"-> today", ItemMark::today},    {"TODAY", ItemMark::today},        {"on hold.", ItemMark::hold},
        {"Hold", ItemMark::hold},         {"-> Sub-to-do", ItemMark::sub},   {"sub-to-do", ItemMark::sub},
        {"Done..", {}},                   {"I have done this", {}},          {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::markForAnswer(c.answer), c.mark) << c.answer;
}

TEST(ItemActionsTest, QuoteOfAnItem) {
    const auto message = said("m1", "claude", "Plan \u2014 \U0001F600\n- **Call** Ann\n- b");
    const auto items = IA::items(message.text);
    ASSERT_EQ(items.size(), 2u);
    const auto quote = IA::quote(items[0], message, std::nullopt, std::string("  Done \n"));
    EXPECT_EQ(quote.of, "m1");
    EXPECT_EQ(quote.text, "Call Ann");
    // "Plan — 😀\n- " is 12 UTF-16 code units: the emoji counts two.
    EXPECT_EQ(quote.range, (std::vector<std::int64_t>{12, 12}));
    EXPECT_EQ(quote.note, "Done");
    EXPECT_EQ(quote.src, std::nullopt);

    const auto shown = IA::quote(items[1], message, std::string("Shown"), std::string(" \n "));
    EXPECT_EQ(shown.text, "Shown");
    EXPECT_EQ(shown.note, std::nullopt);

    const auto elsewhere = IA::quote(ListItem::make(0, "\u2022", false, 0, "not there", "not there"), message,
                                     std::nullopt, std::nullopt);
    EXPECT_EQ(elsewhere.range, std::nullopt);
}

TEST(ItemActionsTest, ItemForAQuote) {
    const auto message = said("m1", "claude", "- First thing\n- Second thing");
    const auto items = IA::items(message.text);
    auto ranged = [](std::vector<std::int64_t> range, std::string text) {
        BoardQuote quote = quoting("m1", std::move(text));
        quote.range = std::move(range);
        return quote;
    };
    const struct {
        const char* what;
        BoardQuote quote;
        std::optional<std::size_t> index;
    } cases[] = {
        {"range wins over the text", ranged({16, 12}, "First thing"), 1},
        {"range past the end falls back to the text", ranged({16, 40}, "first THING!"), 0},
        {"negative location falls back", ranged({-1, 3}, "Second thing"), 1},
        {"range of zero length falls back", ranged({2, 0}, "Second thing"), 1},
        {"range of three numbers falls back", ranged({2, 5, 1}, "Second thing"), 1},
        {"range matching no item falls back", ranged({0, 1}, "Second thing"), 1},
        {"text only", quoting("m1", "second-thing"), 1},
        {"nothing matches", quoting("m1", "third"), std::nullopt},
        {"empty key", quoting("m1", " - "), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto item = IA::itemFor(c.quote, message, items);
        EXPECT_EQ(item ? std::optional(item->index) : std::nullopt, c.index) << c.what;
    }
}

TEST(ItemActionsTest, MarksOfAThread) {
    const std::string list = "- Call Ann\n- Pay rent\n- Book **train**";
    const auto claude = said("c1", "claude", list);
    const auto keyAnn = IA::key("Call Ann");
    const auto keyRent = IA::key("Pay rent");
    using Marks = std::map<std::string, std::map<std::string, ItemMark>>;
    const struct {
        const char* what;
        std::vector<BoardMessage> thread;
        Marks marks;
    } cases[] = {
        {"one quote takes the reply's text", {claude, said("v1", "velmo", "On hold", {quoting("c1", "Call Ann")})},
         {{"c1", {{keyAnn, ItemMark::hold}}}}},
        {"two quotes without notes mark nothing",
         {claude, said("v1", "velmo", "On hold", {quoting("c1", "Call Ann"), quoting("c1", "Pay rent")})}, {}},
        {"notes mark each quote",
         {claude, said("v1", "velmo", "", {quoting("c1", "Call Ann", " Done "), quoting("c1", "Pay rent", "-> today")})},
         {{"c1", {{keyAnn, ItemMark::done}, {keyRent, ItemMark::today}}}}},
        {"the last word counts",
         {claude, said("v1", "velmo", "Done", {quoting("c1", "Call Ann")}),
          said("v2", "velmo", "\u2192 Sub-to-do", {quoting("c1", "call ann")})},
         {{"c1", {{keyAnn, ItemMark::sub}}}}},
        {"a later unknown answer does not remove a mark",
         {claude, said("v1", "velmo", "Done", {quoting("c1", "Call Ann")}),
          said("v2", "velmo", "Never mind", {quoting("c1", "Call Ann")})},
         {{"c1", {{keyAnn, ItemMark::done}}}}},
        {"a quote of a later message does not count",
         {said("v1", "velmo", "Done", {quoting("c1", "Call Ann")}), claude}, {}},
        {"the person's own messages are not quoted targets",
         {said("v0", "velmo", list), said("v1", "velmo", "Done", {quoting("v0", "Call Ann")})}, {}},
        {"a quote that matches no item",
         {claude, said("v1", "velmo", "Done", {quoting("c1", "Something else")})}, {}},
        {"an item with marks inside", {claude, said("v1", "velmo", "Done", {quoting("c1", "Book train")})},
         {{"c1", {{IA::key("Book **train**"), ItemMark::done}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::marks(c.thread), c.marks) << c.what;
}

TEST(ItemActionsTest, TodayTopic) {
    const auto one = IA::todayTopic(ListItem::make(0, "\u2022", false, 0, "**Call** Ann", "Call Ann"), "t-1", 1);
    EXPECT_EQ(one, (IA::TodayTopicText{"Call Ann", "**Call** Ann\n\nFrom [[topic:t-1]]"}));
    const auto third = IA::todayTopic(ListItem::make(2, "3.", true, 0, "Pay", "Pay"), "t-1", 5);
    EXPECT_EQ(third.body, "Pay\n\nFrom [[topic:t-1]] \u00B7 item 3 of 5");
}

TEST(ItemActionsTest, Title) {
    const std::string seventy(70, 'x');
    const std::string words = "Ask the landlord about the heating before the winter starts in earnest";
    const struct {
        std::string text;
        std::string title;
    } cases[] = {
        {seventy, std::string(60, 'x') + "\u2026"},
        {words, "Ask the landlord about the heating before the winter starts\u2026"},
        {"\n  \n  First line  \nsecond", "First line"},
        {std::string(60, 'y'), std::string(60, 'y')},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(IA::title(c.text), c.title) << c.text;
}

TEST(ItemActionsTest, CacheIsEmptiedBeforeItGrowsPastItsLimit) {
    const auto first = IA::items("- cached item");
    EXPECT_EQ(IA::items("- cached item"), first);
    for (int i = 0; i < 2100; ++i) {
        IA::items("- item number " + std::to_string(i));
        ASSERT_LE(IA::cachedTextCount(), 2001u) << i;
    }
    EXPECT_GE(IA::cachedTextCount(), 1u);
}

}  // namespace
}  // namespace OstrelCore
