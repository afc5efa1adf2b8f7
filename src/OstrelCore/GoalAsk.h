#pragma once
// The open asks of goal topics: since the person last wrote in a goal topic, Claude or an agent
// put a decision, an approval or a failure in front of them. Found per topic and gathered per
// board, leaving out what the person already answered in the goal's own chat. Also how a board
// message becomes an entry of a goal's merged conversation. Pure rules over values.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalLevelKey.h"
#include "OstrelCore/GoalThread.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OstrelCore {

// In order of weight: rollup counts list decisions, then approvals, then failures.
enum class GoalAskKind { decision, approval, failure };

std::string toString(GoalAskKind kind);
std::optional<GoalAskKind> goalAskKind(std::string_view raw);

// Whether `level` is the level `under` or lies below it; a key without sub-goal covers its goal.
bool isUnder(const GoalLevelKey& level, const GoalLevelKey& under);

// One open ask; its id is the asking topic's id.
struct GoalAsk {
    std::string id;
    GoalLevelKey key;                 // the deepest level along the topic's goal that the fleet knows
    std::vector<std::string> names;   // goal first, one to three
    GoalAskKind kind = GoalAskKind::decision;
    std::string question;
    std::optional<platform::TimePoint> at;

    // The ask's level is the key's level or lies below it; a key without sub-goal covers the goal.
    bool isUnder(const GoalLevelKey& key) const;

    // The last name, or empty.
    std::string who() const;
    // The names joined with " › ".
    std::string breadcrumb() const;
    // "Signups agent asks · 9:05 AM", "Growth failed · Yesterday".
    std::string askLine(const BoardCalendar& calendar, platform::TimePoint now) const;

    bool operator==(const GoalAsk&) const = default;
};

// A board message as an entry of a goal's merged conversation, held by the topic `topicId`.
GoalThreadEntry goalEntry(const BoardMessage& message, const std::string& topicId);

namespace GoalTopics {

// What the widgets among a message's blocks put in front of the person.
struct BlockFacts {
    bool failedAgent = false;
    bool openDecision = false;
    bool sends = false;
    std::optional<std::string> question;  // the first decision's non-empty question
    bool operator==(const BlockFacts&) const = default;
};

// The deepest level along the key whose names the fleet knows, with those names: the key itself,
// else without its workstream (only when it has a sub-goal), else the goal alone.
std::optional<std::pair<GoalLevelKey, std::vector<std::string>>> names(const GoalLevelKey& key, const FleetState* fleet);

BlockFacts blockFacts(const std::vector<BlockItem>& blocks);
// The facts of a message's stored blocks.
BlockFacts blockFacts(const BoardMessage& message);

// The line to show for a question: the last non-empty line holding "?", else the first
// non-empty line; bold and code marks removed.
std::string firstLine(const std::optional<std::string>& text);

// The kind a message asks, from its facts; `fyi` never changes it.
std::optional<GoalAskKind> askKind(bool fyi, bool approval, bool permission, bool failedAgent, int chips,
                                   bool openDecision);

// The open ask of one topic. `approval` and `failed` are the caller's knowledge that the topic
// waits for an approval or that its work failed; `parentGoal` is the goal text of the parent of
// a sub-to-do.
std::optional<GoalAsk> ask(const BoardItem& topic, const FleetState* fleet, bool approval, bool failed,
                           const std::optional<std::string>& parentGoal);

using TopicTest = std::function<bool(const BoardItem&)>;

// The open asks of the goal topics and their sub-to-dos, in board order, without those the
// person already answered in the goal's own chat. Empty tests count as false.
std::vector<GoalAsk> asks(const std::vector<BoardItem>& items, const FleetState* fleet, const TopicTest& approval,
                          const TopicTest& failed);

// Whether the person answered a sub-goal's or workstream's ask in the goal's own chat topic.
bool answeredInGoalTopic(const GoalAsk& ask, const std::vector<BoardItem>& items, const FleetState* fleet);

// Whether the topic waits for the person: on their turn, not an agent chat, and, for a goal
// topic, only when it has an open ask.
bool countsAsHisTurn(const BoardItem& topic, const FleetState* fleet);

}  // namespace GoalTopics

}  // namespace OstrelCore
