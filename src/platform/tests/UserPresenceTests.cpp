#include "platform/UserPresence.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using platform::ScriptedPresence;
using platform::TerminalPresence;
using platform::UserPresenceError;
using Answer = ScriptedPresence::Answer;

TEST(ScriptedPresenceTest, ANewPassphraseMustBeTypedTheSameTwiceAndNotBeEmpty) {
    struct Case {
        std::vector<Answer> answers;
        std::optional<std::string> chosen;
        std::string refusal;  // empty when no refusal is expected
    };
    const std::vector<Case> cases = {
        {{Answer::typed("pässword"), Answer::typed("pässword")}, "pässword", ""},
        {{Answer::typed("one"), Answer::typed("two")}, std::nullopt, "the two signing passphrases differ."},
        {{Answer::typed("one"), Answer::typed("one ")}, std::nullopt, "the two signing passphrases differ."},
        {{Answer::typed(""), Answer::typed("")}, std::nullopt, "the signing passphrase is empty."},
        {{Answer::cancel()}, std::nullopt, ""},
        {{Answer::typed("one"), Answer::cancel()}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        ScriptedPresence presence(c.answers);
        try {
            EXPECT_EQ(presence.chooseNewPassphrase("why"), c.chosen);
            EXPECT_EQ(c.refusal, "");
        } catch (const UserPresenceError& error) {
            EXPECT_EQ(std::string(error.what()), c.refusal);
        }
        EXPECT_EQ(presence.reasons(), std::vector<std::string>{"why"});
    }
}

TEST(ScriptedPresenceTest, AnswersComeInOrderAndThenEveryQuestionIsCancelled) {
    ScriptedPresence presence({Answer::typed("first"), Answer::cancel(), Answer::typed("third")});
    EXPECT_EQ(presence.askPassphrase("a"), "first");
    EXPECT_EQ(presence.askPassphrase("b"), std::nullopt);
    EXPECT_EQ(presence.askPassphrase("c"), "third");
    EXPECT_EQ(presence.askPassphrase("d"), std::nullopt);
    EXPECT_EQ(presence.reasons(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(TerminalPresenceTest, WithoutATerminalItRefusesInsteadOfWaiting) {
    const std::vector<int> statuses = TestSupport::inChildren(2, [](int index) {
        // A new session has no controlling terminal, whatever the test runner was started from.
        if (::setsid() < 0) return 3;
        TerminalPresence presence;
        try {
            if (index == 0) {
                presence.askPassphrase("approve “ls”");
            } else {
                presence.chooseNewPassphrase("choose");
            }
            return 1;
        } catch (const UserPresenceError& error) {
            return std::string(error.what()) == "there is no terminal to ask for the signing passphrase." ? 0 : 2;
        }
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
}

struct TerminalRun {
    int status = -1;
    std::string shown;  // everything the child's terminal displayed
};

// Runs `body` in a child whose controlling terminal is a new pseudo-terminal, and types each of
// `typed` once the next passphrase prompt has appeared on it.
TerminalRun onTerminal(const std::vector<std::string>& typed, const std::function<int(int terminal)>& body) {
    TerminalRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    const std::string slaveName = ::ptsname(master);
    // Held open here too, so that the master never reads as hung up before the child has
    // opened its side or after it has closed it.
    const int keepOpen = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepOpen < 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::close(keepOpen);
        if (::setsid() < 0) ::_exit(90);
        // Opened by a session leader without one, the terminal becomes its controlling terminal.
        const int terminal = ::open(slaveName.c_str(), O_RDWR);
        if (terminal < 0) ::_exit(91);
        ::_exit(body(terminal));
    }
    size_t answered = 0;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        while (::poll(&ready, 1, ended ? 0 : 50) > 0) {
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            run.shown.append(buffer, static_cast<size_t>(got));
        }
        if (ended) break;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        size_t prompts = 0;
        for (size_t at = run.shown.find("passphrase: "); at != std::string::npos;
             at = run.shown.find("passphrase: ", at + 1)) {
            ++prompts;
        }
        while (answered < typed.size() && answered < prompts) {
            if (::write(master, typed[answered].data(), typed[answered].size()) < 0) break;
            ++answered;
        }
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    ::close(keepOpen);
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// 0 when the answer is the expected one and the terminal's settings are back as they were;
// the other numbers say what went wrong.
int expectAnswer(int terminal, const std::function<std::optional<std::string>()>& ask,
                 const std::optional<std::string>& expected) {
    termios before{};
    if (::tcgetattr(terminal, &before) != 0) return 10;
    std::optional<std::string> answer;
    try {
        answer = ask();
    } catch (const UserPresenceError&) {
        return 11;
    }
    termios after{};
    if (::tcgetattr(terminal, &after) != 0) return 12;
    if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 13;
    return answer == expected ? 0 : 14;
}

TEST(TerminalPresenceTest, ReadsThePassphraseWithoutEchoAndRestoresTheTerminal) {
    struct Case {
        std::string typed;
        std::optional<std::string> expected;  // absent: cancelled
    };
    const std::vector<Case> cases = {
        {"hunter2-secret\r", "hunter2-secret"},
        {"hunter2-secreX\x7ft\n", "hunter2-secret"},
        {"garbage\x15hunter2-secret\r", "hunter2-secret"},
        {"p\xc3\xa4ssword\x7f\x7f\x7f\x7f\x7f\x7fss\r", "p\xc3\xa4ss"},
        {"hunter\x04" "2-secret\r", "hunter2-secret"},
        {"hunter2\x03", std::nullopt},
        {"\x04", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TerminalRun run = onTerminal({c.typed}, [&](int terminal) {
            TerminalPresence presence;
            return expectAnswer(terminal, [&] { return presence.askPassphrase("approve “git push”"); }, c.expected);
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.shown.find("Quellit: approve “git push”"), std::string::npos) << run.shown;
        EXPECT_EQ(run.shown.find("hunter"), std::string::npos) << run.shown;
        EXPECT_EQ(run.shown.find("word"), std::string::npos) << run.shown;
    }
}

TEST(TerminalPresenceTest, ANewPassphraseIsAskedTwiceOnTheTerminal) {
    struct Case {
        std::vector<std::string> typed;
        int status;
    };
    const std::vector<Case> cases = {
        {{"new-secret\r", "new-secret\r"}, 0},
        {{"new-secret\r", "new-secreT\r"}, 11},
        {{"\r", "\r"}, 11},
        {{"new-secret\r", "\x03"}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed[1]);
        const TerminalRun run = onTerminal(c.typed, [&](int terminal) {
            TerminalPresence presence;
            const int status =
                expectAnswer(terminal, [&] { return presence.chooseNewPassphrase("choose"); }, "new-secret");
            return status == 14 ? 20 : status;
        });
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.shown.find("new-secre"), std::string::npos) << run.shown;
        EXPECT_NE(run.shown.find("Repeat the signing passphrase: "), std::string::npos) << run.shown;
    }
}

TEST(TerminalPresenceTest, ControlCharactersOfTheReasonAreNotSentToTheTerminal) {
    const TerminalRun run = onTerminal({"\x03"}, [](int) {
        TerminalPresence presence;
        presence.askPassphrase("approve “ls\x1b[2J\x07”");
        return 0;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.shown.find("approve “ls?[2J?”"), std::string::npos) << run.shown;
    EXPECT_EQ(run.shown.find('\x1b'), std::string::npos);
}

}  // namespace
