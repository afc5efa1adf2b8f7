#include "OstrelCore/ApprovalDecision.h"

namespace OstrelCore::BoardActions {
namespace {

constexpr char kNeedsWorkModeCheck[] = "a Work mode signature needs this Mac’s Work mode check";
constexpr char kRequestGone[] = "the request is gone";
constexpr char kAlreadyApproved[] = "it was already approved";
constexpr char kAlreadyDenied[] = "it was already denied (or it expired)";
constexpr char kNeedsSignature[] = "needs a signature";

ActionResult answer(const BoardAction& action, ActionResult::Status status, const std::string& now,
                    std::optional<std::string> reason = std::nullopt) {
    ActionResult result;
    result.id = action.id;
    result.status = status;
    result.reason = std::move(reason);
    result.at = now;
    return result;
}

// The first task whose "id" is the text; the tasks are objects of an array, anything else holds none.
template <class J>
J* firstTask(J& tasks, const std::string& id) {
    if (!tasks.is_array()) return nullptr;
    for (auto& task : tasks) {
        if (!task.is_object()) continue;
        const auto found = task.find("id");
        if (found != task.end() && found->is_string() && found->template get<std::string>() == id) return &task;
    }
    return nullptr;
}

template <class J>
J* approvalOf(J* task) {
    if (!task) return nullptr;
    const auto found = task->find("approval");
    if (found == task->end() || !found->is_object()) return nullptr;
    return &*found;
}

template <class J>
ActionResult plainDecision(const BoardAction& action, J& tasks, const std::string& now) {
    const bool approving = action.kind == BoardAction::Kind::approve;
    if ((!approving && action.kind != BoardAction::Kind::deny) || !action.itemId) {
        return answer(action, ActionResult::Status::skipped, now, kRequestGone);
    }
    J* task = firstTask(tasks, *action.itemId);
    J* approval = approvalOf(task);
    if (!approval) return answer(action, ActionResult::Status::skipped, now, kRequestGone);

    const std::string target = approving ? "approved" : "denied";
    std::string current;
    if (const auto state = approval->find("state"); state != approval->end() && state->is_string()) {
        current = state->template get<std::string>();
    }
    if (current == target) return answer(action, ActionResult::Status::duplicate, now);
    if (current != "pending") {
        return answer(action, ActionResult::Status::skipped, now, current == "approved" ? kAlreadyApproved : kAlreadyDenied);
    }

    const auto signedRequest = approval->find("signed");
    const bool isSigned = signedRequest != approval->end() && signedRequest->is_object();
    if (approving && isSigned && (!action.signature || action.signature->decision != "approve")) {
        return answer(action, ActionResult::Status::skipped, now, kNeedsSignature);
    }

    if (action.signature && isSigned) (*approval)["signature"] = J(action.signature->toJson());
    (*approval)["state"] = target;
    (*approval)["decidedAt"] = now;
    (*task)["updatedAt"] = now;
    return answer(action, ActionResult::Status::applied, now);
}

template <class J>
ActionResult decideIn(const BoardAction& action, J& tasks, const std::string& now,
                      const std::optional<ApprovalCore::WorkModeGate::Verdict>& workModeChecked) {
    const bool attested = action.workMode.has_value();
    if (!workModeChecked) {
        if (attested) return answer(action, ActionResult::Status::skipped, now, kNeedsWorkModeCheck);
        return plainDecision(action, tasks, now);
    }
    if (const auto refusal = workModeChecked->reason()) {
        return answer(action, ActionResult::Status::skipped, now, *refusal);
    }
    if (!attested) return answer(action, ActionResult::Status::skipped, now, kNeedsWorkModeCheck);

    BoardAction plain = action;
    plain.workMode.reset();
    auto result = plainDecision(plain, tasks, now);
    if (result.status != ActionResult::Status::applied) return result;

    const auto* accepted = workModeChecked->acceptedValue();
    if (J* approval = approvalOf(firstTask(tasks, *action.itemId))) {
        (*approval)["signedVia"] = {
            {"mode", "work"}, {"deviceId", accepted->deviceId}, {"sessionId", accepted->sessionId}, {"at", now}};
    }
    return result;
}

}  // namespace

ActionResult decide(const BoardAction& action, platform::Json& tasks, const std::string& now,
                    const std::optional<ApprovalCore::WorkModeGate::Verdict>& workModeChecked) {
    return decideIn(action, tasks, now, workModeChecked);
}

ActionResult decide(const BoardAction& action, platform::OrderedJson& tasks, const std::string& now,
                    const std::optional<ApprovalCore::WorkModeGate::Verdict>& workModeChecked) {
    return decideIn(action, tasks, now, workModeChecked);
}

}  // namespace OstrelCore::BoardActions
