#pragma once
// Applies one mission action to the board and says what happened. It works on the raw root
// object of board.json inside the caller's locked read-modify-write, the way BlockActions does:
// it reads no file, takes no lock, reads no clock and keeps no state. Every key it does not
// know, on the root, a section, a topic, a message, the mission or an agent, survives untouched,
// and a duplicate or a refusal leaves the root exactly as it was.
//
// A mission lives in the topic whose id is the mission id, under the topic's "mission". Every
// applied action but create and delete posts one message of the person's with a record of the
// op under "missionOp" and hands the turn to Claude. New missions go first into the "missions"
// section; deleted ones leave a short tombstone on the root.
#include "OstrelCore/MissionAction.h"
#include "OstrelCore/MissionApplyResult.h"
#include "platform/Json.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace OstrelCore::MissionActions {

// Whether a topic, as found before the action, waits on the person. Asked once per action (not
// for create and delete), only to decide whether the person's message resolves the topic.
using HisTurn = std::function<bool(const platform::Json& topic)>;

inline constexpr std::string_view sectionId = "missions";
inline constexpr std::string_view sectionTitle = "Missions";
inline constexpr std::size_t tombstoneKeep = 20;
// The mission keys a change card may patch.
inline constexpr std::array<std::string_view, 5> patchFields = {"goal", "deadline", "days", "budget", "checkInAt"};
// A new mission's topic title and goal are cut to this many characters.
inline constexpr std::size_t titleLimit = 120;

// Applies the action at `now` (ISO-8601 text, written unchanged into every stamp). Only an
// applied result changes `root`.
MissionApplyResult apply(const MissionAction& action, platform::Json& root, const std::string& now,
                         const HisTurn& hisTurn);

// The prefix followed by one more than the largest number that follows the prefix among the
// entries' text ids ("C2", "C7" give "C8"; none gives "C1"). Entries of another form are ignored.
std::string nextId(const platform::Json& list, const std::string& prefix);

// The text's words (split at every white space, line ends included) joined by single spaces.
std::string oneLine(const std::string& text);

// What an op works on between the common first steps and the common tail: working copies of
// the topic, the mission, its agents and experiments, and the record of the op. Nothing here
// reaches the board unless the op ends in a message.
struct Working {
    platform::Json topic;        // the topic as found
    platform::Json mission;      // its "mission" object
    platform::Json agents;       // the mission's "agents" when a list, else an empty list
    platform::Json experiments;  // the mission's "experiments" when a list, else an empty list
    std::string state;           // the mission's "state" text, "draft" when absent or not text
    std::string now;
    platform::Json record;  // the op record, "op" first set to the action's op
    // Set by the ops that answer a card ("replyTo") or a table row ("blockOp") on the message.
    std::optional<std::string> replyTo;
    std::optional<platform::Json> blockOp;

    // The first agent with that text id whose state is not "removed"; without an id, the first
    // such agent without a text id.
    std::optional<std::size_t> agentIndex(const std::optional<std::string>& id) const;
    // The agent's "name" when it is a text that is not blank, else "agent".
    std::string agentName(std::size_t index) const;
    // Pauses the agent (nothing when already paused) and logs the change.
    void pauseAgent(std::size_t index);
    // Brings a paused agent back to the state it was paused from ("running" without one).
    void resumeAgent(std::size_t index);
    // Appends a running change entry by the person and gives its id.
    std::string logChange(const std::string& what);
};

// An op either ends the action (a refusal or a repeat) or gives the text of the person's message.
using Step = std::variant<MissionApplyResult, std::string>;

// The reasons an action is refused with; those of answers and decisions are in MissionAnswers.h.
inline constexpr const char* missionGone = "The mission is gone";
inline constexpr const char* notAMission = "Not a mission";
inline constexpr const char* missionEmpty = "The mission is empty";
inline constexpr const char* missionIs = "The mission is ";  // followed by the state
inline constexpr const char* resumeFirst = "Resume the mission first";
inline constexpr const char* draftNotEnded = "A draft is discarded (Delete), not ended";
inline constexpr const char* agentGone = "That agent is gone";
inline constexpr const char* emptyMessage = "Empty message";
// A topic whose "thread" is neither a list nor null is never written over; the action engine
// refuses such a topic with the same sentence.
inline constexpr const char* unreadableTopic = "unreadable topic";

}  // namespace OstrelCore::MissionActions
