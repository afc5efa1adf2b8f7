#pragma once
// Several line replies sent together across topics. Each usable reply lands in its topic (or,
// when the topic is gone, in a new topic under Requests); the batch is remembered under the
// root's "batches", newest last, so that a repeated batch is recognised.
#include "OstrelCore/ActionResult.h"
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardActionsEngine.h"
#include "platform/Json.h"

#include <string>

namespace OstrelCore::BoardActions {

// The number of batch records kept under "batches".
inline constexpr std::size_t batchKeep = 20;

// Applies a batch action to the raw board. A reply whose topic exists but cannot be read does
// not land; the answer says so rather than reporting the batch applied.
ActionResult batch(const BoardAction& action, platform::Json& root, const std::string& now,
                   const ResultBuilder& result);

}  // namespace OstrelCore::BoardActions
