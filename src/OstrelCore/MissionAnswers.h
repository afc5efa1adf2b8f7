#pragma once
// The person's replies to what Claude asks about a mission: answers to a questions card, a
// choice on a card (approving a plan, applying a change, pausing, resuming or removing one
// agent) and a decision on a row of a table in the mission's overview. Each runs inside
// MissionActions::apply between the steps every op shares and the common tail: it either ends
// the action with a result and no change, or changes the working copies and gives the text of
// the person's message. Cards are Claude's raw objects; only the keys named here are written,
// so every other key of a card, a plan or an agent survives.
#include "OstrelCore/MissionAction.h"
#include "OstrelCore/MissionActions.h"
#include "platform/Json.h"

#include <string>

namespace OstrelCore::MissionActions {

// Answers a questions card: one numbered line per answered question ("1. Weekly"), then
// "You decide the rest." when the person left the rest to Claude.
Step answer(const MissionAction& action, Working& work);
// A choice on a card (the action has no row id): records the decision and applies its effect.
Step decideCard(const MissionAction& action, Working& work);
// A choice on an overview table row: posts the decision with a block operation; the row itself
// is left as Claude wrote it.
Step decideRow(const MissionAction& action, Working& work);

// Turns an approved plan into a starting mission: the plan is stamped and stored, the mission
// is setting up from `now`, takes the plan's terms, gets a new team made from the plan's agents
// (the agents of an earlier structure are dropped) and a plan-start entry in its experiments.
// `mission`, `agents` and `experiments` are changed in place.
void approvePlan(platform::Json& mission, const platform::Json& plan, platform::Json& agents,
                 platform::Json& experiments, const std::string& now);

// The summary of a change card without a "what" of its own is cut to this many characters.
inline constexpr std::size_t changeSummaryLimit = 140;

// The reasons a reply is refused with.
inline constexpr const char* questionsGone = "Those questions are gone";
inline constexpr const char* alreadyAnswered = "Already answered";
inline constexpr const char* noAnswer = "No answer";
inline constexpr const char* cardGone = "That card is gone";
inline constexpr const char* alreadyDecided = "Already decided";
inline constexpr const char* unknownChoice = "Unknown choice";
inline constexpr const char* planNotWaiting = "The plan is no longer waiting";
inline constexpr const char* planReplaced = "This plan was replaced by a newer one";
inline constexpr const char* rowChanged = "That row changed";

}  // namespace OstrelCore::MissionActions
