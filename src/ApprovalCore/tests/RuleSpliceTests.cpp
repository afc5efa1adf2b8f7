#include "ApprovalCore/RuleSplice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using namespace RuleSplice;

TEST(RuleSpliceTest, InsertKeepsEveryOtherByte) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"empty multi-line object", "{\n}\n", "{\n  \"permissions\": {\"allow\": [\"R\"]}\n}\n"},
        {"empty one-line object", "{}", "{\"permissions\": {\"allow\": [\"R\"]}}"},
        {"CR LF file", "{\r\n  \"model\": \"x\"\r\n}\r\n",
         "{\r\n  \"model\": \"x\",\r\n  \"permissions\": {\"allow\": [\"R\"]}\r\n}\r\n"},
        {"LF file", "{\n  \"model\": \"x\"\n}\n", "{\n  \"model\": \"x\",\n  \"permissions\": {\"allow\": [\"R\"]}\n}\n"},
        {"four spaces", "{\n    \"model\": \"x\"\n}", "{\n    \"model\": \"x\",\n    \"permissions\": {\"allow\": [\"R\"]}\n}"},
        {"tabs", "{\n\t\"model\": \"x\"\n}", "{\n\t\"model\": \"x\",\n\t\"permissions\": {\"allow\": [\"R\"]}\n}"},
        {"one-line list", "{\"permissions\":{\"allow\":[\"A\"]}}", "{\"permissions\":{\"allow\":[\"A\", \"R\"]}}"},
        {"multi-line list", "{\"permissions\": {\"allow\": [\n      \"A\"\n    ]}}",
         "{\"permissions\": {\"allow\": [\n      \"A\",\n      \"R\"\n    ]}}"},
        {"empty list over two lines", "{\"permissions\": {\"allow\": [\n    ]}}",
         "{\"permissions\": {\"allow\": [\"R\"\n    ]}}"},
        {"CR LF list", "{\r\n  \"permissions\": {\r\n    \"allow\": [\r\n      \"A\"\r\n    ]\r\n  }\r\n}\r\n",
         "{\r\n  \"permissions\": {\r\n    \"allow\": [\r\n      \"A\",\r\n      \"R\"\r\n    ]\r\n  }\r\n}\r\n"},
        {"missing list in multi-line section", "{\n  \"permissions\": {\n    \"deny\": []\n  }\n}\n",
         "{\n  \"permissions\": {\n    \"deny\": [],\n    \"allow\": [\"R\"]\n  }\n}\n"},
        {"empty multi-line section", "{\n    \"permissions\": {\n    }\n}\n",
         "{\n    \"permissions\": {\n        \"allow\": [\"R\"]\n    }\n}\n"},
        {"byte-order mark", "\xEF\xBB\xBF{\"a\": 1}", "\xEF\xBB\xBF{\"a\": 1, \"permissions\": {\"allow\": [\"R\"]}}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(insert("R", "permissions.allow", c.before), RuleInsert::text(c.after)) << c.name;
    }
}

TEST(RuleSpliceTest, InsertRefusals) {
    struct Case {
        std::string section;
        std::string bytes;
        RuleInsert result;
    };
    const std::vector<Case> cases = {
        {"permissions", "{}", RuleInsert::refused("unknown section")},
        {"a.b.c", "{}", RuleInsert::refused("unknown section")},
        {"permissions.allow", "[]", RuleInsert::refused("the settings file is not a JSON object")},
        {"permissions.allow", "{\"permissions\": []}",
         RuleInsert::refused("“permissions” is not an object in this file")},
        {"permissions.allow", "{\"permissions\": {\"allow\": {}}}",
         RuleInsert::refused("“permissions.allow” is not a list in this file")},
        {"permissions.allow", "{\"permissions\": {\"allow\": [1, {\"R\": 1}, \"R\"]}}", RuleInsert::already()},
        {"permissions.allow", "{\"permissions\": {\"allow\": [\"R\"], \"allow\": []}}",
         RuleInsert::refused("Quellit can't read the file as plain JSON (duplicate key “allow” at byte 33)")},
        {"permissions.allow", "{\"a\": 1,}",
         RuleInsert::refused("Quellit can't read the file as plain JSON (expected a key at byte 8)")},
        {"permissions.allow", "{// c\n}",
         RuleInsert::refused("Quellit can't read the file as plain JSON (expected a key at byte 1)")},
        {".permissions..allow.", "{\"permissions\":{\"allow\":[\"R\"]}}", RuleInsert::already()},
    };
    for (const auto& c : cases) EXPECT_EQ(insert("R", c.section, c.bytes), c.result) << c.bytes;
    // A number equal in text is not the rule.
    EXPECT_EQ(insert("1", "permissions.allow", "{\"permissions\":{\"allow\":[1]}}"),
              RuleInsert::text("{\"permissions\":{\"allow\":[1, \"1\"]}}"));
    EXPECT_EQ(insert("a\nb", "permissions.allow", "{}"),
              RuleInsert::refused("Quellit could not add it without touching other lines"));
}

TEST(RuleSpliceTest, RemoveCutsOnlyTheRule) {
    struct Case {
        std::string before;
        std::optional<std::string> after;
    };
    const std::vector<Case> cases = {
        {"{\"permissions\":{\"allow\":[\"A\", \"R\", \"B\"]}}", "{\"permissions\":{\"allow\":[\"A\", \"B\"]}}"},
        {"{\"permissions\":{\"allow\":[\"R\", \"B\"]}}", "{\"permissions\":{\"allow\":[\"B\"]}}"},
        {"{\"permissions\":{\"allow\":[\"R\"]}}", "{\"permissions\":{\"allow\":[]}}"},
        {"{\r\n  \"permissions\": {\"allow\": [\r\n    \"A\",\r\n    \"R\"\r\n  ]}\r\n}",
         "{\r\n  \"permissions\": {\"allow\": [\r\n    \"A\"\r\n  ]}\r\n}"},
        {"{\"permissions\":{\"allow\":[\"R\", \"R\"]}}", std::nullopt},
        {"{\"permissions\":{\"allow\":[\"A\"]}}", std::nullopt},
        {"{\"permissions\":{\"allow\":\"R\"}}", std::nullopt},
        {"{\"permissions\":{\"allow\":[\"R\"],}}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RuleSplice::remove("R", "permissions.allow", c.before), c.after) << c.before;
}

TEST(RuleSpliceTest, CountAndIndent) {
    EXPECT_EQ(count("R", StrictJSON::parse("{\"permissions\":{\"allow\":[\"R\",\"R\",1]}}"), "permissions.allow"), 2);
    EXPECT_EQ(count("R", StrictJSON::parse("{\"model\":\"R\"}"), "permissions.allow"), 0);
    EXPECT_EQ(count("R", StrictJSON::parse("[\"R\"]"), "permissions.allow"), 0);
    EXPECT_EQ(lineIndent("{\n \t \"a\": 1}", 5), " \t ");
    EXPECT_EQ(lineIndent("  {", 2), "  ");
}

}  // namespace
}  // namespace ApprovalCore
