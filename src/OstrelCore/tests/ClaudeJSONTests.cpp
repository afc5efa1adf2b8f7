#include "OstrelCore/ClaudeJSON.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using ClaudeJSON::Node;

struct Failure {
    const char* what;
    std::string text;
    std::string message;
    int line;
};

TEST(ClaudeJSON, FailuresNameTheirSentenceAndLine) {
    const std::vector<Failure> cases = {
        {"empty", "", "Ends too early", 1},
        {"only comments", "// one\n  // two\n", "Ends too early", 3},
        {"missing value", "{\"a\":\n\n}", "Unexpected “”", 3},
        {"comma before ]", "[1,\n 2,\n]", "A comma before “]”", 3},
        {"comma before }", "{\"a\": 1, }", "A comma before “}”", 1},
        {"unquoted key", "{\n  a: 1}", "Expected a quoted key", 2},
        {"no colon", "{\"a\" 1}", "Expected “:” after a key", 1},
        {"misspelt literal", "[tru]", "Unexpected “tru”", 1},
        {"long token cut", "[abcdefghijklmnopq]", "Unexpected “abcdefghijkl”", 1},
        {"text after the end", "{}\n\n{}", "Unexpected text after the end", 3},
        {"array not closed", "[1", "Missing “]”", 1},
        {"object not closed", "{\"a\":1\n", "Missing “}”", 2},
        {"array separator", "[1 2]", "Expected “,” or “]”", 1},
        {"object separator", "{\"a\":1 \"b\":2}", "Expected “,” or “}”", 1},
        {"short unicode escape", "\"\\u12\"", "Bad \\u escape", 1},
        {"unicode escape near the end", "\"\\u12", "Bad \\u escape", 1},
        {"unicode escape not hex", "\"\\u12zz\"", "Bad \\u escape", 1},
        {"string never closed", "{\n\"a\": \"open\n\n\n}", "The quote opened on line 2 is never closed", 2},
        {"block comment", "/* no */ {}", "Unexpected “/*”", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ClaudeJSON::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ClaudeJSON::ParseError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_EQ(error.line(), c.line);
        }
    }
}

TEST(ClaudeJSON, ScalarsAndTokens) {
    for (const std::string token : {"true", "false", "null", "-1.5e3", ".5", "0x1p3", "inf", "nan", "+2", "007"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(ClaudeJSON::parse("[" + token + "]").root.elements.at(0).kind, Node::Kind::scalar);
    }
    for (const std::string token : {"True", "1.2.3", "0x", "\v1", "1e"}) {
        SCOPED_TRACE(token);
        EXPECT_THROW(ClaudeJSON::parse("[" + token + "]"), ClaudeJSON::ParseError);
    }
}

TEST(ClaudeJSON, LinesOfEveryValue) {
    const auto result = ClaudeJSON::parse("// head\n{\n  \"a\": [\n    \"x\",\n    2\n  ],\n  \"a\": {}\n}\n");
    const Node& root = result.root;
    EXPECT_EQ(root.line, 2);
    EXPECT_EQ(root.endLine, 8);
    ASSERT_EQ(root.members.size(), 2u);
    const Node& list = root.members[0].second;
    EXPECT_EQ(list.line, 3);
    EXPECT_EQ(list.endLine, 6);
    EXPECT_EQ(list.elements[0].text, "x");
    EXPECT_EQ(list.elements[0].line, 4);
    EXPECT_EQ(list.elements[1].line, 5);
    ASSERT_TRUE(root.member("a"));
    EXPECT_EQ(root.member("a")->kind, Node::Kind::object);  // the last duplicate
    EXPECT_EQ(root.member("b"), nullptr);
    EXPECT_EQ(list.member("a"), nullptr);
    EXPECT_FALSE(result.rawControlLine);
}

TEST(ClaudeJSON, Escapes) {
    struct Case {
        std::string literal;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {R"("\ud83d\ude00")", "\U0001F600"},
        {R"("a\ud83db")", "ab"},
        {R"("a\ude00b")", "ab"},
        {R"("\ud83d\u0041")", "A"},
        {R"("\q\/\\\"")", "q/\\\""},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9")", "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(ClaudeJSON::parse(c.literal).root.text, c.decoded);
    }
}

TEST(ClaudeJSON, RawControlCharactersAreKeptAndTheFirstLineRecorded) {
    const auto result = ClaudeJSON::parse("{\n\"a\": \"one\ntwo\",\n\"b\": \"t\tab\"\n}");
    EXPECT_EQ(result.rawControlLine, 2);
    EXPECT_EQ(result.root.member("a")->text, "one\ntwo");
    EXPECT_EQ(result.root.member("a")->line, 2);
    EXPECT_EQ(result.root.member("b")->line, 4);  // counted after the break inside quotes
    EXPECT_EQ(result.root.endLine, 5);
}

TEST(ClaudeJSON, NestingIsBounded) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(ClaudeJSON::parse(nested(200)));
    try {
        ClaudeJSON::parse(nested(201));
        ADD_FAILURE() << "parsed";
    } catch (const ClaudeJSON::ParseError& error) {
        EXPECT_EQ(error.message(), "Nested too deeply");
    }
}

TEST(ClaudeJSON, EqualityComparesLines) {
    EXPECT_EQ(ClaudeJSON::parse("[1]").root, ClaudeJSON::parse("[2]").root);
    EXPECT_NE(ClaudeJSON::parse("[1]").root, ClaudeJSON::parse("\n[1]").root);
    EXPECT_NE(ClaudeJSON::parse("[1\n]").root, ClaudeJSON::parse("[1]").root);
    EXPECT_NE(ClaudeJSON::parse(R"({"a":1,"b":2})").root, ClaudeJSON::parse(R"({"b":2,"a":1})").root);
}

}  // namespace
}  // namespace OstrelCore
