#include "OstrelCore/BoardProposal.h"
#include "OstrelCore/BoardQuote.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

BoardQuote quote(std::string text, std::optional<std::string> src = std::nullopt,
                 std::optional<std::string> note = std::nullopt) {
    BoardQuote made;
    made.text = std::move(text);
    made.src = std::move(src);
    made.note = std::move(note);
    return made;
}

TEST(BoardQuoteTest, LineQuote) {
    const auto picked = BoardQuote::line("buy milk");
    EXPECT_TRUE(picked.isFromLine());
    EXPECT_EQ(picked.toJson(), Json({{"text", "buy milk"}, {"src", "line"}}));
    EXPECT_FALSE(quote("x").isFromLine());
    EXPECT_FALSE(quote("x", "Line").isFromLine());
}

TEST(BoardQuoteTest, EmptyNoteIsLeftOutOfTheRawFormButEncoded) {
    auto withRange = quote("passage", std::nullopt, "");
    withRange.of = "m1";
    withRange.range = std::vector<std::int64_t>{3, 7};
    EXPECT_EQ(withRange.toJson(), Json({{"of", "m1"}, {"text", "passage"}, {"range", {3, 7}}}));
    EXPECT_EQ(withRange.encode().dump(), R"({"of":"m1","text":"passage","range":[3,7],"note":""})");
    EXPECT_EQ(quote("t", "line").encode().dump(), R"({"text":"t","src":"line"})");
    EXPECT_EQ(quote("t", std::nullopt, "n").toJson(), Json({{"text", "t"}, {"note", "n"}}));
}

struct QuoteCase {
    std::string json;
    bool decodes;
};

TEST(BoardQuoteTest, DecodingIsStrict) {
    const std::vector<QuoteCase> cases = {
        {R"({"text": "t"})", true},
        {R"({"text": "t", "range": null, "of": null, "note": null, "src": null})", true},
        {R"({"text": "t", "range": [1, 2.0, 3]})", true},
        {R"({"text": "t", "range": "1,2"})", false},
        {R"({"text": "t", "range": [1, "2"]})", false},
        {R"({"text": "t", "range": [1.5]})", false},
        {R"({"text": "t", "of": 3})", false},
        {R"({"text": "t", "note": false})", false},
        {R"({"of": "m1"})", false},
        {R"({"text": null})", false},
        {R"(["t"])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(BoardQuote::fromJson(Json::parse(c.json)).has_value(), c.decodes) << c.json;
    const auto quote = BoardQuote::fromJson(Json::parse(R"({"text": "t", "range": [1, 2.0, 3], "extra": 1})"));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->range, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(BoardQuote::fromJson(quote->toJson()), quote);
}

TEST(BoardProposalTest, OnlyStepsIsAnOpenProjectWithAnEmptyTitle) {
    const auto proposal = BoardProposal::fromJson(Json::parse(R"({"steps": []})"));
    ASSERT_TRUE(proposal);
    EXPECT_EQ(proposal->title, "");
    EXPECT_FALSE(proposal->note);
    EXPECT_TRUE(proposal->steps.empty());
    EXPECT_TRUE(proposal->isOpen());
    EXPECT_FALSE(proposal->isSubtodos());
}

TEST(BoardProposalTest, DecodesEveryField) {
    const auto proposal = BoardProposal::fromJson(Json::parse(R"({
        "kind": "subtodos", "title": "Plan", "note": "why", "acceptedAt": "2025-01-31T09:05:07Z",
        "section": "s1", "created": ["a", "b"],
        "steps": [{"id": "1", "text": "first", "owner": "velmo", "dependsOn": ["0"], "detail": "more"},
                  {"id": "2", "text": "second", "owner": null}]})"));
    ASSERT_TRUE(proposal);
    EXPECT_TRUE(proposal->isSubtodos());
    EXPECT_FALSE(proposal->isOpen());
    EXPECT_EQ(proposal->created, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(proposal->steps.size(), 2u);
    EXPECT_EQ(proposal->steps[0], (BoardProposal::Step{"1", "first", "velmo", std::vector<std::string>{"0"}, "more"}));
    EXPECT_EQ(proposal->steps[1], (BoardProposal::Step{"2", "second", std::nullopt, std::nullopt, std::nullopt}));
}

struct ProposalCase {
    std::string json;
    bool decodes;
    std::string title;
    bool subtodos;
    bool open;
};

TEST(BoardProposalTest, LenientFieldsAndStrictSteps) {
    const std::vector<ProposalCase> cases = {
        {R"({"title": 5, "steps": []})", true, "", false, true},
        {R"({"kind": 5, "title": "P", "steps": []})", true, "P", false, true},
        {R"({"kind": "Subtodos", "steps": []})", true, "", false, true},
        {R"({"acceptedAt": "", "steps": []})", true, "", false, false},
        {R"({"declinedAt": "x", "steps": []})", true, "", false, false},
        {R"({"acceptedAt": 5, "created": "a", "steps": []})", true, "", false, true},
        {R"({"title": "P"})", false, "", false, false},
        {R"({"steps": {}})", false, "", false, false},
        {R"({"steps": [{"text": "no id"}]})", false, "", false, false},
        {R"({"steps": [{"id": "1", "text": "t", "dependsOn": "0"}]})", false, "", false, false},
        {R"({"steps": [{"id": "1", "text": "t", "owner": 3}]})", false, "", false, false},
    };
    for (const auto& c : cases) {
        const auto proposal = BoardProposal::fromJson(Json::parse(c.json));
        EXPECT_EQ(proposal.has_value(), c.decodes) << c.json;
        if (!proposal) continue;
        EXPECT_EQ(proposal->title, c.title) << c.json;
        EXPECT_EQ(proposal->isSubtodos(), c.subtodos) << c.json;
        EXPECT_EQ(proposal->isOpen(), c.open) << c.json;
    }
}

}  // namespace
}  // namespace OstrelCore
