#include "OstrelCore/FleetWorkstream.h"

#include "OstrelCore/Fleet.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace OstrelCore {

using platform::Json;

namespace {

constexpr std::array<const char*, 4> statusTexts{"running", "waiting", "blocked", "idle"};
constexpr std::array<const char*, 3> draftTexts{"pending", "approved", "posted"};

template <class E, std::size_t N>
std::optional<E> fromTexts(const std::array<const char*, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == texts[i]) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Lower-cased, with every run of white space made one blank and none at either end.
std::string normalisedName(std::string_view text) {
    std::string result;
    std::string piece;
    for (const char32_t c : platform::scalars(platform::lowercased(text))) {
        if (platform::isWhitespaceOrNewline(c)) {
            if (!piece.empty()) result += (result.empty() ? "" : " ") + piece;
            piece.clear();
        } else {
            piece += platform::utf8(c);
        }
    }
    if (!piece.empty()) result += (result.empty() ? "" : " ") + piece;
    return result;
}

}  // namespace

std::string toString(FleetAgentStatus status) { return statusTexts[static_cast<std::size_t>(status)]; }
std::string toString(FleetDraftState state) { return draftTexts[static_cast<std::size_t>(state)]; }
std::optional<FleetAgentStatus> fleetAgentStatusFromString(std::string_view text) {
    return fromTexts<FleetAgentStatus>(statusTexts, text);
}
std::optional<FleetDraftState> fleetDraftStateFromString(std::string_view text) {
    return fromTexts<FleetDraftState>(draftTexts, text);
}

std::optional<FleetStep> FleetStep::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetStep step;
    step.label = keys.str("label").value_or("Step");
    step.id = keys.str("id").value_or(step.label);
    step.unit = keys.str("unit");
    step.actual = keys.number("actual").value_or(0);
    step.plan = keys.number("plan").value_or(0);
    step.series = keys.list<FleetPoint>("series");
    return step;
}

std::optional<FleetKPI> FleetKPI::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetKPI{keys.str("label").value_or(""), keys.str("value").value_or("")};
}

std::optional<FleetContribution> FleetContribution::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetContribution{keys.number("actual").value_or(0), keys.number("plan").value_or(0)};
}

std::optional<FleetWork> FleetWork::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetWork{keys.str("title").value_or(""), keys.str("result"), keys.str("day")};
}

std::optional<FleetExperiment> FleetExperiment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetExperiment{keys.str("id").value_or("E"), keys.str("text").value_or(""), keys.str("judgeOn")};
}

std::optional<FleetSub> FleetSub::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetSub{keys.str("label").value_or(""), keys.number("actual"), keys.number("target"), keys.str("value")};
}

std::optional<FleetDraft> FleetDraft::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetDraft draft;
    draft.who = keys.str("who").value_or("");
    draft.id = keys.str("id").value_or(draft.who);
    draft.whereText = keys.str("where").value_or("");
    draft.post = keys.str("post");
    draft.text = keys.str("text").value_or("");
    draft.dm = keys.str("dm");
    if (const auto state = keys.str("state"))
        draft.state = fleetDraftStateFromString(*state).value_or(FleetDraftState::pending);
    return draft;
}

bool FleetDecisionAction::plain(std::string_view text) {
    for (const char32_t c : platform::scalars(text)) {
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    return true;
}

std::optional<FleetDecisionAction> FleetDecisionAction::make(std::string_view label, std::string_view say) {
    std::string trimmedLabel = platform::trimHorizontalWhitespace(label);
    std::string trimmedSay = platform::trimHorizontalWhitespace(say);
    if (trimmedLabel.empty() || trimmedSay.empty()) return std::nullopt;
    if (platform::characterCount(trimmedLabel) > labelMax || platform::characterCount(trimmedSay) > sayMax)
        return std::nullopt;
    if (!plain(trimmedLabel) || !plain(trimmedSay)) return std::nullopt;
    return FleetDecisionAction(std::move(trimmedLabel), std::move(trimmedSay));
}

std::optional<FleetDecisionAction> FleetDecisionAction::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    // A refused action is simply left out by the decision that carries it.
    return make(keys.str("label").value_or(""), keys.str("say").value_or(""));
}

std::optional<FleetDecision> FleetDecision::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetDecision{keys.str("text").value_or(""), keys.str("moves"), keys.str("topic"), keys.str("workstream"),
                         keys.nested<FleetDecisionAction>("action")};
}

std::optional<FleetProposal::Agent> FleetProposal::Agent::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return Agent{keys.str("name").value_or(""), keys.str("sub").value_or("")};
}

std::optional<FleetProposal> FleetProposal::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetProposal proposal;
    proposal.ask = keys.str("ask").value_or("");
    proposal.say = keys.str("say");
    proposal.title = keys.str("title").value_or("");
    proposal.note = keys.str("note");
    proposal.agents = keys.list<Agent>("agents");
    std::erase_if(proposal.agents, [](const Agent& agent) { return agent.name.empty(); });
    proposal.rules = keys.texts("rules");
    proposal.topic = keys.str("topic");
    return proposal;
}

bool FleetProposal::isUsable() const { return !title.empty() && !ask.empty() && !agents.empty(); }

const FleetRole* FleetProposal::owner(const FleetProposal& proposal, const std::vector<FleetRole>& roles) {
    const std::string title = normalisedName(proposal.title);
    for (const auto& role : roles) {
        if (proposal.topic && role.topic && FleetEqual::sameText(*proposal.topic, *role.topic)) return &role;
        if (FleetEqual::sameText(normalisedName(role.name), title)) return &role;
    }
    return nullptr;
}

std::optional<FleetWorkstream> FleetWorkstream::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetWorkstream stream;
    stream.name = keys.str("name").value_or("Workstream");
    stream.id = keys.str("id").value_or(stream.name);
    stream.missionId = keys.str("missionId");
    stream.why = keys.str("why");
    stream.kpi = keys.nested<FleetKPI>("kpi");
    stream.contribution = keys.nested<FleetContribution>("contribution");
    stream.experiment = keys.nested<FleetExperiment>("experiment");
    stream.chain = keys.list<FleetStep>("chain");
    stream.work = keys.list<FleetWork>("work");
    if (const auto status = keys.str("status"))
        stream.status = fleetAgentStatusFromString(*status).value_or(FleetAgentStatus::running);
    stream.sub = keys.nested<FleetSub>("sub");
    if (stream.sub && stream.sub->label.empty()) stream.sub.reset();
    stream.stats = keys.str("stats");
    stream.drafts = keys.list<FleetDraft>("drafts");
    stream.updatedAt = keys.str("updatedAt");
    stream.topic = keys.str("topic");
    stream.chart = keys.nested<FleetMetric>("chart");
    if (stream.chart && stream.chart->series.empty()) stream.chart.reset();
    stream.detail = keys.detail();
    stream.schedule = FleetSchedule::decode(keys.str("cadence"), keys.str("lastRun"), keys.str("nextRun"),
                                            keys.whole("missed"), keys.list<FleetRun>("runs"));
    return stream;
}

}  // namespace OstrelCore
