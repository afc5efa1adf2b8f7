#pragma once
// Approve and deny actions from a device decide one pending request of tasks.json. The store
// reads the file under its lock, runs the Work-mode check, and hands the array here; this code
// checks only what the records and the action show. The signature's cryptography is verified
// later, by whoever uses the approval: it is stored beside the decision for that.
#include "ApprovalCore/WorkModeGate.h"
#include "OstrelCore/ActionResult.h"
#include "OstrelCore/BoardAction.h"
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore::BoardActions {

// Decides the first task whose "id" is the action's itemId. `workModeChecked` is the verdict of
// the Work-mode check, absent when Work mode does not apply to the action. Changes `tasks` only
// when the answer is applied; every other key of the tasks stays as it was. Never throws.
ActionResult decide(const BoardAction& action, platform::Json& tasks, const std::string& now,
                    const std::optional<ApprovalCore::WorkModeGate::Verdict>& workModeChecked);
// The same on tasks read with their keys in file order.
ActionResult decide(const BoardAction& action, platform::OrderedJson& tasks, const std::string& now,
                    const std::optional<ApprovalCore::WorkModeGate::Verdict>& workModeChecked);

}  // namespace OstrelCore::BoardActions
