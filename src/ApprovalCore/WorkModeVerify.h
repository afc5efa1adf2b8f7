#pragma once
// The verifier's check of an approval signed by a Work-mode key: why it may not approve the
// request it signed, or nothing when it may.
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "ApprovalCore/WorkModeRisk.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore::WorkModeVerify {

// The SHA-256 hex of a file's bytes by path; absent when unreadable. An empty function
// stands for Work mode's own file hash.
using FileHash = std::function<std::optional<std::string>(const std::string& path)>;

// The screens that decide what Work mode may sign at all. Without an install the check runs
// Work mode's own (the risk screen, the allow reasons with the inputs' repository context, the
// Gmail unlock window); an installed set replaces them for the whole process.
struct Classifiers {
    std::function<std::optional<std::string>(const std::optional<WorkModeRisk>& risk,
                                             const std::vector<std::optional<std::string>>& texts,
                                             const std::optional<ApprovalTable>& table,
                                             const std::vector<WorkModeAllowRule>& allow)>
        manualReason;
    std::function<std::optional<std::string>(const std::string& action, const std::vector<WorkModeAllowRule>& allow,
                                             const FileHash& hash, const WorkModePolicy& policy)>
        allowReason;
    std::function<std::optional<int>(const std::string& action)> gmailUnlockWindow;
};

// Stores the classifiers for the whole process (none goes back to Work mode's own); the last
// install wins. A set with an empty member uses Work mode's own screen for that member.
void installClassifiers(std::optional<Classifiers> classifiers);

// How long a Gmail unlock's session counts as live, and the longest window another device may sign.
inline constexpr double gmailUnlockLive = 60;
inline constexpr int gmailRemoteMaxMinutes = 10;

// The arguments of the check, in the order the verifier fills them.
struct Inputs {
    SignedApprovalRequest request;
    std::optional<WorkModeRisk> risk;
    std::optional<std::string> title;
    std::optional<std::string> question;
    std::optional<std::string> details;
    std::optional<ApprovalTable> table;
    bool hasChoices = false;
    bool hasWidget = false;
    bool touchOnly = false;
    bool requireTouch = false;
    bool released = false;
    std::vector<WorkModeAllowRule> allow;
    FileHash hash;  // empty: Work mode's own file hash
    WorkModePolicy policy = WorkModePolicy::standard();
    std::optional<WorkModeRepoContext> repo;  // the verifier passes WorkModeRepoContext::system()
    bool gateAccepted = false;
    std::optional<WorkModeLedger> ledger;
    std::optional<ApprovalSignature> signature;
    std::optional<std::string> requestId;
    platform::TimePoint now;
    std::optional<std::string> localWorkDeviceId;
};

// The rules in order, the first that applies giving the answer; absent means the signature
// counts. The card rules, the risk screen and the allow reasons are the same that the gate ran
// before it accepted the signature; they run again because the files they read may have
// changed since.
std::optional<std::string> problem(const Inputs& inputs);

}  // namespace ApprovalCore::WorkModeVerify
