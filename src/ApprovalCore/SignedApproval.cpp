// Formats, stamps, hashes and the canonical text of an approval signature.
#include "ApprovalCore/SignedApproval.h"

#include "ApprovalCore/ApprovalError.h"

namespace ApprovalCore::SignedApproval {

bool isKnownFormat(int v) { return v == 1 || v == 2; }

std::string stamp(platform::TimePoint time) { return platform::stampMillis(time); }

std::optional<platform::TimePoint> date(std::string_view text) {
    if (auto fractional = platform::parseStampFractional(text)) return fractional;
    return platform::parseStampPlain(text);
}

std::string hex(const platform::Bytes& bytes) { return platform::hex(bytes); }
std::string sha256Hex(std::string_view text) { return platform::sha256Hex(text); }
std::string sha256Hex(const platform::Bytes& bytes) { return platform::sha256Hex(bytes); }

std::string payloadTag(int format) {
    switch (format) {
        case 2: return "ostrel-approval-v2";
        case 3: return remotePayloadTag;
        default: return payloadTagV1;
    }
}

platform::Bytes canonicalPayload(const std::string& id, const std::string& actionHash, const std::string& nonce,
                                 const std::string& expiresAt, const std::string& decision,
                                 const std::string& signedAt, const std::string& deviceId, int format) {
    const std::string* fields[] = {&id, &actionHash, &nonce, &expiresAt, &decision, &signedAt, &deviceId};
    std::string text = payloadTag(format);
    for (const std::string* field : fields) {
        if (field->empty() || field->find_first_of("|\n\r") != std::string::npos) {
            throw ApprovalError::refused("a field of the request is empty or contains “|” or a line break");
        }
        text += '|';
        text += *field;
    }
    return platform::bytesOf(text);
}

}  // namespace ApprovalCore::SignedApproval
