// Enrollment codes, the enrollment proof a device signs, and its check on this computer.
#include "ApprovalCore/SignedApproval.h"

#include "platform/Text.h"

namespace ApprovalCore::SignedApproval {

std::string newEnrollmentCode() {
    const platform::Bytes random = platform::randomBytes(8);
    std::string code;
    for (size_t i = 0; i < random.size(); ++i) {
        if (i == 4) code += '-';
        // 256 is a multiple of 32, so every character of the alphabet is equally likely.
        code += codeAlphabet[random[i] & 0x1F];
    }
    return code;
}

std::string normalizeCode(std::string_view code) {
    // Whole characters are compared, so a letter with a combining accent is not read as the letter.
    std::string rest = platform::uppercased(code);
    std::string out;
    while (!rest.empty()) {
        const std::string character = platform::prefixCharacters(rest, 1);
        rest.erase(0, character.empty() ? rest.size() : character.size());
        if (character == "O") {
            out += '0';
        } else if (character == "I" || character == "L") {
            out += '1';
        } else if (character.size() == 1 && codeAlphabet.find(character[0]) != std::string_view::npos) {
            out += character;
        }
    }
    return out;
}

platform::Bytes enrollmentPayload(const std::string& deviceId, const std::string& publicKey,
                                  const std::string& code) {
    return platform::bytesOf(std::string(enrollmentTag) + "|" + deviceId + "|" + publicKey + "|" +
                             normalizeCode(code));
}

ApproverEnrollment enrollment(const std::string& name, const std::string& code,
                              std::optional<ApprovalBiometry> biometry, std::optional<ApprovalUnlock> unlock,
                              ApprovalSigner& signer, platform::TimePoint now) {
    const platform::Bytes key = signer.publicKeyX963();
    ApproverEnrollment out;
    out.deviceId = deviceId(key);
    out.name = name;
    out.publicKey = platform::base64Encode(key);
    out.biometry = biometry;
    out.requestedAt = stamp(now);
    out.proof = platform::base64Encode(signer.signature(enrollmentPayload(out.deviceId, out.publicKey, code)));
    out.unlock = unlock;
    return out;
}

std::optional<ApproverRecord> checkEnrollment(const ApproverEnrollment& enrollment, const std::string& code,
                                              platform::TimePoint now) {
    // Work-mode keys carry an endorsement instead of a code; they are checked where they are made.
    if (enrollment.workParent) return std::nullopt;
    const auto key = platform::base64Decode(enrollment.publicKey);
    if (!key || !platform::isP256PublicKey(*key)) return std::nullopt;
    if (enrollment.deviceId != deviceId(*key)) return std::nullopt;
    const auto proof = platform::base64Decode(enrollment.proof);
    if (!proof ||
        !platform::verifyP256(*key, enrollmentPayload(enrollment.deviceId, enrollment.publicKey, code), *proof)) {
        return std::nullopt;
    }
    const std::string trimmed = platform::trimWhitespaceAndNewlines(enrollment.name);
    ApproverRecord record;
    record.deviceId = enrollment.deviceId;
    record.name = trimmed.empty() ? "Device " + enrollment.deviceId.substr(0, 6)
                                  : platform::prefixCharacters(trimmed, 60);
    record.publicKey = enrollment.publicKey;
    record.addedAt = stamp(now);
    record.biometry = enrollment.biometry;
    record.unlock = enrollment.unlock;
    return record;
}

}  // namespace ApprovalCore::SignedApproval
