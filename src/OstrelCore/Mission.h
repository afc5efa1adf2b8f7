#pragma once
// A mission: a long-running goal the person hands to Claude, kept on one topic of board.json
// under the topic's "mission" key. Claude asks a few questions, proposes a plan with a small
// team of agents, runs them once the person approves, logs experiments and changes, writes down
// what it learns and reports how the mission stands.
//
// Reading never refuses a mission object: every field has a fallback and a malformed list
// element is dropped. Only a value that is not a JSON object is no mission.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/MissionReaders.h"
#include "OstrelCore/OverviewBlock.h"
#include "platform/Json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BoardItem;

enum class MissionState { draft, proposed, setting_up, running, paused, finished };
enum class MissionStatus { on_track, ahead, behind, at_risk, needs_you, unknown };
enum class AgentState { setting_up, ready, running, paused, removed };
enum class MemoryKind { works, doesnt, about_you, watch, idea };

// Each enumeration is stored as its raw text; a text names a case only when it equals the raw
// text exactly, letter case included.
inline constexpr std::array<MissionState, 6> missionStateCases{MissionState::draft,   MissionState::proposed,
                                                               MissionState::setting_up, MissionState::running,
                                                               MissionState::paused,  MissionState::finished};
inline constexpr std::array<MissionStatus, 6> missionStatusCases{MissionStatus::on_track, MissionStatus::ahead,
                                                                 MissionStatus::behind,   MissionStatus::at_risk,
                                                                 MissionStatus::needs_you, MissionStatus::unknown};
inline constexpr std::array<AgentState, 5> agentStateCases{AgentState::setting_up, AgentState::ready, AgentState::running,
                                                           AgentState::paused, AgentState::removed};
inline constexpr std::array<MemoryKind, 5> memoryKindCases{MemoryKind::works, MemoryKind::doesnt, MemoryKind::about_you,
                                                           MemoryKind::watch, MemoryKind::idea};

std::string toString(MissionState state);
std::string toString(MissionStatus status);
std::string toString(AgentState state);
std::string toString(MemoryKind kind);
std::optional<MissionState> missionStateFromString(std::string_view text);
std::optional<MissionStatus> missionStatusFromString(std::string_view text);
std::optional<AgentState> agentStateFromString(std::string_view text);
std::optional<MemoryKind> memoryKindFromString(std::string_view text);

// In JSON each enumeration is its text. Reading one back takes only those texts and throws
// std::invalid_argument for anything else; the records read their fields with the fallbacks
// of each field instead (LenientKeys::choice).
void to_json(platform::Json& json, MissionState state);
void to_json(platform::Json& json, MissionStatus status);
void to_json(platform::Json& json, AgentState state);
void to_json(platform::Json& json, MemoryKind kind);
void from_json(const platform::Json& json, MissionState& state);
void from_json(const platform::Json& json, MissionStatus& status);
void from_json(const platform::Json& json, AgentState& state);
void from_json(const platform::Json& json, MemoryKind& kind);

// "On track", "Ahead", "Behind plan", "At risk", "Needs you", "No numbers yet".
std::string label(MissionStatus status);
// "Works", "Doesn’t work", "About you", "Watch", "Idea".
std::string label(MemoryKind kind);

// The agents are being set up, are running or are paused.
bool isActive(MissionState state);
// No plan has been approved yet.
bool isPreApproval(MissionState state);

struct MissionCheckIn {
    std::optional<std::string> at;  // time of day of the regular check-in, "HH:mm"
    std::optional<std::string> requestedAt;
    std::optional<std::string> lastAt;
    StoredObject stored;

    // The person asked for a check-in that has not run since.
    bool isRequested() const;

    static std::optional<MissionCheckIn> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionCheckIn&) const = default;
};

// An agent as a plan proposes it.
struct MissionPlanAgent {
    std::string id;             // the name when not stored
    std::string name = "Agent";
    std::string does;
    std::optional<std::string> cadence;
    std::optional<std::string> asksFirst;  // none: it asks nothing first
    StoredObject stored;

    MissionPlanAgent() = default;
    MissionPlanAgent(std::string id, std::string name, std::string does, std::optional<std::string> cadence,
                     std::optional<std::string> asksFirst);

    // "No", or "Yes · " and what it asks first.
    std::string asksFirstLabel() const;

    static std::optional<MissionPlanAgent> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionPlanAgent&) const = default;
};

// The latest plan Claude proposed, approved or not; also the plan a plan card shows.
struct MissionPlan {
    std::int64_t version = 1;
    std::optional<std::string> messageId;
    std::string summary;
    std::optional<std::int64_t> days;  // none: ongoing
    std::optional<std::string> deadline;
    std::vector<MissionPlanAgent> agents;
    std::optional<std::string> rule;
    std::optional<std::string> budget;
    std::optional<std::string> afterApproval;
    std::optional<std::string> checkInAt;
    std::optional<std::string> proposedAt;
    std::optional<std::string> approvedAt;
    std::optional<std::string> approvedBy;
    StoredObject stored;

    // "My plan · 30 days", or "My plan · ongoing" (no singular: "1 days").
    std::string title() const;

    static std::optional<MissionPlan> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionPlan&) const = default;
};

// An agent of the mission's team. The stored object may also hold "pausedFrom", the state a
// paused agent returns to, which only the action engine reads; it survives a write.
struct MissionAgent {
    std::string id;  // the name when not stored
    std::string name = "Agent";
    std::optional<std::string> does;
    std::optional<std::string> cadence;
    std::optional<std::string> asksFirst;
    AgentState state = AgentState::setting_up;
    std::optional<std::string> since;
    std::optional<std::string> note;
    std::optional<std::string> changedBy;  // the experiment-log entry of the last change
    std::optional<std::string> change;     // "removed" when the person removed it
    std::optional<std::string> pausedBy;
    std::optional<std::string> runner;     // written outside this system; only copied here
    StoredObject stored;

    bool isRemoved() const { return state == AgentState::removed; }
    bool pausedByVelmo() const { return state == AgentState::paused && pausedBy == std::optional<std::string>("velmo"); }

    static std::optional<MissionAgent> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionAgent&) const = default;
};

// One entry of the log of experiments ("experiment"), the person's changes ("change") and new
// agent structures ("start"); other kinds are kept as given.
struct MissionExperiment {
    std::string id = "?";
    std::string kind = "experiment";
    std::string what;
    std::optional<std::string> hypothesis;
    std::optional<std::string> metric;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> result;
    std::optional<std::string> verdict;   // "running" while open; "better", "worse", "neutral"
    std::optional<std::string> decision;  // "kept" or "rolled_back"
    std::optional<std::string> by;
    std::optional<std::string> startedAt;
    std::optional<std::string> judgeOn;
    std::optional<std::string> decidedAt;
    StoredObject stored;

    // Open, whatever the kind.
    bool isRunning() const { return verdict == std::optional<std::string>("running"); }

    static std::optional<MissionExperiment> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionExperiment&) const = default;
};

// One thing Claude learned and re-reads before deciding.
struct MissionMemory {
    std::string id;  // the text when not stored
    MemoryKind kind = MemoryKind::idea;
    std::string text;
    std::optional<std::string> at;
    StoredObject stored;

    static std::optional<MissionMemory> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionMemory&) const = default;
};

// The overview page Claude builds for a mission: a note and at most twelve blocks.
struct MissionOverview {
    std::optional<std::string> note;
    std::optional<std::string> updatedAt;
    std::vector<OverviewBlock> blocks;  // the content of each item, in order
    std::vector<BlockItem> items;       // the kept block items, each with its stored position
    StoredObject stored;

    // The blocks fit to be drawn, in order.
    std::vector<OverviewBlock> renderableBlocks() const;
    std::vector<BlockItem> unreadableItems() const;
    std::size_t unreadableCount() const { return unreadableItems().size(); }

    static std::optional<MissionOverview> fromJson(const platform::Json& json);
    // The note and stamp as they stand; the blocks are Claude's and are written back exactly as
    // they were stored, never rebuilt from their parsed form.
    platform::Json toJson() const;
    bool operator==(const MissionOverview&) const = default;
};

struct Mission {
    std::int64_t v = 1;
    MissionState state = MissionState::draft;
    std::string goal;
    std::optional<std::string> why;
    std::optional<std::string> createdBy;
    std::optional<std::string> createdAt;
    std::optional<std::string> deadline;  // a date without a time of day, as its writer gave it
    std::optional<std::int64_t> days;     // none: ongoing
    std::optional<std::string> startedAt;
    std::optional<std::string> pausedAt;
    std::optional<std::string> finishedAt;
    std::optional<MissionStatus> status;
    std::optional<std::string> statusText;
    std::optional<std::string> statusAt;
    std::optional<std::string> budget;
    std::optional<MissionCheckIn> checkIn;
    std::optional<MissionPlan> plan;
    std::vector<MissionAgent> agents;
    std::vector<MissionExperiment> experiments;
    std::vector<MissionMemory> memory;
    std::optional<MissionOverview> overview;
    std::optional<std::int64_t> structure;  // 1 after the first approved plan, +1 at each later one
    std::optional<std::string> updatedAt;
    // Keys only the action engine reads ("pausedFrom", "endedBy", "teardown") and any key a
    // later writer adds stay here and survive a write.
    StoredObject stored;

    // The agents not removed, in stored order.
    std::vector<MissionAgent> activeAgents() const;
    // The latest entry of kind "experiment" whose verdict is "running".
    std::optional<MissionExperiment> runningExperiment() const;

    // Absent only when the value is not a JSON object.
    static std::optional<Mission> fromJson(const platform::Json& json);
    // The mission of a raw topic object: absent when the topic has no "mission" object.
    static std::optional<Mission> decode(const platform::Json& item);
    // The mission of a decoded topic, which keeps it as raw JSON.
    static std::optional<Mission> ofItem(const BoardItem& item);

    // The stored form. A mission read from the board changes only the keys whose value
    // changed; every other key, known or not, stays as it was stored.
    platform::Json toJson() const;

    bool operator==(const Mission&) const = default;
};

}  // namespace OstrelCore
