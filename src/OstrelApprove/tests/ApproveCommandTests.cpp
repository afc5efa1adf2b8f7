// The helpers every command shares: reading the action, the flags, the approval pair and the
// usage text's layout.
#include "OstrelApprove/ApproveCommand.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using OstrelApprove::actionArg;
using OstrelApprove::flagValue;
using OstrelApprove::gatedAction;
using OstrelApprove::joinsUnambiguously;
using OstrelApprove::withoutApproval;
using Args = std::vector<std::string>;

TEST(ApproveCommandActionArg, TakesTheActionExactlyAsPassed) {
    TestSupport::TempDir dir;
    const auto file = dir / "action.txt";
    TestSupport::writeText(file, "deploy\n");
    const std::string path = file.string();

    struct Case {
        const char* name;
        Args args;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first of two actions wins", {"verify", "x", "--action", "one", "--action", "two"}, "one"},
        {"an empty action is an action", {"verify", "x", "--action", ""}, ""},
        {"a value starting with -- is kept", {"verify", "x", "--action", "--require-touch"}, "--require-touch"},
        {"the file keeps its line feed", {"verify", "x", "--action-file", path}, "deploy\n"},
        {"--action wins over --action-file", {"verify", "x", "--action-file", path, "--action", "a"}, "a"},
        {"--action last falls through to the file", {"verify", "x", "--action-file", path, "--action"}, "deploy\n"},
        {"--action last and no file gives none", {"verify", "x", "--action"}, std::nullopt},
        {"an unreadable file gives none", {"verify", "x", "--action-file", (dir / "missing").string()}, std::nullopt},
        {"--action-file last gives none", {"verify", "x", "--action-file"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(actionArg(c.args), c.expected) << c.name;
}

TEST(ApproveCommandActionArg, RefusesAFileThatIsNotUTF8) {
    TestSupport::TempDir dir;
    TestSupport::writeText(dir / "bad", std::string("ab\xff\xfe", 4));
    EXPECT_EQ(actionArg({"hash", "--action-file", (dir / "bad").string()}), std::nullopt);
}

TEST(ApproveCommandFlags, ValueIsTheNextElementUnlessItIsAFlag) {
    EXPECT_EQ(flagValue({"verify", "--order", "m1", "--topic", "t1"}, "--order"), "m1");
    EXPECT_EQ(flagValue({"verify", "--order", "--topic", "t1"}, "--order"), std::nullopt);
    EXPECT_EQ(flagValue({"verify", "--order"}, "--order"), std::nullopt);
    // Only the first occurrence counts.
    EXPECT_EQ(flagValue({"verify", "--order", "--x", "--order", "m2"}, "--order"), std::nullopt);
}

TEST(ApproveCommandApprovalPair, IsTakenOutWhereverItStands) {
    EXPECT_EQ(withoutApproval({"work-allow", "--approval", "r1", "remove", "/a"}), (Args{"work-allow", "remove", "/a"}));
    EXPECT_EQ(withoutApproval({"remove", "d", "--approval", "r1", "--approval", "r2"}),
              (Args{"remove", "d", "--approval", "r2"}));
    EXPECT_EQ(withoutApproval({"remove", "d", "--approval"}), (Args{"remove", "d", "--approval"}));
    EXPECT_EQ(gatedAction({"enroll", "--work-mode", "--approval", "r1"}), "ostrel-approve enroll --work-mode");
    EXPECT_EQ(gatedAction({"work-policy", "--approval", "r1", "merge-repo", "add", "a/b"}),
              "ostrel-approve work-policy merge-repo add a/b");
}

TEST(ApproveCommandApprovalPair, WordsWithBlanksOrControlsCannotBeJoined) {
    EXPECT_TRUE(joinsUnambiguously({"work-allow", "add", "~/bin/run.sh", "--approval", "r1"}));
    for (const std::string& word : std::vector<std::string>{"a b", "a\tb", "a\nb", "a\x1b[2Kb", "a\u00a0b"}) {
        EXPECT_FALSE(joinsUnambiguously({"work-allow", "remove", word})) << word;
    }
}

TEST(ApproveCommandUsage, HasThirteenLinesWithTheContinuationBarsAligned) {
    const std::string usage = OstrelApprove::usageText();
    ASSERT_NE(usage.back(), '\n');
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(usage.substr(start, end - start));
    }
    lines.push_back(usage.substr(start));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].rfind("usage: ostrel-approve verify <id> --action", 0), 0u);
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 10}) EXPECT_EQ(lines[i].rfind("       ostrel-approve ", 0), 0u) << i;
    EXPECT_EQ(lines[9].find('|'), lines[8].find("list") - 1);
    EXPECT_EQ(lines[11].find('|'), lines[10].find("show") - 1);
    EXPECT_EQ(lines[12].find('|'), lines[10].find("show") - 1);
    EXPECT_EQ(lines[9].find_first_not_of(' '), lines[9].find('|'));
    EXPECT_EQ(lines[12], std::string(33, ' ') +
                             "| ai-chat-site <add|remove> <chatgpt.com|claude.ai|gemini.google.com|perplexity.ai> "
                             "--approval <id>");
    EXPECT_EQ(lines[2], "       ostrel-approve enroll [--approval <id>]");
    EXPECT_EQ(lines[5], "       ostrel-approve remove <deviceId> [--approval <id>]");
}

}  // namespace
