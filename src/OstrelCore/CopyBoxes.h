#pragma once
// Copy boxes in message text: blocks fenced by lines of backticks, as in Markdown, each with a
// label (the text after the opening fence) and a body; and the rules that tell a box holding a
// shell command from one holding prose or source code.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OstrelCore::CopyBoxes {

struct Box {
    std::string label;  // after the opening run of backticks, trimmed; may be empty
    std::string body;   // de-indented lines between the fences, blank lines at both ends dropped

    bool isCode() const;          // the label names a code language
    bool isShellCommand() const;  // isShellCommand(label, body)
    bool operator==(const Box&) const = default;
};

// One prose line (a text) or one box, in the order of the message.
using Piece = std::variant<std::string, Box>;

// The text as prose lines and boxes. Fence lines never appear, nor does a box whose body is
// blank. Results are cached per whole text (emptied past 2000 texts); texts without "```" are
// split into lines without the cache.
std::vector<Piece> pieces(std::string_view text);
std::vector<Box> boxes(std::string_view text);
bool hasBoxes(std::string_view text);
// The prose lines, fence lines and box contents excluded.
std::vector<std::string> linesOutside(std::string_view text);
// The text with each box replaced by its bare body, joined with "\n".
std::string stripFences(std::string_view text);
// One flag per line: true from each opening fence to its closing fence, both included, for
// blank boxes too.
std::vector<bool> insideMask(std::string_view text);

bool isCodeLanguage(std::string_view label);

// Whether a box holds a command for a terminal, from its label and its first meaningful line.
bool isShellCommand(std::string_view label, std::string_view body);
// Whether a line starts like a command rather than reading as a sentence.
bool startsLikeACommand(std::string_view line);
// Whether a command can be pasted into a shell as one line: no line break or other control.
bool pastesAsOneLine(std::string_view text);

// A message text's lines: split at "\n", each losing one trailing "\r".
std::vector<std::string> lines(std::string_view text);

}  // namespace OstrelCore::CopyBoxes
