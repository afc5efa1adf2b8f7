#include "ApprovalCore/RemoteScriptText.h"

#include "platform/Crypto.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore::RemoteScriptText {
namespace {

bool in(std::uint32_t c, std::uint32_t low, std::uint32_t high) { return c >= low && c <= high; }

bool isInvisible(std::uint32_t c) {
    if ((c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF || c >= 0xF0000) return true;
    return c == 0x00AD || c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           in(c, 0x180B, 0x180F) || in(c, 0x200B, 0x200D) || c == 0x2028 || c == 0x2029 || in(c, 0x2060, 0x2065) ||
           in(c, 0x206A, 0x206F) || c == 0x3164 || in(c, 0xE000, 0xF8FF) || in(c, 0xFDD0, 0xFDEF) ||
           in(c, 0xFE00, 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || in(c, 0xFFF9, 0xFFFB) || in(c, 0x1BCA0, 0x1BCA3) ||
           in(c, 0x1D173, 0x1D17A) || in(c, 0xE0000, 0xE007F) || in(c, 0xE0100, 0xE01EF);
}

}  // namespace

std::optional<std::string> charClass(std::uint32_t c) {
    if (c == 0x0000) return "nul";
    if (c == 0x000D) return "carriage-return";
    if (in(c, 0x0001, 0x0008) || c == 0x000B || c == 0x000C || in(c, 0x000E, 0x001F) || in(c, 0x007F, 0x009F)) {
        return "control";
    }
    if (c == 0x061C || c == 0x200E || c == 0x200F || in(c, 0x202A, 0x202E) || in(c, 0x2066, 0x2069)) return "bidi";
    if (c == 0x00A0 || c == 0x1680 || in(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) {
        return "odd-space";
    }
    if (isInvisible(c)) return "invisible";
    return std::nullopt;
}

std::string classWhy(const std::string& code) {
    if (code == "nul") return "a NUL byte";
    if (code == "control") return "a control character";
    if (code == "carriage-return") return "a carriage return (\\r)";
    if (code == "bidi") return "a character that reverses how text is drawn";
    if (code == "odd-space") return "a space that is not a plain space";
    if (code == "invisible") return "a character that may not show on screen";
    return {};
}

namespace {

std::string joinedShells() {
    std::string joined;
    for (const auto shell : shells) joined += (joined.empty() ? "" : " or ") + std::string(shell);
    return joined;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view value) {
    for (const char c : value) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// "0", or a non-zero digit followed by digits, in 1 to `maxBytes` bytes.
bool plainCount(std::string_view value, std::size_t maxBytes) {
    if (value.empty() || value.size() > maxBytes || !allDigits(value)) return false;
    return value == "0" || value.front() != '0';
}

bool plainTimeout(std::string_view value) {
    return !value.empty() && value.size() <= 3 && allDigits(value) && value.front() != '0';
}

bool lowerHex64(std::string_view value) {
    if (value.size() != 64) return false;
    for (const char c : value) {
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

}  // namespace

std::vector<std::u32string> scriptLines(std::string_view script) {
    std::vector<std::u32string> lines(1);
    for (const char32_t c : platform::scalars(script)) {
        if (c == U'\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string sha256Hex(std::string_view text) { return platform::sha256Hex(text); }

void checkFolder(const std::string& path) {
    const auto refuse = [](std::string why) { return Refusal("folder", std::move(why)); };
    if (path.empty()) throw refuse("the folder is missing");
    const std::u32string scalars = platform::scalars(path);
    for (const char32_t c : scalars) {
        if (const auto code = charClass(c)) throw refuse("the folder holds " + classWhy(*code));
        if (c == U'\t' || c == U'\n') throw refuse("the folder holds a line break or tab");
    }
    if (scalars.front() != U'/') throw refuse("the folder must be an absolute path");
    if (static_cast<std::int64_t>(path.size()) > Limits::folderBytes) {
        throw refuse("the folder is longer than " + std::to_string(Limits::folderBytes) + " bytes");
    }
    if (path == "/") return;
    if (path.back() == '/') throw refuse("the folder must not end with /");
    std::string_view rest = std::string_view(path).substr(1);
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") {
            throw refuse("the folder must be written as its real path (no //, . or ..)");
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
}

Checked check(const std::string& shell, const std::string& cwd, std::optional<std::int64_t> timeoutSec,
              const std::string& script) {
    if (std::find(shells.begin(), shells.end(), shell) == shells.end()) {
        return Refusal("shell", "the shell must be " + joinedShells());
    }
    try {
        checkFolder(cwd);
    } catch (const Refusal& refusal) {
        return refusal;
    }
    const std::int64_t timeout = timeoutSec.value_or(Limits::timeoutDefault);
    if (timeout < Limits::timeoutMin || timeout > Limits::timeoutMax) {
        return Refusal("timeout", "the time limit must be a whole number of seconds from " +
                                      std::to_string(Limits::timeoutMin) + " to " + std::to_string(Limits::timeoutMax));
    }
    if (script.find_first_not_of(" \t\n") == std::string::npos) {
        return Refusal("empty", "the script is empty (only spaces, tabs or line breaks)");
    }
    if (static_cast<std::int64_t>(script.size()) > Limits::bytes) {
        return Refusal("too-big", "the script is larger than " + std::to_string(Limits::bytes) + " bytes");
    }
    const auto lines = scriptLines(script);
    if (static_cast<std::int64_t>(lines.size()) > Limits::lines) {
        return Refusal("too-many-lines", "the script has more than " + std::to_string(Limits::lines) + " lines");
    }
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const auto number = static_cast<std::int64_t>(index + 1);
        const std::string prefix = "line " + std::to_string(number);
        for (const char32_t c : lines[index]) {
            if (const auto code = charClass(c)) return Refusal(*code, prefix + " holds " + classWhy(*code), number);
        }
        if (static_cast<std::int64_t>(lines[index].size()) > Limits::lineChars) {
            return Refusal("line-too-long",
                           prefix + " is longer than " + std::to_string(Limits::lineChars) + " characters", number);
        }
    }
    return Fields{shell, cwd, timeout, script};
}

std::string build(const Fields& fields) {
    std::string text;
    text += std::string(title) + "\n";
    text += "shell: " + fields.shell + "\n";
    text += "folder: " + fields.cwd + "\n";
    text += "timeout: " + std::to_string(fields.timeoutSec) + "\n";
    text += "sha256: " + sha256Hex(fields.script) + "\n";
    text += "bytes: " + std::to_string(fields.script.size()) + "\n";
    text += "lines: " + std::to_string(scriptLines(fields.script).size()) + "\n";
    text += std::string(separator) + "\n";
    text += fields.script;
    return text;
}

Built canonicalText(const std::string& shell, const std::string& cwd, std::optional<std::int64_t> timeoutSec,
                    const std::string& script) {
    auto checked = check(shell, cwd, timeoutSec, script);
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    return build(std::get<Fields>(checked));
}

ParseResult parse(std::string_view text) {
    if (static_cast<std::int64_t>(platform::utf16Count(text)) > Limits::textMax) {
        return Refusal("too-long", "the text is longer than " + std::to_string(Limits::textMax) + " characters");
    }
    const auto refuse = [](std::string why) { return Refusal("header", std::move(why)); };
    std::array<std::string_view, 8> header;
    std::size_t start = 0;
    for (auto& line : header) {
        const auto feed = text.find('\n', start);
        if (feed == std::string_view::npos) return refuse("the header is incomplete");
        line = text.substr(start, feed - start);
        start = feed + 1;
    }
    const std::string script(text.substr(start));
    if (header[0] != title) return refuse("the first line must be \"" + std::string(title) + "\"");
    if (header[7] != separator) return refuse("the eighth line must be \"" + std::string(separator) + "\"");
    std::array<std::string_view, 6> values;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::string prefix = std::string(keys[k]) + ": ";
        if (!platform::startsWith(header[k + 1], prefix)) {
            return refuse("line " + std::to_string(k + 2) + " must start with \"" + prefix + "\"");
        }
        values[k] = header[k + 1].substr(prefix.size());
    }
    const auto [shell, folder, timeout, sha, bytes, lines] = values;
    if (!plainTimeout(timeout)) return refuse("the time limit is not written as a plain number");
    if (!lowerHex64(sha)) return refuse("the sha256 is not 64 lowercase hex digits");
    if (!plainCount(bytes, 6)) return refuse("the byte count is not written as a plain number");
    if (!plainCount(lines, 5)) return refuse("the line count is not written as a plain number");

    auto checked = check(std::string(shell), std::string(folder), std::stoll(std::string(timeout)), script);
    if (auto* refusal = std::get_if<Refusal>(&checked)) return *refusal;
    const Fields& fields = std::get<Fields>(checked);
    const std::string scriptSha = sha256Hex(script);
    if (sha != scriptSha) return Refusal("sha256-mismatch", "the sha256 does not match the script");
    if (bytes != std::to_string(script.size())) {
        return Refusal("bytes-mismatch", "the byte count does not match the script");
    }
    const auto lineCount = scriptLines(script).size();
    if (lines != std::to_string(lineCount)) {
        return Refusal("lines-mismatch", "the line count does not match the script");
    }
    if (build(fields) != text) return Refusal("not-canonical", "the text is not in its one canonical form");
    return Parsed{fields, scriptSha, static_cast<std::int64_t>(script.size()), static_cast<std::int64_t>(lineCount)};
}

}  // namespace ApprovalCore::RemoteScriptText
