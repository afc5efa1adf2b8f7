#pragma once
// A goal's whole conversation on the board: the messages of its chat topic and of the topics of
// its sub-goals, workstreams and workstream missions as one time-ordered thread, narrowed to one
// level when a filter is given; and which topic's conversation shows a given topic. Pure rules
// over the board model and the fleet; they change nothing.
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalThread.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct GoalMerged {
    BoardItem item;                           // the goal's chat topic with the merged, filtered thread
    std::vector<std::string> sources;         // source topic ids, the goal's topic first
    std::map<std::string, GoalPart> parts;    // message id to its part, before filtering
    std::vector<GoalPart> filters;            // the parts to offer as filters

    bool operator==(const GoalMerged&) const = default;
};

namespace GoalThread {

// The merged conversation of a goal's chat topic; none when the topic is no goal's chat topic or
// the goal has fewer than two source topics. `items` are the board's topics in any order;
// `filter` is a part key.
std::optional<GoalMerged> merged(const BoardItem& topic, const std::vector<BoardItem>& items, const FleetState* fleet,
                                 const std::optional<std::string>& filter);

// The id of the topic whose conversation shows topic `id`: the chat topic of the goal whose
// sub-goal or workstream the topic speaks for, else `id` itself.
std::string conversation(const std::string& id, const std::vector<BoardItem>& items, const FleetState* fleet);

}  // namespace GoalThread

}  // namespace OstrelCore
