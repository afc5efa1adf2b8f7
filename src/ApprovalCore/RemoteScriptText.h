#pragma once
// The character classes that the remote-script text refuses and approval cards reveal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore::RemoteScriptText {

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

}  // namespace ApprovalCore::RemoteScriptText
