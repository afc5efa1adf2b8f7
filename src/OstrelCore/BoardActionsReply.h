#pragma once
// The engine's kinds that post the person's message: replies (into a new topic when the topic
// is gone), new topics (agent chats included) and the quiet note of an opened reply chip.
#include "OstrelCore/BoardActionsEngine.h"

#include <string>

namespace OstrelCore::BoardActions {

ActionResult reply(const BoardAction& action, platform::Json& root, const std::string& now,
                   const AttachResolver& attach, const ResultBuilder& result);
// A new topic whose id another action's topic already holds (two made in one millisecond) takes
// the next free id of the same form, and the result names it in redirectedTo.
ActionResult newTopic(const BoardAction& action, platform::Json& root, const std::string& now,
                      const AttachResolver& attach, const ResultBuilder& result);
ActionResult chipNote(const BoardAction& action, platform::Json& root, const std::string& now,
                      const ResultBuilder& result);

// The note on files that did not arrive; absent when none was dropped.
std::optional<std::string> droppedFilesNote(const std::vector<std::string>& names);

}  // namespace OstrelCore::BoardActions
