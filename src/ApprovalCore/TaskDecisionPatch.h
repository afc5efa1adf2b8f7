#pragma once
// Turns one waiting approval request of tasks.json into a decided one, on the raw JSON, so
// that every key this code does not know survives in its place and order.
#include "ApprovalCore/SignedApprovalRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ApprovalCore::TaskDecisionPatch {

// The condition on the card's state: none at all (absent); pending without a signed request
// (a present, empty nonce); or pending with a signed request of exactly this nonce.
using IfPending = std::optional<std::optional<std::string>>;
inline const IfPending anyState = std::nullopt;
inline IfPending pendingUnsigned() { return IfPending(std::in_place, std::nullopt); }
inline IfPending pendingWithNonce(std::string nonce) { return IfPending(std::in_place, std::move(nonce)); }

// The patched bytes of tasks.json: the task's approval "state" becomes "approved" or
// "denied", its "decidedAt" and the task's "updatedAt" become `now` as given. Absent (write
// nothing) when the file is not an array of objects, the task or its approval object is
// missing, the condition does not hold, or an approval is asked of a card that carries a
// signed request (only a signature approves that).
std::optional<std::string> decided(std::string_view tasksJSON, const std::string& taskId, ApprovalDecision approved,
                                   const std::string& now, const IfPending& ifPending);

}  // namespace ApprovalCore::TaskDecisionPatch
