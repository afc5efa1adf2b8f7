#include "OstrelCore/MissionAction.h"

#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/MissionReaders.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace OstrelCore {

using platform::Json;

namespace {

using Op = MissionAction::Op;

constexpr std::pair<Op, std::string_view> kOpTexts[] = {
    {Op::create, "create"},         {Op::answer, "answer"},   {Op::decide, "decide"},
    {Op::ask, "ask"},               {Op::pause, "pause"},     {Op::resume, "resume"},
    {Op::checkIn, "checkIn"},       {Op::end, "end"},         {Op::deleteMission, "delete"},
    {Op::pauseAgent, "pauseAgent"}, {Op::resumeAgent, "resumeAgent"},
};

std::string base36(long long value) {
    if (value <= 0) return "0";
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    for (auto rest = static_cast<unsigned long long>(value); rest > 0; rest /= 36) text.push_back(digits[rest % 36]);
    std::reverse(text.begin(), text.end());
    return text;
}

MissionAction made(Op op, const std::string& missionId, platform::TimePoint now) {
    return MissionAction(MissionAction::newId(now), op, ISO8601::now(now), missionId);
}

// The one list in the record: every element must read as an answer, or the action does not.
std::optional<std::vector<MissionAnswer>> readAnswers(const Json& object, bool& ok) {
    const auto found = object.find("answers");
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_array()) {
        ok = false;
        return std::nullopt;
    }
    std::vector<MissionAnswer> answers;
    for (const auto& element : *found) {
        auto answer = MissionAnswer::fromJson(element);
        if (!answer) {
            ok = false;
            return std::nullopt;
        }
        answers.push_back(std::move(*answer));
    }
    return answers;
}

}  // namespace

std::string_view MissionAction::toString(Op op) {
    for (const auto& [value, text] : kOpTexts) {
        if (value == op) return text;
    }
    return "ask";
}

std::optional<MissionAction::Op> MissionAction::opFromString(std::string_view raw) {
    for (const auto& [value, text] : kOpTexts) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

const std::array<MissionAction::Op, 11>& MissionAction::allOps() {
    static const std::array<Op, 11> ops = [] {
        std::array<Op, 11> list{};
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = kOpTexts[i].first;
        return list;
    }();
    return ops;
}

void to_json(Json& json, MissionAction::Op op) { json = std::string(MissionAction::toString(op)); }

void from_json(const Json& json, MissionAction::Op& op) {
    const auto known =
        json.is_string() ? MissionAction::opFromString(json.get_ref<const std::string&>()) : std::nullopt;
    if (!known) throw std::invalid_argument("not a mission operation: " + json.dump());
    op = *known;
}

std::string MissionAction::newId(platform::TimePoint now) { return BoardMessage::newId("velmo", now); }

std::string MissionAction::newMissionId(platform::TimePoint now) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return "mission-" + base36(millis);
}

MissionAction MissionAction::create(const std::string& text, const std::optional<std::string>& title,
                                    platform::TimePoint now) {
    auto action = made(Op::create, newMissionId(now), now);
    action.text = text;
    action.title = title;
    return action;
}

MissionAction MissionAction::answer(const std::string& missionId, const std::string& messageId,
                                    const std::vector<MissionAnswer>& answers, bool decide, platform::TimePoint now) {
    auto action = made(Op::answer, missionId, now);
    action.messageId = messageId;
    action.answers = answers;
    if (decide) action.decide = true;
    return action;
}

MissionAction MissionAction::decideCard(const std::string& missionId, const std::string& messageId,
                                        const std::string& choice, platform::TimePoint now) {
    auto action = made(Op::decide, missionId, now);
    action.messageId = messageId;
    action.choice = choice;
    return action;
}

MissionAction MissionAction::rowDecide(const std::string& missionId, const std::string& block,
                                       const std::string& rowId, const std::optional<std::string>& choice,
                                       platform::TimePoint now) {
    auto action = made(Op::decide, missionId, now);
    action.block = block;
    action.rowId = rowId;
    action.choice = choice;
    return action;
}

MissionAction MissionAction::askClaude(const std::string& missionId, const std::string& kind, const std::string& text,
                                       const std::optional<std::string>& agentId, platform::TimePoint now) {
    auto action = made(Op::ask, missionId, now);
    action.ask = kind;
    action.text = text;
    action.agentId = agentId;
    return action;
}

MissionAction MissionAction::simple(Op op, const std::string& missionId, const std::optional<std::string>& agentId,
                                    platform::TimePoint now) {
    auto action = made(op, missionId, now);
    action.agentId = agentId;
    return action;
}

Json MissionAction::toJson() const {
    Json json = {{"id", id}, {"op", op}, {"at", at}, {"missionId", missionId}};
    const auto put = [&json](const char* key, const std::optional<std::string>& value) {
        if (value) json[key] = *value;
    };
    put("text", text);
    put("title", title);
    put("messageId", messageId);
    put("choice", choice);
    if (answers) {
        Json list = Json::array();
        for (const auto& answer : *answers) list.push_back(answer.toJson());
        json["answers"] = std::move(list);
    }
    if (decide) json["decide"] = *decide;
    put("ask", ask);
    put("agentId", agentId);
    put("block", block);
    put("rowId", rowId);
    return json;
}

std::optional<MissionAction> MissionAction::fromJson(const Json& json) {
    StrictKeys keys(json);
    MissionAction action;
    action.id = keys.requiredText("id");
    const std::string opText = keys.requiredText("op");
    action.at = keys.requiredText("at");
    action.missionId = keys.requiredText("missionId");
    action.text = keys.optionalText("text");
    action.title = keys.optionalText("title");
    action.messageId = keys.optionalText("messageId");
    action.choice = keys.optionalText("choice");
    action.decide = keys.optionalFlag("decide");
    action.ask = keys.optionalText("ask");
    action.agentId = keys.optionalText("agentId");
    action.block = keys.optionalText("block");
    action.rowId = keys.optionalText("rowId");
    if (!keys.ok()) return std::nullopt;
    const auto op = opFromString(opText);
    if (!op) return std::nullopt;
    action.op = *op;
    bool ok = true;
    action.answers = readAnswers(json, ok);
    if (!ok) return std::nullopt;
    return action;
}

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::MissionAction>::operator()(const OstrelCore::MissionAction& action) const noexcept {
    std::size_t hash = std::hash<std::string>{}(action.id);
    const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    const auto text = [](const std::optional<std::string>& value) {
        return value ? std::hash<std::string>{}(*value) + 1 : 0;
    };
    mix(static_cast<std::size_t>(action.op));
    mix(std::hash<std::string>{}(action.at));
    mix(std::hash<std::string>{}(action.missionId));
    for (const auto* field : {&action.text, &action.title, &action.messageId, &action.choice, &action.ask,
                              &action.agentId, &action.block, &action.rowId}) {
        mix(text(*field));
    }
    mix(action.answers ? action.answers->size() + 1 : 0);
    if (action.answers) {
        for (const auto& answer : *action.answers) mix(std::hash<OstrelCore::MissionAnswer>{}(answer));
    }
    mix(action.decide ? (*action.decide ? 2 : 1) : 0);
    return hash;
}
