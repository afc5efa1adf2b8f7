#include "OstrelCore/MissionActions.h"

#include "OstrelCore/MissionAnswers.h"

#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <variant>

namespace OstrelCore::MissionActions {

using platform::Json;
using Op = MissionAction::Op;

namespace {

constexpr const char* person = "velmo";
constexpr const char* claude = "claude";

std::optional<std::string> textOf(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A list member as it is stored (elements of another shape included, so that writing the list
// back loses nothing); an empty list when the member is not a list.
Json listOf(const Json& object, const char* key) {
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_array()) return *found;
    }
    return Json::array();
}

bool isRemoved(const Json& agent) { return textOf(agent, "state") == "removed"; }

// Where the mission's topic sits: the first section, in board order, whose items hold a topic
// with that id, and the topic's place among them.
struct Place {
    std::size_t section = 0;
    std::size_t item = 0;
};

std::optional<Place> locate(const Json& root, const std::string& id) {
    const Json sections = listOf(root, "sections");
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Json& section = sections[s];
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (textOf((*items)[i], "id") == id) return Place{s, i};
        }
    }
    return std::nullopt;
}

Json& topicAt(Json& root, const Place& place) { return root["sections"][place.section]["items"][place.item]; }

bool isRunningState(const std::string& state) {
    return state == "setting_up" || state == "running" || state == "paused";
}

Step pause(Working& work) {
    if (work.state == "paused") return MissionApplyResult::duplicate();
    if (work.state != "setting_up" && work.state != "running") {
        return MissionApplyResult::skipped(missionIs + work.state);
    }
    work.mission["pausedFrom"] = work.state;
    work.mission["state"] = "paused";
    work.mission["pausedAt"] = work.now;
    return std::string("Pause the mission.");
}

Step resume(Working& work) {
    if (work.state == "running") return MissionApplyResult::duplicate();
    if (work.state != "paused") return MissionApplyResult::skipped(missionIs + work.state);
    work.mission["state"] = textOf(work.mission, "pausedFrom").value_or("running");
    work.mission.erase("pausedFrom");
    work.mission.erase("pausedAt");
    return std::string("Resume the mission.");
}

Step checkIn(Working& work) {
    if (work.state == "paused") return MissionApplyResult::skipped(resumeFirst);
    if (!isRunningState(work.state)) return MissionApplyResult::skipped(missionIs + work.state);
    Json checkIn = work.mission.contains("checkIn") && work.mission["checkIn"].is_object() ? work.mission["checkIn"]
                                                                                          : Json::object();
    checkIn["requestedAt"] = work.now;
    work.mission["checkIn"] = std::move(checkIn);
    return std::string("Run a check-in now.");
}

Step end(Working& work) {
    if (work.state == "finished") return MissionApplyResult::duplicate();
    if (!isRunningState(work.state)) return MissionApplyResult::skipped(draftNotEnded);
    work.mission["state"] = "finished";
    work.mission["finishedAt"] = work.now;
    work.mission["endedBy"] = person;
    work.mission.erase("pausedFrom");
    work.mission["teardown"] = Json{{"requestedAt", work.now}};
    return std::string("End the mission and keep the history.");
}

Step agentOp(const MissionAction& action, Working& work) {
    const auto index = work.agentIndex(action.agentId);
    if (!index) return MissionApplyResult::skipped(agentGone);
    if (!isRunningState(work.state)) return MissionApplyResult::skipped(missionIs + work.state);
    const std::string name = work.agentName(*index);
    const bool paused = textOf(work.agents[*index], "state") == "paused";
    std::string text;
    if (action.op == Op::pauseAgent) {
        if (paused) return MissionApplyResult::duplicate();
        work.pauseAgent(*index);
        text = "Pause the " + name + ".";
    } else {
        if (!paused) return MissionApplyResult::duplicate();
        work.resumeAgent(*index);
        text = "Resume the " + name + ".";
    }
    // The agent's id exactly as stored; agentIndex found it by its text form.
    if (const auto id = work.agents[*index].find("id"); id != work.agents[*index].end()) work.record["agentId"] = *id;
    return text;
}

Step ask(const MissionAction& action, Working& work) {
    const std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    if (text.empty()) return MissionApplyResult::skipped(emptyMessage);
    static const char* const kinds[] = {"changeGoal", "changePlan", "changeAgent", "removeAgent", "question"};
    const bool known = action.ask && std::find(std::begin(kinds), std::end(kinds), *action.ask) != std::end(kinds);
    work.record["ask"] = known ? *action.ask : "question";
    if (action.agentId && !action.agentId->empty()) work.record["agentId"] = *action.agentId;
    return text;
}

Step run(const MissionAction& action, Working& work) {
    switch (action.op) {
    case Op::pause: return pause(work);
    case Op::resume: return resume(work);
    case Op::checkIn: return checkIn(work);
    case Op::end: return end(work);
    case Op::pauseAgent:
    case Op::resumeAgent: return agentOp(action, work);
    case Op::ask: return ask(action, work);
    case Op::answer: return answer(action, work);
    case Op::decide: return action.isRowDecision() ? decideRow(action, work) : decideCard(action, work);
    case Op::create:
    case Op::deleteMission: break;  // they neither find a mission's topic first nor post a message
    }
    return MissionApplyResult::skipped(notAMission);
}

// A working list goes back when it holds entries or the mission had the key. A stored value of
// another shape that the op left empty stays as it was: it may be a newer writer's form.
void writeList(Json& mission, const char* key, const Json& list) {
    const auto stored = mission.find(key);
    const bool otherShape = stored != mission.end() && !stored->is_array() && !stored->is_null();
    if (!list.empty() || (stored != mission.end() && !otherShape)) mission[key] = list;
}

// Whether a message can be appended without replacing what the topic holds: a "thread" that is
// neither a list nor null would be lost.
bool canAppend(const Json& topic) {
    const auto thread = topic.find("thread");
    return thread == topic.end() || thread->is_null() || thread->is_array();
}

// The common tail: the mission and the person's message go into the topic, the turn passes to
// Claude, the topic's status follows, and the topic goes back to its place.
void commit(const MissionAction& action, Working& work, const std::string& text, bool wasHisTurn, const Place& place,
            Json& root) {
    writeList(work.mission, "agents", work.agents);
    writeList(work.mission, "experiments", work.experiments);
    work.mission["updatedAt"] = work.now;

    Json message = {{"id", action.id}, {"from", person}, {"text", text}, {"at", work.now}, {"missionOp", work.record}};
    if (work.blockOp) message["blockOp"] = *work.blockOp;
    if (work.replyTo) message["replyTo"] = *work.replyTo;
    Json& topic = work.topic;
    Json thread = listOf(topic, "thread");
    thread.push_back(std::move(message));
    topic["thread"] = std::move(thread);
    topic["mission"] = work.mission;

    topic["reply"] = text;
    topic["repliedAt"] = work.now;
    topic["turn"] = claude;
    topic["turnAt"] = work.now;
    topic["updatedAt"] = work.now;

    if (action.op == Op::end) {
        topic["status"] = "done";
        topic["checkedBy"] = person;
        topic["checkedAt"] = work.now;
        topic["resolvedAt"] = work.now;
    } else if (textOf(topic, "status") == "done") {
        topic["status"] = "open";
        topic["checkedBy"] = person;
        topic["checkedAt"] = work.now;
        topic.erase("resolvedAt");
    } else if (wasHisTurn) {
        topic["resolvedAt"] = work.now;
    }
    topicAt(root, place) = std::move(topic);
}

MissionApplyResult create(const MissionAction& action, Json& root, const std::string& now) {
    if (locate(root, action.missionId)) return MissionApplyResult::duplicate();
    const std::string text = platform::trimWhitespaceAndNewlines(action.text.value_or(""));
    if (text.empty()) return MissionApplyResult::skipped(missionEmpty);

    // A title of white space only says nothing; the goal's first line serves then as well.
    std::string source;
    if (action.title && !platform::trimWhitespaceAndNewlines(*action.title).empty()) {
        source = *action.title;
    } else {
        const auto scalars = platform::scalars(text);
        const auto lineEnd = std::find_if(scalars.begin(), scalars.end(), platform::isLineBreak);
        source = platform::utf8(std::u32string(scalars.begin(), lineEnd));
    }
    const std::string title = platform::prefixCharacters(oneLine(source), titleLimit);

    const Json mission = {{"v", 1},           {"state", "draft"}, {"goal", title},
                          {"createdBy", person}, {"createdAt", now}, {"updatedAt", now}};
    const Json message = {{"id", action.id}, {"from", person}, {"text", text}, {"at", now}};
    Json topic = {{"id", action.missionId}, {"text", title},        {"owner", claude},
                  {"status", "open"},       {"createdBy", person},  {"turn", claude},
                  {"turnAt", now},          {"thread", Json::array({message})},
                  {"reply", text},          {"repliedAt", now},     {"updatedAt", now},
                  {"mission", mission}};

    Json sections = listOf(root, "sections");
    const auto home = std::find_if(sections.begin(), sections.end(),
                                   [](const Json& section) { return textOf(section, "id") == sectionId; });
    if (home != sections.end()) {
        Json items = listOf(*home, "items");
        items.insert(items.begin(), std::move(topic));
        (*home)["items"] = std::move(items);
    } else {
        sections.push_back(
            Json{{"id", sectionId}, {"title", sectionTitle}, {"items", Json::array({std::move(topic)})}});
    }
    root["sections"] = std::move(sections);
    return MissionApplyResult::applied();
}

MissionApplyResult deleteMission(const MissionAction& action, Json& root, const std::string& now) {
    const auto place = locate(root, action.missionId);
    Json tombstones = listOf(root, "missionTombstones");
    if (!place) {
        const bool remembered = std::any_of(tombstones.begin(), tombstones.end(),
                                            [&](const Json& entry) { return textOf(entry, "id") == action.missionId; });
        return remembered ? MissionApplyResult::duplicate() : MissionApplyResult::skipped(missionGone);
    }
    const Json& topic = topicAt(root, *place);
    const auto missionAt = topic.find("mission");
    if (missionAt == topic.end() || !missionAt->is_object()) return MissionApplyResult::skipped(notAMission);
    const Json& mission = *missionAt;

    Json agents = Json::array();
    for (const auto& agent : listOf(mission, "agents")) {
        if (!agent.is_object() || isRemoved(agent)) continue;
        Json kept = Json::object();
        for (const char* key : {"id", "name", "runner"}) {
            if (const auto value = agent.find(key); value != agent.end()) kept[key] = *value;
        }
        agents.push_back(std::move(kept));
    }
    Json tombstone = {{"id", action.missionId},
                      {"goal", textOf(mission, "goal").value_or(textOf(topic, "text").value_or(""))},
                      {"deletedAt", now},
                      {"agents", std::move(agents)}};
    if (const auto state = mission.find("state"); state != mission.end() && !state->is_null()) {
        tombstone["state"] = *state;
    }

    Json& items = root["sections"][place->section]["items"];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(place->item));
    tombstones.push_back(std::move(tombstone));
    if (tombstones.size() > tombstoneKeep) {
        tombstones.erase(tombstones.begin(), tombstones.end() - static_cast<std::ptrdiff_t>(tombstoneKeep));
    }
    root["missionTombstones"] = std::move(tombstones);
    return MissionApplyResult::applied();
}

}  // namespace

std::optional<std::size_t> Working::agentIndex(const std::optional<std::string>& id) const {
    for (std::size_t i = 0; i < agents.size(); ++i) {
        const Json& agent = agents[i];
        if (!agent.is_object() || isRemoved(agent)) continue;
        if (textOf(agent, "id") == id) return i;
    }
    return std::nullopt;
}

std::string Working::agentName(std::size_t index) const {
    const auto name = textOf(agents[index], "name");
    return name && !platform::trimWhitespaceAndNewlines(*name).empty() ? *name : "agent";
}

void Working::pauseAgent(std::size_t index) {
    Json& agent = agents[index];
    const auto state = textOf(agent, "state");
    if (state == "paused") return;
    if (state) {
        agent["pausedFrom"] = *state;
    } else {
        agent.erase("pausedFrom");
    }
    agent["state"] = "paused";
    agent["pausedBy"] = person;
    agent["since"] = now;
    logChange("You paused the " + agentName(index));
}

void Working::resumeAgent(std::size_t index) {
    Json& agent = agents[index];
    if (textOf(agent, "state") != "paused") return;
    agent["state"] = textOf(agent, "pausedFrom").value_or("running");
    agent.erase("pausedFrom");
    agent.erase("pausedBy");
    agent["since"] = now;
}

std::string Working::logChange(const std::string& what) {
    std::string id = nextId(experiments, "C");
    experiments.push_back(Json{
        {"id", id}, {"kind", "change"}, {"what", what}, {"by", person}, {"startedAt", now}, {"verdict", "running"}});
    return id;
}

std::string nextId(const Json& list, const std::string& prefix) {
    std::optional<std::int64_t> largest;
    if (list.is_array()) {
        for (const auto& entry : list) {
            const auto id = textOf(entry, "id");
            if (!id || !platform::startsWith(*id, prefix)) continue;
            const std::string_view rest = std::string_view(*id).substr(prefix.size());
            // A base-10 integer as a whole: an optional sign, then digits and nothing else.
            std::string_view digits = rest;
            if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
            const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) continue;
            std::int64_t number = 0;
            const char* first = rest.data() + (rest.front() == '+' ? 1 : 0);
            const auto [end, error] = std::from_chars(first, rest.data() + rest.size(), number);
            if (error != std::errc() || end != rest.data() + rest.size()) continue;
            largest = std::max(largest.value_or(number), number);
        }
    }
    // One past the largest 64-bit number is still its decimal successor, never an overflow.
    if (largest == std::numeric_limits<std::int64_t>::max()) return prefix + "9223372036854775808";
    return prefix + std::to_string(largest.value_or(0) + 1);
}

std::string oneLine(const std::string& text) {
    std::u32string joined;
    std::u32string word;
    const auto flush = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined.push_back(U' ');
        joined += word;
        word.clear();
    };
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
        } else {
            word.push_back(c);
        }
    }
    flush();
    return platform::utf8(joined);
}

MissionApplyResult apply(const MissionAction& action, Json& root, const std::string& now, const HisTurn& hisTurn) {
    if (action.op == Op::create) return create(action, root, now);
    if (action.op == Op::deleteMission) return deleteMission(action, root, now);

    const auto place = locate(root, action.missionId);
    if (!place) return MissionApplyResult::skipped(missionGone);
    const Json& topic = topicAt(root, *place);
    const auto missionAt = topic.find("mission");
    if (missionAt == topic.end() || !missionAt->is_object()) return MissionApplyResult::skipped(notAMission);
    if (!canAppend(topic)) return MissionApplyResult::skipped(unreadableTopic);
    for (const auto& message : listOf(topic, "thread")) {
        if (textOf(message, "id") == action.id) return MissionApplyResult::duplicate();
    }
    const bool wasHisTurn = hisTurn && hisTurn(topic);

    Working work;
    work.topic = topic;
    work.mission = *missionAt;
    work.agents = listOf(work.mission, "agents");
    work.experiments = listOf(work.mission, "experiments");
    work.state = textOf(work.mission, "state").value_or("draft");
    work.now = now;
    work.record = Json{{"op", MissionAction::toString(action.op)}};

    const Step step = run(action, work);
    if (const auto* result = std::get_if<MissionApplyResult>(&step)) return *result;
    commit(action, work, std::get<std::string>(step), wasHisTurn, *place, root);
    return MissionApplyResult::applied();
}

}  // namespace OstrelCore::MissionActions
