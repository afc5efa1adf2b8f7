#pragma once
// The character classes that the remote-script text refuses and approval cards reveal.
#include <cstdint>
#include <optional>
#include <string>

namespace ApprovalCore::RemoteScriptText {

// The class of one Unicode scalar: "nul", "control", "carriage-return", "bidi", "odd-space"
// or "invisible"; absent for tab, line feed and every ordinary character.
std::optional<std::string> charClass(std::uint32_t scalar);

// The plain wording of a class code, such as "a NUL byte"; empty for an unknown code.
std::string classWhy(const std::string& code);

}  // namespace ApprovalCore::RemoteScriptText
