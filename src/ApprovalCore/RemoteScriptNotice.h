#pragma once
// Notices about the lines of a remote script, and the runner's refusals: the scripts that are
// never run here even when signed (they need administrator rights, touch Quellit's own files
// or services, download and run code, read the keyring, build code at run time, delete a path
// chosen at run time, overwrite a disk or name a startup file). Also the line functions that
// these rules and the script card's notices share.
#include "platform/Pattern.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

// One notice about a line of a script. A red notice makes the script unsignable.
struct RemoteScriptNotice {
    bool red = false;
    std::string text;       // the full sentence, line number included
    std::int64_t line = 0;  // 1-based script line

    bool operator==(const RemoteScriptNotice&) const = default;
};

namespace RemoteScriptCard {

// The first rule the script breaks, as one red notice
// "Line <n>: <reason> Quellit won't run it."; absent when the runner would run it.
std::optional<RemoteScriptNotice> runnerRefusal(std::string_view script);

// The line without a trailing shell comment (a "#" outside quotes that starts the line or
// follows a space or tab).
std::string stripComment(std::string_view line);

// The distinct lower-cased texts of capture group 1 of every match, in order of first
// appearance; empty when the pattern does not compile. The pattern is case-sensitive.
std::vector<std::string> matches(std::string_view text, std::string_view pattern);

// The text with $HOME and ${HOME} written "~" and every backslash and quote removed, so
// quoting or escaping letters hides no word from the rules.
std::string flatten(std::string_view text);

// True when no line leaves a single or double quotation open (comments are not skipped).
bool quotesCloseOnEveryLine(const std::vector<std::string>& lines);

// The 1-based line of the first single pipe whose receiving command names an interpreter.
std::optional<std::int64_t> pipeIntoInterpreter(std::string_view script);

// The five patterns of a download that is run (case-insensitive).
const std::vector<platform::Pattern>& downloadRun();

// The lower-case markers of Quellit's own files, programs and identifiers.
const std::vector<std::string>& ownFileMarkers();

}  // namespace RemoteScriptCard

}  // namespace ApprovalCore
