#include "OstrelCore/GoalTopics.h"

#include "OstrelCore/Board.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace OstrelCore {

using platform::Json;

namespace {

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isListOfObjects(const Json& json) {
    return json.is_array() && std::all_of(json.begin(), json.end(), [](const Json& e) { return e.is_object(); });
}

bool isListOfTexts(const Json& json) {
    return json.is_array() && std::all_of(json.begin(), json.end(), [](const Json& e) { return e.is_string(); });
}

const std::string* textMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The root's sections, when they are a list of objects.
Json* sectionsOf(Json& root) {
    if (!root.is_object()) return nullptr;
    const auto found = root.find("sections");
    return found != root.end() && isListOfObjects(*found) ? &*found : nullptr;
}

// Calls `visit` with every topic object that has a text id, in board order; sections whose
// items are not a list of objects are passed over.
template <typename SectionList, typename Visit>
void eachTopic(SectionList& sections, Visit visit) {
    for (auto& section : sections) {
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !isListOfObjects(*items)) continue;
        for (auto& item : *items) {
            if (const auto* id = textMember(item, "id")) visit(*id, item);
        }
    }
}

std::optional<GoalLevelKey> missionLevel(std::string_view id, const FleetRole& role) {
    for (const auto& sub : role.subgoals) {
        for (const auto& ws : sub.workstreams) {
            if (ws.missionId && *ws.missionId == id) return GoalLevelKey{role.id, sub.id, ws.id};
        }
    }
    for (const auto& ws : role.workstreams) {
        if (ws.missionId && *ws.missionId == id) return GoalLevelKey{role.id, std::nullopt, ws.id};
    }
    return std::nullopt;
}

// Manager chats carry the title that the application gives them when it creates them.
std::optional<GoalLevelKey> managerLevel(const std::string& title, const FleetRole& role) {
    if (title == "Goal · " + role.name) return GoalLevelKey{role.id, std::nullopt, std::nullopt};
    for (const auto& sub : role.subgoals) {
        if (title == sub.name + " manager") return GoalLevelKey{role.id, sub.id, std::nullopt};
        for (const auto& ws : sub.workstreams) {
            if (title == ws.name + " chat") return GoalLevelKey{role.id, sub.id, ws.id};
        }
    }
    for (const auto& ws : role.workstreams) {
        if (title == ws.name + " chat") return GoalLevelKey{role.id, std::nullopt, ws.id};
    }
    return std::nullopt;
}

}  // namespace

std::optional<GoalsMove> GoalsMove::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    GoalsMove move;
    if (const auto* at = textMember(json, "at")) move.at = *at;
    if (const auto ids = json.find("ids"); ids != json.end() && isListOfTexts(*ids)) {
        move.ids = ids->get<std::vector<std::string>>();
    }
    if (const auto* undoneAt = textMember(json, "undoneAt")) move.undoneAt = *undoneAt;
    return move;
}

std::optional<GoalsMove> GoalsMove::ofBoard(const Board& board) {
    return board.goalsMove ? fromJson(*board.goalsMove) : std::nullopt;
}

bool GoalsMove::showsNotice(platform::TimePoint now, bool dismissed) const {
    if (dismissed || undoneAt || ids.empty()) return false;
    const auto moved = ISO8601::date(at);
    if (!moved) return false;
    return platform::secondsBetween(*moved, now) < GoalTopics::noticeDays * 86'400.0;
}

std::string GoalsMove::noticeText() const {
    return "Moved " + std::to_string(ids.size()) + " chat" + (ids.size() == 1 ? "" : "s") + " into Goals";
}

namespace GoalTopics {

std::optional<GoalLevelKey> key(const std::optional<std::string>& goal) {
    if (!goal) return std::nullopt;
    const auto trimmed = trimSpacesAndTabs(*goal);
    if (trimmed.empty()) return std::nullopt;
    return GoalLevelKey::fromEncoded(trimmed);
}

bool isGoalTopic(const std::optional<std::string>& goal) { return key(goal).has_value(); }

bool isGoalChat(const BoardItem& topic) { return isGoalTopic(topic.goal); }

std::optional<GoalLevelKey> level(std::string_view id, std::string_view title, const FleetState* fleet,
                                  const OriginLookup& origin) {
    if (!fleet || id.empty()) return std::nullopt;
    if (origin) {
        if (auto found = origin(id)) return found;
    }
    for (const auto& role : fleet->roles) {
        if (auto found = missionLevel(id, role)) return found;
    }
    if (!id.starts_with("m-")) return std::nullopt;
    const auto trimmed = platform::trimWhitespaceAndNewlines(title);
    for (const auto& role : fleet->roles) {
        if (auto found = managerLevel(trimmed, role)) return found;
    }
    return std::nullopt;
}

std::vector<PlannedMove> migrationPlan(const Json& sections, const FleetState* fleet, const OriginLookup& origin) {
    std::vector<PlannedMove> plan;
    if (!fleet || fleet->roles.empty() || !sections.is_array()) return plan;
    eachTopic(sections, [&](const std::string& id, const Json& item) {
        if (item.contains(std::string(field))) return;  // tagged before, or moved back by an undo
        if (const auto* parent = textMember(item, "parent"); parent && !trimSpacesAndTabs(*parent).empty()) return;
        const auto* text = textMember(item, "text");
        if (const auto found = level(id, text ? *text : std::string(), fleet, origin)) {
            plan.push_back({id, found->encoded()});
        }
    });
    return plan;
}

std::optional<std::vector<std::string>> migrate(Json& root, const FleetState* fleet, const OriginLookup& origin,
                                                const std::string& now) {
    if (!root.is_object() || root.contains(std::string(moveKey)) || !fleet || fleet->roles.empty()) return std::nullopt;
    Json* sections = sectionsOf(root);
    if (!sections) return std::nullopt;

    const auto plan = migrationPlan(*sections, fleet, origin);
    std::unordered_map<std::string, std::string> goals;
    std::vector<std::string> ids;
    for (const auto& move : plan) {
        goals.emplace(move.id, move.goal);  // an id planned twice keeps its first level
        ids.push_back(move.id);
    }
    eachTopic(*sections, [&](const std::string& id, Json& item) {
        if (const auto found = goals.find(id); found != goals.end()) item[std::string(field)] = found->second;
    });
    root[std::string(moveKey)] = Json{{"at", now}, {"ids", ids}};
    return ids;
}

int undoMove(Json& root, const std::string& now) {
    if (!root.is_object()) return 0;
    const auto record = root.find(std::string(moveKey));
    if (record == root.end() || !record->is_object() || record->contains("undoneAt")) return 0;
    Json* sections = sectionsOf(root);
    if (!sections) return 0;

    std::unordered_set<std::string> ids;
    if (const auto listed = record->find("ids"); listed != record->end() && isListOfTexts(*listed)) {
        for (const auto& id : *listed) ids.insert(id.get<std::string>());
    }
    int count = 0;
    eachTopic(*sections, [&](const std::string& id, Json& item) {
        if (!ids.contains(id)) return;
        item[std::string(field)] = "";
        ++count;
    });
    (*record)["undoneAt"] = now;
    return count;
}

}  // namespace GoalTopics

}  // namespace OstrelCore
