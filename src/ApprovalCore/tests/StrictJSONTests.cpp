#include "ApprovalCore/StrictJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using namespace StrictJSON;

TEST(StrictJSONTest, ErrorsWithByteOffsets) {
    struct Case {
        std::string input;
        std::string message;
        std::int64_t offset;
    };
    const std::vector<Case> cases = {
        {"", "unexpected end", 0},
        {"  \n", "unexpected end", 3},
        {"[1,]", "unexpected character", 3},
        {"{\"a\":1,}", "expected a key", 7},
        {"{,}", "expected a key", 1},
        {"{", "expected a key", 1},
        {"01", "unexpected text after the end", 1},
        {"[01]", "expected , or ]", 2},
        {"1.", "bad number", 0},
        {" 1e+", "bad number", 1},
        {"-", "unexpected character", 0},
        {".5", "unexpected character", 0},
        {"{\"a\":1,\"a\":2}", "duplicate key “a”", 7},
        {"{\"\xC3\xA9\":1,\"e\xCC\x81\":2}", "duplicate key “e\xCC\x81”", 8},
        {"\"a\tb\"", "a control character inside a string", 2},
        {"\"\\ud83d\"", "a lone surrogate", 6},
        {"\"\\ude00\"", "a lone surrogate", 6},
        {"\"\\ud83d\\u0041\"", "a lone surrogate", 6},
        {"\"\\u00\"", "bad \\u escape", 2},
        {"\"\\x\"", "bad escape", 2},
        {"\"abc", "unterminated string", 4},
        {"\"abc\\", "unterminated string", 5},
        {"\"\xFF\"", "a string that is not UTF-8", 3},
        {"nul", "unexpected character", 0},
        {"truex", "unexpected text after the end", 4},
        {"{\"a\" 1}", "expected :", 5},
        {"{\"a\":1 2}", "expected , or }", 7},
        {"[1 2]", "expected , or ]", 3},
        {"[1", "unexpected end", 2},
        {"{\"a\":1", "unexpected end", 6},
        {"{} // note", "unexpected text after the end", 3},
        {std::string(65, '[') + std::string(65, ']'), "nested too deep", 64},
        {std::string(64, '[') + "1" + std::string(64, ']'), "nested too deep", 64},
    };
    for (const auto& c : cases) {
        try {
            parse(c.input);
            ADD_FAILURE() << "read: " << c.input;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message(), c.message) << c.input;
            EXPECT_EQ(error.offset(), c.offset) << c.input;
            EXPECT_EQ(error.description(), c.message + " at byte " + std::to_string(c.offset));
        }
    }
}

TEST(StrictJSONTest, ReadsValuesWithTheirOffsets) {
    const Value withMark = parse("\xEF\xBB\xBF{}");
    EXPECT_EQ(withMark.start, 3);
    EXPECT_EQ(withMark.end, 5);

    const Value doc = parse("{ \"k\" : [ \"a\\\"\\n\", -1.5e3, true, null ] }");
    ASSERT_TRUE(doc.object());
    const auto& member = doc.object()->members.at(0);
    EXPECT_EQ(member.key, "k");
    EXPECT_EQ(member.keyStart, 2);
    const auto* array = member.value.array();
    ASSERT_TRUE(array);
    EXPECT_EQ(array->open, 8);
    EXPECT_EQ(member.value.end, array->close + 1);
    ASSERT_EQ(array->elements.size(), 4u);
    EXPECT_EQ(array->elements[0].string()->text, "a\"\n");
    EXPECT_EQ(array->elements[0].start, 10);
    EXPECT_EQ(array->elements[0].end, 17);
    EXPECT_EQ(array->elements[1].plain(), Plain::scalar("-1.5e3"));
    EXPECT_EQ(array->elements[2].plain(), Plain::scalar("true"));

    EXPECT_EQ(parse("\"\\ud83d\\ude00\"").string()->text, "\xF0\x9F\x98\x80");
    EXPECT_EQ(parse("\"\\u0000\"").string()->text, std::string(1, '\0'));
    EXPECT_NO_THROW(parse(std::string(64, '[') + std::string(64, ']')));
    EXPECT_NO_THROW(parse("[{\"a\":1},{\"a\":2}]"));
}

TEST(StrictJSONTest, PlainFormsCompare) {
    EXPECT_EQ(parse("{\"a\": [1, \"x\"]}").plain(), parse("{\n  \"a\":[1,\"x\"]\n}\n").plain());
    EXPECT_FALSE(parse("{\"a\":1,\"b\":2}").plain() == parse("{\"b\":2,\"a\":1}").plain());
    EXPECT_FALSE(parse("1").plain() == parse("1.0").plain());
    EXPECT_FALSE(parse("\"1\"").plain() == parse("1").plain());
    EXPECT_EQ(parse("{\"\xC3\xA9\":1}").plain(), parse("{\"e\xCC\x81\":1}").plain());
}

TEST(StrictJSONTest, LiteralEscapesOnlyQuoteAndBackslash) {
    EXPECT_EQ(literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(literal("a\nb"), "\"a\nb\"");
    EXPECT_THROW(parse(literal("a\nb")), ParseError);
    EXPECT_EQ(parse(literal("Bash(echo \"hi\" \\ x)")).string()->text, "Bash(echo \"hi\" \\ x)");
}

}  // namespace
}  // namespace ApprovalCore
