#include "ApprovalCore/ApproverCommand.h"

#include "TestSupport/TestSupport.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ApproverCommand = ApprovalCore::ApproverCommand;
using platform::Json;

namespace {

// What a POSIX shell makes of one word.
std::string shellReads(const std::string& word) {
    const auto result = TestSupport::run({"/bin/sh", "-c", "printf '%s' " + word});
    EXPECT_EQ(result.exitCode, 0) << word;
    return result.output;
}

// An install prefix whose bin/ostrel-approve prints each argument it gets on a line.
std::filesystem::path prefixWithEchoingApprove(const std::filesystem::path& prefix) {
    std::filesystem::create_directories(prefix / "bin");
    const auto program = prefix / "bin" / "ostrel-approve";
    TestSupport::writeText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return prefix;
}

}  // namespace

TEST(ApproverCommand, ShellQuotedLeavesSafeWordsAndQuotesTheRest) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"/home/ada/.local/bin/ostrel-approve", "/home/ada/.local/bin/ostrel-approve"},
        {"a-Z_0.9+x:y@h%2,k=v", "a-Z_0.9+x:y@h%2,k=v"},
        {"/home/ada/My Apps", "'/home/ada/My Apps'"},
        {"Ada's", "'Ada'\\''s'"},
        {"", "''"},
        {"$HOME", "'$HOME'"},
        {"é", "'é'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApproverCommand::shellQuoted(c.text), c.quoted) << c.text;
}

TEST(ApproverCommand, ShellReadsEveryQuotedWordBackExactly) {
    const std::vector<std::string> texts = {
        "plain", "two words", "it's", "''", "a\"b", "$(touch x)", "`id`", "back\\slash", "*", "line\nbreak",
        "tab\there", "naïve ✓", "--flag", "semi;colon", "a'b'c", "~", "", "!bang"};
    for (const auto& text : texts) EXPECT_EQ(shellReads(ApproverCommand::shellQuoted(text)), text) << text;
}

TEST(ApproverCommand, PathJoinsTheProgramWithOneSlash) {
    EXPECT_EQ(ApproverCommand::path("/home/ada/.local"), "/home/ada/.local/bin/ostrel-approve");
    EXPECT_EQ(ApproverCommand::path("/home/ada/.local/"), "/home/ada/.local/bin/ostrel-approve");
    EXPECT_EQ(ApproverCommand::path("/"), "/bin/ostrel-approve");
}

TEST(ApproverCommand, CommandLeavesTheFixedArgumentTextAsGiven) {
    EXPECT_EQ(ApproverCommand::command("/home/ada/.local", "enroll"), "/home/ada/.local/bin/ostrel-approve enroll");
    EXPECT_EQ(ApproverCommand::command("/home/ada/My Apps/", "enroll --work-mode"),
              "'/home/ada/My Apps/bin/ostrel-approve' enroll --work-mode");
}

TEST(ApproverCommand, CommandOfWordsQuotesEachId) {
    EXPECT_EQ(ApproverCommand::command("/opt/q", std::vector<std::string>{"remove", "0123abcd"}),
              "/opt/q/bin/ostrel-approve remove 0123abcd");
    EXPECT_EQ(ApproverCommand::command("/opt/q", std::vector<std::string>{"remove", "x; rm -rf ~"}),
              "/opt/q/bin/ostrel-approve remove 'x; rm -rf ~'");
}

TEST(ApproverCommand, APastedCommandLineRunsTheProgramWithExactlyItsWords) {
    TestSupport::TempDir home;
    for (const std::string folder : {"prefix", "Ada's apps"}) {
        const auto prefix = prefixWithEchoingApprove(home / folder);
        const std::string hostileId = "req 1'; touch " + (home / "pwned").string() + "; '$(id)";
        const auto line = ApproverCommand::command(prefix.string(),
                                                   std::vector<std::string>{"enroll", "--work-mode", "--approval", hostileId});
        const auto result = TestSupport::run({"/bin/sh", "-c", line});
        EXPECT_EQ(result.exitCode, 0) << line;
        EXPECT_EQ(result.output, "[enroll]\n[--work-mode]\n[--approval]\n[" + hostileId + "]\n") << line;

        const auto fixed = TestSupport::run({"/bin/sh", "-c", ApproverCommand::command(prefix.string(), "enroll")});
        EXPECT_EQ(fixed.output, "[enroll]\n");
    }
    EXPECT_FALSE(std::filesystem::exists(home / "pwned"));
}

TEST(ApproverCommand, PermissionHooksNameTheServerWithTwoEvents) {
    const std::string text = ApproverCommand::permissionHooksJSON("/home/ada/My Apps");
    EXPECT_NE(text.find("/bin/ostrel-mcp"), std::string::npos) << "slashes stay plain";
    const auto parsed = platform::parseJson(text);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    const Json& hooks = parsed->at("hooks");
    ASSERT_EQ(hooks.size(), 2u);

    const std::string server = "'/home/ada/My Apps/bin/ostrel-mcp'";
    struct Expected {
        const char* event;
        const char* matcher;
        std::string command;
        int timeout;
    };
    const std::vector<Expected> expected = {
        {"PermissionRequest", "*", "OSTREL_PERMISSION_WAIT=300 " + server + " permission-hook", 360},
        {"Notification", "permission_prompt", server + " permission-notify", 15},
    };
    for (const auto& e : expected) {
        const Json& list = hooks.at(e.event);
        ASSERT_EQ(list.size(), 1u) << e.event;
        EXPECT_EQ(list[0].at("matcher"), e.matcher);
        ASSERT_EQ(list[0].at("hooks").size(), 1u);
        const Json& hook = list[0].at("hooks")[0];
        EXPECT_EQ(hook, (Json{{"type", "command"}, {"command", e.command}, {"timeout", e.timeout}})) << e.event;
        EXPECT_TRUE(hook.at("timeout").is_number_integer());
    }
    // The hook must outlive the wait that it passes on to the server.
    EXPECT_GT(hooks["PermissionRequest"][0]["hooks"][0]["timeout"].get<int>(), 300);
}
