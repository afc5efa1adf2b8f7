#pragma once
// The text of a remote script request: an eight-line header that names the shell, the
// folder, the time limit and the script's hash, size and line count, then the script itself,
// byte for byte. A text counts only in its one canonical form; everything else is refused
// with a code and a plain reason. Also the character classes that the remote-script text
// refuses and approval cards reveal.
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ApprovalCore::RemoteScriptText {

inline constexpr std::string_view title = "Quellit script v1";
inline constexpr std::string_view separator = "--- script ---";
inline constexpr std::array<std::string_view, 2> shells = {"/bin/zsh", "/bin/bash"};
inline constexpr std::array<std::string_view, 6> keys = {"shell", "folder", "timeout", "sha256", "bytes", "lines"};

namespace Limits {
inline constexpr std::int64_t bytes = 6000;         // largest script, UTF-8 bytes
inline constexpr std::int64_t lines = 200;          // most script lines
inline constexpr std::int64_t lineChars = 400;      // longest script line, scalars
inline constexpr std::int64_t folderBytes = 1024;   // longest folder, UTF-8 bytes
inline constexpr std::int64_t timeoutMin = 10;      // seconds
inline constexpr std::int64_t timeoutMax = 600;     // seconds
inline constexpr std::int64_t timeoutDefault = 120; // seconds
inline constexpr std::int64_t textMax = 8000;       // whole request text, UTF-16 code units
}  // namespace Limits

// The class of one Unicode scalar: "nul", "control", "carriage-return", "bidi", "odd-space"
// or "invisible"; absent for tab, line feed and every ordinary character.
std::optional<std::string> charClass(std::uint32_t scalar);

// The plain wording of a class code, such as "a NUL byte"; empty for an unknown code.
std::string classWhy(const std::string& code);

// The fields of a parsed script request, as a script runner receives them.
struct Fields {
    std::string shell;
    std::string cwd;
    std::int64_t timeoutSec = 0;
    std::string script;
    bool operator==(const Fields&) const = default;
};

struct Parsed {
    Fields fields;
    std::string sha256;  // of the script, lower-case hex
    std::int64_t bytes = 0;
    std::int64_t lines = 0;
    bool operator==(const Parsed&) const = default;
};

// Why a text or its fields were refused. `why` is a lower-case fragment without a final
// full stop, worded to sit inside the caller's own sentence; `line` names the 1-based script
// line of a per-line refusal.
struct Refusal : std::exception {
    std::string code;
    std::string why;
    std::optional<std::int64_t> line;

    Refusal(std::string code, std::string why, std::optional<std::int64_t> line = std::nullopt)
        : code(std::move(code)), why(std::move(why)), line(line) {}
    const char* what() const noexcept override { return why.c_str(); }
    bool operator==(const Refusal& other) const {
        return code == other.code && why == other.why && line == other.line;
    }
};

using Checked = std::variant<Fields, Refusal>;
using Built = std::variant<std::string, Refusal>;
using ParseResult = std::variant<Parsed, Refusal>;

// The canonical text of the fields; checks nothing (pass fields that `check` accepted).
std::string build(const Fields& fields);

// The accepted fields (time limit 120 when none is given) or the first refusal.
Checked check(const std::string& shell, const std::string& cwd, std::optional<std::int64_t> timeoutSec,
              const std::string& script);

// How a request text is made: `build` of the accepted fields, or the refusal of `check`.
Built canonicalText(const std::string& shell, const std::string& cwd, std::optional<std::int64_t> timeoutSec,
                    const std::string& script);

// Accepts a text only in its canonical form; never throws.
ParseResult parse(std::string_view text);

// The script's lines without their line feeds; a final line feed ends the last line
// rather than starting an empty one.
std::vector<std::u32string> scriptLines(std::string_view script);

// SHA-256 of the UTF-8 bytes, 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

// Accepts an absolute folder written as its real path; throws Refusal (code "folder").
// The folder is never looked up on disk.
void checkFolder(const std::string& path);

}  // namespace ApprovalCore::RemoteScriptText
