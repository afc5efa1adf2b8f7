#pragma once
// Characters that hide or reverse text, made visible before a person signs.
#include <string>
#include <string_view>
#include <utility>

namespace ApprovalCore::HiddenText {

// Whether a scalar hides or reverses text: a class of the remote-script classifier, the
// special ranges, a mark or format character, or a right-to-left script. Tab and line feed
// never count.
bool isHidden(char32_t scalar);

// Each hidden scalar becomes "⟨U+XXXX⟩" (a carriage return also breaks the line); the flag
// tells whether anything was replaced.
std::pair<std::string, bool> escape(std::string_view text);
// The text without its hidden scalars.
std::string stripInvisible(std::string_view text);
// Every scalar is a line feed or lies in U+0020-U+007E.
bool isPlainASCII(std::string_view text);

}  // namespace ApprovalCore::HiddenText
