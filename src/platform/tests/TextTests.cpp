#include "platform/Text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text, ScalarsAndBack) {
    const std::string text = "a\u00e9\U0001F600";
    EXPECT_EQ(scalars(text), std::u32string(U"a\u00e9\U0001F600"));
    EXPECT_EQ(utf8(scalars(text)), text);
    EXPECT_EQ(scalars("a\xff"), std::u32string(U"a\uFFFD"));
}

TEST(Text, CharactersAreGraphemeClusters) {
    const std::string decomposed = "e\u0301";  // e and a combining acute accent
    EXPECT_EQ(scalarCount(decomposed), 2u);
    EXPECT_EQ(characterCount(decomposed), 1u);
    EXPECT_EQ(characterCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u) << "one family emoji";
    EXPECT_EQ(prefixCharacters("ab" + decomposed + "cd", 3), "ab" + decomposed);
    EXPECT_EQ(prefixCharacters("abc", 10), "abc");
    EXPECT_EQ(prefixCharacters("abc", 0), "");
    EXPECT_EQ(utf16Count("\U0001F600"), 2u);
}

TEST(Text, Trimming) {
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\u00a0 x y \n\u2028"), "x y");
    EXPECT_EQ(trimHorizontalWhitespace("\t x \n"), "x \n");
}

TEST(Text, CaseAndNormalisation) {
    EXPECT_EQ(lowercased("ÉCOLE"), "école");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(nfc("e\u0301"), "\u00e9");
}

TEST(Text, SplitAtLineFeedsKeepsEmptyPieces) {
    EXPECT_EQ(splitAtLineFeeds(""), std::vector<std::string>{""});
    EXPECT_EQ(splitAtLineFeeds("a\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(splitAtLineFeeds("a\n\nb\r"), (std::vector<std::string>{"a", "", "b\r"}));
}

}  // namespace
}  // namespace platform
