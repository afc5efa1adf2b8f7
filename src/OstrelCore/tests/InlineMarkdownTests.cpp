#include "OstrelCore/InlineMarkdown.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

TEST(InlineMarkdownTest, KeepsTheWordsAndDropsTheMarks) {
    const struct {
        const char* markdown;
        const char* text;
    } cases[] = {
        {"*a **b** c*", "a b c"},
        {"foo*bar*", "foobar"},
        {"foo_bar_", "foo_bar_"},
        {"* not emphasis *", "* not emphasis *"},
        {"**a*", "*a"},
        {"*a**", "a*"},
        {"``code with ` inside``", "code with ` inside"},
        {"` padded `", "padded"},
        {"`unclosed code", "`unclosed code"},
        {"[a [b]](x)", "a [b]"},
        {"[link](http://x \"title\")", "link"},
        {"![alt *text*](pic.png)", "alt text"},
        {"[text] (x)", "[text] (x)"},
        {"[ref][1]", "[ref][1]"},
        {"<mail@example.com>", "mail@example.com"},
        {"a < b > c", "a < b > c"},
        {"line\nbreak  kept", "line\nbreak  kept"},
        {"\\_x\\_ and \\q", "_x_ and \\q"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(InlineMarkdown::plainText(c.markdown), c.text) << c.markdown;
}

}  // namespace
}  // namespace OstrelCore
