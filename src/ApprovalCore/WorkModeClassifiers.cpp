#include "ApprovalCore/WorkModeClassifiers.h"

#include "ApprovalCore/WorkModeAllow.h"
#include "ApprovalCore/WorkModeHashing.h"
#include "ApprovalCore/WorkModeRisk.h"

namespace ApprovalCore::WorkModeClassifiers {

WorkModeVerify::Classifiers make(std::optional<WorkModeRepoContext> repo) {
    WorkModeVerify::Classifiers classifiers;
    classifiers.manualReason = &WorkModeRisk::manualReason;
    classifiers.allowReason = [repo](const std::string& action, const std::vector<WorkModeAllowRule>& allow,
                                     const WorkModeVerify::FileHash& hash, const WorkModePolicy& policy) {
        const WorkModeAllow::PathHash fileHash = hash ? hash : WorkModeAllow::PathHash(&WorkMode::fileSHA256);
        return WorkModeAllow::reason(action, allow, fileHash, nullptr, policy, repo, true);
    };
    classifiers.gmailUnlockWindow = &WorkModeAllow::gmailUnlockWindow;
    return classifiers;
}

void installSystem() {
    WorkModeVerify::installClassifiers(make(WorkModeRepoContext::system()));
}

}  // namespace ApprovalCore::WorkModeClassifiers
