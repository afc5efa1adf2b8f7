#include "OstrelCore/MissionCard.h"

#include "OstrelCore/BoardMessage.h"
#include "platform/Text.h"

#include <utility>

namespace OstrelCore {

using platform::Json;

// --- MissionQuestion

std::optional<MissionQuestion> MissionQuestion::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionQuestion question;
    question.text = keys.str("text").value_or("");
    question.id = keys.str("id").value_or(question.text);
    question.options = keys.texts("options");
    // A suggestion must point at an option that read; no options, no suggestion.
    if (const auto suggested = keys.integer("suggested");
        suggested && *suggested >= 0 && *suggested < static_cast<std::int64_t>(question.options.size())) {
        question.suggested = suggested;
    }
    question.stored.json = json;
    return question;
}

Json MissionQuestion::toJson() const {
    return StoredForm<MissionQuestion>::write(*this, [](auto& form) {
        form.put("id", &MissionQuestion::id);
        form.put("text", &MissionQuestion::text);
        form.put("options", &MissionQuestion::options);
        form.put("suggested", &MissionQuestion::suggested);
    });
}

// --- MissionAnswer

bool MissionAnswer::isGiven() const { return choice || (text && !platform::trimWhitespaceAndNewlines(*text).empty()); }

std::optional<MissionAnswer> MissionAnswer::recorded() const {
    if (!isGiven()) return std::nullopt;
    MissionAnswer kept(id, choice, std::nullopt);
    if (text) {
        auto trimmed = platform::trimWhitespaceAndNewlines(*text);
        if (!trimmed.empty()) kept.text = std::move(trimmed);
    }
    return kept;
}

const MissionAnswer* MissionAnswer::firstFor(const std::vector<MissionAnswer>& answers, const std::string& questionId) {
    for (const auto& answer : answers) {
        if (answer.id == questionId) return &answer;
    }
    return nullptr;
}

std::optional<MissionAnswer> MissionAnswer::fromJson(const Json& json) {
    StrictKeys keys(json);
    MissionAnswer answer;
    answer.id = keys.requiredText("id");
    answer.choice = keys.optionalWholeNumber("choice");
    answer.text = keys.optionalText("text");
    if (!keys.ok()) return std::nullopt;
    return answer;
}

Json MissionAnswer::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    if (choice) json["choice"] = *choice;
    if (text) json["text"] = *text;
    return json;
}

// --- MissionChoice

std::optional<MissionChoice> MissionChoice::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionChoice choice;
    choice.id = keys.str("id").value_or("?");
    choice.label = keys.str("label").value_or(choice.id);
    choice.style = keys.str("style").value_or("secondary");
    choice.effect = keys.str("effect").value_or("none");
    choice.stored.json = json;
    return choice;
}

Json MissionChoice::toJson() const {
    return StoredForm<MissionChoice>::write(*this, [](auto& form) {
        form.put("id", &MissionChoice::id);
        form.put("label", &MissionChoice::label);
        form.put("style", &MissionChoice::style);
        form.put("effect", &MissionChoice::effect);
    });
}

// --- MissionDiffRow

std::optional<MissionDiffRow> MissionDiffRow::fromJson(const Json& json) {
    StrictKeys keys(json);
    MissionDiffRow row;
    row.label = keys.requiredText("label");
    row.before = keys.requiredText("before");
    row.after = keys.requiredText("after");
    if (!keys.ok()) return std::nullopt;
    return row;
}

Json MissionDiffRow::toJson() const { return Json{{"label", label}, {"before", before}, {"after", after}}; }

// --- MissionPatch

std::optional<MissionPatch> MissionPatch::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionPatch patch;
    patch.goal = keys.str("goal");
    patch.deadline = keys.str("deadline");
    patch.days = keys.integer("days");
    // Only an explicit null clears the length; a "days" of another type does nothing at all.
    patch.clearsDays = !patch.days && keys.isNull("days");
    patch.budget = keys.str("budget");
    patch.checkInAt = keys.str("checkInAt");
    patch.stored.json = json;
    return patch;
}

Json MissionPatch::toJson() const {
    return StoredForm<MissionPatch>::write(*this, [this](auto& form) {
        form.put("goal", &MissionPatch::goal);
        form.put("deadline", &MissionPatch::deadline);
        const auto& before = form.before();
        const bool changed = !before || before->days != days || before->clearsDays != clearsDays;
        std::optional<Json> value;
        if (days) {
            value = *days;
        } else if (clearsDays) {
            value = Json(nullptr);
        }
        form.putRaw("days", changed, value);
        form.put("budget", &MissionPatch::budget);
        form.put("checkInAt", &MissionPatch::checkInAt);
    });
}

// --- MissionCard

bool MissionCard::isOpen() const {
    if (kind == "questions") return !answeredAt;
    if (kind == "plan" || kind == "diff" || kind == "impact") return !decidedAt;
    return false;
}

std::optional<std::string> MissionCard::answer(const MissionQuestion& question) const {
    const MissionAnswer* found = MissionAnswer::firstFor(answers, question.id);
    if (!found) return std::nullopt;
    if (found->text && !found->text->empty()) return found->text;
    if (found->choice && *found->choice >= 0 && *found->choice < static_cast<std::int64_t>(question.options.size())) {
        return question.options[static_cast<std::size_t>(*found->choice)];
    }
    return std::nullopt;
}

std::optional<MissionCard> MissionCard::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionCard card;
    card.kind = keys.str("kind").value_or("");
    card.title = keys.str("title");
    card.note = keys.str("note");
    card.questions = keys.list<MissionQuestion>("questions");
    card.answers = keys.list<MissionAnswer>("answers");
    card.answeredAt = keys.str("answeredAt");
    card.decide = keys.flag("decide");
    card.plan = keys.nested<MissionPlan>("plan");
    card.what = keys.str("what");
    card.rows = keys.list<MissionDiffRow>("rows");
    card.patch = keys.nested<MissionPatch>("patch");
    card.changeId = keys.str("changeId");
    card.agentId = keys.str("agentId");
    card.choices = keys.list<MissionChoice>("choices");
    card.decidedAt = keys.str("decidedAt");
    card.choice = keys.str("choice");
    card.status = keys.choice("status", missionStatusFromString);
    card.stored.json = json;
    return card;
}

std::optional<MissionCard> MissionCard::ofMessage(const BoardMessage& message) {
    if (!message.missionCard) return std::nullopt;
    auto card = fromJson(*message.missionCard);
    if (!card || card->kind.empty()) return std::nullopt;
    return card;
}

Json MissionCard::toJson() const {
    return StoredForm<MissionCard>::write(*this, [](auto& form) {
        form.put("kind", &MissionCard::kind);
        form.put("title", &MissionCard::title);
        form.put("note", &MissionCard::note);
        form.put("questions", &MissionCard::questions);
        form.put("answers", &MissionCard::answers);
        form.put("answeredAt", &MissionCard::answeredAt);
        form.put("decide", &MissionCard::decide);
        form.put("plan", &MissionCard::plan);
        form.put("what", &MissionCard::what);
        form.put("rows", &MissionCard::rows);
        form.put("patch", &MissionCard::patch);
        form.put("changeId", &MissionCard::changeId);
        form.put("agentId", &MissionCard::agentId);
        form.put("choices", &MissionCard::choices);
        form.put("decidedAt", &MissionCard::decidedAt);
        form.put("choice", &MissionCard::choice);
        form.put("status", &MissionCard::status);
    });
}

// --- MissionOpRecord

std::optional<MissionOpRecord> MissionOpRecord::fromJson(const Json& json) {
    StrictKeys keys(json);
    MissionOpRecord record;
    record.op = keys.requiredText("op");
    record.ask = keys.optionalText("ask");
    record.agentId = keys.optionalText("agentId");
    record.choice = keys.optionalText("choice");
    record.of = keys.optionalText("of");
    record.block = keys.optionalText("block");
    record.rowId = keys.optionalText("rowId");
    record.label = keys.optionalText("label");
    if (!keys.ok()) return std::nullopt;
    return record;
}

std::optional<MissionOpRecord> MissionOpRecord::ofMessage(const BoardMessage& message) {
    return message.missionOp ? fromJson(*message.missionOp) : std::nullopt;
}

Json MissionOpRecord::toJson() const {
    Json json = Json::object();
    json["op"] = op;
    const auto put = [&json](const char* key, const std::optional<std::string>& value) {
        if (value) json[key] = *value;
    };
    put("ask", ask);
    put("agentId", agentId);
    put("choice", choice);
    put("of", of);
    put("block", block);
    put("rowId", rowId);
    put("label", label);
    return json;
}

// --- MissionThreadLine

MissionThreadLine::MissionThreadLine(std::string id, std::string from, std::string text, std::vector<std::string> replies,
                                     bool fyi, std::optional<MissionCard> card, std::optional<std::string> op,
                                     std::optional<std::string> ask)
    : id(std::move(id)), from(std::move(from)), text(std::move(text)), replies(std::move(replies)), fyi(fyi),
      card(std::move(card)), op(std::move(op)), ask(std::move(ask)) {}

MissionThreadLine MissionThreadLine::ofMessage(const BoardMessage& message) {
    const auto record = MissionOpRecord::ofMessage(message);
    return MissionThreadLine(message.id, message.from, message.text, message.replies, message.fyi,
                             MissionCard::ofMessage(message), record ? std::optional(record->op) : std::nullopt,
                             record ? record->ask : std::nullopt);
}

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::MissionAnswer>::operator()(const OstrelCore::MissionAnswer& answer) const noexcept {
    std::size_t hash = std::hash<std::string>{}(answer.id);
    const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    mix(answer.choice ? std::hash<std::int64_t>{}(*answer.choice) + 1 : 0);
    mix(answer.text ? std::hash<std::string>{}(*answer.text) + 1 : 0);
    return hash;
}
