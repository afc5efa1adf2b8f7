#include "ApprovalCore/RemoteScriptText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ApprovalCore {
namespace {

using namespace RemoteScriptText;

const std::string echoHiText =
    "Quellit script v1\n"
    "shell: /bin/zsh\n"
    "folder: /tmp\n"
    "timeout: 120\n"
    "sha256: ab08508fdf5ca4da5c4995987bc41c56c048aaa5eeb046417ae4049b7d40286e\n"
    "bytes: 8\n"
    "lines: 1\n"
    "--- script ---\n"
    "echo hi\n";

const std::string zeroWidthSpace = "\xE2\x80\x8B";
const std::string noBreakSpace = "\xC2\xA0";
const std::string rightToLeftOverride = "\xE2\x80\xAE";

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The refusal of a result, or a refusal with the code "accepted" when there is none.
template <class Result>
Refusal refusalOf(const Result& result) {
    if (const auto* refusal = std::get_if<Refusal>(&result)) return *refusal;
    return Refusal("accepted", "");
}

// A text with the header lines of the echo hi request, one of them replaced.
std::string withHeaderLine(int number, const std::string& line) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (int i = 0; i < 8; ++i) {
        const auto feed = echoHiText.find('\n', start);
        lines.push_back(echoHiText.substr(start, feed - start));
        start = feed + 1;
    }
    lines[number - 1] = line;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text + echoHiText.substr(start);
}

TEST(RemoteScriptTextFormTest, BuildAndParseAgreeOnThePinnedText) {
    const Fields fields{"/bin/zsh", "/tmp", 120, "echo hi\n"};
    EXPECT_EQ(build(fields), echoHiText);
    EXPECT_EQ(canonicalText("/bin/zsh", "/tmp", std::nullopt, "echo hi\n"), Built(echoHiText));
    const Parsed expected{fields, "ab08508fdf5ca4da5c4995987bc41c56c048aaa5eeb046417ae4049b7d40286e", 8, 1};
    EXPECT_EQ(parse(echoHiText), ParseResult(expected));

    // Without its final line feed the script is another request.
    const std::string bare = build({"/bin/zsh", "/tmp", 120, "echo hi"});
    EXPECT_NE(bare, echoHiText);
    const auto parsed = std::get<Parsed>(parse(bare));
    EXPECT_EQ(parsed.bytes, 7);
    EXPECT_EQ(parsed.lines, 1);
    EXPECT_EQ(parsed.sha256, "56a79f3b115448072387c2480044bfa2cf8f90e4f5fddd8c943b4e051b81f80b");
}

TEST(RemoteScriptTextFormTest, EveryAcceptedScriptRoundTrips) {
    const std::vector<Fields> cases = {
        {"/bin/bash", "/", 10, "a\n\n"},
        {"/bin/zsh", "/Users/me/code", 600, "cd x\n\tmake test # \xC3\xA9t\xC3\xA9\n"},
        {"/bin/zsh", "/" + std::string(1023, 'f'), 77, repeated("x", 400)},
        {"/bin/bash", "/opt", 120, repeated("echo 1\n", 200)},
        {"/bin/bash", "/opt", 120, repeated(repeated("\xE2\x82\xAC", 133) + "\n", 15)},  // 6000 bytes
    };
    for (const auto& fields : cases) {
        const auto checked = check(fields.shell, fields.cwd, fields.timeoutSec, fields.script);
        ASSERT_EQ(checked, Checked(fields)) << refusalOf(checked).why;
        const std::string text = build(fields);
        const auto parsed = parse(text);
        ASSERT_TRUE(std::holds_alternative<Parsed>(parsed)) << refusalOf(parsed).why;
        EXPECT_EQ(std::get<Parsed>(parsed).fields, fields);
        EXPECT_EQ(std::get<Parsed>(parsed).bytes, static_cast<std::int64_t>(fields.script.size()));
        EXPECT_EQ(build(std::get<Parsed>(parsed).fields), text);
    }
}

TEST(RemoteScriptTextFormTest, LinesAreCountedAsTheCardShowsThem) {
    const std::vector<std::pair<std::string, std::vector<std::u32string>>> cases = {
        {"", {U""}},
        {"\n", {U""}},
        {"echo hi", {U"echo hi"}},
        {"echo hi\n", {U"echo hi"}},
        {"a\n\n", {U"a", U""}},
        {"a\nb\n\n\n", {U"a", U"b", U"", U""}},
        {"\xC3\xA9\tx\ny", {U"\u00E9\tx", U"y"}},
    };
    for (const auto& [script, lines] : cases) EXPECT_EQ(scriptLines(script), lines) << script;
}

struct CheckCase {
    std::string name;
    std::string shell = "/bin/zsh";
    std::string cwd = "/tmp";
    std::optional<std::int64_t> timeoutSec;
    std::string script = "echo hi\n";
    std::string code;
    std::string why;
    std::optional<std::int64_t> line = std::nullopt;
};

TEST(RemoteScriptTextFormTest, CheckRefusesInItsOrder) {
    const std::string notReal = "the folder must be written as its real path (no //, . or ..)";
    const std::vector<CheckCase> cases = {
        {"sh", "/bin/sh", "/tmp", {}, "echo", "shell", "the shell must be /bin/zsh or /bin/bash"},
        {"trailing space", "/bin/zsh ", "relative", {}, "", "shell", "the shell must be /bin/zsh or /bin/bash"},
        {"no folder", "/bin/zsh", "", {}, "", "folder", "the folder is missing"},
        {"bidi folder", "/bin/zsh", "/a" + rightToLeftOverride, {}, "echo", "folder",
         "the folder holds a character that reverses how text is drawn"},
        {"space first", "/bin/zsh", "rel" + noBreakSpace, {}, "echo", "folder",
         "the folder holds a space that is not a plain space"},
        {"tab folder", "/bin/zsh", "/a\tb", {}, "echo", "folder", "the folder holds a line break or tab"},
        {"line feed folder", "/bin/zsh", "/a\nb", {}, "echo", "folder", "the folder holds a line break or tab"},
        {"cr folder", "/bin/zsh", "/a\rb", {}, "echo", "folder", "the folder holds a carriage return (\\r)"},
        {"relative", "/bin/zsh", "relative/path", {}, "echo", "folder", "the folder must be an absolute path"},
        {"long folder", "/bin/zsh", "/" + std::string(1024, 'f'), {}, "echo", "folder",
         "the folder is longer than 1024 bytes"},
        {"ends with slash", "/bin/zsh", "/a/b/", {}, "echo", "folder", "the folder must not end with /"},
        {"double slash", "/bin/zsh", "/a//b", {}, "echo", "folder", notReal},
        {"dot", "/bin/zsh", "/a/./b", {}, "echo", "folder", notReal},
        {"dot dot", "/bin/zsh", "/a/../b", {}, "echo", "folder", notReal},
        {"last dot dot", "/bin/zsh", "/a/..", {}, "echo", "folder", notReal},
        {"nine seconds", "/bin/zsh", "/tmp", 9, "", "timeout",
         "the time limit must be a whole number of seconds from 10 to 600"},
        {"601 seconds", "/bin/zsh", "/tmp", 601, "", "timeout",
         "the time limit must be a whole number of seconds from 10 to 600"},
        {"blank", "/bin/zsh", "/tmp", 10, " \t\n \n", "empty",
         "the script is empty (only spaces, tabs or line breaks)"},
        {"nothing", "/bin/zsh", "/tmp", 600, "", "empty", "the script is empty (only spaces, tabs or line breaks)"},
        {"too big", "/bin/zsh", "/tmp", {}, std::string(6001, 'x'), "too-big", "the script is larger than 6000 bytes"},
        {"too many lines", "/bin/zsh", "/tmp", {}, repeated("a\n", 201), "too-many-lines",
         "the script has more than 200 lines"},
        {"lone carriage return", "/bin/zsh", "/tmp", {}, "\r", "carriage-return",
         "line 1 holds a carriage return (\\r)", 1},
        {"nul", "/bin/zsh", "/tmp", {}, std::string("ok\na\0b", 6), "nul", "line 2 holds a NUL byte", 2},
        {"control", "/bin/zsh", "/tmp", {}, "a\nb\nc\x1B", "control", "line 3 holds a control character", 3},
        {"bidi", "/bin/zsh", "/tmp", {}, "x" + rightToLeftOverride, "bidi",
         "line 1 holds a character that reverses how text is drawn", 1},
        {"odd space", "/bin/zsh", "/tmp", {}, "echo" + noBreakSpace + "hi", "odd-space",
         "line 1 holds a space that is not a plain space", 1},
        {"invisible before long", "/bin/zsh", "/tmp", {},
         "ok\n" + std::string(449, 'x') + zeroWidthSpace + std::string(50, 'x'), "invisible",
         "line 2 holds a character that may not show on screen", 2},
        {"line too long", "/bin/zsh", "/tmp", {}, "ok\n\n" + std::string(401, 'x') + "\n", "line-too-long",
         "line 3 is longer than 400 characters", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(check(c.shell, c.cwd, c.timeoutSec, c.script)), Refusal(c.code, c.why, c.line)) << c.name;
        EXPECT_EQ(refusalOf(canonicalText(c.shell, c.cwd, c.timeoutSec, c.script)), Refusal(c.code, c.why, c.line))
            << c.name;
    }
}

TEST(RemoteScriptTextFormTest, CheckAcceptsTheLimitsThemselves) {
    EXPECT_EQ(std::get<Fields>(check("/bin/zsh", "/tmp", std::nullopt, "ls")).timeoutSec, 120);
    EXPECT_EQ(std::get<Fields>(check("/bin/zsh", "/tmp", 10, "ls")).timeoutSec, 10);
    EXPECT_EQ(std::get<Fields>(check("/bin/zsh", "/tmp", 600, "ls")).timeoutSec, 600);
    const std::string sixThousandBytes = repeated(std::string(99, 'x') + "\n", 60);
    EXPECT_TRUE(std::holds_alternative<Fields>(check("/bin/bash", "/tmp", 120, sixThousandBytes)));
    EXPECT_TRUE(std::holds_alternative<Fields>(check("/bin/bash", "/tmp", 120, "a\tb")));
    EXPECT_NO_THROW(checkFolder("/"));
    EXPECT_NO_THROW(checkFolder("/" + std::string(1023, 'f')));
    EXPECT_THROW(checkFolder("/" + std::string(1024, 'f')), Refusal);
}

struct ParseCase {
    std::string name;
    std::string text;
    std::string code;
    std::string why;
    std::optional<std::int64_t> line = std::nullopt;
};

TEST(RemoteScriptTextFormTest, ParseRefusesInItsOrder) {
    const std::string bad = build({"/bin/zsh", "/tmp", 120, "echo \r"});
    const std::string header = bad.substr(0, bad.rfind("--- script ---\n") + 15);
    std::string crlf;
    for (const char c : echoHiText) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<ParseCase> cases = {
        {"8001 units", std::string(8001, 'x'), "too-long", "the text is longer than 8000 characters"},
        {"8001 with header", echoHiText + std::string(8001 - echoHiText.size(), 'x'), "too-long",
         "the text is longer than 8000 characters"},
        {"8000 units goes on", std::string(8000, 'x'), "header", "the header is incomplete"},
        {"seven line feeds", echoHiText.substr(0, echoHiText.find("--- script")) + "--- script ---", "header",
         "the header is incomplete"},
        {"title", withHeaderLine(1, "Quellit script v2"), "header", "the first line must be \"Quellit script v1\""},
        {"crlf", crlf, "header", "the first line must be \"Quellit script v1\""},
        {"separator", withHeaderLine(8, "--- script"), "header", "the eighth line must be \"--- script ---\""},
        {"shell key", withHeaderLine(2, "shell:/bin/zsh"), "header", "line 2 must start with \"shell: \""},
        {"folder key", withHeaderLine(3, "Folder: /tmp"), "header", "line 3 must start with \"folder: \""},
        {"timeout key", withHeaderLine(4, "timeout:120"), "header", "line 4 must start with \"timeout: \""},
        {"sha key", withHeaderLine(5, ""), "header", "line 5 must start with \"sha256: \""},
        {"bytes key", withHeaderLine(6, "byte: 8"), "header", "line 6 must start with \"bytes: \""},
        {"lines key", withHeaderLine(7, "lines 1"), "header", "line 7 must start with \"lines: \""},
        {"timeout zero", withHeaderLine(4, "timeout: 0"), "header", "the time limit is not written as a plain number"},
        {"timeout leading zero", withHeaderLine(4, "timeout: 0120"), "header",
         "the time limit is not written as a plain number"},
        {"timeout 010", withHeaderLine(4, "timeout: 010"), "header", "the time limit is not written as a plain number"},
        {"timeout 1000", withHeaderLine(4, "timeout: 1000"), "header",
         "the time limit is not written as a plain number"},
        {"timeout empty", withHeaderLine(4, "timeout: "), "header", "the time limit is not written as a plain number"},
        {"timeout signed", withHeaderLine(4, "timeout: +12"), "header",
         "the time limit is not written as a plain number"},
        {"upper-case sha",
         withHeaderLine(5, "sha256: AB08508FDF5CA4DA5C4995987BC41C56C048AAA5EEB046417AE4049B7D40286E"),
         "header", "the sha256 is not 64 lowercase hex digits"},
        {"short sha", withHeaderLine(5, "sha256: ab08"), "header", "the sha256 is not 64 lowercase hex digits"},
        {"bytes leading zero", withHeaderLine(6, "bytes: 08"), "header",
         "the byte count is not written as a plain number"},
        {"bytes seven digits", withHeaderLine(6, "bytes: 1000000"), "header",
         "the byte count is not written as a plain number"},
        {"lines leading zero", withHeaderLine(7, "lines: 01"), "header",
         "the line count is not written as a plain number"},
        {"lines six digits", withHeaderLine(7, "lines: 100000"), "header",
         "the line count is not written as a plain number"},
        {"sh", withHeaderLine(2, "shell: /bin/sh"), "shell", "the shell must be /bin/zsh or /bin/bash"},
        {"shell trailing space", withHeaderLine(2, "shell: /bin/zsh "), "shell",
         "the shell must be /bin/zsh or /bin/bash"},
        {"folder", withHeaderLine(3, "folder: /tmp/"), "folder", "the folder must not end with /"},
        {"timeout 5", withHeaderLine(4, "timeout: 5"), "timeout",
         "the time limit must be a whole number of seconds from 10 to 600"},
        {"script refused", bad, "carriage-return", "line 1 holds a carriage return (\\r)", 1},
        {"no script", header, "empty", "the script is empty (only spaces, tabs or line breaks)"},
        {"wrong sha", withHeaderLine(5, "sha256: " + std::string(64, '0')), "sha256-mismatch",
         "the sha256 does not match the script"},
        {"wrong bytes", withHeaderLine(6, "bytes: 7"), "bytes-mismatch", "the byte count does not match the script"},
        {"wrong lines", withHeaderLine(7, "lines: 2"), "lines-mismatch", "the line count does not match the script"},
        {"lines zero", withHeaderLine(7, "lines: 0"), "lines-mismatch", "the line count does not match the script"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(parse(c.text)), Refusal(c.code, c.why, c.line)) << c.name;
    }
}

TEST(RemoteScriptTextFormTest, RefusalCarriesItsWhyAsTheError) {
    try {
        checkFolder("/a/./b");
        FAIL() << "a folder with . passed";
    } catch (const Refusal& refusal) {
        EXPECT_EQ(refusal, Refusal("folder", "the folder must be written as its real path (no //, . or ..)"));
        EXPECT_STREQ(refusal.what(), "the folder must be written as its real path (no //, . or ..)");
    }
    EXPECT_NE(Refusal("nul", "line 1 holds a NUL byte", 1), Refusal("nul", "line 1 holds a NUL byte"));
}

}  // namespace
}  // namespace ApprovalCore
