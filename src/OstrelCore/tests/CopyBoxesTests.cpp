#include "OstrelCore/CopyBoxes.h"

#include <gtest/gtest.h>

#include <thread>

namespace OstrelCore::CopyBoxes {
namespace {

using Lines = std::vector<std::string>;
using Mask = std::vector<bool>;

Piece line(const std::string& text) { return Piece(text); }
Piece box(const std::string& label, const std::string& body) { return Piece(Box{label, body}); }

TEST(CopyBoxesTest, SplitsTextIntoProseAndBoxes) {
    const struct {
        const char* what;
        std::string text;
        std::vector<Piece> pieces;
        Mask inside;
    } cases[] = {
        {"ticks inside a line", "one\ntwo ``` no\n", {line("one"), line("two ``` no"), line("")}, {false, false, false}},
        {"empty text", "", {line("")}, {false}},
        {"one box", "Run:\n```bash\nls -la\n```\nDone.", {line("Run:"), box("bash", "ls -la"), line("Done.")},
         {false, true, true, true, false}},
        {"label trimmed, blank edges dropped", "```  shell  \n\n  \necho a\n\necho b\n \n```",
         {box("shell", "echo a\n\necho b")}, Mask(8, true)},
        {"unclosed fence stays prose", "```bash\nls\nmore", {line("```bash"), line("ls"), line("more")},
         {false, false, false}},
        {"three ticks inside four", "````\na\n```\nb\n````", {box("", "a\n```\nb")}, Mask(5, true)},
        {"five ticks close four", "````md\na\n`````\nafter", {box("md", "a"), line("after")}, {true, true, true, false}},
        {"indented closing fence", "```\na\n   ```  \nafter", {box("", "a"), line("after")}, {true, true, true, false}},
        {"too few ticks to close", "```\na\n``\n```", {box("", "a\n``")}, Mask(4, true)},
        {"backtick in the label", "```a`b\nx\n```", {line("```a`b"), line("x"), line("```")}, Mask(3, false)},
        {"two ticks open nothing", "``\nx\n``", {line("``"), line("x"), line("``")}, Mask(3, false)},
        {"blank box", "before\n```\n  \n\n```\nafter", {line("before"), line("after")},
         {false, true, true, true, true, false}},
        {"de-indent by the fence's indent", "  ```py\n  a\n b\n\t\tc\n    d\n  ```",
         {box("py", "a\nb\nc\n  d")}, Mask(6, true)},
        {"two boxes", "```\na\n```\nmid\n```sh\nb\n```", {box("", "a"), line("mid"), box("sh", "b")},
         {true, true, true, false, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pieces(c.text), c.pieces);
        EXPECT_EQ(insideMask(c.text), c.inside);
    }
}

TEST(CopyBoxesTest, WindowsLineEndsGiveTheSamePieces) {
    const std::string unix = "Try:\n```bash\nls\n```\nok";
    const std::string windows = "Try:\r\n```bash\r\nls\r\n```\r\nok";
    EXPECT_EQ(pieces(windows), pieces(unix));
    EXPECT_EQ(insideMask(windows), insideMask(unix));
    EXPECT_EQ(lines("a\r\nb\r\r\n"), (Lines{"a", "b\r", ""}));  // one carriage return per line goes
}

TEST(CopyBoxesTest, DerivedViews) {
    const std::string text = "Intro\n```bash\nls\n```\nmiddle\n```\n \n```\n```json\n{}\n```\nend";
    EXPECT_EQ(boxes(text), (std::vector<Box>{Box{"bash", "ls"}, Box{"json", "{}"}}));
    EXPECT_TRUE(hasBoxes(text));
    EXPECT_EQ(linesOutside(text), (Lines{"Intro", "middle", "end"}));
    EXPECT_EQ(stripFences(text), "Intro\nls\nmiddle\n{}\nend");

    const std::string plain = "no boxes\r\nhere";
    EXPECT_FALSE(hasBoxes(plain));
    EXPECT_EQ(linesOutside(plain), (Lines{"no boxes", "here"}));
    EXPECT_EQ(stripFences(plain), plain);

    const std::string onlyBlank = "a\n```\n\n```";
    EXPECT_FALSE(hasBoxes(onlyBlank));
    EXPECT_EQ(stripFences(onlyBlank), "a");
    EXPECT_EQ(insideMask(onlyBlank), (Mask{false, true, true, true}));
}

TEST(CopyBoxesTest, CachedResultsMatchAFreshParseAcrossThreads) {
    // More texts than the cache holds, from several threads at once: every answer stays right.
    const auto textOf = [](int i) { return "p" + std::to_string(i) + "\n```sh\necho " + std::to_string(i) + "\n```"; };
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2600; ++i) {
                const int n = (i * 7 + t) % 2600;
                const auto found = pieces(textOf(n));
                const std::vector<Piece> expected = {line("p" + std::to_string(n)), box("sh", "echo " + std::to_string(n))};
                if (found != expected) ++wrong[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, (std::vector<int>(4, 0)));
}

TEST(CopyBoxesTest, CodeLanguages) {
    for (const char* label : {"bash", " SQL ", "c++", "Dockerfile", "code", "\tcsv"}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(isCodeLanguage(label));
    }
    for (const char* label : {"shell-session", "", "markdown", "email", "c#"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(isCodeLanguage(label));
    }
    EXPECT_TRUE((Box{"Python", "x"}.isCode()));
}

TEST(ShellCommandTest, LabelsAndFirstMeaningfulLines) {
    const struct {
        const char* label;
        const char* body;
        bool shell;
    } cases[] = {
        {"bash", "  \n\t", false},
        {"bash", "Hello there, friend.", true},
        {" Terminal ", "x", true},
        {"bash script", "anything", true},
        {"shell-session", "$ ls", true},
        {"command line", "whatever", true},
        {"email reply", "git push", false},
        {"Slack message", "cd repo", false},
        {"json", "cd x", false},
        {"yaml", "ls", false},
        {"toml", "git = 1", false},
        {"bash-script", "Hello", false},   // one word: no list matches, the body decides
        {"bash_script", "git status", true},
        {"", "# a comment\ngit status", true},
        {"", "# one\n  # two\n", false},
        {"", "\n\n   ./deploy.sh --prod", true},
        {"", "/ alone", false},
        {"", "/usr/bin/env python3", true},
        {"", "~/bin/tool", true},
        {"", "\"$HOME/bin/tool\" run", true},
        {"", "$HOME/bin/tool", true},
        {"", "'~/x' y", true},
        {"", "API_KEY=abc npm start", true},
        {"", "Git status", false},
        {"", "cd into the folder first.", false},
        {"", "cd my-folder", true},
        {"", "cd a b 2.", true},  // ends after a digit: not a sentence
        {"", "ls -la here now?", false},
        {"", "$ git status", false},
        {"", "kubectl get pods", true},
        {"notes", "git push", false},
        {"Command", "run it", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " | " + c.body);
        EXPECT_EQ(isShellCommand(c.label, c.body), c.shell);
    }
    EXPECT_TRUE((Box{"", "git status"}.isShellCommand()));
    EXPECT_FALSE((Box{"json", "git status"}.isShellCommand()));
}

TEST(ShellCommandTest, StartsLikeACommand) {
    EXPECT_FALSE(startsLikeACommand(""));
    EXPECT_FALSE(startsLikeACommand(" \t "));
    EXPECT_TRUE(startsLikeACommand("\tgit\tlog"));
    EXPECT_TRUE(startsLikeACommand("X=1"));
    EXPECT_FALSE(startsLikeACommand("1X=1 run"));
    EXPECT_FALSE(startsLikeACommand("=1 run"));
    EXPECT_TRUE(startsLikeACommand("open the file!"));  // three words are no sentence
    EXPECT_FALSE(startsLikeACommand("open the file right now!"));
}

TEST(ShellCommandTest, PastesAsOneLine) {
    const struct {
        std::string text;
        bool oneLine;
    } cases[] = {
        {"git\tlog --oneline", true},
        {"  ls  ", true},
        {"ls\n", false},
        {"ls\r", false},
        {"echo a\nb", false},
        {"   ", false},
        {"\t", false},
        {"", false},
        {"echo a\u2028b", false},
        {"echo a\u2029b", false},
        {"echo \u0085", false},
        {"echo \x7f", false},
        {"echo é", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pastesAsOneLine(c.text), c.oneLine);
    }
}

}  // namespace
}  // namespace OstrelCore::CopyBoxes
