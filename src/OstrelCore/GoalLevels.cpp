#include "OstrelCore/GoalLevels.h"

#include "platform/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

namespace OstrelCore {
namespace {

const std::string ellipsis = "\u2026";

template <class T>
const T* firstWithId(const std::vector<T>& records, std::string_view id) {
    const auto found = std::find_if(records.begin(), records.end(), [id](const T& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// Case folded and composed, so "É" finds "é" however either was typed.
icu::UnicodeString folded(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return unicode;
    auto composed = nfc->normalize(unicode, status);
    return U_FAILURE(status) ? unicode : composed;
}

// An empty needle is found nowhere, as with the platform's own test.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    return folded(text).indexOf(folded(part)) >= 0;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

std::optional<GoalOrigin> levelWithTopic(const FleetRole& role, std::string_view topicId) {
    if (role.topic == topicId) return GoalOrigin{{role.id, std::nullopt, std::nullopt}, {role.name}};
    for (const auto& sub : role.subgoals) {
        if (sub.topic == topicId) return GoalOrigin{{role.id, sub.id, std::nullopt}, {role.name, sub.name}};
        for (const auto& ws : sub.workstreams) {
            if (ws.topic == topicId) return GoalOrigin{{role.id, sub.id, ws.id}, {role.name, sub.name, ws.name}};
        }
    }
    for (const auto& ws : role.workstreams) {
        if (ws.topic == topicId) return GoalOrigin{{role.id, std::nullopt, ws.id}, {role.name, ws.name}};
    }
    return std::nullopt;
}

}  // namespace

std::string GoalOrigin::text() const { return joined(names, " \u203A "); }

std::string GoalOrigin::headerText() const { return "Goal \u00B7 " + text(); }

bool GoalOrigin::repeats(std::string_view title) const {
    // Without a name the needle is U+0000, which no title holds: such an origin is shown.
    const std::string first = names.empty() ? std::string(1, '\0') : names.front();
    return isGoal() && containsIgnoringCase(title, first);
}

std::optional<GoalOrigin> GoalOrigin::shown(const std::optional<GoalOrigin>& origin, std::string_view title) {
    if (!origin || origin->repeats(title)) return std::nullopt;
    return origin;
}

namespace GoalLevels {

std::optional<std::vector<std::string>> names(const GoalLevelKey& key, const FleetState* fleet) {
    if (!fleet) return std::nullopt;
    const FleetRole* role = firstWithId(fleet->roles, key.role);
    if (!role) return std::nullopt;
    std::vector<std::string> list{role->name};
    if (key.sub) {
        const FleetSubGoal* sub = firstWithId(role->subgoals, *key.sub);
        if (!sub) return std::nullopt;
        list.push_back(sub->name);
        if (key.ws) {
            const FleetWorkstream* ws = firstWithId(sub->workstreams, *key.ws);
            if (!ws) return std::nullopt;
            list.push_back(ws->name);
        }
    } else if (key.ws) {
        const FleetWorkstream* ws = firstWithId(role->workstreams, *key.ws);
        if (!ws) return std::nullopt;
        list.push_back(ws->name);
    }
    return list;
}

std::optional<std::string> topic(const GoalLevelKey& key, const FleetState* fleet, const Remembered& remembered) {
    std::optional<std::string> own;
    if (const FleetRole* role = fleet ? firstWithId(fleet->roles, key.role) : nullptr) {
        const FleetSubGoal* sub = key.sub ? firstWithId(role->subgoals, *key.sub) : nullptr;
        if (sub) {
            if (!key.ws) own = sub->topic;
            else if (const auto* ws = firstWithId(sub->workstreams, *key.ws)) own = ws->topic;
        } else if (key.ws) {
            // Also when the named sub-goal is gone: a workstream id of the goal's own still
            // finds its topic.
            if (const auto* ws = firstWithId(role->workstreams, *key.ws)) own = ws->topic;
        } else if (!key.sub) {
            own = role->topic;
        }
    }
    if (own) return own;
    const auto entry = remembered.find(key);
    return entry == remembered.end() ? std::nullopt : std::optional<std::string>(entry->second);
}

std::optional<GoalOrigin> origin(std::string_view topicId, const FleetState* fleet, const Remembered& remembered) {
    if (!fleet || topicId.empty()) return std::nullopt;
    for (const auto& role : fleet->roles) {
        if (auto found = levelWithTopic(role, topicId)) return found;
    }
    for (const auto& [key, rememberedTopic] : remembered) {
        if (rememberedTopic != topicId) continue;
        if (auto levelNames = names(key, fleet)) return GoalOrigin{key, std::move(*levelNames)};
    }
    return std::nullopt;
}

std::string managerTopicTitle(const std::vector<std::string>& names, ChatWith with) {
    if (with == ChatWith::agent) return (names.empty() ? std::string("Agent") : names.back()) + " chat";
    if (names.size() >= 2) return names.back() + " manager";
    return "Goal \u00B7 " + (names.empty() ? std::string() : names.front());
}

std::string chatPlaceholder(const GoalOrigin& origin) {
    const std::optional<std::string> last =
        origin.names.empty() ? std::nullopt : std::optional<std::string>(origin.names.back());
    if (origin.key.ws) return "Chat with " + last.value_or("the agent") + ellipsis;
    if (origin.key.sub) return composerPlaceholder(last);
    return composerPlaceholder(std::nullopt);
}

std::string composerPlaceholder(const std::optional<std::string>& subgoal) {
    return "Chat with the " + subgoal.value_or("goal") + " manager" + ellipsis;
}

std::string agentPlaceholder(std::string_view name) { return "Chat with " + std::string(name) + ellipsis; }

}  // namespace GoalLevels

std::optional<double> FleetSubGoal::contributionSum() const {
    std::optional<double> sum;
    for (const auto& ws : workstreams) {
        if (ws.contribution) sum = sum.value_or(0) + ws.contribution->actual;
    }
    return sum;
}

std::optional<FleetPoint> FleetSubGoal::current() const {
    if (series.empty()) return std::nullopt;
    return series.back();
}

std::optional<double> FleetSubGoal::currentValue() const {
    if (series.empty()) return contributionSum();
    return series.back().value;
}

FleetRole FleetSubGoal::asRole(std::string_view today) const {
    FleetRole role;
    role.id = id;
    role.name = name;
    role.goal = goal;
    role.series = series;
    if (series.empty()) {
        if (const auto sum = contributionSum()) role.series.push_back({std::string(today), *sum});
    }
    role.workstreams = workstreams;
    role.updatedAt = updatedAt;
    role.topic = topic;
    return role;
}

bool FleetSubGoal::needsYou() const {
    return std::any_of(workstreams.begin(), workstreams.end(), [](const FleetWorkstream& ws) { return ws.needsYou(); });
}

std::vector<FleetWorkstream> FleetRole::allWorkstreams() const {
    std::vector<FleetWorkstream> all;
    for (const auto& sub : subgoals) all.insert(all.end(), sub.workstreams.begin(), sub.workstreams.end());
    all.insert(all.end(), workstreams.begin(), workstreams.end());
    return all;
}

std::vector<FleetSubGoal> FleetRole::activeSubgoals() const {
    std::vector<FleetSubGoal> active;
    std::copy_if(subgoals.begin(), subgoals.end(), std::back_inserter(active),
                 [](const FleetSubGoal& sub) { return !sub.optional; });
    return active;
}

std::optional<FleetWorkstream> FleetRole::workstream(std::string_view id) const {
    for (const auto& sub : subgoals) {
        if (const auto* ws = firstWithId(sub.workstreams, id)) return *ws;
    }
    if (const auto* ws = firstWithId(workstreams, id)) return *ws;
    return std::nullopt;
}

std::vector<FleetWorkstream> FleetRole::runningNow(platform::TimePoint now) const {
    auto running = allWorkstreams();
    std::erase_if(running, [now](const FleetWorkstream& ws) { return !ws.isRunningNow(now); });
    return running;
}

std::optional<FleetSubGoal> FleetRole::subgoalHolding(std::string_view workstreamId) const {
    for (const auto& sub : subgoals) {
        if (firstWithId(sub.workstreams, workstreamId)) return sub;
    }
    return std::nullopt;
}

std::vector<FleetPoint> FleetRole::rolledSeries(std::string_view today) const {
    std::vector<std::vector<FleetPoint>> contributing;
    for (const auto& sub : activeSubgoals()) {
        if (auto series = sub.asRole(today).series; !series.empty()) contributing.push_back(std::move(series));
    }
    if (contributing.empty()) return {};
    // Day texts "yyyy-MM-dd" sort as the calendar does.
    std::set<std::string> days;
    for (const auto& series : contributing) {
        for (const auto& point : series) days.insert(point.day);
    }
    std::vector<FleetPoint> rolled;
    for (const auto& day : days) {
        double total = 0;
        for (const auto& series : contributing) {
            // Each sub-goal's number is carried forward from its last point on or before the day.
            const auto last = std::find_if(series.rbegin(), series.rend(),
                                           [&day](const FleetPoint& point) { return point.day <= day; });
            if (last != series.rend()) total += last->value;
        }
        rolled.push_back({day, existing.value_or(0) + total});
    }
    return rolled;
}

FleetRole FleetRole::rolledUp(std::string_view today) const {
    FleetRole role = *this;
    if (auto rolled = rolledSeries(today); !rolled.empty()) role.series = std::move(rolled);
    return role;
}

std::optional<std::string> FleetRole::rollupLine(std::string_view today) const {
    const auto rolled = rolledSeries(today);
    if (rolled.empty()) return std::nullopt;
    const auto& unit = goal.unit;
    std::vector<std::string> parts;
    if (existing && *existing != 0) parts.push_back(FleetFormat::amount(*existing, unit) + " existing");
    for (const auto& sub : activeSubgoals()) {
        const auto series = sub.asRole(today).series;
        parts.push_back(FleetFormat::amount(series.empty() ? 0 : series.back().value, unit));
    }
    return FleetFormat::amount(rolled.back().value, unit) + " today = " + joined(parts, " + ");
}

}  // namespace OstrelCore
