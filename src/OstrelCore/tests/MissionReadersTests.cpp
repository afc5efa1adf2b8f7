#include "OstrelCore/MissionReaders.h"
#include "OstrelCore/MissionTone.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <type_traits>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }

// A record read from a list element, to see which elements a list keeps.
struct Named {
    std::string name;
    static std::optional<Named> fromJson(const Json& json) {
        if (!json.is_object()) return std::nullopt;
        return Named{LenientKeys(json).str("name").value_or("")};
    }
    bool operator==(const Named&) const = default;
};

}  // namespace

TEST(MissionReadersTest, TextCountsOnlyNonEmptyStringsKeptAsStored) {
    struct Case {
        const char* value;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases{
        {R"("")", std::nullopt},       {R"("  ")", "  "},          {R"(" x\n")", " x\n"},
        {"5", std::nullopt},           {"true", std::nullopt},     {"null", std::nullopt},
        {"[\"a\"]", std::nullopt},     {R"({"a":"b"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json object{{"k", parse(c.value)}};
        EXPECT_EQ(LenientKeys(object).str("k"), c.text) << c.value;
    }
    EXPECT_FALSE(LenientKeys(Json::object()).str("k"));
    // Anything that is not an object reads as an object without keys.
    EXPECT_FALSE(LenientKeys(Json::array({"k"})).str("k"));
}

TEST(MissionReadersTest, WholeNumbersCutFractionsTowardZero) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> number;
    };
    const std::vector<Case> cases{
        {"14", 14},
        {"14.9", 14},
        {"-3", -3},
        {"-2.9", -2},
        {"-0.5", 0},
        {"2.0", 2},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        // Beyond 64 bits the value reads as absent, never clamped or wrapped.
        {"18446744073709551615", std::nullopt},
        {"1e30", std::nullopt},
        {"-1e30", std::nullopt},
        {R"("14")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json object{{"k", parse(c.value)}};
        EXPECT_EQ(LenientKeys(object).integer("k"), c.number) << c.value;
    }
}

TEST(MissionReadersTest, ListsKeepTheElementsThatRead) {
    const auto names = [](const char* value) {
        const Json object{{"k", parse(value)}};
        return LenientKeys(object).list<Named>("k");
    };
    EXPECT_TRUE(names(R"({"name": "a"})").empty());
    EXPECT_EQ(names(R"([{"name": "a"}, 5, {"name": "b"}])"), (std::vector<Named>{{"a"}, {"b"}}));
    EXPECT_TRUE(names(R"([5, "x", null])").empty());
    EXPECT_TRUE(names("null").empty());
    EXPECT_TRUE(LenientKeys(Json::object()).list<Named>("k").empty());

    EXPECT_FALSE(Lossy<Named>::read(Json(5)).value);
    EXPECT_EQ(Lossy<Named>::read(parse(R"({"name": "a"})")).value, Named{"a"});
}

TEST(MissionReadersTest, FlagsAndTextListsAreTakenOnlyWhole) {
    const Json object = parse(R"({"on": true, "off": false, "one": 1, "word": "true",
                                  "texts": ["a", "", " "], "mixed": ["a", 3], "single": "a"})");
    const LenientKeys keys(object);
    EXPECT_TRUE(keys.flag("on"));
    EXPECT_FALSE(keys.flag("off"));
    EXPECT_FALSE(keys.flag("one"));
    EXPECT_FALSE(keys.flag("word"));
    EXPECT_EQ(keys.texts("texts"), (std::vector<std::string>{"a", "", " "}));
    EXPECT_TRUE(keys.texts("mixed").empty());
    EXPECT_TRUE(keys.texts("single").empty());

    const Json numbers = parse(R"({"half": 2.5, "whole": -3, "text": "2", "flag": true})");
    EXPECT_EQ(LenientKeys(numbers).number("half"), 2.5);
    EXPECT_EQ(LenientKeys(numbers).number("whole"), -3.0);
    EXPECT_FALSE(LenientKeys(numbers).number("text"));
    EXPECT_FALSE(LenientKeys(numbers).number("flag"));
}

TEST(MissionReadersTest, NullIsToldApartFromAMissingKey) {
    const Json object = parse(R"({"gone": null, "zero": 0})");
    const LenientKeys keys(object);
    EXPECT_TRUE(keys.isNull("gone"));
    EXPECT_FALSE(keys.isNull("zero"));
    EXPECT_FALSE(keys.isNull("missing"));
}

TEST(MissionReadersTest, StrictFieldsFailTheRecord) {
    struct Case {
        const char* json;
        bool ok;
    };
    // One required text "id", an optional text "text", an optional whole number "n" and an
    // optional flag "f".
    const std::vector<Case> cases{
        {R"({"id": ""})", true},
        {R"({"id": "a", "text": null, "n": null, "f": null})", true},
        {R"({"id": "a", "text": "", "n": 2.0, "f": false})", true},
        {R"({})", false},
        {R"({"id": null})", false},
        {R"({"id": 1})", false},
        {R"({"id": "a", "text": 5})", false},
        {R"({"id": "a", "n": 1.5})", false},
        {R"({"id": "a", "n": "1"})", false},
        {R"({"id": "a", "n": 1e30})", false},
        {R"({"id": "a", "f": 1})", false},
        {R"(["id"])", false},
    };
    for (const auto& c : cases) {
        const Json json = parse(c.json);
        StrictKeys keys(json);
        keys.requiredText("id");
        keys.optionalText("text");
        keys.optionalWholeNumber("n");
        keys.optionalFlag("f");
        EXPECT_EQ(keys.ok(), c.ok) << c.json;
    }
}

TEST(MissionReadersTest, TonesMatchTheirRawTextExactly) {
    for (const auto tone : {MissionTone::Good, MissionTone::Warn, MissionTone::Bad, MissionTone::Neutral, MissionTone::Info}) {
        EXPECT_EQ(missionToneFromString(toString(tone)), tone);
    }
    EXPECT_FALSE(missionToneFromString("Good"));
    EXPECT_FALSE(missionToneFromString("good "));
    EXPECT_FALSE(missionToneFromString(""));
}

TEST(MissionReadersTest, KeysAreMadeFromTextsOnly) {
    EXPECT_TRUE((std::is_constructible_v<AnyKey, std::string>));
    EXPECT_TRUE((std::is_constructible_v<AnyKey, const char*>));
    // 0 would otherwise pass for a null text pointer; no number makes a key.
    EXPECT_FALSE((std::is_constructible_v<AnyKey, int>));
    EXPECT_FALSE((std::is_constructible_v<AnyKey, long long>));
    EXPECT_FALSE((std::is_constructible_v<AnyKey, double>));
    EXPECT_FALSE((std::is_constructible_v<AnyKey, std::nullptr_t>));
    const AnyKey key("state");
    EXPECT_EQ(key.stringValue, "state");
    EXPECT_FALSE(key.intValue());
}

TEST(MissionReadersTest, StrictNumbersAndChoicesFailTheRecord) {
    struct Case {
        const char* json;
        bool ok;
        double number;
        std::optional<MissionTone> tone;
    };
    // A required number "n" and an optional tone "tone".
    const std::vector<Case> cases{
        {R"({"n": 2})", true, 2, std::nullopt},
        {R"({"n": -2.5, "tone": "warn"})", true, -2.5, MissionTone::Warn},
        {R"({"n": 0, "tone": null})", true, 0, std::nullopt},
        {R"({"n": 1, "tone": "Warn"})", false, 1, std::nullopt},
        {R"({"n": 1, "tone": "great"})", false, 1, std::nullopt},
        {R"({"n": 1, "tone": 3})", false, 1, std::nullopt},
        {R"({"n": "2"})", false, 0, std::nullopt},
        {R"({"n": null})", false, 0, std::nullopt},
        {R"({})", false, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json json = parse(c.json);
        StrictKeys keys(json);
        const double number = keys.requiredNumber("n");
        const auto tone = keys.optionalChoice("tone", missionToneFromString);
        EXPECT_EQ(keys.ok(), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.json;
            EXPECT_EQ(tone, c.tone) << c.json;
        }
    }
}

TEST(MissionReadersTest, TonesGoIntoJsonAsTheirTexts) {
    const std::vector<std::pair<MissionTone, const char*>> tones{{MissionTone::Good, "good"},
                                                                  {MissionTone::Warn, "warn"},
                                                                  {MissionTone::Bad, "bad"},
                                                                  {MissionTone::Neutral, "neutral"},
                                                                  {MissionTone::Info, "info"}};
    for (const auto& [tone, text] : tones) {
        const Json json = tone;
        EXPECT_EQ(json, Json(text));
        EXPECT_EQ(json.get<MissionTone>(), tone);
    }
    EXPECT_EQ((Json{{"tone", MissionTone::Bad}}).dump(), R"({"tone":"bad"})");
    for (const Json& other : {Json("Good"), Json(0), Json(2), Json(nullptr)}) {
        EXPECT_THROW((void)other.get<MissionTone>(), std::invalid_argument) << other.dump();
    }
}
