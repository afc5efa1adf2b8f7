#include "OstrelCore/Mission.h"

#include "OstrelCore/BoardItem.h"
#include "OstrelCore/ISO8601.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace OstrelCore {

using platform::Json;

namespace {

template <class E, std::size_t N>
std::optional<E> caseOf(std::string_view text, const std::array<E, N>& cases) {
    for (const E value : cases) {
        if (toString(value) == text) return value;
    }
    return std::nullopt;
}

// The case a JSON text names, for reading an enumeration back out of JSON.
template <class E>
E caseOfJson(const Json& json, std::optional<E> (*fromString)(std::string_view), const char* what) {
    if (json.is_string()) {
        if (const auto value = fromString(json.get_ref<const std::string&>())) return *value;
    }
    throw std::invalid_argument(std::string("not a ") + what + ": " + json.dump());
}

}  // namespace

std::string toString(MissionState state) {
    switch (state) {
    case MissionState::draft: return "draft";
    case MissionState::proposed: return "proposed";
    case MissionState::setting_up: return "setting_up";
    case MissionState::running: return "running";
    case MissionState::paused: return "paused";
    case MissionState::finished: return "finished";
    }
    return "draft";
}

std::string toString(MissionStatus status) {
    switch (status) {
    case MissionStatus::on_track: return "on_track";
    case MissionStatus::ahead: return "ahead";
    case MissionStatus::behind: return "behind";
    case MissionStatus::at_risk: return "at_risk";
    case MissionStatus::needs_you: return "needs_you";
    case MissionStatus::unknown: return "unknown";
    }
    return "unknown";
}

std::string toString(AgentState state) {
    switch (state) {
    case AgentState::setting_up: return "setting_up";
    case AgentState::ready: return "ready";
    case AgentState::running: return "running";
    case AgentState::paused: return "paused";
    case AgentState::removed: return "removed";
    }
    return "setting_up";
}

std::string toString(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::works: return "works";
    case MemoryKind::doesnt: return "doesnt";
    case MemoryKind::about_you: return "about_you";
    case MemoryKind::watch: return "watch";
    case MemoryKind::idea: return "idea";
    }
    return "idea";
}

std::optional<MissionState> missionStateFromString(std::string_view text) { return caseOf(text, missionStateCases); }
std::optional<MissionStatus> missionStatusFromString(std::string_view text) { return caseOf(text, missionStatusCases); }
std::optional<AgentState> agentStateFromString(std::string_view text) { return caseOf(text, agentStateCases); }
std::optional<MemoryKind> memoryKindFromString(std::string_view text) { return caseOf(text, memoryKindCases); }

void to_json(Json& json, MissionState state) { json = toString(state); }
void to_json(Json& json, MissionStatus status) { json = toString(status); }
void to_json(Json& json, AgentState state) { json = toString(state); }
void to_json(Json& json, MemoryKind kind) { json = toString(kind); }
void from_json(const Json& json, MissionState& state) {
    state = caseOfJson(json, missionStateFromString, "mission state");
}
void from_json(const Json& json, MissionStatus& status) {
    status = caseOfJson(json, missionStatusFromString, "mission status");
}
void from_json(const Json& json, AgentState& state) { state = caseOfJson(json, agentStateFromString, "agent state"); }
void from_json(const Json& json, MemoryKind& kind) { kind = caseOfJson(json, memoryKindFromString, "memory kind"); }

std::string label(MissionStatus status) {
    switch (status) {
    case MissionStatus::on_track: return "On track";
    case MissionStatus::ahead: return "Ahead";
    case MissionStatus::behind: return "Behind plan";
    case MissionStatus::at_risk: return "At risk";
    case MissionStatus::needs_you: return "Needs you";
    case MissionStatus::unknown: return "No numbers yet";
    }
    return "No numbers yet";
}

std::string label(MemoryKind kind) {
    switch (kind) {
    case MemoryKind::works: return "Works";
    case MemoryKind::doesnt: return "Doesn\u2019t work";
    case MemoryKind::about_you: return "About you";
    case MemoryKind::watch: return "Watch";
    case MemoryKind::idea: return "Idea";
    }
    return "Idea";
}

bool isActive(MissionState state) {
    return state == MissionState::setting_up || state == MissionState::running || state == MissionState::paused;
}

bool isPreApproval(MissionState state) { return state == MissionState::draft || state == MissionState::proposed; }

// --- MissionCheckIn

bool MissionCheckIn::isRequested() const {
    if (!requestedAt) return false;
    if (!lastAt) return true;
    return ISO8601::isAfter(*requestedAt, lastAt);
}

std::optional<MissionCheckIn> MissionCheckIn::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionCheckIn checkIn;
    checkIn.at = keys.str("at");
    checkIn.requestedAt = keys.str("requestedAt");
    checkIn.lastAt = keys.str("lastAt");
    checkIn.stored.json = json;
    return checkIn;
}

Json MissionCheckIn::toJson() const {
    return StoredForm<MissionCheckIn>::write(*this, [](auto& form) {
        form.put("at", &MissionCheckIn::at);
        form.put("requestedAt", &MissionCheckIn::requestedAt);
        form.put("lastAt", &MissionCheckIn::lastAt);
    });
}

// --- MissionPlanAgent

MissionPlanAgent::MissionPlanAgent(std::string id, std::string name, std::string does, std::optional<std::string> cadence,
                                   std::optional<std::string> asksFirst)
    : id(std::move(id)), name(std::move(name)), does(std::move(does)), cadence(std::move(cadence)),
      asksFirst(std::move(asksFirst)) {}

std::string MissionPlanAgent::asksFirstLabel() const { return asksFirst ? "Yes \u00B7 " + *asksFirst : "No"; }

std::optional<MissionPlanAgent> MissionPlanAgent::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionPlanAgent agent;
    agent.name = keys.str("name").value_or("Agent");
    agent.id = keys.str("id").value_or(agent.name);
    agent.does = keys.str("does").value_or("");
    agent.cadence = keys.str("cadence");
    agent.asksFirst = keys.str("asksFirst");
    agent.stored.json = json;
    return agent;
}

Json MissionPlanAgent::toJson() const {
    return StoredForm<MissionPlanAgent>::write(*this, [](auto& form) {
        form.put("id", &MissionPlanAgent::id);
        form.put("name", &MissionPlanAgent::name);
        form.put("does", &MissionPlanAgent::does);
        form.put("cadence", &MissionPlanAgent::cadence);
        form.put("asksFirst", &MissionPlanAgent::asksFirst);
    });
}

// --- MissionPlan

std::string MissionPlan::title() const {
    return "My plan \u00B7 " + (days ? std::to_string(*days) + " days" : std::string("ongoing"));
}

std::optional<MissionPlan> MissionPlan::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionPlan plan;
    plan.version = keys.integer("version").value_or(1);
    plan.messageId = keys.str("messageId");
    plan.summary = keys.str("summary").value_or("");
    plan.days = keys.integer("days");
    plan.deadline = keys.str("deadline");
    plan.agents = keys.list<MissionPlanAgent>("agents");
    plan.rule = keys.str("rule");
    plan.budget = keys.str("budget");
    plan.afterApproval = keys.str("afterApproval");
    plan.checkInAt = keys.str("checkInAt");
    plan.proposedAt = keys.str("proposedAt");
    plan.approvedAt = keys.str("approvedAt");
    plan.approvedBy = keys.str("approvedBy");
    plan.stored.json = json;
    return plan;
}

Json MissionPlan::toJson() const {
    return StoredForm<MissionPlan>::write(*this, [](auto& form) {
        form.put("version", &MissionPlan::version);
        form.put("messageId", &MissionPlan::messageId);
        form.put("summary", &MissionPlan::summary);
        form.put("days", &MissionPlan::days);
        form.put("deadline", &MissionPlan::deadline);
        form.put("agents", &MissionPlan::agents);
        form.put("rule", &MissionPlan::rule);
        form.put("budget", &MissionPlan::budget);
        form.put("afterApproval", &MissionPlan::afterApproval);
        form.put("checkInAt", &MissionPlan::checkInAt);
        form.put("proposedAt", &MissionPlan::proposedAt);
        form.put("approvedAt", &MissionPlan::approvedAt);
        form.put("approvedBy", &MissionPlan::approvedBy);
    });
}

// --- MissionAgent

std::optional<MissionAgent> MissionAgent::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionAgent agent;
    agent.name = keys.str("name").value_or("Agent");
    agent.id = keys.str("id").value_or(agent.name);
    agent.does = keys.str("does");
    agent.cadence = keys.str("cadence");
    agent.asksFirst = keys.str("asksFirst");
    agent.state = keys.choice("state", agentStateFromString).value_or(AgentState::setting_up);
    agent.since = keys.str("since");
    agent.note = keys.str("note");
    agent.changedBy = keys.str("changedBy");
    agent.change = keys.str("change");
    agent.pausedBy = keys.str("pausedBy");
    agent.runner = keys.str("runner");
    agent.stored.json = json;
    return agent;
}

Json MissionAgent::toJson() const {
    return StoredForm<MissionAgent>::write(*this, [](auto& form) {
        form.put("id", &MissionAgent::id);
        form.put("name", &MissionAgent::name);
        form.put("does", &MissionAgent::does);
        form.put("cadence", &MissionAgent::cadence);
        form.put("asksFirst", &MissionAgent::asksFirst);
        form.put("state", &MissionAgent::state);
        form.put("since", &MissionAgent::since);
        form.put("note", &MissionAgent::note);
        form.put("changedBy", &MissionAgent::changedBy);
        form.put("change", &MissionAgent::change);
        form.put("pausedBy", &MissionAgent::pausedBy);
        form.put("runner", &MissionAgent::runner);
    });
}

// --- MissionExperiment

std::optional<MissionExperiment> MissionExperiment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionExperiment entry;
    entry.id = keys.str("id").value_or("?");
    entry.kind = keys.str("kind").value_or("experiment");
    entry.what = keys.str("what").value_or("");
    entry.hypothesis = keys.str("hypothesis");
    entry.metric = keys.str("metric");
    entry.before = keys.str("before");
    entry.after = keys.str("after");
    entry.result = keys.str("result");
    entry.verdict = keys.str("verdict");
    entry.decision = keys.str("decision");
    entry.by = keys.str("by");
    entry.startedAt = keys.str("startedAt");
    entry.judgeOn = keys.str("judgeOn");
    entry.decidedAt = keys.str("decidedAt");
    entry.stored.json = json;
    return entry;
}

Json MissionExperiment::toJson() const {
    return StoredForm<MissionExperiment>::write(*this, [](auto& form) {
        form.put("id", &MissionExperiment::id);
        form.put("kind", &MissionExperiment::kind);
        form.put("what", &MissionExperiment::what);
        form.put("hypothesis", &MissionExperiment::hypothesis);
        form.put("metric", &MissionExperiment::metric);
        form.put("before", &MissionExperiment::before);
        form.put("after", &MissionExperiment::after);
        form.put("result", &MissionExperiment::result);
        form.put("verdict", &MissionExperiment::verdict);
        form.put("decision", &MissionExperiment::decision);
        form.put("by", &MissionExperiment::by);
        form.put("startedAt", &MissionExperiment::startedAt);
        form.put("judgeOn", &MissionExperiment::judgeOn);
        form.put("decidedAt", &MissionExperiment::decidedAt);
    });
}

// --- MissionMemory

std::optional<MissionMemory> MissionMemory::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionMemory entry;
    entry.kind = keys.choice("kind", memoryKindFromString).value_or(MemoryKind::idea);
    entry.text = keys.str("text").value_or("");
    entry.id = keys.str("id").value_or(entry.text);
    entry.at = keys.str("at");
    entry.stored.json = json;
    return entry;
}

Json MissionMemory::toJson() const {
    return StoredForm<MissionMemory>::write(*this, [](auto& form) {
        form.put("id", &MissionMemory::id);
        form.put("kind", &MissionMemory::kind);
        form.put("text", &MissionMemory::text);
        form.put("at", &MissionMemory::at);
    });
}

// --- MissionOverview

std::vector<OverviewBlock> MissionOverview::renderableBlocks() const {
    std::vector<OverviewBlock> shown;
    for (const auto& item : items) {
        if (item.isRenderable()) shown.push_back(item.block);
    }
    return shown;
}

std::vector<BlockItem> MissionOverview::unreadableItems() const {
    std::vector<BlockItem> unreadable;
    std::copy_if(items.begin(), items.end(), std::back_inserter(unreadable),
                 [](const BlockItem& item) { return !item.isRenderable(); });
    return unreadable;
}

std::optional<MissionOverview> MissionOverview::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    MissionOverview overview;
    overview.note = keys.str("note");
    overview.updatedAt = keys.str("updatedAt");
    // The cap counts the items that read; each keeps its position in the stored array, the
    // elements that did not read included, so a table row decision still names its block.
    if (const auto found = json.find("blocks"); found != json.end()) {
        if (auto list = BlockList::fromJson(*found)) {
            overview.items = std::move(list->items);
            if (overview.items.size() > static_cast<std::size_t>(MissionLimits::blocks)) {
                overview.items.resize(MissionLimits::blocks);
            }
        }
    }
    for (const auto& item : overview.items) overview.blocks.push_back(item.block);
    overview.stored.json = json;
    return overview;
}

Json MissionOverview::toJson() const {
    return StoredForm<MissionOverview>::write(*this, [](auto& form) {
        form.put("note", &MissionOverview::note);
        form.put("updatedAt", &MissionOverview::updatedAt);
    });
}

// --- Mission

std::vector<MissionAgent> Mission::activeAgents() const {
    std::vector<MissionAgent> active;
    std::copy_if(agents.begin(), agents.end(), std::back_inserter(active),
                 [](const MissionAgent& agent) { return !agent.isRemoved(); });
    return active;
}

std::optional<MissionExperiment> Mission::runningExperiment() const {
    for (auto entry = experiments.rbegin(); entry != experiments.rend(); ++entry) {
        if (entry->kind == "experiment" && entry->isRunning()) return *entry;
    }
    return std::nullopt;
}

std::optional<Mission> Mission::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const LenientKeys keys(json);
    Mission mission;
    mission.v = keys.integer("v").value_or(1);
    mission.state = keys.choice("state", missionStateFromString).value_or(MissionState::draft);
    mission.goal = keys.str("goal").value_or("");
    mission.why = keys.str("why");
    mission.createdBy = keys.str("createdBy");
    mission.createdAt = keys.str("createdAt");
    mission.deadline = keys.str("deadline");
    mission.days = keys.integer("days");
    mission.startedAt = keys.str("startedAt");
    mission.pausedAt = keys.str("pausedAt");
    mission.finishedAt = keys.str("finishedAt");
    mission.status = keys.choice("status", missionStatusFromString);
    mission.statusText = keys.str("statusText");
    mission.statusAt = keys.str("statusAt");
    mission.budget = keys.str("budget");
    mission.checkIn = keys.nested<MissionCheckIn>("checkIn");
    mission.plan = keys.nested<MissionPlan>("plan");
    mission.agents = keys.list<MissionAgent>("agents");
    mission.experiments = keys.list<MissionExperiment>("experiments");
    mission.memory = keys.list<MissionMemory>("memory");
    mission.overview = keys.nested<MissionOverview>("overview");
    mission.structure = keys.integer("structure");
    mission.updatedAt = keys.str("updatedAt");
    mission.stored.json = json;
    return mission;
}

std::optional<Mission> Mission::decode(const Json& item) {
    if (!item.is_object() || item.empty()) return std::nullopt;
    const auto found = item.find("mission");
    if (found == item.end() || !found->is_object()) return std::nullopt;
    return fromJson(*found);
}

std::optional<Mission> Mission::ofItem(const BoardItem& item) {
    return item.mission ? fromJson(*item.mission) : std::nullopt;
}

Json Mission::toJson() const {
    return StoredForm<Mission>::write(*this, [](auto& form) {
        form.put("v", &Mission::v);
        form.put("state", &Mission::state);
        form.put("goal", &Mission::goal);
        form.put("why", &Mission::why);
        form.put("createdBy", &Mission::createdBy);
        form.put("createdAt", &Mission::createdAt);
        form.put("deadline", &Mission::deadline);
        form.put("days", &Mission::days);
        form.put("startedAt", &Mission::startedAt);
        form.put("pausedAt", &Mission::pausedAt);
        form.put("finishedAt", &Mission::finishedAt);
        form.put("status", &Mission::status);
        form.put("statusText", &Mission::statusText);
        form.put("statusAt", &Mission::statusAt);
        form.put("budget", &Mission::budget);
        form.put("checkIn", &Mission::checkIn);
        form.put("plan", &Mission::plan);
        form.put("agents", &Mission::agents);
        form.put("experiments", &Mission::experiments);
        form.put("memory", &Mission::memory);
        form.put("overview", &Mission::overview);
        form.put("structure", &Mission::structure);
        form.put("updatedAt", &Mission::updatedAt);
    });
}

}  // namespace OstrelCore
