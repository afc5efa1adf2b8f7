#pragma once
// Topics that belong to a goal level: the test of a topic's "goal" field, the level a topic
// belongs to when it carries no field (the fleet names it as a chat or mission topic, or its
// title names a manager chat), and the one-time move that tags such topics with their level,
// recorded under the board root's "goalsMove" so it runs once per board and can be undone.
// The writing rules change only the root they are handed; the caller holds the board lock.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalLevelKey.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct Board;
struct BoardItem;

// The record of the move into Goals. Written only by GoalTopics::migrate (at, ids) and
// GoalTopics::undoMove (undoneAt); nothing removes it.
struct GoalsMove {
    std::string at;                  // when the move ran; empty when unreadable
    std::vector<std::string> ids;    // the tagged topics, in board order
    std::optional<std::string> undoneAt;

    // Lenient: unreadable fields read as empty or absent; absent only when the value is not an object.
    static std::optional<GoalsMove> fromJson(const platform::Json& json);
    // The board's record, absent when it has none or it is not an object.
    static std::optional<GoalsMove> ofBoard(const Board& board);

    // The notice shows for three days after a move that tagged something, until it is undone or
    // the person closes it. A move time in the future shows it.
    bool showsNotice(platform::TimePoint now, bool dismissed) const;
    // "Moved 4 chats into Goals".
    std::string noticeText() const;

    bool operator==(const GoalsMove&) const = default;
};

namespace GoalTopics {

inline constexpr std::string_view field = "goal";
inline constexpr std::string_view moveKey = "goalsMove";
inline constexpr int noticeDays = 3;

// Finds the level whose chat topic (named by the fleet, or remembered by the application for a
// level) is the given topic id. The application passes GoalLevels::origin over its fleet and
// remembered map; an empty function finds nothing.
using OriginLookup = std::function<std::optional<GoalLevelKey>(std::string_view topicId)>;

// One topic the move will tag, with its encoded level.
struct PlannedMove {
    std::string id;
    std::string goal;
    bool operator==(const PlannedMove&) const = default;
};

// The level a goal field names: trimmed of spaces and tabs (not line breaks), a valid encoded key.
std::optional<GoalLevelKey> key(const std::optional<std::string>& goal);
bool isGoalTopic(const std::optional<std::string>& goal);
bool isGoalChat(const BoardItem& topic);

// The level of a topic that carries no goal field: the level the origin lookup finds, else the
// workstream whose mission topic it is, else, for ids beginning with "m-", the level whose
// manager chat title equals the topic's title.
std::optional<GoalLevelKey> level(std::string_view id, std::string_view title, const FleetState* fleet,
                                  const OriginLookup& origin);

// The top-level topics without any "goal" key whose level is found, in board order.
std::vector<PlannedMove> migrationPlan(const platform::Json& sections, const FleetState* fleet,
                                       const OriginLookup& origin);

// Tags the planned topics and records the move, once per board. Absent (and nothing changed)
// when the board already has a move record, there are no goals or no sections; otherwise the
// tagged ids, possibly none.
std::optional<std::vector<std::string>> migrate(platform::Json& root, const FleetState* fleet,
                                                const OriginLookup& origin, const std::string& now);

// Clears the goal of every topic the move tagged and marks the record undone; how many topics
// were moved back. 0 and nothing changed when there is no record, it is already undone, or the
// board has no sections.
int undoMove(platform::Json& root, const std::string& now);

}  // namespace GoalTopics

}  // namespace OstrelCore
