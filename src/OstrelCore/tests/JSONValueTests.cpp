#include "OstrelCore/JSONValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OstrelCore::JSONValue;
using platform::Json;
namespace BKey = OstrelCore::BKey;

namespace {

JSONValue parsed(const char* text) { return JSONValue(*platform::parseJson(text)); }

}  // namespace

TEST(JSONValueTests, DecodesEachFormIntoItsCase) {
    struct Case {
        const char* json;
        JSONValue::Kind kind;
    };
    const Case cases[] = {
        {"1", JSONValue::Kind::Number},  {"1.5", JSONValue::Kind::Number}, {"true", JSONValue::Kind::Bool},
        {"\"1\"", JSONValue::Kind::String}, {"null", JSONValue::Kind::Null}, {"[]", JSONValue::Kind::Array},
        {"{}", JSONValue::Kind::Object},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.json).kind(), c.kind) << c.json;

    const auto items = parsed(R"([1, "a", null, false])").items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind(), JSONValue::Kind::Number);
    EXPECT_EQ(items[1].kind(), JSONValue::Kind::String);
    EXPECT_EQ(items[2].kind(), JSONValue::Kind::Null);
    EXPECT_EQ(items[3].kind(), JSONValue::Kind::Bool);
}

TEST(JSONValueTests, EqualityAndHashFollowTheValueNotItsSpelling) {
    EXPECT_EQ(parsed("0"), parsed("-0.0"));
    EXPECT_EQ(parsed("0").hash(), parsed("-0.0").hash());
    EXPECT_EQ(parsed("2"), parsed("2.0"));
    EXPECT_EQ(parsed("2").hash(), parsed("2.0").hash());
    EXPECT_EQ(parsed(R"({"a":1,"b":2})"), parsed(R"({"b":2.0,"a":1})"));
    EXPECT_EQ(parsed(R"({"a":1,"b":2})").hash(), parsed(R"({"b":2,"a":1})").hash());

    const char* different[][2] = {
        {"[1,2]", "[2,1]"}, {"1", "true"}, {"\"1\"", "1"}, {"null", "false"}, {R"({"a":1})", R"({"a":1,"b":null})"},
        {R"({"a":1})", R"({"b":1})"}, {"[[1]]", "[[2]]"},
    };
    for (const auto& pair : different) EXPECT_FALSE(parsed(pair[0]) == parsed(pair[1])) << pair[0] << " " << pair[1];
}

TEST(JSONValueTests, RoundTripsAndWritesWholeNumbersWhole) {
    for (const char* text : {"{}", "[]", R"({"a":[1,2.5,"x",null,true],"b":{"c":-3}})"}) {
        const auto value = parsed(text);
        EXPECT_EQ(JSONValue(value.any()), value) << text;
    }
    EXPECT_EQ(platform::writeJson(parsed(R"({"n":2.0,"m":2.5})").any(), platform::JsonLayout::Compact),
              R"({"m":2.5,"n":2})");
    const Json withNull = parsed(R"({"a":null})").any();
    ASSERT_TRUE(withNull.contains("a"));
    EXPECT_TRUE(withNull["a"].is_null());
}

TEST(JSONValueTests, AccessorsNeverConvertBetweenCases) {
    EXPECT_EQ(parsed(R"("  word ")").str(), "  word ");
    EXPECT_FALSE(parsed(R"("   ")").str());
    EXPECT_FALSE(parsed("5").str());
    EXPECT_EQ(parsed("7.99").integer(), 7);
    EXPECT_EQ(parsed("-7.99").integer(), -7);
    EXPECT_FALSE(parsed(R"("7")").integer());
    EXPECT_FALSE(parsed("1e300").integer());
    EXPECT_FALSE(parsed("1").flag());
    EXPECT_FALSE(parsed(R"("true")").flag());
    EXPECT_EQ(parsed("false").flag(), false);
    EXPECT_FALSE(parsed("[1]")["a"]);
    EXPECT_FALSE(parsed(R"("text")")["a"]);
    const auto member = parsed(R"({"a":null})")["a"];
    ASSERT_TRUE(member);
    EXPECT_EQ(member->kind(), JSONValue::Kind::Null);
    EXPECT_TRUE(parsed("3").items().empty());
}

TEST(JSONValueTests, LenientMemberReaders) {
    const Json object = *platform::parseJson(
        R"({"empty":"","blank":" ","five":5,"two":2,"twoNine":2.9,"minus":-1.5,"text":"2","yes":true,"nothing":null,"huge":1e30})");
    struct TextCase {
        const char* key;
        std::optional<std::string> expected;
    };
    for (const auto& c : std::vector<TextCase>{{"empty", std::nullopt}, {"blank", " "}, {"five", std::nullopt},
                                               {"missing", std::nullopt}, {"nothing", std::nullopt}}) {
        EXPECT_EQ(BKey::s(object, c.key), c.expected) << c.key;
    }
    struct NumberCase {
        const char* key;
        std::optional<std::int64_t> expected;
    };
    for (const auto& c : std::vector<NumberCase>{{"two", 2}, {"twoNine", 2}, {"minus", -1}, {"text", std::nullopt},
                                                 {"yes", std::nullopt}, {"nothing", std::nullopt}, {"huge", std::nullopt},
                                                 {"missing", std::nullopt}}) {
        EXPECT_EQ(BKey::i(object, c.key), c.expected) << c.key;
    }
    EXPECT_FALSE(BKey::s(Json::array(), "a"));
}
