// Whether one stored approval approves one exact action now, and why not.
#include "ApprovalCore/SignedApproval.h"

#include "ApprovalCore/ApprovalError.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore::SignedApproval {

namespace {

// The signature checks under the approver's key over the text built from the presented
// action; a field that cannot be part of a signed text fails like a wrong signature.
bool signatureHolds(const std::string& id, const SignedApprovalRequest& request, const ApprovalSignature& signature,
                    const std::string& actionHash, const platform::Bytes& key) {
    platform::Bytes payload;
    try {
        payload = canonicalPayload(id, actionHash, request.nonce, request.expiresAt, signature.decision,
                                   signature.signedAt, signature.deviceId, request.v);
    } catch (const ApprovalError&) {
        return false;
    }
    const auto der = platform::base64Decode(signature.signature);
    return der && platform::verifyP256(key, payload, *der);
}

}  // namespace

ApprovalVerdict verify(const std::string& id, bool found, const std::optional<std::string>& state,
                       const std::optional<SignedApprovalRequest>& request,
                       const std::optional<ApprovalSignature>& signature, const std::string& action,
                       const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                       platform::TimePoint now) {
    using V = ApprovalVerdict;
    if (!found) return V::rejected("no approval request with id " + id);
    const std::string r = "request " + id;
    if (!request) return V::rejected(r + " is not a signed request (it was asked without an action)");
    if (!isKnownFormat(request->v)) {
        return V::rejected(r + " uses an unknown format (v" + std::to_string(request->v) + ")");
    }
    const std::string actionHash = sha256Hex(action);
    const std::string requestedHash = platform::lowercased(request->actionHash);
    if (actionHash != requestedHash) {
        return V::rejected("the action does not match the one requested (sha256:" + actionHash + " vs sha256:" +
                           requestedHash + ")");
    }
    if (!signature) {
        if (state == "denied") return V::rejected(r + " was declined");
        return V::rejected(r + " has no signature (state: " + state.value_or("unknown") + ")");
    }

    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& a) { return a.deviceId == signature->deviceId; });
    if (approver == approvers.end()) {
        return V::rejected("signed by an unknown device (" + signature->deviceId +
                           "); enroll it with ostrel-approve enroll");
    }
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || deviceId(*key) != approver->deviceId || !platform::isP256PublicKey(*key)) {
        return V::rejected("the approvers.json entry for " + approver->deviceId + " is malformed");
    }
    if (!signatureHolds(id, *request, *signature, actionHash, *key)) {
        return V::rejected("the signature does not match " + approver->name + "'s key for this request");
    }
    if (signature->decision != "approve") return V::rejected(r + " was declined on " + approver->name);

    const auto expiry = date(request->expiresAt);
    const auto signedAt = date(signature->signedAt);
    if (!expiry || !signedAt) return V::rejected(r + " has unreadable times");
    if (now > *expiry) return V::rejected(r + " expired at " + request->expiresAt);
    if (*signedAt > *expiry) return V::rejected(r + " was signed after it expired");
    if (*signedAt > platform::addSeconds(now, clockSkew)) {
        return V::rejected(r + " is signed in the future (" + signature->signedAt + ")");
    }
    if (*expiry > platform::addSeconds(*signedAt, maxLifetime + clockSkew)) {
        return V::rejected(r + " was valid for more than 30 minutes");
    }
    if (used.count(request->nonce)) {
        return V::rejected(r + " was already used (nonce " + platform::prefixCharacters(request->nonce, 12) + "…)");
    }
    return V::verified({id, *approver, signature->signedAt, actionHash, request->nonce});
}

}  // namespace ApprovalCore::SignedApproval
