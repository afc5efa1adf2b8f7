#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemotePassText.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

const std::string example =
    "Quellit pass v1\n"
    "template: workbench@1\n"
    "title: Workbench for app\n"
    "topic: T7x2\n"
    "asked: M88q\n"
    "for: runs for topic T7x2\n"
    "subagents: no\n"
    "from: 2026-11-12T20:00:00Z\n"
    "until: 2026-11-13T04:00:00Z\n"
    "ends: task\n"
    "review: -\n"
    "params: repo=/home/ana/src/app; worktrees=/home/ana/src/app-wt\n"
    "home: /home/ana\n"
    "--- folders ---\n"
    "REPO=/home/ana/src/app\n"
    "WT=/home/ana/src/app-wt\n"
    "--- pins ---\n"
    "--- allows ---\n"
    "run git [-C DIR:REPO+WT/**] status [OPTS:git-status] [| FILTERS]\n"
    "write REPO/**\n"
    "write WT/**";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    return text.replace(at, from.size(), to);
}

std::string refusalOf(const std::string& text) {
    try {
        RemotePassText::parse(text);
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
        return error.sentence();
    }
    return "(accepted)";
}

TEST(RemotePassText, TheExampleParsesIntoItsFieldsAndWritesBackByteForByte) {
    const auto pass = RemotePassText::parse(example);
    EXPECT_EQ(pass.templateId, "workbench@1");
    EXPECT_EQ(pass.title, "Workbench for app");
    EXPECT_EQ(pass.topic, "T7x2");
    EXPECT_EQ(pass.asked, "M88q");
    EXPECT_EQ(pass.binding, RemotePassText::Binding::runs("T7x2"));
    EXPECT_FALSE(pass.subagents);
    EXPECT_EQ(pass.ends, RemotePassText::Ends::task);
    EXPECT_EQ(pass.review, "-");
    EXPECT_EQ(pass.params, (std::vector<RemotePassText::Param>{{"repo", "/home/ana/src/app"},
                                                                {"worktrees", "/home/ana/src/app-wt"}}));
    EXPECT_EQ(pass.home, "/home/ana");
    EXPECT_EQ(pass.folders, (std::vector<RemotePassText::Folder>{{"REPO", "/home/ana/src/app"},
                                                                  {"WT", "/home/ana/src/app-wt"}}));
    EXPECT_TRUE(pass.pins.empty());
    EXPECT_EQ(pass.allows, (std::vector<std::string>{"run git [-C DIR:REPO+WT/**] status [OPTS:git-status] [| FILTERS]",
                                                     "write REPO/**", "write WT/**"}));
    EXPECT_EQ(pass.text(), example);
    EXPECT_EQ(pass.fromDate(), TestSupport::at("2026-11-12T20:00:00.000Z"));
    EXPECT_EQ(pass.untilDate(), TestSupport::at("2026-11-13T04:00:00.000Z"));
}

TEST(RemotePassText, AcceptedOddFormsRoundTripAndReadAsWritten) {
    const std::string params = "repo=/home/ana/src/app; worktrees=/home/ana/src/app-wt";
    struct Case {
        std::string name;
        std::string text;
        std::function<void(const RemotePassText&)> expect;
    };
    const std::vector<Case> cases = {
        {"final line feed", example + "\n",
         [](const RemotePassText& p) {
             ASSERT_EQ(p.allows.size(), 4u);
             EXPECT_EQ(p.allows.back(), "");
         }},
        {"standing", replaced(example, "ends: task", "ends: standing"),
         [](const RemotePassText& p) { EXPECT_EQ(p.ends, RemotePassText::Ends::standing); }},
        {"no params", replaced(example, "params: " + params, "params: "),
         [](const RemotePassText& p) { EXPECT_TRUE(p.params.empty()); }},
        {"semicolon without space", replaced(example, params, "a=1;b=2"),
         [](const RemotePassText& p) {
             EXPECT_EQ(p.params, (std::vector<RemotePassText::Param>{{"a", "1;b=2"}}));
         }},
        {"equals in a value", replaced(example, params, "a=b=c"),
         [](const RemotePassText& p) { EXPECT_EQ(p.param("a"), "b=c"); }},
        {"empty folder path", replaced(example, "REPO=/home/ana/src/app\n", "REPO=\n"),
         [](const RemotePassText& p) { EXPECT_EQ(p.folder("REPO"), ""); }},
        {"pin cut at the last sha256", replaced(example, "--- pins ---\n", "--- pins ---\nx sha256=1 sha256=2\n"),
         [](const RemotePassText& p) {
             EXPECT_EQ(p.pins, (std::vector<RemotePassText::Pin>{{"x sha256=1", "2"}}));
         }},
        {"empty session id", replaced(example, "for: runs for topic T7x2", "for: session "),
         [](const RemotePassText& p) { EXPECT_EQ(p.binding, RemotePassText::Binding::session("")); }},
        {"subagents yes", replaced(example, "subagents: no", "subagents: yes"),
         [](const RemotePassText& p) { EXPECT_TRUE(p.subagents); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemotePassText pass;
        ASSERT_NO_THROW(pass = RemotePassText::parse(c.text)) << refusalOf(c.text);
        EXPECT_EQ(pass.text(), c.text);
        c.expect(pass);
    }
}

TEST(RemotePassText, TheLengthCapCountsCharactersAndComesFirst) {
    const std::string padded = example + "\nwrite " + std::string(4000 - example.size() - 7, 'x');
    ASSERT_EQ(padded.size(), 4000u);
    EXPECT_EQ(RemotePassText::parse(padded).text(), padded);
    const std::string longer = "the pass is longer than 4000 characters";
    EXPECT_EQ(refusalOf(padded + "x"), longer);
    EXPECT_EQ(refusalOf(padded + "\xC3\xA9"), longer);  // not ASCII, yet the length speaks first
    // Three bytes that make one character: characters are counted, not bytes.
    EXPECT_EQ(refusalOf(padded.substr(0, 3999) + "\xE2\x82\xAC"), "not a pass in its exact form");
}

TEST(RemotePassText, EveryRefusalHasItsSentence) {
    const std::string params = "repo=/home/ana/src/app; worktrees=/home/ana/src/app-wt";
    const std::string sixteenLines =
        replaced(example.substr(0, example.find("\nrun git")), "REPO=/home/ana/src/app\nWT=/home/ana/src/app-wt\n", "");
    struct Case {
        std::string text;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {replaced(example, "write REPO/**", "write\tREPO/**"), "not a pass in its exact form"},
        {replaced(example, "write REPO/**", "write REPO/**\r"), "not a pass in its exact form"},
        {replaced(example, "title: Workbench for app", "title: Workbench f\xC3\xBCr app"), "not a pass in its exact form"},
        {replaced(example, "asked: M88q", std::string("asked: M88q") + '\0'), "not a pass in its exact form"},
        {replaced(example, "Quellit pass v1", "Quellit pass v2"), "not a pass"},
        {replaced(example, "Quellit pass v1", "Quellit pass v1 "), "not a pass"},
        {replaced(example, "Quellit pass v1", "quellit pass v1"), "not a pass"},
        {sixteenLines, "the pass is incomplete"},
        {replaced(example, "for: runs for topic T7x2\nsubagents: no", "subagents: no\nfor: runs for topic T7x2"),
         "line \xE2\x80\x9C" "for\xE2\x80\x9D is missing"},
        {replaced(example, "until: ", "until:"), "line \xE2\x80\x9Cuntil\xE2\x80\x9D is missing"},
        {replaced(example, "template: ", "Template: "), "line \xE2\x80\x9Ctemplate\xE2\x80\x9D is missing"},
        {replaced(example, "home: /home/ana", "home:/home/ana"), "line \xE2\x80\x9Chome\xE2\x80\x9D is missing"},
        {replaced(example, "--- folders ---", "--- folder ---"), "the folders section is missing"},
        {replaced(example, "--- pins ---", "--- pin ---"), "the pins or allows section is missing"},
        {replaced(example, "--- allows ---", "--- allow ---"), "the pins or allows section is missing"},
        {replaced(example, "write WT/**", "--- write WT/**"), "the pins or allows section is missing"},
        {replaced(example, "REPO=/home/ana/src/app", "--- REPO=/home/ana/src/app"),
         "the pins or allows section is missing"},
        {replaced(replaced(example, "--- pins ---", "@P"), "--- allows ---\n", "--- allows ---\n--- pins ---\n"),
         "the pins or allows section is missing"},
        {replaced(example, "for: runs for topic T7x2", "for: topic T7x2"),
         "line \xE2\x80\x9C" "for\xE2\x80\x9D names neither a session nor a topic's runs"},
        {replaced(example, "for: runs for topic T7x2", "for: session"),
         "line \xE2\x80\x9C" "for\xE2\x80\x9D names neither a session nor a topic's runs"},
        {replaced(example, "subagents: no", "subagents: No"), "subagents must be yes or no"},
        {replaced(example, "subagents: no", "subagents: "), "subagents must be yes or no"},
        {replaced(example, "ends: task", "ends: days"), "ends must be task or hours"},
        {replaced(example, "ends: task", "ends: Task"), "ends must be task or hours"},
        {replaced(example, params, "a="), "the parameters are not name=value"},
        {replaced(example, params, "a=1; "), "the parameters are not name=value"},
        {replaced(example, params, "=1"), "the parameters are not name=value"},
        {replaced(example, params, "a"), "the parameters are not name=value"},
        {replaced(example, "REPO=/home/ana/src/app", "=/home/ana/src"), "a folder line is not NAME=/path"},
        {replaced(example, "REPO=/home/ana/src/app", "/home/ana/src"), "a folder line is not NAME=/path"},
        {replaced(example, "--- pins ---\n", "--- pins ---\n/x sha256\n"), "a pin line has no sha256"},
        {replaced(example, "--- pins ---\n", "--- pins ---\n/x sha256:" + std::string(64, 'a') + "\n"),
         "a pin line has no sha256"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(c.text), c.sentence) << c.text;
    }
}

TEST(RemotePassText, PassTimesAreExactlyTheWholeSecondUtcForm) {
    struct Case {
        std::string text;
        bool isTime;
    };
    const std::vector<Case> cases = {
        {"2026-11-12T20:00:00Z", true},      {"2024-02-29T23:59:59Z", true},
        {"2026-11-12T20:00:00.000Z", false}, {"2026-11-12T20:00:00+00:00", false},
        {"2026-11-12 20:00:00Z", false},     {"2026-11-12t20:00:00Z", false},
        {"2026-11-12T20:00:00z", false},     {"2026-02-30T10:00:00Z", false},
        {"2025-02-29T10:00:00Z", false},     {"2026-11-12T24:00:00Z", false},
        {"2026-11-12T20:00Z", false},        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePassText::date(c.text).has_value(), c.isTime) << c.text;
    }
    const auto time = TestSupport::at("2026-11-12T20:00:00.000Z");
    EXPECT_EQ(RemotePassText::date("2026-11-12T20:00:00Z"), time);
    EXPECT_EQ(RemotePassText::stamp(time), "2026-11-12T20:00:00Z");
    EXPECT_EQ(RemotePassText::stamp(TestSupport::at("2026-11-12T20:00:00.999Z")), "2026-11-12T20:00:00Z");
}

TEST(RemotePassText, FieldsSplitNpmPinsFromFilePins) {
    auto pass = RemotePassText::parse(example);
    pass.pins = {{"npm:test", "d1"}, {"/home/ana/x.mjs", "d2"}, {"/home/ana/x.mjs", "d3"}, {"npm:lint", "d4"}};
    pass.subagents = true;
    const PassFields fields = pass.fields();
    EXPECT_EQ(fields.npm, (std::map<std::string, std::string>{{"test", "d1"}, {"lint", "d4"}}));
    EXPECT_EQ(fields.pins, (std::map<std::string, std::string>{{"/home/ana/x.mjs", "d3"}}));  // the later one
    EXPECT_EQ(fields.home, "/home/ana");
    EXPECT_EQ(fields.topic, "T7x2");
    EXPECT_EQ(fields.asked, "M88q");
    EXPECT_EQ(fields.binding, pass.binding);
    EXPECT_TRUE(fields.subagents);
    EXPECT_EQ(fields.from, "2026-11-12T20:00:00Z");
    EXPECT_EQ(fields.until, "2026-11-13T04:00:00Z");
    EXPECT_EQ(fields.ends, RemotePassText::Ends::task);
    EXPECT_EQ(fields.review, "-");
    EXPECT_EQ(fields.templateId, "workbench@1");
    EXPECT_EQ(fields.params, pass.params);
}

TEST(RemotePassText, LookupsTakeTheFirstOfTwoEntries) {
    auto pass = RemotePassText::parse(example);
    pass.params = {{"a", "1"}, {"a", "2"}};
    pass.folders = {{"F", "/one"}, {"F", "/two"}};
    EXPECT_EQ(pass.param("a"), "1");
    EXPECT_EQ(pass.folder("F"), "/one");
    EXPECT_EQ(pass.param("b"), std::nullopt);
    EXPECT_EQ(pass.folder("G"), std::nullopt);
}

TEST(RemotePassText, EqualityIsEqualityOfCanonicalTexts) {
    const auto a = RemotePassText::parse(example);
    auto b = a;
    EXPECT_EQ(a, b);
    b.allows.push_back("");
    EXPECT_NE(a, b);
}

TEST(RemotePassText, RawWordsMakeOnlyTheirOwnCases) {
    EXPECT_EQ(passEndsFromString("task"), RemotePassText::Ends::task);
    EXPECT_EQ(passEndsFromString("hours"), RemotePassText::Ends::hours);
    EXPECT_EQ(passEndsFromString("standing"), RemotePassText::Ends::standing);
    EXPECT_EQ(passEndsFromString("Task"), std::nullopt);
    EXPECT_EQ(passEndsFromString("days"), std::nullopt);
    EXPECT_EQ(toString(RemotePassText::Ends::standing), "standing");
    EXPECT_EQ(RemotePassText::Binding::session("abc").line(), "session abc");
    EXPECT_EQ(RemotePassText::Binding::runs("T1").line(), "runs for topic T1");
}

}  // namespace
}  // namespace ApprovalCore
