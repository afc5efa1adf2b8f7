#include "ApprovalCore/RemoteRuleCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using namespace RemoteRuleCheck;

const std::string globalFile = "~/.claude/settings.json";

TEST(RemoteRuleCheckTest, ShapeOfRulesAndFiles) {
    EXPECT_EQ(textProblem(std::string(400, 'x')), std::nullopt);
    EXPECT_EQ(textProblem(std::string(400, 'x') + "\t"), "the rule is longer than 400 characters");
    EXPECT_EQ(textProblem(""), "the rule is empty");
    EXPECT_EQ(textProblem(" Bash(ls)"), "the rule starts or ends with a space");
    EXPECT_EQ(textProblem("Bash(ls)\n"),
              "the rule has characters other than plain printable text (line breaks, tabs, invisible or look-alike "
              "characters)");

    const std::string onlySettings = "only settings.json can change (never settings.local.json or another file)";
    const std::vector<std::pair<std::string, std::optional<std::string>>> files = {
        {globalFile, std::nullopt},
        {"/home/a/p/.claude/settings.json", std::nullopt},
        {"~/project/.claude/settings.json", "the file must be ~/.claude/settings.json or a project's .claude/settings.json"},
        {"/Users/a/p/.claude/settings.local.json", onlySettings},
        {"/Users/a/p/.claude/other.json", onlySettings},
        {"/Users/a/p//.claude/settings.json", "the file path is not a plain path"},
        {"/Users/a/../b/.claude/settings.json", "the file path is not a plain path"},
        {"", "the file name has characters other than plain printable text"},
    };
    for (const auto& [file, problem] : files) EXPECT_EQ(fileShapeProblem(file), problem) << file;
}

TEST(RemoteRuleCheckTest, PermissionParts) {
    EXPECT_EQ(permissionParts("Bash()"), std::make_pair(std::string("Bash"), std::optional<std::string>("")));
    EXPECT_EQ(permissionParts("WebSearch"), std::make_pair(std::string("WebSearch"), std::optional<std::string>()));
    EXPECT_EQ(permissionParts("Bash(a(b))"), std::make_pair(std::string("Bash"), std::optional<std::string>("a(b)")));
    EXPECT_EQ(permissionParts("Bash(ls) x"), std::nullopt);
    EXPECT_EQ(permissionParts("1Bash"), std::nullopt);
}

TEST(RemoteRuleCheckTest, Refusals) {
    struct Case {
        std::string section;
        std::string rule;
        std::optional<std::string> reason;
    };
    const std::string p = "permissions.allow";
    const std::string a = "autoMode.allow";
    const auto own = [](const std::string& path) {
        return "it reaches Claude's or Quellit's own files (its path can cover \"" + path + "\")";
    };
    const std::vector<Case> cases = {
        {p, "Bash(cat ~/.claude/settings.json)",
         "it would let Claude change its own rules, approvals or Quellit (it mentions \".claude\")"},
        {p, "Read(~/.local/share/Ostrel/tasks.json)",
         "it would let Claude change its own rules, approvals or Quellit (it mentions \".local/share/ostrel\")"},
        {"permissions.deny", "Bash(ls)", "only autoMode.allow or permissions.allow can get a rule"},
        {p, "Bash(*)", "\"Bash(*)\" allows that whole tool, for everything"},
        {p, "Bash( ** )", "\"Bash( ** )\" allows that whole tool, for everything"},
        {p, "Read(~/**)", "\"Read(~/**)\" allows that whole tool, for everything"},
        {p, "mcp__github", "\"mcp__github\" allows every tool of that connector"},
        {p, "mcp__github__*", "\"mcp__github__*\" allows every tool of that connector"},
        {p, "mcp__github__create_*", "\"mcp__github__create_*\" has a wildcard: name the one tool"},
        {p, "mcp__github__create_issue", std::nullopt},
        {p, "Bash(* --version)", "\"Bash(* --version)\" allows any program (a wildcard stands where the program's name goes)"},
        {p, "Bash(npm *)", std::nullopt},
        {p, "Read(~/Library/**)", own("~/library/application support/ostrel/")},
        {p, "Edit(/Users/a/Library/LaunchAgents/app.quellit.helper.plist)", own("~/library/launchagents/app.quellit")},
        {p, "Read(/tmp/notes.txt)", std::nullopt},
        // The Linux places of the product and of Claude.
        {p, "Read(~/.local/**)", own("~/.local/share/ostrel/")},
        {p, "Edit(/home/a/.local/bin/ostrelagent)", own("~/.local/bin/ostrel")},
        {p, "Edit(/root/.local/bin/browserhost)", own("~/.local/bin/browserhost")},
        {p, "Edit(~/.local/bin/quellitjobs)", own("~/.local/bin/quellit")},
        {p, "Read(~/.local/bin/git)", std::nullopt},
        {p, "Read(.config/*)", own("~/.config/ostrel/")},
        {a, "Claude may tidy files in ~/Library when asked",
         "it reaches Claude's or Quellit's own files (the path \"~/Library\" can cover "
         "\"~/library/application support/ostrel/\")"},
        {a, "Claude may tidy files in ~/.local when asked",
         "it reaches Claude's or Quellit's own files (the path \"~/.local\" can cover \"~/.local/share/ostrel/\")"},
        {a, "Claude may delete old files in /tmp when asked", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.section, c.rule, globalFile), c.reason) << c.rule;
    EXPECT_EQ(refusal(p, "Bash(ls)", "/p/.claude/settings.local.json"),
              "only settings.json can change (never settings.local.json or another file)");
}

TEST(RemoteRuleCheckTest, Helpers) {
    EXPECT_EQ(pathTokens("read ~/a/b. and `/tmp/x`, then ~/a/b: again (=/c)"),
              (std::vector<std::string>{"~/a/b", "/tmp/x", "/c"}));
    EXPECT_TRUE(hasWord("please rm -rf", "rm"));
    EXPECT_FALSE(hasWord("perform it", "rm"));
    EXPECT_TRUE(hasWord("x-rm-y", "rm"));
    EXPECT_FALSE(hasWord("rm_x", "rm"));
    EXPECT_EQ(backticked("run ` npm test ` or ` ` then `ls`"), (std::vector<std::string>{"npm test", "ls"}));
    EXPECT_EQ(programOf("  /usr/bin/git:status"), "git");
    EXPECT_EQ(programOf(""), "");
    EXPECT_EQ(folderOf("~/projects/**"), "~/projects");
    EXPECT_EQ(folderOf("src/*"), "src");
    EXPECT_EQ(folderOf("src/"), "src");
}

}  // namespace
}  // namespace ApprovalCore
