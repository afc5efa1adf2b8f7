#include "ApprovalCore/RemoteResultLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

RemoteLogLine scriptLine(const std::string& result) {
    RemoteLogLine line;
    line.result = result;
    line.at = "2025-03-04T09:00:00.000Z";
    line.kind = "script";
    return line;
}

RemoteLogLine ruleLine(const std::string& result) {
    RemoteLogLine line;
    line.result = result;
    line.at = "2025-03-04T09:00:00.000Z";
    line.file = "~/.claude/settings.json";
    line.section = "permissions.allow";
    line.rule = "Bash(npm test)";
    return line;
}

TEST(RemoteResultLineTest, TextAndShortLineByResult) {
    struct Case {
        const char* name;
        RemoteLogLine line;
        std::string text;
        std::string shortLine;
    };
    auto ran = scriptLine("ran");
    ran.exit = 0;
    ran.durationMs = 1500;
    ran.output = "ok\n";
    auto failed = scriptLine("failed");
    auto timeout = scriptLine("timeout");
    timeout.output = "";
    auto stopped = scriptLine("stopped");
    stopped.output = "a ```` b";
    auto refused = scriptLine("refused");
    refused.why = "it names Quellit's own files";
    auto noSection = ruleLine("applied");
    noSection.section.reset();
    auto ruleRefused = ruleLine("refused");
    const std::vector<Case> cases = {
        {"ran", ran, "Ran the script you signed, once (exit 0, 2 s). Output (secrets hidden, end kept):\n```\nok\n```",
         "Script finished: exit 0 in 2 s"},
        {"failed bare", failed, "Ran the script you signed, once (exit ?, ? s). Output (secrets hidden, end kept):\n(no output)",
         "Script failed: exit ? in ? s"},
        {"ran without exit", scriptLine("ran"),
         "Ran the script you signed, once (exit ?, ? s). Output (secrets hidden, end kept):\n(no output)",
         "Script finished: exit 0 in ? s"},
        {"running", scriptLine("running"), "Running the script you signed on this Mac.", "Script running"},
        {"timeout with empty output", timeout, "Script stopped at the time limit; it may have done part of its work.",
         "Script stopped at the time limit"},
        {"stopped with backquotes", stopped,
         "Script stopped by you; it may have done part of its work.\n`````\na ```` b\n`````", "Script stopped by you"},
        {"interrupted", scriptLine("interrupted"),
         "Script interrupted: Quellit stopped before it saw the script end. It may have run in part and won't run again.",
         "Script interrupted"},
        {"refused with why", refused, "Script not run: it names Quellit's own files. Nothing ran.", "Script not run"},
        {"expired without why", scriptLine("expired"), "Script not run: Quellit refused it. Nothing ran.", "Script not run"},
        {"rule applied", ruleLine("applied"),
         "Rule added to ~/.claude/settings.json › permissions.allow: Bash(npm test). Applies to new Claude sessions.",
         "Rule added to ~/.claude/settings.json"},
        {"rule applied without section", noSection,
         "Rule added to ~/.claude/settings.json › : Bash(npm test). Applies to new Claude sessions.",
         "Rule added to ~/.claude/settings.json"},
        {"rule undone", ruleLine("undone"), "Undone: the rule Bash(npm test) is no longer in ~/.claude/settings.json.",
         "Rule removed"},
        {"rule refused", ruleRefused, "Rule not added: Quellit refused it. Nothing changed.", "Rule not added"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoteResultLine::text(c.line), c.text);
        EXPECT_EQ(RemoteResultLine::short_(c.line), c.shortLine);
    }
}

TEST(RemoteResultLineTest, PostedOutputKeepsItsEnd) {
    auto line = scriptLine("ran");
    line.exit = 1;
    line.durationMs = 61000;
    line.output = std::string(4000, 'x') + "END";
    const std::string text = RemoteResultLine::text(line);
    EXPECT_EQ(text, "Ran the script you signed, once (exit 1, 1 min 1 s). Output (secrets hidden, end kept):\n```\n" +
                        std::string(2997, 'x') + "END\n```");
}

TEST(RemoteResultLineTest, KeepEndStartsAtAWholeCharacter) {
    // 3002 bytes whose 3000th byte from the end is the second byte of "é".
    const std::string text = "a" + std::string("é") + std::string(2999, 'b');
    ASSERT_EQ(text.size(), 3002u);
    EXPECT_EQ(RemoteResultLine::keepEnd(text, 3000), std::string(2999, 'b'));
    EXPECT_EQ(RemoteResultLine::keepEnd(text, 3001), "é" + std::string(2999, 'b'));
    EXPECT_EQ(RemoteResultLine::keepEnd("short", 3000), "short");
}

TEST(RemoteResultLineTest, FenceAndDuration) {
    EXPECT_EQ(RemoteResultLine::fenced("x"), "```\nx\n```");
    EXPECT_EQ(RemoteResultLine::fenced("a ```` b\n"), "`````\na ```` b\n`````");
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
        {std::nullopt, "? s"}, {0, "0 s"}, {59499, "59 s"}, {59500, "1 min"},
        {61000, "1 min 1 s"}, {3600000, "60 min"}, {1500, "2 s"}};
    for (const auto& [ms, words] : cases) EXPECT_EQ(RemoteResultLine::duration(ms), words);
}

TEST(RemoteResultLineTest, GenuineFindsTheNewestMatchingLine) {
    auto older = scriptLine("ran");
    older.exit = 1;
    auto newer = scriptLine("ran");
    newer.exit = 2;
    const std::vector<RemoteLogLine> log = {older, scriptLine("running"), newer};
    const RemoteLineRef ref{"req-1", "ran", "2025-03-04T09:00:00.000Z"};
    EXPECT_EQ(RemoteResultLine::genuine("quellit", ref, log), newer);
    EXPECT_EQ(RemoteResultLine::genuine("Quellit", ref, log), std::nullopt);
    EXPECT_EQ(RemoteResultLine::genuine("quellit", std::nullopt, log), std::nullopt);
    EXPECT_EQ(RemoteResultLine::genuine("quellit", ref, {}), std::nullopt);
    EXPECT_EQ(RemoteResultLine::genuine("quellit", RemoteLineRef{"req-1", "ran", "2025-03-04T09:00:01.000Z"}, log),
              std::nullopt);
    EXPECT_EQ(RemoteResultLine::genuine("quellit", RemoteLineRef{"other", "running", "2025-03-04T09:00:00.000Z"}, log),
              scriptLine("running"));
}

TEST(RemoteResultLineTest, LineRefRoundTripAndStrictKeys) {
    const RemoteLineRef ref{"req-1", "ran", "2025-03-04T09:00:00.000Z"};
    EXPECT_EQ(ref.toJson(), platform::Json({{"id", "req-1"}, {"result", "ran"}, {"at", "2025-03-04T09:00:00.000Z"}}));
    EXPECT_EQ(RemoteLineRef::fromJson(ref.toJson()), ref);
    auto extra = ref.toJson();
    extra["more"] = 1;
    EXPECT_EQ(RemoteLineRef::fromJson(extra), ref);
    for (const char* key : {"id", "result", "at"}) {
        auto missing = ref.toJson();
        missing.erase(key);
        EXPECT_EQ(RemoteLineRef::fromJson(missing), std::nullopt) << key;
        auto wrong = ref.toJson();
        wrong[key] = 5;
        EXPECT_EQ(RemoteLineRef::fromJson(wrong), std::nullopt) << key;
    }
    EXPECT_EQ(RemoteResultLine::sender, "quellit");
    EXPECT_EQ(RemoteResultLine::name, "Quellit");
}

}  // namespace
}  // namespace ApprovalCore
