#include "OstrelCore/AskParts.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using Row = AskParts::Row;

TEST(AskPartsTest, SplitsLeadTableTotalAndQuestion) {
    const auto parts = BoardViews::askParts(
        "I priced the launch.\n\n| Item | Cost |\n|---|:---:|\n| Ads | $40 |\n| **Total** | **$40** |\n\n**Shall I book it?**");
    EXPECT_EQ(parts.lead, "I priced the launch.");
    EXPECT_EQ(parts.header, (Row{"Item", "", "Cost"}));
    EXPECT_EQ(parts.rows, (std::vector<Row>{{"Ads", "", "$40"}}));
    EXPECT_EQ(parts.total, (Row{"Total", "", "$40"}));
    EXPECT_EQ(parts.question, "Shall I book it?");
    EXPECT_EQ(parts.after, "");
}

TEST(AskPartsTest, Cases) {
    struct Case {
        const char* name;
        const char* text;
        AskParts expected;
    };
    const std::vector<Case> cases{
        {"a first row of words above prices is dropped",
         "| Item | Price |\n| Ads | $40 |\n| Flyers | $15 |",
         {"", std::nullopt, {{"Ads", "", "$40"}, {"Flyers", "", "$15"}}, std::nullopt, std::nullopt, ""}},
        {"four cells: inner cells are the detail",
         "| Ads | Google | | $40 |\n| Mail | x |\n| Solo |",
         {"", std::nullopt, {{"Ads", "Google", "$40"}, {"Mail", "", "x"}, {"Solo", "", ""}}, std::nullopt, std::nullopt, ""}},
        {"a table in a copy box is text",
         "Look:\n```\n| a | b |\n| c | 1 |\n```\nOk?",
         {"Look:\n```\n| a | b |\n| c | 1 |\n```\nOk?", std::nullopt, {}, std::nullopt, std::nullopt, ""}},
        {"a second table stays in after",
         "Intro\n| a | 1 |\nbetween\n| b | 2 |\n\nDone.",
         {"Intro", std::nullopt, {{"a", "", "1"}}, std::nullopt, std::nullopt, "between\n| b | 2 |\n\nDone."}},
        {"a header without rows is no table",
         "Before\n| Item | Cost |\n|---|---|\nAfter?",
         {"Before", std::nullopt, {}, std::nullopt, std::nullopt, ""}},
        {"a total row alone is a table",
         "| total due | $5 |\n\nPay now?\n\nThanks",
         {"", std::nullopt, {}, Row{"total due", "", "$5"}, std::nullopt, "Pay now?\n\nThanks"}},
        {"a later total replaces an earlier one",
         "| x | 1 |\n| Total | 1 |\n| Totals | 2 |",
         {"", std::nullopt, {{"x", "", "1"}}, Row{"Totals", "", "2"}, std::nullopt, ""}},
        {"no table: the question leaves the lead",
         "First para.\n\n  Second para?  ",
         {"First para.", std::nullopt, {}, std::nullopt, "Second para?", ""}},
        {"a list ending in a question is no question",
         "Options:\n- one\n- two?",
         {"Options:\n- one\n- two?", std::nullopt, {}, std::nullopt, std::nullopt, ""}},
        {"a pipe alone is not a table line", "| just a bar", {"| just a bar", std::nullopt, {}, std::nullopt, std::nullopt, ""}},
        {"empty", "", {"", std::nullopt, {}, std::nullopt, std::nullopt, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardViews::askParts(c.text), c.expected) << c.name;
}

TEST(AskPartsTest, QuestionLengthLimit) {
    const std::string ask200 = std::string(199, 'a') + "?";
    const std::string ask201 = std::string(200, 'a') + "?";
    EXPECT_EQ(BoardViews::askParts(ask200).question, ask200);
    EXPECT_EQ(BoardViews::askParts(ask201).question, std::nullopt);
    EXPECT_EQ(BoardViews::askParts(ask201).lead, ask201);
    // Bold marks do not count against the question, but the limit reads the paragraph as written.
    EXPECT_EQ(BoardViews::askParts("**" + std::string(195, 'b') + "?**").question, std::string(195, 'b') + "?");
}
