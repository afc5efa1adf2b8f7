#include "platform/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Values whose text crosses the writer's internal blocks in every way: single characters
// across a block's end, strings longer than a block, and text far beyond the room reserved.
std::vector<Json> sampleValues() {
    Json many = Json::array();
    for (int i = 0; i < 3000; ++i) many.push_back(Json{{"i", i}, {"s", "x/" + std::string(static_cast<std::size_t>(i % 37), 'y')}});
    return {
        Json::object(),
        Json{{"b", "a/b"}, {"a", 2}, {"c", {1.5, true, nullptr}}, {"ñ", "mañana “quoted” \n"}},
        Json{{"long", std::string(10000, 'L') + "/" + std::string(5000, 'M')}},
        many,
    };
}

TEST(JsonWriter, WritingIntoAStringGivesTheSameTextAsWriteJson) {
    struct Start {
        const char* what;
        std::string text;
        std::size_t reserve;
    };
    const std::vector<Start> starts = {
        {"empty", "", 0},
        {"holding older, longer text", std::string(200000, 'o'), 0},
        {"room far too small", "", 16},
        {"room to spare", "old", 1u << 20},
    };
    const std::vector<std::pair<JsonLayout, Slashes>> forms = {
        {JsonLayout::Pretty, Slashes::Plain},
        {JsonLayout::Compact, Slashes::Plain},
        {JsonLayout::Pretty, Slashes::Escaped},
    };
    for (const Json& value : sampleValues()) {
        for (const auto& [layout, slashes] : forms) {
            const std::string expected = writeJson(value, layout, slashes);
            for (const Start& start : starts) {
                std::string out = start.text;
                out.reserve(start.reserve);
                writeJsonInto(out, value, layout, slashes);
                EXPECT_EQ(out, expected) << start.what << " / " << expected.substr(0, 60);
            }
        }
    }
}

TEST(JsonWriter, WritingIntoAStringRefusesWhatWriteJsonRefuses) {
    const Json value = {{"a", std::string(5000, 'a') + "\xff"}};
    EXPECT_THROW(writeJson(value), Json::exception);
    std::string out;
    EXPECT_THROW(writeJsonInto(out, value), Json::exception);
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
