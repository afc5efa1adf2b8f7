#include "ApprovalCore/WorkModeVerify.h"

#include "ApprovalCore/WorkModeAllow.h"
#include "ApprovalCore/WorkModeHashing.h"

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

// The installed screens with Work mode's own in every empty place.
Classifiers screens(const std::optional<WorkModeRepoContext>& repo) {
    Classifiers chosen;
    {
        Box& b = box();
        std::lock_guard<std::mutex> guard(b.lock);
        if (b.classifiers) chosen = *b.classifiers;
    }
    if (!chosen.manualReason) chosen.manualReason = &WorkModeRisk::manualReason;
    if (!chosen.allowReason) {
        chosen.allowReason = [repo](const std::string& action, const std::vector<WorkModeAllowRule>& allow,
                                    const FileHash& hash, const WorkModePolicy& policy) {
            const FileHash fileHash = hash ? hash : FileHash(&WorkMode::fileSHA256);
            return WorkModeAllow::reason(action, allow, fileHash, nullptr, policy, repo, true);
        };
    }
    if (!chosen.gmailUnlockWindow) chosen.gmailUnlockWindow = &WorkModeAllow::gmailUnlockWindow;
    return chosen;
}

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
    if (auto reason = WorkModeRisk::shapeReason(request, in.hasChoices, in.hasWidget, in.touchOnly)) {
        return by + *reason;
    }
    // Taken once, so that one check never mixes two installs.
    const Classifiers classifiers = screens(in.repo);
    if (auto reason = classifiers.manualReason(in.risk, {in.title, in.question, in.details, request.action,
                                                         request.details},
                                               in.table, in.allow)) {
        return by + *reason;
    }
    if (auto reason = classifiers.allowReason(request.action, in.allow, in.hash, in.policy)) return by + *reason;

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
    if (auto minutes = classifiers.gmailUnlockWindow(request.action); minutes && *minutes <= gmailRemoteMaxMinutes) {
        return std::nullopt;
    }
    return "signed by Work mode on another device: a Gmail window from there is at most " +
           std::to_string(gmailRemoteMaxMinutes) + " minutes. Ask for 5 or 10 (or his touch).";
}

}  // namespace ApprovalCore::WorkModeVerify
