#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemoteRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

const std::string validText = "Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrule: Bash(npm test)";

TEST(RemoteKindTest, FirstLineDecidesTheKind) {
    struct Case {
        std::string text;
        std::optional<RemoteKind> kind;
    };
    const std::vector<Case> cases = {
        {validText, RemoteKind::rule},
        {"Quellit script v1\nanything at all\r\n", RemoteKind::script},
        {"Quellit pass v1", RemoteKind::pass},
        {"Quellit rule v1\r\nfile: x", std::nullopt},
        {"quellit rule v1\nfile: x", std::nullopt},
        {" Quellit rule v1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(remoteKindOf(c.text), c.kind) << c.text;
    EXPECT_EQ(remoteKindFromString("script"), RemoteKind::script);
    EXPECT_EQ(remoteKindFromString("Rule"), std::nullopt);
}

TEST(RemoteRuleTextTest, CanonicalTextParsesBackToItself) {
    const RemoteRuleText text{"~/.claude/settings.json", "permissions.allow", "Bash(npm test)"};
    EXPECT_EQ(text.text(), validText);
    EXPECT_TRUE(text.isGlobal());
    const RemoteRuleText parsed = RemoteRuleText::parse(validText);
    EXPECT_EQ(parsed, text);
    EXPECT_EQ(parsed.text(), validText);
    EXPECT_FALSE((RemoteRuleText{"/p/.claude/settings.json", "permissions.allow", "R"}).isGlobal());
}

TEST(RemoteRuleTextTest, ParseRefusesWithTheFirstReason) {
    const std::string rule400(400, 'a');
    const std::string rule401(401, 'a');
    struct Case {
        std::string text;
        std::string reason;  // empty: parses
    };
    const std::vector<Case> cases = {
        {validText + "\n", "not a rule request in its exact form"},
        {"Quellit rule v1\r\nfile: ~/.claude/settings.json\r\nsection: permissions.allow\r\nrule: Bash(npm test)",
         "not a rule request in its exact form"},
        {"quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrule: Bash(npm test)",
         "not a rule request in its exact form"},
        {"Quellit rule v1\nfile:~/.claude/settings.json\nsection: permissions.allow\nrule: Bash(npm test)",
         "line “file” is missing"},
        {"Quellit rule v1\nfile:  ~/.claude/settings.json\nsection: permissions.allow\nrule: Bash(npm test)",
         "the file must be ~/.claude/settings.json or a project's .claude/settings.json"},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsect: permissions.allow\nrule: Bash(npm test)",
         "line “section” is missing"},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrules: Bash(npm test)",
         "line “rule” is missing"},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.deny\nrule: Bash(npm test)",
         "only autoMode.allow or permissions.allow can get a rule"},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrule: " + rule400, ""},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrule: " + rule401,
         "the rule is longer than 400 characters"},
        {"Quellit rule v1\nfile: ~/.claude/settings.json\nsection: permissions.allow\nrule: Bash(*)",
         "\"Bash(*)\" allows that whole tool, for everything"},
    };
    for (const auto& c : cases) {
        if (c.reason.empty()) {
            EXPECT_NO_THROW(RemoteRuleText::parse(c.text)) << c.text;
            continue;
        }
        try {
            RemoteRuleText::parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
            EXPECT_EQ(std::string(error.what()), c.reason) << c.text;
        }
    }
}

}  // namespace
}  // namespace ApprovalCore
