#include "OstrelCore/GoalNotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using Item = GoalNoteItem;

Item note(const std::string& id, const std::string& text) { return Item(id, "note", std::nullopt, text, std::nullopt, {}); }
Item link(const std::string& id, const std::string& text, const std::string& url) {
    return Item(id, "link", std::nullopt, text, url, {});
}

// Hands out "n1", "n2", ... so merges are reproducible.
GoalNotes::IdMaker counter() {
    auto next = std::make_shared<int>(0);
    return [next] { return "n" + std::to_string(++*next); };
}

TEST(GoalNotes, ItemCleaningKeepsEveryValueOnOneLine) {
    const Item item("a", "note", std::string(50, 'w'), "  two\n lines\t<!-- x --> <!--- y --->  ",
                    std::string(" \n "), {"r1", " ", "r\n2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"});
    EXPECT_EQ(item.text, "two lines <!- x -> <!- y ->");
    EXPECT_EQ(item.who, std::string(40, 'w'));
    EXPECT_EQ(item.url, std::nullopt);
    EXPECT_EQ(item.readBy, (std::vector<std::string>{"r1", "r 2", "r3", "r4", "r5", "r6", "r7", "r8"}));
    EXPECT_EQ(GoalNotes::oneLine("a<!<!---->>b"), "a<!<!->>b");
}

TEST(GoalNotes, BoardFormReadsLenientlyAndWritesOnlyPresentKeys) {
    struct Case {
        std::string what;
        Json raw;
        std::optional<Item> item;
    };
    const std::vector<Case> cases = {
        {"full", Json{{"id", " a1\t"}, {"kind", "link"}, {"text", "t"}, {"url", "https://e.com"}, {"who", "nelka"},
                      {"readBy", {"velmo"}}},
         Item("a1", "link", std::string("nelka"), "t", std::string("https://e.com"), {"velmo"})},
        {"kind missing", Json{{"id", "a"}, {"text", "t"}}, note("a", "t")},
        {"kind not a text", Json{{"id", "a"}, {"kind", 3}, {"text", "t"}}, note("a", "t")},
        {"readBy of another type", Json{{"id", "a"}, {"text", "t"}, {"readBy", "velmo"}}, note("a", "t")},
        {"empty id", Json{{"id", " "}, {"text", "t"}}, std::nullopt},
        {"blank text", Json{{"id", "a"}, {"text", " \n "}}, std::nullopt},
        {"no text", Json{{"id", "a"}}, std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Item::fromDict(c.raw), c.item) << c.what;

    EXPECT_EQ(note("a", "t").dict(), (Json{{"id", "a"}, {"kind", "note"}, {"text", "t"}}));
    const Item full("a", "x", std::string("w"), "t", std::string("https://x.com/a"), {"r"});
    EXPECT_EQ(full.dict(), (Json{{"id", "a"}, {"kind", "x"}, {"text", "t"}, {"url", "https://x.com/a"}, {"who", "w"},
                                 {"readBy", {"r"}}}));
    EXPECT_EQ(Item::fromJson(full.toJson()), full);
    EXPECT_EQ(note("a", "t").toJson(), (Json{{"id", "a"}, {"kind", "note"}, {"text", "t"}, {"readBy", Json::array()}}));
    EXPECT_EQ(Item::fromJson(Json{{"id", "a"}, {"kind", "note"}, {"text", "t"}}), std::nullopt);
}

TEST(GoalNotes, BulletLines) {
    struct Case {
        std::string what;
        std::string line;
        std::optional<Item> item;
        bool hadId = false;
    };
    const std::vector<Case> cases = {
        {"plain with id", "- Call the bank <!-- id:a1 -->", note("a1", "Call the bank"), true},
        {"star marker, indented, kind and who", "\t* Plan <!-- id:b kind:file who:Ana%20Ruiz -->",
         Item("b", "file", std::string("Ana Ruiz"), "Plan", std::nullopt, {}), true},
        {"upper-case id is no id", "- Plan <!-- id:ABC -->", note("", "Plan"), false},
        {"unknown kind ignored", "+ Plan <!-- id:c kind:poem -->", note("c", "Plan"), true},
        {"undecodable who ignored", "- Plan <!-- id:c who:%zz readBy:a,%41%42,%e9,,b -->",
         Item("c", "note", std::nullopt, "Plan", std::nullopt, {"a", "AB", "b"}), true},
        {"later token wins", "- Plan <!-- id:c id:d -->", note("d", "Plan"), true},
        {"link with id", "- [Docs](https://e.com/d) <!-- id:l -->", link("l", "Docs", "https://e.com/d"), true},
        {"link to x takes its kind", "- [Post](https://x.com/a/1)", Item("", "x", std::nullopt, "Post",
                                                                          std::string("https://x.com/a/1"), {}),
         false},
        {"escaped label, wrapped address", R"(- [a \] b \\ c \[d](<https://e.com/a (b)>) <!-- id:l -->)",
         // an address with a space is no single web address, so its kind is that of a note
         Item("l", "note", std::nullopt, R"(a ] b \ c [d)", std::string("https://e.com/a (b)"), {}), true},
        {"wrapped address without space", "- [p](<https://e.com/p(1)>)", link("", "p", "https://e.com/p(1)"), false},
        {"empty label", "- [](https://e.com/z) <!-- id:l -->", link("l", "https://e.com/z", "https://e.com/z"), true},
        {"non-web link is plain", "- [mail](mailto:a@b.c) <!-- id:m -->", note("m", "[mail](mailto:a@b.c)"), true},
        {"bare host is a link", "- example.com/docs", link("", "example.com/docs", "https://example.com/docs"), false},
        {"bare host with id stays a note", "- example.com/docs <!-- id:q -->", note("q", "example.com/docs"), true},
        {"no marker", "Plan <!-- id:a -->", std::nullopt},
        {"marker without space", "-Plan", std::nullopt},
        {"empty body", "- <!-- id:a -->", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = GoalNotes::parseBullet(c.line);
        ASSERT_EQ(read.has_value(), c.item.has_value()) << c.what;
        if (!read) continue;
        EXPECT_EQ(read->item, *c.item) << c.what;
        EXPECT_EQ(read->hadId, c.hadId) << c.what;
    }
}

TEST(GoalNotes, BulletsReadBackUnchanged) {
    const std::vector<Item> items = {
        note("a", "plain"),
        Item("b", "file", std::string("Ana Ruiz/ü"), "with who", std::nullopt, {"velmo", "a,b", "ñ%"}),
        link("c", R"(label ] with \ and [)", "https://e.com/p(x)"),
        Item("d", "note", std::nullopt, "spaced", std::string("https://e.com/a b"), {}),
        Item("e", "x", std::nullopt, "post", std::string("https://x.com/1"), {}),
        Item("f", "note", std::nullopt, "<!-- broken --> trailer", std::nullopt, {}),
    };
    for (const auto& item : items) {
        const auto line = GoalNotes::bullet(item);
        const auto read = GoalNotes::parseBullet(line);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(read->item, item) << line;
    }
    EXPECT_EQ(GoalNotes::bullet(note("a", "plain")), "- plain <!-- id:a -->");
    EXPECT_EQ(GoalNotes::bullet(link("l", "[x]", "https://e.com/(1)")), R"(- [\[x\]](<https://e.com/(1)>) <!-- id:l -->)");
    EXPECT_EQ(GoalNotes::bullet(Item("b", "link", std::string("a b"), "t", std::nullopt, {"x", "y@z"})),
              "- t <!-- id:b kind:link who:a%20b readBy:x,y@z -->");
}

TEST(GoalNotes, ParseReadsTheContextSection) {
    const std::string text =
        "---\ntipo: goal\ngoal: 'g1'\n---\n# Title\n\nIntro\n## Context\n"
        "- one <!-- id:a -->\n"
        "- two <!-- id:a -->\n"
        "\n"
        "### Deeper\n"
        "- " + std::string(201, 'x') + " <!-- id:long -->\n"
        "- [l](https://e.com/" + std::string(290, 'p') + ") <!-- id:longurl -->\n"
        "-  <!-- id:z -->\n"
        "## Later\n- after <!-- id:c -->\n";
    const auto parsed = GoalNotes::parse(text);
    EXPECT_EQ(parsed.goalId, "g1");
    EXPECT_TRUE(parsed.hasContext);
    EXPECT_EQ(parsed.items, (std::vector<Item>{note("a", "one"), note("", "two")}));
    EXPECT_EQ(parsed.extra, (std::vector<std::string>{"### Deeper", "- " + std::string(201, 'x') + " <!-- id:long -->",
                                                      "- [l](https://e.com/" + std::string(290, 'p') +
                                                          ") <!-- id:longurl -->",
                                                      "-  <!-- id:z -->"}));
    EXPECT_EQ(parsed.heldIds, (std::vector<std::string>{"long", "longurl"}));

    // 200 UTF-16 units is still within the limit.
    const auto within = GoalNotes::parse("## Context\n- " + std::string(200, 'x') + " <!-- id:k -->");
    EXPECT_EQ(within.items.size(), 1u);
    EXPECT_TRUE(within.heldIds.empty());

    const auto none = GoalNotes::parse("# Only a title\n- a <!-- id:a -->\n");
    EXPECT_FALSE(none.hasContext);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.goalId, std::nullopt);
}

TEST(GoalNotes, FrontMatter) {
    struct Case {
        std::string text;
        std::optional<std::string> goal;
    };
    const std::vector<Case> cases = {
        {"---\ngoal: \"g-1\"\n---\n", "g-1"},
        {"---\n  goal:   g2  \ngoal: g3\n---", "g2"},
        {"---\ngoal:\n---", ""},
        {"---\ngoal: g\n", std::nullopt},            // never closes
        {"text\n---\ngoal: g\n---", std::nullopt},  // does not open on the first line
        {"---\ntitle: x\n---\ngoal: g", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalNotes::frontmatterValue(c.text, "goal"), c.goal) << c.text;
}

TEST(GoalNotes, RenderNewNote) {
    const auto text = GoalNotes::render(std::nullopt, "g1", "Ship\nit", {note("a", "one"), link("b", "Docs", "https://e.com")},
                                        {"loose line"}, "2026-01-02");
    EXPECT_EQ(text,
              "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n# Ship it\n\n## Context\n"
              "- one <!-- id:a -->\n- [Docs](https://e.com) <!-- id:b -->\nloose line\n");
    EXPECT_EQ(GoalNotes::render(text, "g1", "Other", {note("a", "one"), link("b", "Docs", "https://e.com")},
                                {"loose line"}, "2026-01-02"),
              text);
    EXPECT_EQ(GoalNotes::render(std::string(), "g", "T", {}, {}, "d"), "---\ntipo: goal\ngoal: g\nfecha: d\n---\n# T\n\n## Context\n");
}

TEST(GoalNotes, RenderUpdatesOnlyFrontMatterAndSection) {
    struct Case {
        std::string what;
        std::string existing;
        std::string expected;
    };
    const std::vector<Item> items = {note("a", "one")};
    const std::vector<Case> cases = {
        {"only the date changes",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-01\naliases: [x]\n---\n# T\n\n## Context\n- one <!-- id:a -->\n",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\naliases: [x]\n---\n# T\n\n## Context\n- one <!-- id:a -->\n"},
        {"missing keys are added before the closing line, quoted goal rewritten",
         "---\ngoal: \"g1\"\n---\nBody\n## Context\n* one <!-- id:a -->\n## Later\nkept\n",
         "---\ngoal: g1\ntipo: goal\nfecha: 2026-01-02\n---\nBody\n## Context\n- one <!-- id:a -->\n\n## Later\nkept\n"},
        {"unclosed front matter gets a new block above it",
         "---\ngoal: g1\nBody\n",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n---\ngoal: g1\nBody\n\n## Context\n- one <!-- id:a -->\n"},
        {"no section: trailing blank lines go, the section is appended",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\nBody\n\n \n",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\nBody\n\n## Context\n- one <!-- id:a -->\n"},
        {"section at the end without a final line feed",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n## Context\nold",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n## Context\n- one <!-- id:a -->\nold"},
        {"deeper heading moves below the bullets",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n## context \n### Sub\n- one <!-- id:a -->\n",
         "---\ntipo: goal\ngoal: g1\nfecha: 2026-01-02\n---\n## context \n- one <!-- id:a -->\n### Sub\n"},
    };
    for (const auto& c : cases) {
        const auto parsed = GoalNotes::parse(c.existing);
        const auto once = GoalNotes::render(c.existing, "g1", "Title", items, parsed.extra, "2026-01-02");
        EXPECT_EQ(once, c.expected) << c.what;
        EXPECT_EQ(GoalNotes::render(once, "g1", "Title", items, GoalNotes::parse(once).extra, "2026-01-02"), once) << c.what;
    }
}

TEST(GoalNotes, MergeDecidesEachItemAgainstTheLastSync) {
    const auto a = note("a", "A");
    const auto a2 = note("a", "A board");
    const auto a3 = note("a", "A note");
    const auto b = note("b", "B");
    const auto b2 = note("b", "B changed");
    struct Case {
        std::string what;
        std::optional<std::vector<Item>> base;
        std::vector<Item> board;
        std::vector<Item> note;
        std::vector<Item> expected;
    };
    const std::vector<Case> cases = {
        {"no last sync keeps both sides", std::nullopt, {a}, {b}, {a, b}},
        {"no last sync, both have it: board wins", std::nullopt, {a2}, {a3}, {a2}},
        {"changed in the note only", std::vector<Item>{a}, {a}, {a3}, {a3}},
        {"changed on both sides: board wins", std::vector<Item>{a}, {a2}, {a3}, {a2}},
        {"deleted in the note, unchanged on board", std::vector<Item>{a, b}, {a, b}, {b}, {b}},
        {"deleted in the note, changed on board", std::vector<Item>{a, b}, {a2, b}, {b}, {a2, b}},
        {"deleted on board, unchanged in note", std::vector<Item>{a, b}, {a}, {a, b}, {a}},
        {"deleted on board, changed in note", std::vector<Item>{a, b}, {a}, {a, b2}, {a, b2}},
        {"new on board with a last sync", std::vector<Item>{}, {a}, {}, {a}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoalNotes::merge(c.base, c.board, c.note, counter()).items, c.expected) << c.what;
    }
}

TEST(GoalNotes, MergeOfBulletsWithoutIds) {
    const Item boardA("a", "note", std::string("nelka"), "A", std::nullopt, {"velmo"});
    // The second bullet of a repeated id (read with an empty id) that matches a board item is adopted.
    auto merged = GoalNotes::merge(std::vector<Item>{boardA}, {boardA}, {note("", "A"), note("", "fresh"), note("", "fresh")},
                                   counter());
    EXPECT_EQ(merged.items, (std::vector<Item>{boardA, note("n1", "fresh")}));

    // An id bullet that the note already carries is not adopted again; the lookalike is dropped.
    merged = GoalNotes::merge(std::nullopt, {boardA}, {boardA, note("", "A")}, counter());
    EXPECT_EQ(merged.items, (std::vector<Item>{boardA}));

    // A fresh id already used is asked for again.
    std::vector<std::string> answers = {"a", "a", "z"};
    merged = GoalNotes::merge(std::nullopt, {note("a", "A")}, {note("", "new")}, [&answers] {
        auto next = answers.front();
        answers.erase(answers.begin());
        return next;
    });
    EXPECT_EQ(merged.items, (std::vector<Item>{note("a", "A"), note("z", "new")}));
}

TEST(GoalNotes, MergeNeverPushesBoardItemsOut) {
    std::vector<Item> board;
    std::vector<Item> fromNote;
    for (int i = 0; i < 22; ++i) board.push_back(note("b" + std::to_string(i), "board " + std::to_string(i)));
    for (int i = 0; i < 3; ++i) fromNote.push_back(note("", "new " + std::to_string(i)));
    const auto merged = GoalNotes::merge(std::nullopt, board, fromNote, counter());
    EXPECT_EQ(merged.items, board);
    EXPECT_EQ(merged.overflow, (std::vector<Item>{note("n1", "new 0"), note("n2", "new 1"), note("n3", "new 2")}));

    board.resize(18);
    const auto partly = GoalNotes::merge(std::nullopt, board, fromNote, counter());
    EXPECT_EQ(partly.items.size(), 20u);
    EXPECT_EQ(partly.overflow, (std::vector<Item>{note("n3", "new 2")}));
}

TEST(GoalNotes, FileNames) {
    struct Case {
        std::string title;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"../Plan: launch/site?  now", "Plan launch site now.md"},
        {"", "Goal.md"},
        {"...", "Goal.md"},
        {"a#b^c[d]e|f\"g<h>i*j\\k\tl\nm", "a b c d e f g h i j k l m.md"},
        {std::string(85, 'x'), std::string(80, 'x') + ".md"},
        {std::string(79, 'x') + " y", std::string(79, 'x') + ".md"},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalNotes::fileName(c.title), c.name) << c.title;
}

TEST(GoalNotes, FreshIdsAndOverflowLines) {
    const auto id = GoalNotes::freshId();
    EXPECT_TRUE(GoalNotes::validId(id)) << id;
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.rfind("ctx-", 0), 0u);
    EXPECT_NE(GoalNotes::freshId(), id);

    EXPECT_EQ(GoalNotes::overflowLine(note("a", "plain")), "- plain");
    EXPECT_EQ(GoalNotes::overflowLine(Item("a", "file", std::nullopt, "doc", std::nullopt, {"v"})),
              "- doc <!-- kind:file readBy:v -->");
    // An overflow line read back is a bullet without an id, so the next merge can adopt it.
    EXPECT_EQ(GoalNotes::parseBullet(GoalNotes::overflowLine(note("a", "plain")))->item, note("", "plain"));

    for (const auto& bad : std::vector<std::string>{"", "-a", ".a", "_a", "A", std::string(33, 'a'), "a b"}) {
        EXPECT_FALSE(GoalNotes::validId(bad)) << bad;
    }
    EXPECT_TRUE(GoalNotes::validId(std::string(32, 'a')));
}

}  // namespace
}  // namespace OstrelCore
