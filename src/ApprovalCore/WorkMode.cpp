#include "ApprovalCore/WorkMode.h"

#include "ApprovalCore/EndorsedKey.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "platform/Crypto.h"

#include <algorithm>
#include <cstdio>

namespace ApprovalCore::WorkMode {

bool isAvailable() { return WorkModePreviewSwitch::isOn(); }

std::string newSessionId() {
    std::string id;
    for (int piece = 0; piece < 4; ++piece) {
        // Eight random bytes make one 64-bit value; its low 32 bits are the piece.
        const auto bytes = platform::randomBytes(8);
        std::uint64_t value = 0;
        for (const auto byte : bytes) value = (value << 8) | byte;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value & 0xFFFFFFFFu));
        id += text;
    }
    return id;
}

bool fieldsOK(const std::vector<std::string>& fields) { return EndorsedKey::fieldsOK(fields); }

std::string joinFields(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) text += '|';
        text += fields[i];
    }
    return text;
}

}  // namespace ApprovalCore::WorkMode
