#include "ApprovalCore/RemoteSignature.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemoteScriptCard.h"
#include "ApprovalCore/RemotePassCheck.h"
#include "ApprovalCore/SignedApproval.h"

#include <algorithm>
#include <cctype>
#include <variant>

namespace ApprovalCore {

namespace RemoteSignature {

namespace {

constexpr double lifetimeLimit = 1920;  // seconds between signing and expiry
constexpr double futureSkew = 120;      // seconds

bool plainField(const std::string& field) {
    return !field.empty() && field.find_first_of("|\n\r") == std::string::npos;
}

}  // namespace

bool isSignable(RemoteKind kind) {
    return kind == RemoteKind::rule || kind == RemoteKind::script || kind == RemoteKind::pass;
}

std::optional<RemotePassText> pass(const SignedApprovalRequest& request) {
    if (request.v != SignedApproval::remoteFormat || remoteKindOf(request.action) != RemoteKind::pass) {
        return std::nullopt;
    }
    try {
        auto parsed = RemotePassText::parse(request.action);
        if (RemotePassCheck::problem(parsed, std::nullopt, Unshipped::refuse)) return std::nullopt;
        return parsed;
    } catch (const ApprovalError&) {
        return std::nullopt;
    }
}

std::optional<std::string> passProblem(const std::string& text, std::optional<platform::TimePoint> now) {
    std::optional<RemotePassText> parsed;
    try {
        parsed = RemotePassText::parse(text);
    } catch (const ApprovalError& error) {
        return "Quellit can't read this request exactly (" + std::string(error.what()) + "). Don't sign it.";
    }
    if (auto problem = RemotePassCheck::problem(*parsed, now, Unshipped::refuse)) {
        return "Quellit refuses this pass: " + *problem + ". Don't sign it.";
    }
    return std::nullopt;
}

std::optional<RemoteScriptText::Parsed> script(const SignedApprovalRequest& request) {
    if (request.v != SignedApproval::remoteFormat || remoteKindOf(request.action) != RemoteKind::script) {
        return std::nullopt;
    }
    auto parsed = RemoteScriptText::parse(request.action);
    if (auto* script = std::get_if<RemoteScriptText::Parsed>(&parsed)) return std::move(*script);
    return std::nullopt;
}

bool redScript(std::string_view script) {
    const auto notices = RemoteScriptCard::noticed(script);
    return std::any_of(notices.begin(), notices.end(), [](const RemoteScriptNotice& notice) { return notice.red; });
}

std::string usedId(const std::string& id) { return "remote:" + id; }

std::optional<platform::Bytes> payload(const std::string& id, const SignedApprovalRequest& request,
                                       const ApprovalSignature& signature) {
    const std::vector<std::string> fields = {id,
                                             SignedApproval::sha256Hex(request.action),
                                             request.nonce,
                                             request.expiresAt,
                                             signature.decision,
                                             signature.signedAt,
                                             signature.deviceId};
    std::string text = tag;
    for (const auto& field : fields) {
        if (!plainField(field)) return std::nullopt;
        text += "|" + field;
    }
    return platform::bytesOf(text);
}

ApprovalVerdict verify(const std::string& id, bool found, const std::optional<std::string>& state,
                       const std::optional<SignedApprovalRequest>& request,
                       const std::optional<ApprovalSignature>& signature,
                       const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                       platform::TimePoint now) {
    const auto reject = [](std::string reason) { return ApprovalVerdict::rejected(std::move(reason)); };
    const std::string req = "request " + id;
    if (!found) return reject("no approval request with id " + id);
    if (!request) return reject(req + " is not a signed request");
    if (request->v != SignedApproval::remoteFormat) {
        return reject(req + " is not a remote approval (v" + std::to_string(request->v) + ")");
    }
    const auto kind = remoteKindOf(request->action);
    if (!kind || !isSignable(*kind)) return reject(req + " is of a kind this Quellit can't apply");
    if (*kind == RemoteKind::pass) {
        if (auto problem = passProblem(request->action, std::nullopt)) {
            return reject(req + " is not a pass Quellit would ask: " + *problem);
        }
    } else if (*kind == RemoteKind::script) {
        const auto parsed = script(*request);
        if (!parsed) return reject(req + " is not a script request in its exact form");
        if (redScript(parsed->fields.script)) return reject(req + " is a script Quellit can't read in full; it is never run");
    } else {
        try {
            RemoteRuleText::parse(request->action);
        } catch (const ApprovalError&) {
            return reject(req + " is not a rule request in its exact form");
        }
    }
    const std::string actionHash = SignedApproval::sha256Hex(request->action);
    std::string storedHash = request->actionHash;
    for (auto& c : storedHash) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (actionHash != storedHash) return reject(req + " does not match its fingerprint");
    if (!signature) {
        if (state == "denied") return reject(req + " was declined");
        return reject(req + " has no signature (state: " + state.value_or("unknown") + ")");
    }
    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& a) { return a.deviceId == signature->deviceId; });
    if (approver == approvers.end()) return reject("signed by an unknown device (" + signature->deviceId + ")");
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || SignedApproval::deviceId(*key) != approver->deviceId || !platform::isP256PublicKey(*key)) {
        return reject("the approvers.json entry for " + signature->deviceId + " is malformed");
    }
    const auto signedBytes = payload(id, *request, *signature);
    const auto der = platform::base64Decode(signature->signature);
    if (!signedBytes || !der || !platform::verifyP256(*key, *signedBytes, *der)) {
        return reject("the signature does not match " + approver->name + "'s key for this request");
    }
    if (signature->decision != "approve") return reject(req + " was declined on " + approver->name);
    const auto expiresAt = SignedApproval::date(request->expiresAt);
    const auto signedAt = SignedApproval::date(signature->signedAt);
    if (!expiresAt || !signedAt) return reject(req + " has unreadable times");
    if (now > *expiresAt) return reject(req + " expired at " + request->expiresAt);
    if (*signedAt > *expiresAt) return reject(req + " was signed after it expired");
    if (*signedAt > platform::addSeconds(now, futureSkew)) {
        return reject(req + " is signed in the future (" + signature->signedAt + ")");
    }
    if (platform::secondsBetween(*signedAt, *expiresAt) > lifetimeLimit) {
        return reject(req + " was valid for more than 30 minutes");
    }
    if (used.count(request->nonce)) return reject(req + " was already used");
    return ApprovalVerdict::verified({id, *approver, signature->signedAt, actionHash, request->nonce});
}

}  // namespace RemoteSignature

ApprovalVerdict ApprovalFiles::verifyRemoteAndConsume(const std::string& id, platform::TimePoint now,
                                                      const std::optional<TaskApproval>& snapshot) const {
    const TaskApproval task = snapshot ? *snapshot : taskApproval(id);
    // The book guards against replay: a damaged one refuses and is never rewritten with less.
    const std::string damaged = "the book of used approvals (approvals-used.json) is damaged, so nothing was approved";
    using Verified = std::pair<ApprovalVerdict, std::vector<UsedNonce>>;
    const auto decide = [&]() -> std::variant<ApprovalVerdict, Verified> {
        auto book = usedBook();
        if (!book) return ApprovalVerdict::rejected(damaged);
        std::set<std::string> nonces;
        for (const auto& record : *book) nonces.insert(record.nonce);
        auto verdict = RemoteSignature::verify(id, task.found, task.state, task.request, task.signature, approvers(),
                                               nonces, now);
        if (!verdict.isVerified()) return verdict;
        return Verified{std::move(verdict), std::move(*book)};
    };
    auto first = decide();
    if (auto* refused = std::get_if<ApprovalVerdict>(&first)) return *refused;
    try {
        return locked(usedURL(), standardWait, [&]() -> ApprovalVerdict {
            auto second = decide();
            if (auto* refused = std::get_if<ApprovalVerdict>(&second)) return *refused;
            auto& [verdict, oldBook] = std::get<Verified>(second);
            const auto cutoff = platform::addSeconds(now, -604800);
            std::vector<UsedNonce> book;
            for (auto& record : oldBook) {
                if (SignedApproval::date(record.usedAt).value_or(now) > cutoff) book.push_back(std::move(record));
            }
            UsedNonce spent;
            spent.nonce = verdict.verifiedValue()->nonce;
            spent.id = RemoteSignature::usedId(id);
            spent.actionHash = verdict.verifiedValue()->actionHash;
            spent.usedAt = SignedApproval::stamp(now);
            book.push_back(std::move(spent));
            try {
                writePrivate(book, usedURL());
            } catch (const std::exception& error) {
                return ApprovalVerdict::rejected("could not record the approval as used (" + std::string(error.what()) +
                                                 "); nothing was applied");
            }
            return verdict;
        });
    } catch (const std::exception& error) {
        return ApprovalVerdict::rejected(error.what());
    }
}

}  // namespace ApprovalCore
