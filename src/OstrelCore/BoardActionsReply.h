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
// The short name of the target of a chip's link (a web host, or an application's name) when
// tapping the chip opens a link that may be opened; absent for a chip that approves, sends text,
// or carries a refused link (not http, https or one of the known application schemes, a user
// name or password before the host, no host, spaces or controls, more than 2048 UTF-16 units).
std::optional<std::string> chipLinkHost(const ReplyChip& chip);

}  // namespace OstrelCore::BoardActions
