#pragma once
// One run of ostrel-approve: the person's approval files, the arguments, and the helpers that
// every command shares: ending the run with a status, reading the exact action, the terminal
// rule, the typed confirmation and the touch-approval gate.
#include "ApprovalCore/ApprovalFiles.h"
#include "platform/Time.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace OstrelApprove {

// Ends the run with an exit status once fail() has written its message. It is deliberately not
// a std::exception, so that no handler of library errors on the way up can swallow it.
struct Exit {
    int status;
};

// The usage text: 13 lines joined by line feeds, without a final one.
std::string usageText();

// The value of a flag of `verify --order`: the element after the first occurrence of the flag,
// unless it is missing or begins with "--".
std::optional<std::string> flagValue(const std::vector<std::string>& args, const std::string& flag);

// The exact action: the element after the first "--action" (as passed, even empty or starting
// with "--"), else the whole UTF-8 contents of the file after the first "--action-file";
// absent when neither gives one or the file cannot be read or is not UTF-8.
std::optional<std::string> actionArg(const std::vector<std::string>& args);

// The arguments without the first "--approval" and the element after it; unchanged when the
// flag is missing or last.
std::vector<std::string> withoutApproval(const std::vector<std::string>& args);

// The touch-gated action a command line stands for: "ostrel-approve " and the arguments
// without the approval pair, joined by single spaces.
std::string gatedAction(const std::vector<std::string>& args);

// Whether every argument can be told apart once the arguments are joined by spaces: none holds
// white space or a control character.
bool joinsUnambiguously(const std::vector<std::string>& args);

class ApproveCommand {
public:
    ApproveCommand(ApprovalCore::ApprovalFiles files, std::vector<std::string> args, std::FILE* in = stdin,
                   std::FILE* out = stdout, std::FILE* err = stderr);

    const ApprovalCore::ApprovalFiles& files() const { return files_; }
    const std::vector<std::string>& args() const { return args_; }
    platform::TimePoint now() const { return platform::Clock::now(); }

    // Writes the text and one line feed to standard output.
    void print(const std::string& text) const;
    // Writes the message and one line feed to standard error and ends the run with `code`.
    [[noreturn]] void fail(const std::string& message, int code) const;
    [[noreturn]] void failUsage() const { fail(usageText(), 2); }

    // Passes only when standard input and standard output are both terminals.
    void requireHuman(const std::string& word) const;
    // Shows the prompt without a line feed and reads one line: empty at end of input, otherwise
    // trimmed of spaces and tabs at both ends.
    std::string ask(const std::string& prompt) const;
    // Spends a touch-signed approval of exactly this command line (without the approval pair)
    // and prints its verdict line; ends the run with status 1 when there is none.
    void requireTouchApproval() const;

private:
    ApprovalCore::ApprovalFiles files_;
    std::vector<std::string> args_;
    std::FILE* in_;
    std::FILE* out_;
    std::FILE* err_;
};

// Dispatches on the command word and returns the exit status.
int run(const ApproveCommand& command);

// The process: line-buffered output, the person's files, the Work mode (preview) switch, then
// the command of the arguments after the program path. Returns the exit status.
int runProcess(int argc, char** argv);

}  // namespace OstrelApprove
