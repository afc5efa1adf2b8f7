#include "ApprovalCore/TaskDecisionPatch.h"

#include "platform/Json.h"

namespace ApprovalCore::TaskDecisionPatch {

using platform::OrderedJson;

namespace {

std::optional<std::string> signedNonce(const OrderedJson& approval) {
    auto it = approval.find("signed");
    if (it == approval.end() || !it->is_object()) return std::nullopt;
    auto nonce = it->find("nonce");
    if (nonce == it->end() || !nonce->is_string()) return std::nullopt;
    return nonce->get<std::string>();
}

bool pendingConditionHolds(const OrderedJson& approval, const std::optional<std::string>& expectedNonce) {
    auto state = approval.find("state");
    if (state == approval.end() || !state->is_string() || state->get<std::string>() != "pending") return false;
    return signedNonce(approval) == expectedNonce;
}

}  // namespace

std::optional<std::string> decided(std::string_view tasksJSON, const std::string& taskId, ApprovalDecision approved,
                                   const std::string& now, const IfPending& ifPending) {
    auto tasks = platform::parseOrderedJson(tasksJSON);
    if (!tasks || !tasks->is_array()) return std::nullopt;
    for (const auto& task : *tasks) {
        if (!task.is_object()) return std::nullopt;
    }

    OrderedJson* task = nullptr;
    for (auto& candidate : *tasks) {
        auto id = candidate.find("id");
        if (id != candidate.end() && id->is_string() && id->get<std::string>() == taskId) {
            task = &candidate;
            break;
        }
    }
    if (!task) return std::nullopt;

    auto approvalIt = task->find("approval");
    if (approvalIt == task->end() || !approvalIt->is_object()) return std::nullopt;
    OrderedJson& approval = *approvalIt;

    if (ifPending && !pendingConditionHolds(approval, *ifPending)) return std::nullopt;

    if (approved == ApprovalDecision::approve) {
        auto signedRequest = approval.find("signed");
        if (signedRequest != approval.end() && !signedRequest->is_null()) return std::nullopt;
    }

    approval["state"] = approved == ApprovalDecision::approve ? "approved" : "denied";
    approval["decidedAt"] = now;
    (*task)["updatedAt"] = now;

    try {
        return platform::writeJson(*tasks, platform::JsonLayout::Pretty, platform::Slashes::Plain);
    } catch (const OrderedJson::exception&) {
        return std::nullopt;
    }
}

}  // namespace ApprovalCore::TaskDecisionPatch
