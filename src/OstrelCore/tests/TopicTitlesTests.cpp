#include "OstrelCore/TopicTitles.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

TEST(TextCleanTest, Clean) {
    const struct {
        const char* what;
        std::string text, expected;
    } cases[] = {
        {"empty", "", ""},
        {"only dropped", "\u00AD\u200B\u202E\uFEFF\u2066", ""},
        {"joiner between letters", "a\u200Db", "ab"},
        {"joiner in an emoji", "👩\u200D💻", "👩\u200D💻"},
        {"joiner at the start", "\u200Da", "a"},
        {"composed", "e\u0301", "é"},
        {"mark on x", "x\u0301", "x"},
        {"stacked marks", "x\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308\u0309\u030A", "x"},
        {"keycap digit", "1\uFE0F\u20E3", "1\uFE0F\u20E3"},
        {"keycap hash", "#\uFE0F\u20E3", "#\uFE0F\u20E3"},
        {"mark on a digit", "1\u0301", "1"},
        {"mark at the start", "\u0301a", "\u0301a"},
        {"mark after punctuation", "!\u0301", "!\u0301"},
        {"mark on another script", "ж\u0301", "ж\u0301"},
        {"override goes", "\u202Eabc", "abc"},
        {"line feeds and tabs", "a\n\tb\r\n", "a\n\tb\r\n"},
        {"U+2065 stays", "a\u2065", "a\u2065"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextClean::clean(c.text), c.expected) << c.what;
}

TEST(TextCleanTest, Markers) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"Fix the login -p", true},
        {"Fix the login \u2013P!", true},
        {"-p", true},
        {"Git -p", true},
        {"mkdir -p", false},
        {"git add -p", false},
        {"run /usr/bin/python3 -p", false},
        {"run mkdir -p", false},
        {"$ deploy -p", false},
        {"dir/ -p", true},
        {"Fix it\nmore\nplease -p", true},
        {"Fix it -p\nmore", true},
        {"Fix\nmiddle -p\nend", false},
        {"Look\n```\nls -p\n```", false},
        {"Look at `ls -p`", false},
        {"Look\n```\nls -p", false},
        {"slip", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TextClean::keepsPMarker(c.text), c.expected) << c.text;
}

TEST(TextCleanTest, ShortTitle) {
    const std::string spaced = "aaaaaaaaa " + std::string(5, 'b') + " " + std::string(55, 'c');  // 71 characters
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"\n\n   Hello    world  \nmore", "Hello world"},
        {std::string(70, 'x'), std::string(60, 'x') + "…"},
        {spaced, "aaaaaaaaa bbbbb…"},
        {"Fix the login\nsome words\nplease -p", "Fix the login -p"},
        {"Fix the login - p.\nplease -p", "Fix the login - p."},
        {"   \n  ", ""},
        {"Look\n```\nls -p\n```", "Look"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextClean::shortTitle(c.text, 60), c.expected) << c.text;
    EXPECT_EQ(TextClean::split("  \u200BHello\n  ", 60), (TextClean::Split{"Hello", std::nullopt}));
    EXPECT_EQ(TextClean::split("Hello\nthere", 60), (TextClean::Split{"Hello", "Hello\nthere"}));
}

TEST(TopicRenameTest, CleanAndTexts) {
    EXPECT_EQ(TopicRename::clean("   "), std::nullopt);
    EXPECT_EQ(TopicRename::clean(std::string(79, 'a') + " " + std::string(20, 'b')), std::string(79, 'a'));
    EXPECT_EQ(TopicRename::clean(std::string(100, 'a')), std::string(80, 'a'));
    EXPECT_EQ(TopicRename::clean(" New\n\ttitle\u200B "), "New title");
    EXPECT_EQ(TopicRename::shownTitle("  **Fix** login \nmore"), "Fix login");
    EXPECT_EQ(TopicRename::renamedText("**Old**", "New"), "New");
    EXPECT_EQ(TopicRename::renamedText("Old\n\nkeep\n", "New"), "New\n\nkeep\n");
}

TEST(TopicRenameTest, Set) {
    const Json topic = {{"id", "t"}, {"text", "**Fix login**\nDetails"}, {"other", 1}};
    const struct {
        const char* what;
        Json item;
        std::string title;
        RuleResult expected;
        Json after;
    } cases[] = {
        {"same shown title", topic, " Fix login ", RuleResult::duplicate(), topic},
        {"empty title", topic, " \u200B ", RuleResult::skipped("a topic needs a name"), topic},
        {"new title",
         topic,
         "Fix sign-in",
         RuleResult::applied(),
         {{"id", "t"}, {"text", "Fix sign-in\nDetails"}, {"titled", true}, {"other", 1}}},
        {"no text", {{"id", "t"}}, "Named", RuleResult::applied(), {{"id", "t"}, {"text", "Named"}, {"titled", true}}},
        {"text of another type",
         {{"id", "t"}, {"text", 3}},
         "Named",
         RuleResult::applied(),
         {{"id", "t"}, {"text", "Named"}, {"titled", true}}},
    };
    for (const auto& c : cases) {
        Json item = c.item;
        EXPECT_EQ(TopicRename::set(item, c.title), c.expected) << c.what;
        EXPECT_EQ(item, c.after) << c.what;
    }
}

TEST(TopicRenameTest, RenameInTheBoard) {
    const Json original = {{"sections", {Json{{"items", {Json{{"id", "a"}, {"text", "A"}}, Json{{"id", "b"}, {"text", "B"}}}}}}}};
    Json root = original;
    EXPECT_EQ(TopicRename::rename(root, "zz", "New"), RuleResult::skipped("the topic is gone"));
    EXPECT_EQ(root, original);
    EXPECT_EQ(TopicRename::rename(root, "b", "New"), RuleResult::applied());
    EXPECT_EQ(root["sections"][0]["items"][1], (Json{{"id", "b"}, {"text", "New"}, {"titled", true}}));
    EXPECT_EQ(root["sections"][0]["items"][0], original["sections"][0]["items"][0]);
}

BoardMessage message(const std::string& id, const std::string& from) {
    BoardMessage result;
    result.id = id;
    result.from = from;
    return result;
}

TEST(TopicLandingTest, Landing) {
    const std::vector<BoardMessage> thread = {message("c1", "claude"), message("v1", "velmo"), message("c2", "claude"),
                                              message("v2", "velmo"), message("n1", "nelka"), message("c3", "claude"),
                                              message("c4", "claude")};
    const std::vector<BoardMessage> noOwner = {message("c1", "claude"), message("c2", "claude")};
    const struct {
        const char* what;
        std::vector<BoardMessage> thread;
        std::optional<std::string> mark;
        TopicLanding expected;
    } cases[] = {
        {"empty thread", {}, std::nullopt, TopicLanding::bottom()},
        {"no mark, owner never wrote", noOwner, std::nullopt, TopicLanding::bottom()},
        {"no mark", thread, std::nullopt, TopicLanding::unread("c3")},
        {"mark before the owner's last", thread, "c1", TopicLanding::unread("c3")},
        {"mark after the owner's last", thread, "c3", TopicLanding::unread("c4")},
        {"mark on the last", thread, "c4", TopicLanding::bottom()},
        {"unknown mark", thread, "gone", TopicLanding::bottom()},
        {"mark without owner", noOwner, "c1", TopicLanding::unread("c2")},
    };
    for (const auto& c : cases) EXPECT_EQ(TopicLanding::landing(c.thread, c.mark), c.expected) << c.what;
    EXPECT_EQ(TopicLanding::unread("x").unreadId(), "x");
    EXPECT_EQ(TopicLanding::bottom().unreadId(), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
