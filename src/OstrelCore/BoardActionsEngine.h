#pragma once
// The one place where an action sent by a device becomes a change of the board. The engine
// changes the raw root in place and answers every action with exactly one result; it reads no
// file, never throws and never looks at the ledger: a replayed action is recognised by what it
// left on the board (its id on the message it wrote, the topic it made, the state it set).
#include "OstrelCore/ActionResult.h"
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardActions.h"
#include "OstrelCore/BoardItem.h"
#include "platform/Json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::BoardActions {

// Builds the result of the action being applied: its id and time, the status and the reason.
using ResultBuilder = std::function<ActionResult(ActionResult::Status, std::optional<std::string>)>;

// Applies one action to the raw board at `now` (ISO-8601 text, also the result's time). Without
// a resolver the files of the action become attachments made from their records alone.
ActionResult apply(const BoardAction& action, platform::Json& root, const std::string& now,
                   const AttachResolver& attach = {});

// A topic as the rules read it. Thread elements that are not messages are passed over here
// (the raw thread keeps them), so one foreign element never hides the others. Absent only when
// the value is not a topic object.
std::optional<BoardItem> readTopic(const platform::Json& raw);
// Whether a message can be appended without losing what the topic holds: false when its
// "thread" is a value that is neither a list nor null, which an append would replace.
bool canAppend(const platform::Json& raw);
// Whether the topic's thread holds a message with that id.
bool hasMessage(const BoardItem& item, const std::string& id);
// The times of the thread's messages, and the topic's "repliedAt" when asked.
enum class WithRepliedAt { no, yes };
std::vector<std::string> messageTimes(const BoardItem& item, WithRepliedAt withRepliedAt);
// Open, the person's turn, and not an agent chat: a message from the person resolves it.
bool isPersonsTurn(const BoardItem& item);
// The person's-turn test on a raw topic; a topic that does not read fails it.
bool isPersonsTurnRaw(const platform::Json& raw);

}  // namespace OstrelCore::BoardActions
