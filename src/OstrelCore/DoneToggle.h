#pragma once
// Two rules that act on a topic as a whole: what one tap on a topic's done mark does on a
// device that queues its changes until they are delivered, and the removal of greeting
// topics the person never wrote in.
#include "OstrelCore/BoardAction.h"
#include "platform/Json.h"

#include <string>
#include <vector>

namespace OstrelCore {

namespace DoneToggle {

// One step for the caller to carry out; the toggle itself changes nothing.
struct Step {
    enum class Kind {
        drop,     // take the queued action `actionId` out of the queue; queue nothing
        archive,  // queue a new archive action for the topic
        reopen,   // queue a new reopen action for the topic
    };
    Kind kind = Kind::archive;
    std::string actionId;  // only for drop

    static Step drop(std::string actionId) { return {Kind::drop, std::move(actionId)}; }
    static Step archive() { return {Kind::archive, {}}; }
    static Step reopen() { return {Kind::reopen, {}}; }

    bool operator==(const Step&) const = default;
};

// `isDone` is how the topic shows now; `unsent` the device's undelivered actions, oldest
// first. A queued action that made the topic look as it does is withdrawn rather than
// answered by its opposite, so the two never travel together.
Step step(bool isDone, const std::string& itemId, const std::vector<BoardAction>& unsent);

}  // namespace DoneToggle

namespace GreetingSync {

// Removes from the raw root the topics whose id begins with `prefix` and in which `user` never
// wrote a message that is not quiet. Returns the removed ids in board order; the root is
// untouched when nothing was removed.
std::vector<std::string> dropUntouched(platform::Json& root, const std::string& prefix, const std::string& user);

}  // namespace GreetingSync

}  // namespace OstrelCore
