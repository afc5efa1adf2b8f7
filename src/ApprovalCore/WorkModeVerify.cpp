#include "ApprovalCore/WorkModeVerify.h"

#include <mutex>

namespace ApprovalCore::WorkModeVerify {

namespace {

struct Box {
    std::mutex lock;
    std::optional<Classifiers> classifiers;
};

Box& box() {
    static Box shared;
    return shared;
}

std::optional<Classifiers> installedClassifiers() {
    Box& b = box();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.classifiers;
}

const std::string agentCommandDetails = "Command, exactly as it will run:\n";

}  // namespace

void installClassifiers(std::optional<Classifiers> classifiers) {
    Box& b = box();
    std::lock_guard<std::mutex> guard(b.lock);
    b.classifiers = std::move(classifiers);
}

std::optional<std::string> problem(const Inputs& in) {
    const SignedApprovalRequest& request = in.request;
    if (!in.released) return "signed by a Work mode key, and Work mode isn’t available in this version";
    if (in.requireTouch) return "this action needs a touch-signed approval (--require-touch); it was signed by Work mode";
    if (!in.gateAccepted) return "signed by Work mode, but this Mac’s Work mode check never accepted it";

    const std::string by = "signed by Work mode: ";
    if (request.v != 1) return by + "Agents’ and remote requests always need your touch.";
    if (request.details && *request.details == agentCommandDetails + request.action) {
        return by + "Agents’ commands always need your touch.";
    }
    if (in.hasChoices) return by + "This card asks you to choose. It needs your touch.";
    if (in.hasWidget) return by + "This card signs in place. It needs your touch.";
    if (in.touchOnly) return by + "This request asks for your touch.";

    // Taken once, so that one check never mixes two installs.
    const auto classifiers = installedClassifiers();
    if (!classifiers || !classifiers->manualReason) return std::string(cannotCheckYet);
    if (auto reason = classifiers->manualReason(in.risk, {in.title, in.question, in.details, request.action,
                                                          request.details},
                                                in.table, in.allow)) {
        return by + *reason;
    }
    if (!classifiers->allowReason) return std::string(cannotCheckYet);
    if (auto reason = classifiers->allowReason(request.action, in.allow, in.hash, in.policy)) return by + *reason;

    if (request.action.rfind("Unlock gmail-", 0) != 0) return std::nullopt;

    if (!in.ledger || !in.signature || !in.requestId) {
        return by + "a Gmail unlock needs the live Work mode session, which couldn’t be checked";
    }
    const std::string& deviceId = in.signature->deviceId;
    const auto session = in.ledger->acceptedSessionId(deviceId, *in.requestId, request.nonce);
    if (auto reason = in.ledger->sessionNotLive(deviceId, session, in.now, gmailUnlockLive)) {
        return "signed by Work mode, but " + *reason + ": a Gmail unlock needs Work mode still on. Ask again (or his touch).";
    }
    if (in.localWorkDeviceId && *in.localWorkDeviceId == deviceId) return std::nullopt;
    if (!classifiers->gmailUnlockWindow) return std::string(cannotCheckYet);
    if (auto minutes = classifiers->gmailUnlockWindow(request.action); minutes && *minutes <= gmailRemoteMaxMinutes) {
        return std::nullopt;
    }
    return "signed by Work mode on another device: a Gmail window from there is at most " +
           std::to_string(gmailRemoteMaxMinutes) + " minutes. Ask for 5 or 10 (or his touch).";
}

}  // namespace ApprovalCore::WorkModeVerify
