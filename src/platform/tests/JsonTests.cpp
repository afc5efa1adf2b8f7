#include "platform/Json.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(JsonWriter, PrettyWithSortedKeysAndPlainSlashes) {
    const Json value = {{"b", "a/b"}, {"a", 2}, {"c", {1.5, true}}};
    EXPECT_EQ(writeJson(value), "{\n  \"a\": 2,\n  \"b\": \"a/b\",\n  \"c\": [\n    1.5,\n    true\n  ]\n}");
}

TEST(JsonWriter, CompactAndEscapedSlashesWhereAFormatAsksForThem) {
    const Json value = {{"path", "/a/b"}, {"n", 2}};
    EXPECT_EQ(writeJson(value, JsonLayout::Compact, Slashes::Escaped), R"({"n":2,"path":"\/a\/b"})");
}

TEST(JsonWriter, OrderedObjectsKeepTheirOrder) {
    const auto value = parseOrderedJson(R"({"z":1,"a":{"y":2,"b":3}})");
    ASSERT_TRUE(value);
    EXPECT_EQ(writeJson(*value, JsonLayout::Compact), R"({"z":1,"a":{"y":2,"b":3}})");
}

TEST(JsonReader, RefusesInvalidText) {
    EXPECT_FALSE(parseJson("{"));
    EXPECT_FALSE(parseJson("{\"a\": \"\xff\"}")) << "invalid UTF-8";
    EXPECT_TRUE(parseJson("[]"));
}

TEST(JsonReader, TypedMembers) {
    const Json object = {{"s", "x"}, {"b", true}, {"n", 1}};
    EXPECT_EQ(stringMember(object, "s"), "x");
    EXPECT_FALSE(stringMember(object, "n"));
    EXPECT_FALSE(stringMember(object, "missing"));
    EXPECT_EQ(boolMember(object, "b"), true);
    EXPECT_FALSE(boolMember(object, "s"));
    EXPECT_FALSE(stringMember(Json::array(), "s"));
}

}  // namespace
}  // namespace platform
