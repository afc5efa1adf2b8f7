#include "ApprovalCore/HiddenText.h"

#include "ApprovalCore/RemoteScriptText.h"
#include "platform/Text.h"

#include <cstdio>

namespace ApprovalCore::HiddenText {
namespace {

bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

std::string marker(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(c));
    return "⟨U+" + std::string(buffer) + "⟩";
}

}  // namespace

bool isHidden(char32_t c) {
    if (c == U'\t' || c == U'\n') return false;
    if (RemoteScriptText::charClass(c)) return true;
    if (in(c, 0xE0080, 0xE00FF) || in(c, 0x13430, 0x1343F) || in(c, 0xFFF0, 0xFFF8) || in(c, 0xE01F0, 0xE0FFF) ||
        c == 0x2800 || c == 0xFFFC) {
        return true;
    }
    if (platform::isNonspacingMark(c) || platform::isEnclosingMark(c) || platform::isFormat(c)) return true;
    return in(c, 0x0590, 0x08FF) || in(c, 0xFB1D, 0xFDFF) || in(c, 0xFE70, 0xFEFF) || in(c, 0x10800, 0x10FFF) ||
           in(c, 0x1E800, 0x1EFFF);
}

std::pair<std::string, bool> escape(std::string_view text) {
    const std::u32string s = platform::scalars(text);
    std::string out;
    out.reserve(text.size());
    bool changed = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c == U'\r') {
            out += marker(c);
            if (i + 1 == s.size() || s[i + 1] != U'\n') out += '\n';
            changed = true;
        } else if (isHidden(c)) {
            out += marker(c);
            changed = true;
        } else {
            out += platform::utf8(c);
        }
    }
    return {out, changed};
}

std::string stripInvisible(std::string_view text) {
    std::u32string kept;
    for (char32_t c : platform::scalars(text)) {
        if (!isHidden(c)) kept.push_back(c);
    }
    return platform::utf8(kept);
}

bool isPlainASCII(std::string_view text) {
    for (char32_t c : platform::scalars(text)) {
        if (c != U'\n' && !in(c, 0x20, 0x7E)) return false;
    }
    return true;
}

}  // namespace ApprovalCore::HiddenText
