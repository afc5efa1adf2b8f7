#pragma once
// The verifier's check of an approval signed by a Work-mode key: why it may not approve the
// request it signed, or nothing when it may.
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModePolicy.h"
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

// The screens that decide what Work mode may sign at all live with the rest of Work mode,
// which installs them here at start. Without them no Work-mode signature gets past the card
// rules: the check refuses and asks for a touch.
struct Classifiers {
    // The risk screen over the request's texts (title, question, details, action, request
    // details; absent ones stay absent), its table and the allow list.
    std::function<std::optional<std::string>(const std::optional<WorkModeRisk>& risk,
                                             const std::vector<std::optional<std::string>>& texts,
                                             const std::optional<ApprovalTable>& table,
                                             const std::vector<WorkModeAllowRule>& allow)>
        manualReason;
    // The allow check of a whole action text, with no tree hash, in context, against this
    // computer's repositories (the installer supplies that context).
    std::function<std::optional<std::string>(const std::string& action, const std::vector<WorkModeAllowRule>& allow,
                                             const FileHash& hash, const WorkModePolicy& policy)>
        allowReason;
    // The minutes of a Gmail unlock that the unlock check accepts; absent otherwise.
    std::function<std::optional<int>(const std::string& action)> gmailUnlockWindow;
};

// Stores the classifiers for the whole process (none clears them); the last install wins.
void installClassifiers(std::optional<Classifiers> classifiers);

// The refusal while the classifiers are not installed.
inline constexpr const char* cannotCheckYet =
    "signed by Work mode: this version can’t check Work mode’s rules yet. It needs your touch.";

// How long a Gmail unlock's session counts as live, and the longest window another device may sign.
inline constexpr double gmailUnlockLive = 60;
inline constexpr int gmailRemoteMaxMinutes = 10;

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
    bool gateAccepted = false;
    std::optional<WorkModeLedger> ledger;
    std::optional<ApprovalSignature> signature;
    std::optional<std::string> requestId;
    platform::TimePoint now;
    std::optional<std::string> localWorkDeviceId;
};

// The rules in order, the first that applies giving the answer; absent means the signature counts.
std::optional<std::string> problem(const Inputs& inputs);

}  // namespace ApprovalCore::WorkModeVerify
