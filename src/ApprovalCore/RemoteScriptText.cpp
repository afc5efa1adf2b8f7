#include "ApprovalCore/RemoteScriptText.h"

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

}  // namespace ApprovalCore::RemoteScriptText
