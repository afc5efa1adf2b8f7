#pragma once
// The person's answer to a project that Claude proposes in a message: promoting it makes a new
// ordered section of one topic per step right above the topic's section; declining it keeps the
// topic as it is. Either way the person's message is appended and the topic goes to Claude.
#include "OstrelCore/ActionResult.h"
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardActionsEngine.h"
#include "platform/Json.h"

#include <string>
#include <string_view>

namespace OstrelCore::BoardActions {

inline constexpr std::string_view declineText = "Better to keep it as a topic.";
// "Convert to project: " and the title.
std::string promoteText(const std::string& title);

// Promotes the proposal of the action's message. Writes nothing unless it answers applied.
ActionResult promote(const BoardAction& action, platform::Json& root, const std::string& now,
                     const ResultBuilder& result);

// The decline step, run on the raw topic (through mutateItem): overwrites `result` with its
// answer and changes the topic only when that answer is applied. The caller stamps the root.
void declineStep(platform::Json& topic, const std::string& actionId, const std::string& messageId,
                 const std::string& now, ActionResult& result);

}  // namespace OstrelCore::BoardActions
