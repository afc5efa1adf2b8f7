#include "OstrelCore/ClaudePermission.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

TEST(ClaudePermission, Decoding) {
    struct Case {
        const char* what;
        Json json;
        std::optional<ClaudePermission> permission;
    };
    const std::string longName(100, 'n');
    const std::vector<Case> cases = {
        {"defaults", {{"text", "Bash(ls)"}},
         ClaudePermission{"Bash(ls)", "~/.claude/settings.json", "autoMode.allow", std::nullopt, std::nullopt}},
        {"all members",
         {{"text", "Read"}, {"file", "/w/.claude/settings.json"}, {"section", "permissions.deny"},
          {"host", {{"name", "studio"}, {"user", "ana"}}}, {"other", 1}},
         ClaudePermission{"Read", "/w/.claude/settings.json", "permissions.deny", "studio", "ana"}},
        {"mistyped file and section", {{"text", "Read"}, {"file", 3}, {"section", nullptr}},
         ClaudePermission{"Read", "~/.claude/settings.json", "autoMode.allow", std::nullopt, std::nullopt}},
        {"long host values cut", {{"text", "R"}, {"host", {{"name", longName}, {"user", std::string(40, 'u')}}}},
         ClaudePermission{"R", "~/.claude/settings.json", "autoMode.allow", std::string(64, 'n'), std::string(32, 'u')}},
        {"a user that is a number spoils the host", {{"text", "R"}, {"host", {{"name", "studio"}, {"user", 5}}}},
         ClaudePermission{"R", "~/.claude/settings.json", "autoMode.allow", std::nullopt, std::nullopt}},
        {"empty host values", {{"text", "R"}, {"host", {{"name", ""}, {"user", "ana"}}}},
         ClaudePermission{"R", "~/.claude/settings.json", "autoMode.allow", std::nullopt, "ana"}},
        {"no text", {{"file", "x"}}, std::nullopt},
        {"text not a string", {{"text", 1}}, std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClaudePermission::fromJson(c.json), c.permission);
    }
}

TEST(ClaudePermission, KindAndHostLine) {
    ClaudePermission permission{"R", "f", "permissions.deny", std::nullopt, "ana"};
    EXPECT_EQ(permission.kind(), ClaudeRuleKind::deny);
    EXPECT_EQ(permission.hostLine(), std::nullopt);
    permission.section = "permissions.allow";
    permission.hostName = "studio";
    EXPECT_EQ(permission.kind(), ClaudeRuleKind::allow);
    EXPECT_EQ(permission.hostLine(), "On studio · ana");
    permission.section = "something";
    permission.hostUser.reset();
    EXPECT_EQ(permission.kind(), ClaudeRuleKind::autoAllow);
    EXPECT_EQ(permission.hostLine(), "On studio");
}

TEST(ClaudeInsertion, JsonString) {
    EXPECT_EQ(ClaudeInsertion::jsonString("Bash(echo \"a\\b\" /tmp)"), R"x("Bash(echo \"a\\b\" /tmp)")x");
    EXPECT_EQ(ClaudeInsertion::jsonString("a\nb\x01"), R"("a\nb\u0001")");
    EXPECT_EQ(ClaudeInsertion::jsonString("é"), "\"é\"");
}

TEST(ClaudeInsertion, Plans) {
    struct Case {
        const char* what;
        std::vector<std::string> rules;
        ClaudeRuleKind kind;
        std::optional<std::string> text;
        ClaudeInsertion plan;
    };
    const std::vector<Case> cases = {
        {"no file", {"Bash(ls)"}, ClaudeRuleKind::allow, std::nullopt,
         {"{\n  \"permissions\": {\n    \"allow\": [\n      \"Bash(ls)\"\n    ]\n  }\n}\n", std::nullopt,
          "This file doesn't exist yet. Create it, paste this as its whole content, and save."}},
        {"no file, two rules", {"A", "B"}, ClaudeRuleKind::autoAllow, std::nullopt,
         {"{\n  \"autoMode\": {\n    \"allow\": [\n      \"A\",\n      \"B\"\n    ]\n  }\n}\n", std::nullopt,
          "This file doesn't exist yet. Create it, paste this as its whole content, and save."}},
        {"unreadable", {"A", "B"}, ClaudeRuleKind::autoAllow, "{\"a\": [1,]}",
         {"\"A\",\n\"B\",", std::nullopt, "Quellit can't read this file, so add them to the autoMode → allow list by hand."}},
        {"root not an object", {"A"}, ClaudeRuleKind::deny, "[]",
         {"\"A\",", std::nullopt, "Quellit can't read this file, so add it to the permissions → deny list by hand."}},
        {"empty object", {"A", "B/c"}, ClaudeRuleKind::deny, "{\n}\n",
         {"  \"permissions\": { \"deny\": [\"A\", \"B/c\"] }\n", 2,
          "Paste them at the start of line 2, then save."}},
        {"object with a member", {"A", "B"}, ClaudeRuleKind::deny, "{\n  \"model\": \"x\"\n}\n",
         {"  \"permissions\": { \"deny\": [\"A\", \"B\"] },\n", 2, "Paste them at the start of line 2, then save."}},
        // A second member of the same key would be ignored (the last one counts): no line, and the
        // instruction names the member to fix.
        {"permissions a list", {"A"}, ClaudeRuleKind::allow, "// c\n{\"permissions\": []}",
         {"\"A\",", std::nullopt,
          "“permissions” in this file isn't an object, so fix it and add it to the permissions → allow list by hand."}},
        {"autoMode null", {"A", "B"}, ClaudeRuleKind::autoAllow, "{\"autoMode\": null}",
         {"\"A\",\n\"B\",", std::nullopt,
          "“autoMode” in this file isn't an object, so fix it and add them to the autoMode → allow list by hand."}},
        {"the last permissions is the wrong type", {"A"}, ClaudeRuleKind::deny,
         "{\"permissions\": {\"deny\": []},\n \"permissions\": \"x\"}",
         {"\"A\",", std::nullopt,
          "“permissions” in this file isn't an object, so fix it and add it to the permissions → deny list by hand."}},
        {"allow an object", {"A"}, ClaudeRuleKind::allow, "{\n  \"permissions\": {\n    \"allow\": {}\n  }\n}",
         {"\"A\",", std::nullopt,
          "“allow” in this file isn't a list, so fix it and add it to the permissions → allow list by hand."}},
        {"deny a text", {"A"}, ClaudeRuleKind::deny, "{\"permissions\": {\"allow\": [], \"deny\": \"Bash\"}}",
         {"\"A\",", std::nullopt,
          "“deny” in this file isn't a list, so fix it and add it to the permissions → deny list by hand."}},
        {"permissions with only deny", {"A"}, ClaudeRuleKind::allow,
         "{\n  \"model\": \"x\",\n  \"permissions\": {\n    \"deny\": []\n  }\n}\n",
         {"    \"allow\": [\"A\"],\n", 4, "Paste it at the start of line 4, inside “permissions”, then save."}},
        {"empty permissions", {"A"}, ClaudeRuleKind::allow, "{\"permissions\": {}}",
         {"  \"allow\": [\"A\"]\n", 2, "Paste it at the start of line 2, inside “permissions”, then save."}},
        {"empty allow list", {"A", "B"}, ClaudeRuleKind::allow,
         "{\n  \"permissions\": {\n\n\n    \"allow\": []\n  }\n}",
         {"\"A\", \"B\"", 5, "Paste them between the [ ] of “allow” on line 5, then save."}},
        {"allow list with rules", {"A", "B"}, ClaudeRuleKind::allow,
         "{\n  \"permissions\": {\n    \"allow\": [\n\n\n\n      \"Read\"\n    ]\n  }\n}",
         {"      \"A\",\n      \"B\",\n", 7, "Paste them at the start of line 7, then save."}},
        {"comments still plan by lines", {"A"}, ClaudeRuleKind::allow,
         "{\n  // mine\n  \"permissions\": {\"allow\": [\n\t\"Read\"]}\n}",
         {"\t\"A\",\n", 4, "Paste it at the start of line 4, then save."}},
        {"the last duplicate counts", {"A"}, ClaudeRuleKind::allow,
         "{\"permissions\": {\"allow\": [\"x\"]},\n \"permissions\": {\"allow\": []}}",
         {"\"A\"", 2, "Paste it between the [ ] of “allow” on line 2, then save."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClaudeInsertion::plan(c.rules, c.kind, c.text), c.plan);
    }
    EXPECT_EQ(ClaudeInsertion::plan("A", ClaudeRuleKind::allow, "{}"),
              ClaudeInsertion::plan(std::vector<std::string>{"A"}, ClaudeRuleKind::allow, "{}"));
}

}  // namespace
}  // namespace OstrelCore
