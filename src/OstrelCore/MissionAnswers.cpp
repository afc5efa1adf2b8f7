#include "OstrelCore/MissionAnswers.h"

#include "OstrelCore/MissionCard.h"
#include "OstrelCore/MissionViews.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace OstrelCore::MissionActions {

using platform::Json;

namespace {

constexpr const char* person = "velmo";

std::optional<std::string> textOf(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A stamp counts once the key holds anything but null.
bool hasStamp(const Json& card, const char* key) {
    const auto found = card.find(key);
    return found != card.end() && !found->is_null();
}

bool isRunningState(const std::string& state) {
    return state == "setting_up" || state == "running" || state == "paused";
}

// The object under `key`, or a new one when the key is absent or holds something else.
Json& objectAt(Json& parent, const char* key) {
    Json& member = parent[key];
    if (!member.is_object()) member = Json::object();
    return member;
}

// The message of the working thread that carries the card the action names, with its card.
struct CardMessage {
    std::size_t index = 0;
    Json card;
};

std::optional<CardMessage> cardMessage(const MissionAction& action, const Working& work) {
    if (!action.messageId) return std::nullopt;
    const auto thread = work.topic.find("thread");
    if (thread == work.topic.end() || !thread->is_array()) return std::nullopt;
    for (std::size_t i = 0; i < thread->size(); ++i) {
        const Json& message = (*thread)[i];
        if (textOf(message, "id") != action.messageId) continue;
        const auto card = message.find("missionCard");
        if (card == message.end() || !card->is_object()) return std::nullopt;
        return CardMessage{i, *card};
    }
    return std::nullopt;
}

void storeCard(Working& work, const CardMessage& found) { work.topic["thread"][found.index]["missionCard"] = found.card; }

// The questions as the card model reads them, so that an answer names a question exactly as the
// device that built it did (a question without an id goes by its text).
std::vector<MissionQuestion> questionsOf(const Json& card) {
    std::vector<MissionQuestion> questions;
    const auto list = card.find("questions");
    if (list == card.end() || !list->is_array()) return questions;
    for (const auto& element : *list) {
        if (auto question = MissionQuestion::fromJson(element)) questions.push_back(std::move(*question));
    }
    return questions;
}

std::optional<std::string> answerValue(const MissionAnswer& answer, const MissionQuestion& question) {
    if (answer.text && !answer.text->empty()) return answer.text;
    if (answer.choice && *answer.choice >= 0 && *answer.choice < static_cast<std::int64_t>(question.options.size())) {
        return question.options[static_cast<std::size_t>(*answer.choice)];
    }
    return std::nullopt;
}

// "label: before → after" for each row, joined by "; ", cut to the summary limit.
std::string rowsSummary(const Json& card) {
    std::string summary;
    const auto rows = card.find("rows");
    if (rows == card.end() || !rows->is_array()) return summary;
    for (const auto& row : *rows) {
        if (!row.is_object()) continue;
        if (!summary.empty()) summary += "; ";
        summary += textOf(row, "label").value_or("") + ": " + textOf(row, "before").value_or("") + " → " +
                   textOf(row, "after").value_or("");
    }
    return platform::prefixCharacters(summary, changeSummaryLimit);
}

bool experimentHasId(const Json& experiments, const std::string& id) {
    return std::any_of(experiments.begin(), experiments.end(),
                       [&](const Json& entry) { return textOf(entry, "id") == id; });
}

std::optional<MissionApplyResult> applyPatch(const Json& card, Working& work) {
    if (!isRunningState(work.state)) return MissionApplyResult::skipped(missionIs + work.state);
    const auto patch = card.find("patch");
    if (patch != card.end() && patch->is_object()) {
        for (const auto& [key, value] : patch->items()) {
            if (std::find(patchFields.begin(), patchFields.end(), key) == patchFields.end()) continue;
            if (key == "checkInAt") {
                objectAt(work.mission, "checkIn")["at"] = value;
                continue;
            }
            if (value.is_null()) {
                work.mission.erase(key);
            } else {
                work.mission[key] = value;
            }
            if (key == "goal" && value.is_string()) work.topic["text"] = value;
        }
    }
    const auto changeId = textOf(card, "changeId");
    const std::string id =
        changeId && !experimentHasId(work.experiments, *changeId) ? *changeId : nextId(work.experiments, "C");
    const std::string what = textOf(card, "what").value_or(rowsSummary(card));
    work.experiments.push_back(Json{
        {"id", id}, {"kind", "change"}, {"what", what}, {"by", person}, {"startedAt", work.now}, {"verdict", "running"}});
    return std::nullopt;
}

std::optional<MissionApplyResult> changeAgent(const std::string& effect, const Json& card, Working& work) {
    const auto index = work.agentIndex(textOf(card, "agentId"));
    if (!index) return MissionApplyResult::skipped(agentGone);
    if (effect == "pauseAgent") {
        work.pauseAgent(*index);
    } else if (effect == "resumeAgent") {
        work.resumeAgent(*index);
    } else {
        const std::string change = work.logChange("You removed the " + work.agentName(*index));
        Json& agent = work.agents[*index];
        agent["state"] = "removed";
        agent["since"] = work.now;
        agent["changedBy"] = change;
        agent["change"] = "removed";
        agent.erase("pausedBy");
        agent.erase("pausedFrom");
    }
    return std::nullopt;
}

// Applies the chosen choice's effect to the working copies; a refusal changes nothing that
// reaches the board, since the working copies are dropped with it.
std::optional<MissionApplyResult> applyEffect(const std::string& effect, const CardMessage& found,
                                              const MissionAction& action, Working& work) {
    if (effect == "approvePlan") {
        if (work.state != "proposed") return MissionApplyResult::skipped(planNotWaiting);
        const auto plan = work.mission.find("plan");
        if (plan == work.mission.end() || !plan->is_object() || textOf(*plan, "messageId") != action.messageId) {
            return MissionApplyResult::skipped(planReplaced);
        }
        const Json approved = *plan;
        approvePlan(work.mission, approved, work.agents, work.experiments, work.now);
        return std::nullopt;
    }
    if (effect == "applyPatch") return applyPatch(found.card, work);
    if (effect == "pauseAgent" || effect == "resumeAgent" || effect == "removeAgent") {
        return changeAgent(effect, found.card, work);
    }
    // "none" and every effect this computer does not know only record the decision.
    return std::nullopt;
}

// A mission agent made from one agent of an approved plan.
Json agentFromPlan(const Json& planAgent, const std::string& now) {
    Json agent = {{"state", "setting_up"}, {"since", now}, {"asksFirst", nullptr}};
    if (const auto asksFirst = planAgent.find("asksFirst"); asksFirst != planAgent.end()) agent["asksFirst"] = *asksFirst;
    for (const char* key : {"id", "name", "does", "cadence"}) {
        if (const auto value = planAgent.find(key); value != planAgent.end()) agent[key] = *value;
    }
    return agent;
}

// The mission's structure number when it is a whole number.
std::optional<std::int64_t> structureOf(const Json& mission) {
    const auto found = mission.find("structure");
    if (found == mission.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value < static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(value);
        }
        return std::nullopt;
    }
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value < std::numeric_limits<std::int64_t>::max()) return value;
        return std::nullopt;
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15) {
            return static_cast<std::int64_t>(value);
        }
    }
    return std::nullopt;
}

}  // namespace

Step answer(const MissionAction& action, Working& work) {
    auto found = cardMessage(action, work);
    if (!found || textOf(found->card, "kind") != "questions") return MissionApplyResult::skipped(questionsGone);
    if (hasStamp(found->card, "answeredAt")) return MissionApplyResult::skipped(alreadyAnswered);

    std::vector<MissionAnswer> usable;
    for (const auto& given : action.answers.value_or(std::vector<MissionAnswer>{})) {
        if (auto kept = given.recorded()) usable.push_back(std::move(*kept));
    }
    const bool decide = action.decide == true;
    if (usable.empty() && !decide) return MissionApplyResult::skipped(noAnswer);

    std::vector<std::string> lines;
    const auto questions = questionsOf(found->card);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const MissionAnswer* given = MissionAnswer::firstFor(usable, questions[i].id);
        if (!given) continue;
        if (const auto value = answerValue(*given, questions[i])) lines.push_back(std::to_string(i + 1) + ". " + *value);
    }
    if (decide) lines.emplace_back("You decide the rest.");
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;

    Json answers = Json::array();
    for (const auto& kept : usable) answers.push_back(kept.toJson());
    found->card["answers"] = std::move(answers);
    if (decide) found->card["decide"] = true;
    found->card["answeredAt"] = work.now;
    storeCard(work, *found);

    work.record["of"] = *action.messageId;
    work.replyTo = *action.messageId;
    return text;
}

Step decideCard(const MissionAction& action, Working& work) {
    auto found = cardMessage(action, work);
    if (!found) return MissionApplyResult::skipped(cardGone);
    const auto choices = found->card.find("choices");
    if (choices == found->card.end() || !choices->is_array()) return MissionApplyResult::skipped(cardGone);
    if (hasStamp(found->card, "decidedAt")) {
        if (textOf(found->card, "choice") == action.choice) return MissionApplyResult::duplicate();
        return MissionApplyResult::skipped(alreadyDecided);
    }
    // An action without a choice names none of the card's choices.
    const auto chosen = std::find_if(choices->begin(), choices->end(), [&](const Json& choice) {
        return action.choice && textOf(choice, "id") == action.choice;
    });
    if (chosen == choices->end()) return MissionApplyResult::skipped(unknownChoice);
    const Json choice = *chosen;

    const std::string effect = textOf(choice, "effect").value_or("none");
    if (const auto refused = applyEffect(effect, *found, action, work)) return *refused;

    found->card["decidedAt"] = work.now;
    found->card["choice"] = choice["id"];
    storeCard(work, *found);

    work.record["of"] = *action.messageId;
    work.record["choice"] = choice["id"];
    work.replyTo = *action.messageId;
    return textOf(choice, "label").value_or(action.choice.value_or(""));
}

Step decideRow(const MissionAction& action, Working& work) {
    if (!isRunningState(work.state)) return MissionApplyResult::skipped(missionIs + work.state);
    const std::string& rowId = *action.rowId;
    std::optional<MissionOverview> overview;
    if (const auto stored = work.mission.find("overview"); stored != work.mission.end()) {
        overview = MissionOverview::fromJson(*stored);
    }
    const auto row = MissionViews::findRow(overview, action.block, rowId);
    if (!row) return MissionApplyResult::skipped(rowChanged);
    const auto& [table, index] = *row;
    const auto rowAction = table.rows[index].actionFor(action.choice);
    if (!rowAction) return MissionApplyResult::skipped(rowChanged);
    const std::string key = table.blockKey();

    // A row is decided once, whatever the person chose the first time.
    const auto thread = work.topic.find("thread");
    if (thread != work.topic.end() && thread->is_array()) {
        for (const auto& message : *thread) {
            if (textOf(message, "from") != person) continue;
            const auto record = message.find("missionOp");
            if (record == message.end() || !record->is_object()) continue;
            if (textOf(*record, "op") == "decide" && textOf(*record, "rowId") == rowId &&
                textOf(*record, "block") == key) {
                return MissionApplyResult::duplicate();
            }
        }
    }

    work.record["block"] = key;
    work.record["rowId"] = rowId;
    work.record["label"] = rowAction->label;
    if (rowAction->op) work.record["choice"] = *rowAction->op;
    work.blockOp = Json{{"surface", "overview"},
                        {"topic", action.missionId},
                        {"block", key},
                        {"target", "row:" + rowId},
                        {"action", rowAction->op.value_or("")},
                        {"label", rowAction->label}};
    return MissionViews::rowDecisionText(table, index, rowAction);
}

void approvePlan(Json& mission, const Json& plan, Json& agents, Json& experiments, const std::string& now) {
    Json approved = plan;
    approved["approvedAt"] = now;
    mission["plan"] = approved;
    mission["state"] = "setting_up";
    mission["startedAt"] = now;

    if (const auto days = plan.find("days"); days != plan.end() && !days->is_null()) mission["days"] = *days;
    for (const char* key : {"deadline", "budget"}) {
        if (const auto value = textOf(plan, key)) mission[key] = *value;
    }
    if (const auto checkInAt = textOf(plan, "checkInAt")) objectAt(mission, "checkIn")["at"] = *checkInAt;

    agents = Json::array();
    if (const auto planAgents = plan.find("agents"); planAgents != plan.end() && planAgents->is_array()) {
        for (const auto& planAgent : *planAgents) {
            if (planAgent.is_object()) agents.push_back(agentFromPlan(planAgent, now));
        }
    }

    const auto earlier = structureOf(mission);
    const std::int64_t structure = earlier ? *earlier + 1 : 1;
    mission["structure"] = structure;

    const std::string what =
        std::string(structure == 1 ? "First structure" : "New structure") + ", " + std::to_string(agents.size()) + " agents";
    experiments.push_back(
        Json{{"id", nextId(experiments, "v")}, {"kind", "start"}, {"what", what}, {"by", person}, {"startedAt", now}});
}

}  // namespace OstrelCore::MissionActions
