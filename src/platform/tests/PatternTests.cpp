#include "platform/Pattern.h"

#include <gtest/gtest.h>
#include <unicode/uregex.h>

namespace platform {
namespace {

TEST(PatternTest, WholeMatchDoesNotForgiveATrailingLineFeed) {
    const Pattern digits("^[0-9]+$");
    EXPECT_TRUE(digits.matchesWhole("123"));
    EXPECT_FALSE(digits.matchesWhole("123\n"));
    EXPECT_TRUE(digits.findsIn("123\n")) << "ICU's $ still matches before a final line feed when searching";
}

TEST(PatternTest, GroupsOfFirstWholeAndEveryMatch) {
    const Pattern pair(R"((\w+)=(\d+)?)");
    const auto first = pair.firstGroups("a=1 b=");
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[1], "a");
    EXPECT_EQ((*first)[2], "1");
    const auto all = pair.allMatches("a=1 b=");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1][1], "b");
    EXPECT_FALSE(all[1][2]) << "an unmatched group is absent, not empty";
    EXPECT_FALSE(pair.wholeGroups("a=1 b="));
}

TEST(PatternTest, MatchPositionsAndReplacementsWorkOnUnicodeText) {
    const Pattern accent("é+", UREGEX_CASE_INSENSITIVE);
    const auto match = accent.firstMatch("cafÉé au lait");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->before, "caf");
    EXPECT_EQ(match->through, "cafÉé");
    EXPECT_EQ(Pattern("([a-z])([A-Z])").replaceAll("sendPaymentNow", "$1 $2"), "send Payment Now");
    EXPECT_EQ(Pattern("a").replaceFirst("banana", "o"), "bonana");
}

TEST(PatternTest, APatternMadeAtRunTimeThatDoesNotCompileMatchesNothing) {
    const Pattern broken("(unclosed", 0, BadPattern::MatchesNothing);
    EXPECT_FALSE(broken.compiled());
    EXPECT_FALSE(broken.findsIn("(unclosed"));
    EXPECT_EQ(broken.replaceAll("text", "x"), "text");
    EXPECT_TRUE(broken.allMatches("anything").empty());
}

TEST(PatternDeathTest, AFixedPatternThatDoesNotCompileStopsTheProgram) {
    EXPECT_DEATH(Pattern("(unclosed"), "does not compile");
}

}  // namespace
}  // namespace platform
