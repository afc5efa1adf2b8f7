#pragma once
// The strategies agents run for a goal (workstreams) with their steps, work, drafts and
// schedule; the decision a goal may put to the person with its one-tap answer; and the
// proposal of a new goal. All read leniently from the fleet's JSON, never written back.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/FleetRecords.h"
#include "OstrelCore/FleetRuns.h"
#include "OstrelCore/FleetStanding.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace OstrelCore {

struct FleetRole;

enum class FleetAgentStatus { running, waiting, blocked, idle };
enum class FleetDraftState { pending, approved, posted };

std::string toString(FleetAgentStatus status);
std::string toString(FleetDraftState state);
// The exact case name, else absent.
std::optional<FleetAgentStatus> fleetAgentStatusFromString(std::string_view text);
std::optional<FleetDraftState> fleetDraftStateFromString(std::string_view text);
// "Running", "Needs you", "Blocked", "Idle".
std::string label(FleetAgentStatus status);

// One step of a workstream's funnel.
struct FleetStep {
    std::string id = "Step";
    std::string label = "Step";
    std::optional<std::string> unit;
    double actual = 0;
    double plan = 0;
    std::vector<FleetPoint> series;  // stored order, not sorted

    static std::optional<FleetStep> fromJson(const platform::Json& json);
    // Judged against its own plan with the 5 percent allowance; never unknown.
    FleetStanding standing() const;
    auto fields() const { return std::tie(id, label, unit, actual, plan, series); }
    bool operator==(const FleetStep& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A key figure, already worded.
struct FleetKPI {
    std::string label;
    std::string value;

    static std::optional<FleetKPI> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(label, value); }
    bool operator==(const FleetKPI& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A workstream's share of its goal.
struct FleetContribution {
    double actual = 0;
    double plan = 0;

    static std::optional<FleetContribution> fromJson(const platform::Json& json);
    // Judged like a step; never unknown.
    FleetStanding standing() const;
    // How far the actual lies below the plan, never negative.
    double shortBy() const;
    bool operator==(const FleetContribution&) const = default;
};

// One piece of work done.
struct FleetWork {
    std::string title;
    std::optional<std::string> result;
    std::optional<std::string> day;

    static std::optional<FleetWork> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(title, result, day); }
    bool operator==(const FleetWork& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// The experiment a workstream runs.
struct FleetExperiment {
    std::string id = "E";
    std::string text;
    std::optional<std::string> judgeOn;

    static std::optional<FleetExperiment> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(id, text, judgeOn); }
    bool operator==(const FleetExperiment& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A secondary figure, as numbers or as a worded value.
struct FleetSub {
    std::string label;
    std::optional<double> actual;
    std::optional<double> target;
    std::optional<std::string> value;

    static std::optional<FleetSub> fromJson(const platform::Json& json);
    // The share of the target reached, from 0 to 1; absent without a target above 0.
    std::optional<double> progress() const;
    // "3 of 10" with a target, else the worded value (or the empty text).
    std::string text() const;
    auto fields() const { return std::tie(label, actual, target, value); }
    bool operator==(const FleetSub& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A public comment and a direct message the agent drafted for the person. Identified by `id`.
struct FleetDraft {
    std::string id;
    std::string who;
    std::string whereText;  // stored under "where"
    std::optional<std::string> post;
    std::string text;
    std::optional<std::string> dm;
    FleetDraftState state = FleetDraftState::pending;

    static std::optional<FleetDraft> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(id, who, whereText, post, text, dm, state); }
    bool operator==(const FleetDraft& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A one-tap answer to a decision. Only `make` builds one, so every action holds a trimmed,
// plain label of 1 to 24 characters and a message of 1 to 200.
class FleetDecisionAction {
public:
    static constexpr std::size_t labelMax = 24;
    static constexpr std::size_t sayMax = 200;

    // Trims blanks (tabs and space separators, not line breaks) and refuses empty, too long or
    // not plain texts.
    static std::optional<FleetDecisionAction> make(std::string_view label, std::string_view say);
    // No control characters, line or paragraph separators, or bidirectional marks.
    static bool plain(std::string_view text);
    // Absent when the value is not an object or its texts are refused.
    static std::optional<FleetDecisionAction> fromJson(const platform::Json& json);

    const std::string& label() const { return label_; }
    const std::string& say() const { return say_; }

    auto fields() const { return std::tie(label_, say_); }
    bool operator==(const FleetDecisionAction& other) const { return FleetEqual::same(fields(), other.fields()); }

private:
    FleetDecisionAction(std::string label, std::string say) : label_(std::move(label)), say_(std::move(say)) {}
    std::string label_;
    std::string say_;
};

// A decision waiting for the person on a goal.
struct FleetDecision {
    std::string text;
    std::optional<std::string> moves;
    std::optional<std::string> topic;
    std::optional<std::string> workstream;
    std::optional<FleetDecisionAction> action;

    static std::optional<FleetDecision> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(text, moves, topic, workstream, action); }
    bool operator==(const FleetDecision& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A proposed new goal waiting for the person.
struct FleetProposal {
    struct Agent {
        std::string name;
        std::string sub;  // what the agent would own

        static std::optional<Agent> fromJson(const platform::Json& json);
        auto fields() const { return std::tie(name, sub); }
        bool operator==(const Agent& other) const { return FleetEqual::same(fields(), other.fields()); }
    };

    std::string ask;
    std::optional<std::string> say;
    std::string title;
    std::optional<std::string> note;
    std::vector<Agent> agents;  // never one with an empty name
    std::vector<std::string> rules;
    std::optional<std::string> topic;

    static std::optional<FleetProposal> fromJson(const platform::Json& json);
    // The key under which the person sets the proposal aside for now: the title, the unit
    // separator U+001F, then the question.
    std::string notNowKey() const;
    // The proposal, unless there is none or the person has set it aside.
    static std::optional<FleetProposal> shown(const std::optional<FleetProposal>& proposal,
                                              const std::set<std::string>& notNow);
    // A title, a question and at least one agent.
    bool isUsable() const;
    // The first role that already stands for the proposal: the same topic, or a name equal to
    // the title once both are lower-cased and their white space runs made single blanks.
    static const FleetRole* owner(const FleetProposal& proposal, const std::vector<FleetRole>& roles);

    auto fields() const { return std::tie(ask, say, title, note, agents, rules, topic); }
    bool operator==(const FleetProposal& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// One workstream, run by one agent.
struct FleetWorkstream {
    std::string id = "Workstream";
    std::string name = "Workstream";
    std::optional<std::string> missionId;
    std::optional<std::string> why;
    std::optional<FleetKPI> kpi;
    std::optional<FleetContribution> contribution;
    std::optional<FleetExperiment> experiment;
    std::vector<FleetStep> chain;  // first to last
    std::vector<FleetWork> work;
    FleetAgentStatus status = FleetAgentStatus::running;
    std::optional<FleetSub> sub;  // never with an empty label
    std::optional<std::string> stats;
    std::vector<FleetDraft> drafts;
    std::optional<std::string> updatedAt;
    std::optional<std::string> topic;
    std::optional<FleetMetric> chart;  // never with an empty series
    std::vector<BlockItem> detail;     // at most FleetDetail::maxBlocks
    // Read from "cadence", "lastRun", "nextRun", "missed" and "runs" of the workstream itself.
    std::optional<FleetSchedule> schedule;

    static std::optional<FleetWorkstream> fromJson(const platform::Json& json);

    // The contribution's standing; without one, behind when a step is behind, on plan with
    // steps, unknown with none.
    FleetStanding standing() const;
    // The position of the first step behind plan.
    std::optional<std::size_t> bottleneckIndex() const;
    std::optional<FleetStep> bottleneck() const;
    // True when the step at `index` (a position in the chain) is behind and an earlier step is
    // the bottleneck.
    bool lagsBecause(std::size_t index) const;
    // The drafts still waiting for the person, in their order.
    std::vector<FleetDraft> pendingDrafts() const;
    // Waiting for the person, or holding a pending draft.
    bool needsYou() const;
    // A pending draft shows as waiting whatever the stored status.
    FleetAgentStatus shownStatus() const;
    // A running agent counts as running now for 20 minutes after its last update or last run.
    bool isRunningNow(platform::TimePoint now) const;
    // The contribution's actual value with its unit.
    std::optional<std::string> contributionLine(const std::optional<std::string>& unit) const;
    const std::optional<std::string>& detailLine() const { return why; }

    auto fields() const {
        return std::tie(id, name, missionId, why, kpi, contribution, experiment, chain, work, status, sub, stats, drafts,
                        updatedAt, topic, chart, detail, schedule);
    }
    bool operator==(const FleetWorkstream& other) const { return FleetEqual::same(fields(), other.fields()); }
};

}  // namespace OstrelCore
