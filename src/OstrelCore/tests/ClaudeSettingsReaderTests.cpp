#include "OstrelCore/ClaudeSettingsReader.h"
#include "OstrelCore/ClaudeSettingsLocations.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace OstrelCore {
namespace {

using State = ClaudeSettingsState;
namespace fs = std::filesystem;

TEST(ClaudeRuleKind, KeysLabelsAndPaths) {
    EXPECT_EQ(ClaudeRuleKinds::keys(ClaudeRuleKind::allow), (std::vector<std::string>{"permissions", "allow"}));
    EXPECT_EQ(ClaudeRuleKinds::arrowPath(ClaudeRuleKind::deny), "permissions → deny");
    EXPECT_EQ(ClaudeRuleKinds::arrowPath(ClaudeRuleKind::autoAllow), "autoMode → allow");
    EXPECT_EQ(ClaudeRuleKinds::fromRawValue("permissions.deny"), ClaudeRuleKind::deny);
    EXPECT_EQ(ClaudeRuleKinds::fromRawValue("Permissions.deny"), std::nullopt);
    EXPECT_EQ(ClaudeRuleKinds::label(ClaudeRuleKind::autoAllow), "Auto mode");
}

TEST(ClaudeRule, ToolLabelsIdAndMeta) {
    struct Case {
        std::string text;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"Bash(ls)", "command"}, {" Read (x)", "read"},    {"Glob", "read"},        {"LS", "read"},
        {"Grep(*)", "read"},     {"MultiEdit", "edit"},    {"NotebookEdit", "edit"}, {"Write(a)", "edit"},
        {"WebSearch", "web"},    {"WebFetch(domain:x)", "web"}, {"mcp__github__x", "connector"},
        {"Skill(x)", "skill"},   {"Skills", "skill"},      {"bash(ls)", "tool"},    {"Task", "tool"},
        {"(x)", "rule"},         {"", "rule"},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaudeRule::toolLabel(c.text), c.label) << c.text;
    const ClaudeRule allow{"Bash(ls)", ClaudeRuleKind::allow, 12};
    EXPECT_EQ(allow.id(), "permissions.allow:12:Bash(ls)");
    EXPECT_EQ(allow.meta(), "Allow · command");
    EXPECT_EQ((ClaudeRule{"Bash(rm)", ClaudeRuleKind::deny, 3}).meta(), "Deny · command");
    EXPECT_EQ((ClaudeRule{"Bash(rm)", ClaudeRuleKind::autoAllow, 3}).meta(), "Auto mode");
}

TEST(ClaudeSettingsReader, UnreadableTexts) {
    struct Case {
        const char* what;
        std::string text;
        State state;
    };
    const std::vector<Case> cases = {
        {"empty", "", State::unreadable("Ends too early.", 1)},
        {"comments only", "// a\n// b", State::unreadable("Ends too early.", 2)},
        {"array root", "[\n]", State::unreadable("It isn't a JSON object.", 1)},
        {"string root", "\n\"x\"", State::unreadable("It isn't a JSON object.", 1)},
        {"trailing comma", "{\"a\": [1,]}", State::unreadable("A comma before “]”.", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClaudeSettingsReader::parse(c.text), c.state);
    }
}

TEST(ClaudeSettingsReader, RulesInKindOrderWithTheirLines) {
    const std::string text =
        "{\n"
        "  \"permissions\": {\n"
        "    \"deny\": [\"Bash(rm)\"],\n"
        "    \"allow\": [\n"
        "      \"Bash(ls)\",\n"
        "      3,\n"
        "      \"Read\"\n"
        "    ]\n"
        "  },\n"
        "  \"autoMode\": {\"allow\": [\"Edit\"]}\n"
        "}\n";
    const auto state = ClaudeSettingsReader::parse(text);
    EXPECT_EQ(state, State::ok({{"Edit", ClaudeRuleKind::autoAllow, 10},
                                {"Bash(ls)", ClaudeRuleKind::allow, 5},
                                {"Read", ClaudeRuleKind::allow, 7},
                                {"Bash(rm)", ClaudeRuleKind::deny, 3}},
                               std::nullopt));
}

TEST(ClaudeSettingsReader, Warnings) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t rules;
        std::optional<std::string> warning;
    };
    const std::string breakWarning =
        "Line 3 has a line break inside quotes, so Claude Code can't read this file and ignores all of it. Join that "
        "rule onto one line.";
    const std::vector<Case> cases = {
        {"a break inside a rule", "{\"permissions\": {\"allow\": [\n\"Bash(a)\",\n\"Bash(b\nc)\",\n\"Read\"]}}", 3,
         breakWarning},
        {"a raw tab", "{\"permissions\": {\"allow\": [\n\n\"Bash(\tx)\"]}}", 1, breakWarning},
        {"a comment", "{\n// mine\n\"permissions\": {\"allow\": [\"Read\"]}}", 1,
         "This isn't strict JSON (a comment?), so Claude Code may ignore the file."},
        {"duplicate keys", R"({"permissions": {"allow": ["A", "B"]}, "permissions": {"allow": ["C"]}})", 1,
         std::nullopt},
        {"wrong shapes", R"({"permissions": {"allow": "Read", "deny": {}}, "autoMode": []})", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto state = ClaudeSettingsReader::parse(c.text);
        ASSERT_EQ(state.kind, State::Kind::ok);
        EXPECT_EQ(state.rules.size(), c.rules);
        EXPECT_EQ(state.warning, c.warning);
    }
    const auto broken = ClaudeSettingsReader::parse(cases[0].text);
    EXPECT_EQ(broken.rules[1], (ClaudeRule{"Bash(b\nc)", ClaudeRuleKind::allow, 3}));
    EXPECT_EQ(broken.rules[2].line, 5);
}

TEST(ClaudeSettingsReader, LoadFromDisk) {
    TestSupport::TempDir dir;
    EXPECT_EQ(ClaudeSettingsReader::load(dir / "none.json"), State::missing());
    TestSupport::writeText(dir / "bad.json", "{\"a\": \"\xff\"}");
    EXPECT_EQ(ClaudeSettingsReader::load(dir / "bad.json"), State::unreadable("It isn't UTF-8 text.", std::nullopt));
    TestSupport::writeText(dir / "good.json", "{\"permissions\": {\"allow\": [\"Read\"]}}");
    EXPECT_EQ(ClaudeSettingsReader::load(dir / "good.json").rules.size(), 1u);
    TestSupport::writeText(dir / "empty.json", "");
    EXPECT_EQ(ClaudeSettingsReader::load(dir / "empty.json"), State::unreadable("Ends too early.", 1));
    fs::create_directory(dir / "folder.json");
    EXPECT_EQ(ClaudeSettingsReader::load(dir / "folder.json"),
              State::unreadable("Quellit doesn't have access to it.", std::nullopt));
}

TEST(ClaudeSettingsLocations, CandidatesAndExisting) {
    TestSupport::TempDir dir;
    const ClaudeSettingsLocations locations{dir / "home", {dir / "work/app", dir / "other"}};
    const auto files = locations.candidates();
    using Scope = ClaudeSettingsFile::Scope;
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0], (ClaudeSettingsFile{dir / "home/.claude/settings.json", Scope::global, "Your Claude settings",
                                            "~/.claude/settings.json"}));
    EXPECT_EQ(files[1], (ClaudeSettingsFile{dir / "work/app/.claude/settings.json", Scope::project, "app project",
                                            "app/.claude/settings.json"}));
    EXPECT_EQ(files[2], (ClaudeSettingsFile{dir / "work/app/.claude/settings.local.json", Scope::local,
                                            "app, this Mac only", "app/.claude/settings.local.json"}));
    EXPECT_EQ(files[4].id(), (dir / "other/.claude/settings.local.json").string());
    fs::create_directories(dir / "other/.claude");
    TestSupport::writeText(dir / "other/.claude/settings.json", "{}");
    const auto present = locations.existing();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].name, "other project");
}

TEST(ClaudeSettingsLocations, ResolveAndShortPath) {
    const ClaudeSettingsLocations locations{"/home/p", {}};
    EXPECT_EQ(locations.resolve(" \t~/.claude/settings.json "), fs::path("/home/p/.claude/settings.json"));
    EXPECT_EQ(locations.resolve("/work/app/.claude/settings.local.json"),
              fs::path("/work/app/.claude/settings.local.json"));
    for (const std::string bad : {"/work/../etc/.claude/settings.json", "work/.claude/settings.json",
                                  "/work/app/.claude/other.json", "~/.claude/settings.json.bak", ""}) {
        EXPECT_EQ(locations.resolve(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(ClaudeSettingsLocations::shortPath("~/.claude/settings.json"), "~/.claude/settings.json");
    EXPECT_EQ(ClaudeSettingsLocations::shortPath(" /work/app/.claude/settings.json"), "app/.claude/settings.json");
    EXPECT_EQ(ClaudeSettingsLocations::shortPath("/work/app/conf/settings.local.json"),
              "app/.claude/settings.local.json");
}

TEST(ClaudeSettingsLocations, ProjectsFromConfig) {
    TestSupport::TempDir dir;
    const auto config = dir / "projects.json";
    struct Case {
        std::string text;
        std::vector<fs::path> projects;
    };
    const std::vector<Case> cases = {
        {R"({"projects": ["  /work/app\t", "relative/x", "~/home-project"]})", {"/work/app"}},
        {R"({"projects": ["/a", "/b"]})", {"/a", "/b"}},
        {R"({"projects": ["relative"]})", {}},
        {R"({"projects": ["/a", 5]})", {}},
        {R"({"other": ["/a"]})", {}},
        {R"(["/a"])", {}},
        {"not json", {}},
    };
    for (const auto& c : cases) {
        TestSupport::writeText(config, c.text);
        EXPECT_EQ(ClaudeSettingsLocations::projectsFromConfig(config), c.projects) << c.text;
    }
    EXPECT_TRUE(ClaudeSettingsLocations::projectsFromConfig(dir / "missing.json").empty());
}

}  // namespace
}  // namespace OstrelCore
