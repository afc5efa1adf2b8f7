#include "OstrelCore/MissionViews.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace OstrelCore::MissionViews {
using platform::trimSpacesAndTabs;

namespace {

// Shown where a change card has no current value to compare with.
const char* const kNoValue = "—";

constexpr std::array<const char*, 3> kPatchKeys{"goal", "deadline", "days"};

std::string rowLabel(std::string_view key) {
    if (key == "goal") return "Goal";
    if (key == "deadline") return "Deadline";
    return "Length";
}

std::string wordedDays(std::int64_t days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

// The patch's new value for a field, as a change row shows it.
std::optional<std::string> after(std::string_view key, const MissionPatch& patch, const BoardCalendar& calendar) {
    if (key == "goal") return patch.goal;
    if (key == "deadline") {
        if (!patch.deadline) return std::nullopt;
        return dayString(patch.deadline, calendar).value_or(*patch.deadline);
    }
    if (patch.days) return wordedDays(*patch.days);
    if (patch.clearsDays) return "ongoing";
    return std::nullopt;
}

bool patchSets(std::string_view key, const MissionPatch& patch) {
    if (key == "goal") return patch.goal.has_value();
    if (key == "deadline") return patch.deadline.has_value();
    return patch.days.has_value() || patch.clearsDays;
}

std::string currentValue(std::string_view key, const Mission& mission, const BoardCalendar& calendar) {
    if (key == "goal") return mission.goal.empty() ? kNoValue : mission.goal;
    if (key == "deadline") return dayString(mission.deadline, calendar).value_or(kNoValue);
    return mission.days ? wordedDays(*mission.days) : "ongoing";
}

// Who made an agent's change: the person ("added by you") or an experiment ("changed in Test 2").
std::string by(const std::string& id, const std::string& verb) {
    if (platform::startsWith(id, "C")) return verb + " by you";
    return verb + " in " + experimentName(id, std::nullopt).value_or(id);
}

std::string rowKey(const MissionOpRecord& record) { return record.block.value_or("") + "#" + *record.rowId; }

bool isRowDecision(const std::optional<MissionOpRecord>& record) {
    return record && record->op == "decide" && record->rowId;
}

}  // namespace

std::optional<std::string> patchField(std::string_view label) {
    const std::string text = trimSpacesAndTabs(platform::lowercased(label));
    if (platform::contains(text, "goal")) return "goal";
    if (platform::contains(text, "deadline") || text == "ends" || text == "end date" || text == "end") return "deadline";
    if (text == "days" || platform::contains(text, "length") || platform::contains(text, "duration") || text == "how long")
        return "days";
    return std::nullopt;
}

std::vector<MissionDiffRow> diffRows(const MissionCard& card, const std::optional<Mission>& mission,
                                     const BoardCalendar& calendar) {
    if (!card.patch) return card.rows;
    const MissionPatch& patch = *card.patch;
    std::vector<std::string> claimed;
    std::vector<MissionDiffRow> written = card.rows;
    for (auto& row : written) {
        const auto key = patchField(row.label);
        if (!key || std::find(claimed.begin(), claimed.end(), *key) != claimed.end()) continue;
        claimed.push_back(*key);
        row.after = after(*key, patch, calendar).value_or(row.before);
    }
    // The current values are worth showing only while the person still decides; once decided,
    // the mission already holds the new values.
    const bool showCurrent = card.isOpen() && mission.has_value();
    std::vector<MissionDiffRow> rows;
    for (const char* key : kPatchKeys) {
        if (std::find(claimed.begin(), claimed.end(), key) != claimed.end() || !patchSets(key, patch)) continue;
        rows.emplace_back(rowLabel(key), showCurrent ? currentValue(key, *mission, calendar) : kNoValue,
                          after(key, patch, calendar).value_or(kNoValue));
    }
    rows.insert(rows.end(), written.begin(), written.end());
    return rows;
}

std::optional<std::string> experimentName(std::string_view id, const std::optional<std::string>& by) {
    if (id.empty()) return std::nullopt;
    const auto characters = platform::characters(id);
    const std::string& first = characters.front();
    std::string_view rest = id.substr(first.size());
    // One leading sign is allowed; the number itself must follow it directly.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '-') return std::nullopt;
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    if (first == "E") return "Test " + std::to_string(number);
    if (first == "C") return (by == std::optional<std::string>("claude") ? "Change " : "Your change ") + std::to_string(number);
    return std::nullopt;
}

std::string spellExperiments(std::string_view text) {
    std::string result;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(' ', start);
        std::string piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        const auto first = piece.find_first_not_of(".,:;()");
        const auto last = piece.find_last_not_of(".,:;()");
        const std::string core = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
        const auto characters = platform::characters(core);
        const bool looksLikeId =
            characters.size() >= 2 && std::all_of(characters.begin() + 1, characters.end(), [](const std::string& c) {
                return c.size() == 1 && c[0] >= '0' && c[0] <= '9';
            });
        if (looksLikeId) {
            if (const auto name = experimentName(core, std::nullopt)) {
                for (auto at = piece.find(core); at != std::string::npos; at = piece.find(core, at + name->size()))
                    piece.replace(at, core.size(), *name);
            }
        }
        if (start > 0) result += ' ';
        result += piece;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

std::string agentTag(const MissionAgent& agent) {
    switch (agent.state) {
    case AgentState::setting_up: return "setting up";
    case AgentState::paused: return agent.pausedBy == std::optional<std::string>("velmo") ? "paused by you" : "paused";
    case AgentState::removed: return agent.changedBy ? by(*agent.changedBy, "removed") : "removed";
    case AgentState::ready:
    case AgentState::running:
        if (agent.changedBy) {
            const std::string verb = agent.change == std::optional<std::string>("added") ? "added" : "changed";
            return by(*agent.changedBy, verb);
        }
        if (agent.asksFirst) return "asks you first";
        return agent.cadence.value_or("");
    }
    return {};
}

MissionTone agentTagTone(const MissionAgent&) { return MissionTone::Neutral; }

std::set<std::string> rowDecisions(const std::vector<std::optional<MissionOpRecord>>& records) {
    std::set<std::string> keys;
    for (const auto& record : records)
        if (isRowDecision(record)) keys.insert(rowKey(*record));
    return keys;
}

std::map<std::string, std::string> rowDecisionChoices(const std::vector<std::optional<MissionOpRecord>>& records) {
    std::map<std::string, std::string> choices;
    for (const auto& record : records)
        if (isRowDecision(record)) choices[rowKey(*record)] = record->choice.value_or("");
    return choices;
}

std::string rowDecidedLabel(const OverviewRowAction& action) {
    const std::string word = platform::lowercased(action.label);
    if (action.op == std::optional<std::string>("fix") || word == "fix") return "Fix requested · Claude is on it";
    if (word == "approve") return "Approved · sending…";
    return "Sent to Claude";
}

std::optional<OverviewRowAction> decidedAction(const OverviewRow& row, const std::optional<std::string>& choice) {
    if (auto chosen = row.actionFor(choice)) return chosen;
    return row.action;
}

std::optional<std::pair<OverviewBlock::Table, std::size_t>> findRow(const std::optional<MissionOverview>& overview,
                                                                    const std::optional<std::string>& block,
                                                                    const std::string& rowId) {
    if (!overview) return std::nullopt;
    const std::string wanted = block.value_or("");
    for (const auto& item : overview->blocks) {
        const auto* table = item.as<OverviewBlock::Table>();
        if (!table || table->blockKey() != wanted) continue;
        for (std::size_t i = 0; i < table->rows.size(); ++i)
            if (table->rows[i].id == rowId) return std::make_pair(*table, i);
    }
    return std::nullopt;
}

std::string rowDecisionText(const OverviewBlock::Table& table, std::size_t row, const std::optional<OverviewRowAction>& action) {
    std::string label = "Approve";
    if (action) label = action->label;
    else if (row < table.rows.size() && table.rows[row].action) label = table.rows[row].action->label;
    std::string text = label + " · row " + std::to_string(row + 1);
    if (table.title) text += " of “" + *table.title + "”";
    return text;
}

}  // namespace OstrelCore::MissionViews
