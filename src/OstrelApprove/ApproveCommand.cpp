#include "OstrelApprove/ApproveCommand.h"

#include "ApprovalCore/WorkModeBrowserMailChecks.h"
#include "ApprovalCore/WorkModePreview.h"
#include "OstrelApprove/DeviceCommands.h"
#include "OstrelApprove/VerifyCommands.h"
#include "OstrelApprove/WorkModeCommands.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace OstrelApprove {

using ApprovalCore::ApprovalFiles;

namespace {

constexpr const char* program = "ostrel-approve";
const std::string indent(7, ' ');  // the width of "usage: "

std::string joinedBySpaces(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The first "--approval" that is followed by another element.
std::optional<size_t> approvalFlag(const std::vector<std::string>& args) {
    const auto flag = std::find(args.begin(), args.end(), "--approval");
    if (flag == args.end() || flag + 1 == args.end()) return std::nullopt;
    return static_cast<size_t>(flag - args.begin());
}

bool isValidUTF8(std::string_view text) {
    // Reading the scalars replaces a broken sequence with U+FFFD; a text that survives the round
    // trip unchanged was valid.
    return platform::utf8(platform::scalars(text)) == text;
}

}  // namespace

std::string usageText() {
    const std::string listLine = "ostrel-approve work-allow list | hash <path>";
    const std::string showLine =
        "ostrel-approve work-policy show | <touch-only-repo|touch-only-path|merge-repo> <add|remove> <value> "
        "--approval <id>";
    // The continuation lines put their bar one column before "list" and "show" above them.
    const std::string underList(indent.size() + listLine.find("list") - 1, ' ');
    const std::string underShow(indent.size() + showLine.find("show") - 1, ' ');

    std::string hosts;
    for (const auto& [host, name] : ApprovalCore::WorkModeAllow::aiChatHosts()) {
        if (!hosts.empty()) hosts += '|';
        hosts += host;
    }

    const std::vector<std::string> lines = {
        "usage: ostrel-approve verify <id> --action \"<exact text>\" | --action-file <path> [--require-touch]",
        indent + "ostrel-approve verify --order <messageId> --topic <topicId> --action \"<exact text>\" | --action-file "
                 "<path>",
        indent + "ostrel-approve enroll [--approval <id>]",
        indent + "ostrel-approve enroll --work-mode --approval <id>",
        indent + "ostrel-approve list",
        indent + "ostrel-approve remove <deviceId> [--approval <id>]",
        indent + "ostrel-approve hash --action \"<text>\" | --action-file <path>",
        indent + "ostrel-approve status <id> [--require-touch]",
        indent + listLine,
        underList + "| add <path> [--interpreter /abs/path] --sha256 <hex> --tree <hex> --approval <id> | remove <path> "
                    "--approval <id>",
        indent + showLine,
        underShow + "| vercel-project add <folder> <orgId>/<projectId> --approval <id> | vercel-project remove <folder> "
                    "--approval <id>",
        underShow + "| ai-chat-site <add|remove> <" + hosts + "> --approval <id>",
    };
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::optional<std::string> flagValue(const std::vector<std::string>& args, const std::string& flag) {
    const auto at = std::find(args.begin(), args.end(), flag);
    if (at == args.end() || at + 1 == args.end() || platform::startsWith(*(at + 1), "--")) return std::nullopt;
    return *(at + 1);
}

std::optional<std::string> actionArg(const std::vector<std::string>& args) {
    const auto action = std::find(args.begin(), args.end(), "--action");
    if (action != args.end() && action + 1 != args.end()) return *(action + 1);
    const auto file = std::find(args.begin(), args.end(), "--action-file");
    if (file == args.end() || file + 1 == args.end()) return std::nullopt;
    const auto text = platform::readFile(*(file + 1));
    if (!text || !isValidUTF8(*text)) return std::nullopt;
    return text;
}

std::vector<std::string> withoutApproval(const std::vector<std::string>& args) {
    const auto flag = approvalFlag(args);
    if (!flag) return args;
    std::vector<std::string> rest = args;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*flag), rest.begin() + static_cast<std::ptrdiff_t>(*flag) + 2);
    return rest;
}

std::string gatedAction(const std::vector<std::string>& args) {
    return std::string(program) + " " + joinedBySpaces(withoutApproval(args));
}

bool joinsUnambiguously(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        for (char32_t c : platform::scalars(arg)) {
            if (platform::isWhitespaceOrNewline(c) || platform::isControl(c)) return false;
        }
    }
    return true;
}

ApproveCommand::ApproveCommand(ApprovalFiles files, std::vector<std::string> args, std::FILE* in, std::FILE* out,
                               std::FILE* err)
    : files_(std::move(files)), args_(std::move(args)), in_(in), out_(out), err_(err) {}

void ApproveCommand::print(const std::string& text) const {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
}

void ApproveCommand::fail(const std::string& message, int code) const {
    std::fflush(out_);
    std::fputs(message.c_str(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
    throw Exit{code};
}

void ApproveCommand::requireHuman(const std::string& word) const {
    if (::isatty(fileno(in_)) && ::isatty(fileno(out_))) return;
    fail(std::string(program) + " " + word +
             " must be run by you in Terminal: it refuses input that isn't typed at a terminal. Nothing changed.",
         1);
}

std::string ApproveCommand::ask(const std::string& prompt) const {
    std::fputs(prompt.c_str(), out_);
    std::fflush(out_);
    std::string line;
    int c;
    while ((c = std::fgetc(in_)) != EOF && c != '\n') line += static_cast<char>(c);
    if (line.empty() && c == EOF) return "";
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

void ApproveCommand::requireTouchApproval() const {
    // The approval names the command line by its words joined with spaces, so a word that holds
    // a space (or a character that a terminal hides) could make one approval fit another line.
    if (!joinsUnambiguously(args_)) {
        fail("This command line can’t be approved word for word: an argument holds white space or a control "
             "character. Nothing changed.",
             1);
    }
    const auto flag = approvalFlag(args_);
    if (!flag) {
        fail("This changes what Work mode may do: ask for it with request_approval (action: “" + std::string(program) +
                 " " + joinedBySpaces(args_) +
                 "”), approve it with your touch, then run it with --approval <id>. Nothing changed.",
             1);
    }
    const std::string& id = args_[*flag + 1];
    const auto verdict = files_.verifyAndConsume(id, gatedAction(args_), true, now());
    if (!verdict.isVerified()) fail(verdict.line() + "\nNothing changed.", 1);
    print(verdict.line());
}

int run(const ApproveCommand& command) {
    try {
        const auto& args = command.args();
        if (args.empty()) command.failUsage();
        const std::string& word = args[0];
        const bool order = std::find(args.begin(), args.end(), "--order") != args.end();
        const bool workMode = std::find(args.begin() + 1, args.end(), "--work-mode") != args.end();
        if (word == "verify" && order) return verifyOrder(command);
        if (word == "verify") return verify(command);
        if (word == "status") return status(command);
        if (word == "hash") return hash(command);
        if (word == "list") return list(command);
        if (word == "remove") return remove(command);
        if (word == "enroll" && workMode) return enrollWorkMode(command);
        if (word == "work-allow") return workAllow(command);
        if (word == "work-policy") return workPolicy(command);
        if (word == "enroll") return enroll(command);
        command.failUsage();
    } catch (const Exit& exit) {
        return exit.status;
    }
}

int runProcess(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        ApprovalFiles files = ApprovalFiles::standard();
        // Work-mode signatures count only while this computer's preview switch is on; the switch
        // reads its files only when a Work-mode signature is being checked.
        auto preview = std::make_shared<ApprovalCore::WorkModePreview>(files, ApprovalCore::WorkModePreview::hostUUID());
        ApprovalCore::WorkModePreview::installAsSwitch(preview);
        std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return run(ApproveCommand(std::move(files), std::move(args)));
    } catch (const std::exception& error) {
        // Every expected refusal has its own sentence; this is a failure nothing foresaw.
        std::fflush(stdout);
        std::fprintf(stderr, "ostrel-approve: %s\n", error.what());
        return 1;
    }
}

}  // namespace OstrelApprove
