// Device ids, fingerprints, the words of the signing prompt, what must not be approved, and
// the signing of one decision.
#include "ApprovalCore/SignedApproval.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/HiddenText.h"
#include "platform/Text.h"

namespace ApprovalCore::SignedApproval {

namespace {

const std::string ellipsis = "…";

// The first non-empty line of the text, without its surrounding blanks.
std::string firstLine(std::string_view text) {
    const std::u32string s = platform::scalars(text);
    size_t begin = 0;
    while (begin < s.size()) {
        size_t end = begin;
        while (end < s.size() && !platform::isLineBreak(s[end])) ++end;
        if (end > begin) return platform::trimHorizontalWhitespace(platform::utf8(s.substr(begin, end - begin)));
        begin = end + 1;
    }
    return {};
}

}  // namespace

std::string deviceId(const platform::Bytes& publicKeyX963) { return sha256Hex(publicKeyX963).substr(0, 16); }

std::string fingerprint(const platform::Bytes& publicKeyX963) {
    const std::string digits = platform::uppercased(sha256Hex(publicKeyX963).substr(0, 32));
    std::string out;
    for (size_t i = 0; i < digits.size(); i += 4) {
        if (!out.empty()) out += ' ';
        out += digits.substr(i, 4);
    }
    return out;
}

std::string promptReason(std::string_view action) {
    const std::string trimmed = platform::trimWhitespaceAndNewlines(action);
    std::string shown = HiddenText::escape(firstLine(trimmed)).first;
    if (platform::characterCount(shown) > 80) shown = platform::prefixCharacters(shown, 79) + ellipsis;
    // The person must see that the prompt does not show the whole action.
    if (shown != trimmed && !platform::endsWith(shown, ellipsis)) shown += " " + ellipsis;
    return "approve “" + shown + "”";
}

std::optional<std::string> problem(const std::string& id, const SignedApprovalRequest& request,
                                   platform::TimePoint now) {
    if (!isKnownFormat(request.v)) {
        return "Update Quellit to sign this: the request uses a newer format than this app knows.";
    }
    if (request.action.empty()) return "This request has no action to approve.";
    if (sha256Hex(request.action) != platform::lowercased(request.actionHash)) {
        return "The action doesn’t match its fingerprint. Don’t approve it; ask Claude to send it again.";
    }
    const auto expiry = date(request.expiresAt);
    if (!expiry) return "This request has no valid expiry.";
    if (*expiry <= now) return "This request expired.";
    if (*expiry > platform::addSeconds(now, maxLifetime + clockSkew)) {
        return "This request asks to stay valid for more than 30 minutes.";
    }
    if (request.nonce.empty() || id.empty()) return "This request is incomplete.";
    return std::nullopt;
}

ApprovalSignature sign(const std::string& id, const SignedApprovalRequest& request, ApprovalDecision decision,
                       ApprovalSigner& signer, platform::TimePoint now) {
    // A decline is always allowed: refusing to record a "no" would leave the request open.
    if (decision == ApprovalDecision::approve) {
        if (auto reason = problem(id, request, now)) throw ApprovalError::refused(*reason);
    }
    ApprovalSignature signature;
    signature.decision = toString(decision);
    signature.deviceId = deviceId(signer.publicKeyX963());
    signature.signedAt = stamp(now);
    const platform::Bytes payload =
        canonicalPayload(id, sha256Hex(request.action), request.nonce, request.expiresAt, signature.decision,
                         signature.signedAt, signature.deviceId, request.v);
    signature.signature = platform::base64Encode(signer.signature(payload));
    return signature;
}

}  // namespace ApprovalCore::SignedApproval
