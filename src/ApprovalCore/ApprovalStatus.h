#pragma once
// Where one approval request stands, without changing anything. A report is a snapshot for
// the person or for Claude, never proof: only verification consumes an approval.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ApprovalCore {

// `unsigned_` carries the trailing underscore only because the plain word is taken by the language.
enum class ApprovalState { pending, approved, denied, expired, used, notFound, unsigned_, invalid, needsTouch };

// "pending", "approved", "denied", "expired", "used", "not-found", "unsigned", "invalid", "needs-touch".
std::string toString(ApprovalState state);
// Exactly those nine texts; anything else is absent.
std::optional<ApprovalState> approvalStateFromString(const std::string& raw);

struct ApprovalStatusReport {
    std::string id;
    ApprovalState state = ApprovalState::notFound;
    std::optional<std::string> expiresAt;
    std::optional<std::string> detail;

    // "STATUS <state> · request <id>[ · expires <expiresAt>][ · <detail>]".
    std::string line() const;

    bool operator==(const ApprovalStatusReport&) const = default;
};

namespace SignedApproval {
// The classification from values the caller supplies, without files and without the
// Work-mode and touch refinements.
ApprovalStatusReport status(const std::string& id, bool found, const std::optional<std::string>& state,
                            const std::optional<SignedApprovalRequest>& request,
                            const std::optional<ApprovalSignature>& signature,
                            const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                            platform::TimePoint now);
}  // namespace SignedApproval

}  // namespace ApprovalCore
