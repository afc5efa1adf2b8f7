#include "OstrelCore/TodayGoals.h"

#include "OstrelCore/ISO8601.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace OstrelCore {

namespace TodayGoalColumns {

namespace {

// The usable width (never below 0) and the scale that shrinks every minimum alike in a window
// narrower than the four minimums.
struct Room {
    double usable;
    double k;
};

Room roomOf(double total) {
    const double u = total - 3 * line;
    if (u < 0) return {0, 0};
    return {u, std::min(u / (minToday + minChat + minMetric + minStrategy), 1.0)};
}

// Raised to the floor first, then lowered to the ceiling: the ceiling wins.
double bounded(double value, double floor, double ceiling) { return std::min(std::max(value, floor), ceiling); }

}  // namespace

double clampToday(std::optional<double> today, double defaultWidth, double total) {
    const Room room = roomOf(total);
    const double lower = minToday * room.k;
    const double upper = std::max(room.usable - (minChat + minMetric + minStrategy) * room.k, lower);
    return bounded(today.value_or(defaultWidth), lower, upper);
}

Widths resolve(double total, double today, const Prefs& prefs) {
    const Room room = roomOf(total);
    const double k = room.k;
    const double right = std::max(room.usable - today, 0.0);
    const double chatFloor = minChat * k;
    const double chat = bounded(prefs.chat.value_or(std::round(right * chatShare)), chatFloor,
                                std::max(right - minMetric * k - minStrategy * k, chatFloor));
    const double metricFloor = minMetric * k;
    const double metric = bounded(prefs.metric.value_or(std::round(right * metricShare)), metricFloor,
                                  std::max(right - chat - minStrategy * k, metricFloor));
    return {today, chat, metric, std::max(right - chat - metric, 0.0)};
}

Drag drag(int divider, const Widths& start, double dx, double total) {
    const Room room = roomOf(total);
    const double k = room.k;
    if (divider == 0) {
        const double floor = minToday * k;
        double today = std::max(start.today + dx, floor);
        today = std::min(today, std::max(room.usable - (minChat + minMetric + minStrategy) * k, floor));
        today = std::min(today, std::max(room.usable - start.chat - start.metric - minStrategy * k, floor));
        return {today, {start.chat, start.metric}};
    }
    if (divider == 1) {
        // The chat column takes its room from the strategy column; metrics keep their width.
        const double floor = minChat * k;
        const double chat =
            bounded(start.chat + dx, floor, std::max(start.chat + start.strategy - minStrategy * k, floor));
        return {start.today, {chat, start.metric}};
    }
    const double floor = minMetric * k;
    const double metric =
        bounded(start.metric + dx, floor, std::max(start.metric + start.strategy - minStrategy * k, floor));
    return {start.today, {start.chat, metric}};
}

Prefs reset(int divider, const Prefs& prefs) {
    if (divider == 1) return {std::nullopt, prefs.metric};
    if (divider == 2) return {prefs.chat, std::nullopt};
    return {};
}

Prefs load(const Defaults& defaults) {
    const auto positive = [&defaults](const char* key) -> std::optional<double> {
        const double value = defaults.doubleValue(key);
        if (value > 0) return value;
        return std::nullopt;
    };
    return {positive(chatKey), positive(metricKey)};
}

void save(const Prefs& prefs, Defaults& defaults) {
    for (const auto& [key, width] : {std::pair{chatKey, prefs.chat}, std::pair{metricKey, prefs.metric}}) {
        if (width && *width > 0) {
            defaults.set(key, *width);
        } else {
            defaults.remove(key);
        }
    }
}

}  // namespace TodayGoalColumns

namespace TodayGoalRule {

std::optional<Group> group(const Input& input, platform::TimePoint now) {
    if (input.needsHim) return Group::needsYou;
    if (input.working > 0) return Group::inProgress;
    if (!input.hasWrittenIn) return std::nullopt;
    const bool lingering = input.lastActivity && now - *input.lastActivity < std::chrono::seconds(lingers);
    if (lingering || input.unread) return input.answered ? Group::review : Group::inProgress;
    return std::nullopt;
}

}  // namespace TodayGoalRule

namespace TodayGoalHide {

std::string toast(const std::string& name) { return name + " hidden from Today"; }

std::map<std::string, platform::TimePoint> read(const std::optional<platform::Json>& value) {
    std::map<std::string, platform::TimePoint> hidden;
    if (!value || !value->is_object()) return hidden;
    for (const auto& [role, stamp] : value->items()) {
        if (!stamp.is_string()) continue;
        if (const auto time = ISO8601::date(stamp.get<std::string>())) hidden.emplace(role, *time);
    }
    return hidden;
}

bool isHidden(std::optional<platform::TimePoint> hiddenAt, std::optional<platform::TimePoint> lastHis,
              std::optional<platform::TimePoint> lastClaude, bool needsHim, bool unread) {
    if (!hiddenAt) return false;
    if (lastHis && *lastHis > *hiddenAt) return false;
    if ((needsHim || unread) && lastClaude && *lastClaude > *hiddenAt) return false;
    return true;
}

bool hide(platform::Json& root, const std::string& role, platform::TimePoint at) {
    if (role.empty() || !root.is_object()) return false;
    platform::Json record = platform::Json::object();
    if (const auto found = root.find(rootKey); found != root.end() && found->is_object()) record = *found;
    record[role] = ISO8601::now(at);
    root[rootKey] = std::move(record);
    return true;
}

bool show(platform::Json& root, const std::string& role) {
    if (!root.is_object()) return false;
    const auto found = root.find(rootKey);
    if (found == root.end() || !found->is_object() || !found->contains(role)) return false;
    found->erase(role);
    // An empty record is never written: the key goes with the last entry.
    if (found->empty()) root.erase(rootKey);
    return true;
}

}  // namespace TodayGoalHide

namespace TodayAutoOpen {

Decision decide(const Input& input) {
    if (input.alreadyPicked || !input.onScreen || !input.boardLoaded) return {};
    if (input.openTopic || input.emptyLevel || input.todayGoal) return {true, std::nullopt};
    return {true, input.firstWaiting};
}

}  // namespace TodayAutoOpen

}  // namespace OstrelCore
