#include "OstrelCore/FleetRuns.h"

#include "OstrelCore/GoalTimes.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace OstrelCore {

using platform::Json;

namespace {

constexpr std::array<const char*, 3> trendTexts{"up", "down", "flat"};
constexpr std::array<const char*, 4> outcomeTexts{"ok", "missed", "failed", "running"};
constexpr std::array<const char*, 4> kindTexts{"x", "link", "note", "file"};

template <class E, std::size_t N>
std::optional<E> fromTexts(const std::array<const char*, N>& texts, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == texts[i]) return static_cast<E>(i);
    }
    return std::nullopt;
}

// A string under the key, as stored; absent for anything else.
std::optional<std::string> stringAt(const FleetKeys& keys, const char* key) { return keys.plainString(key); }

// A string trimmed of white space and line breaks; absent when missing, not a string or empty.
std::optional<std::string> cleanText(const FleetKeys& keys, const char* key) {
    const auto text = stringAt(keys, key);
    if (!text) return std::nullopt;
    auto trimmed = platform::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

}  // namespace

std::string toString(FleetTrendDir dir) { return trendTexts[static_cast<std::size_t>(dir)]; }
std::string toString(FleetRunOutcome outcome) { return outcomeTexts[static_cast<std::size_t>(outcome)]; }
std::string toString(FleetContextKind kind) { return kindTexts[static_cast<std::size_t>(kind)]; }

std::optional<FleetTrendDir> fleetTrendDirFromString(std::string_view text) {
    return fromTexts<FleetTrendDir>(trendTexts, text);
}
std::optional<FleetRunOutcome> fleetRunOutcomeFromString(std::string_view text) {
    return fromTexts<FleetRunOutcome>(outcomeTexts, text);
}
std::optional<FleetContextKind> fleetContextKindFromString(std::string_view text) {
    return fromTexts<FleetContextKind>(kindTexts, text);
}

std::optional<FleetTrend> FleetTrend::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetTrend trend;
    // Directions are matched untrimmed: " up " is no direction.
    if (const auto dir = stringAt(keys, "dir")) trend.dir = fleetTrendDirFromString(*dir).value_or(FleetTrendDir::flat);
    trend.text = platform::trimWhitespaceAndNewlines(stringAt(keys, "text").value_or(""));
    if (const Json* series = keys.member("series"); series && series->is_array()) {
        const bool numbers = std::all_of(series->begin(), series->end(), [](const Json& v) { return v.is_number(); });
        if (numbers) {
            for (const auto& value : *series) {
                const double x = value.get<double>();
                if (std::isfinite(x)) trend.series.push_back(x);
            }
        }
    }
    return trend;
}

std::optional<FleetRun> FleetRun::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    auto at = stringAt(keys, "at");
    if (!at) return std::nullopt;
    FleetRun run;
    run.at = std::move(*at);
    if (const auto outcome = stringAt(keys, "outcome"))
        run.outcome = fleetRunOutcomeFromString(*outcome).value_or(FleetRunOutcome::ok);
    run.note = cleanText(keys, "note");
    return run;
}

std::optional<platform::TimePoint> FleetRun::date() const { return GoalCockpit::parse(at); }

FleetSchedule::FleetSchedule(std::optional<std::string> cadence, std::optional<std::string> lastRun,
                             std::optional<std::string> nextRun, std::int64_t missed, std::vector<FleetRun> runs)
    : cadence(std::move(cadence)),
      lastRun(std::move(lastRun)),
      nextRun(std::move(nextRun)),
      missed(std::max<std::int64_t>(0, missed)),
      runs(std::move(runs)) {}

std::optional<FleetSchedule> FleetSchedule::decode(std::optional<std::string> cadence,
                                                   std::optional<std::string> lastRun,
                                                   std::optional<std::string> nextRun,
                                                   std::optional<std::int64_t> missed, std::vector<FleetRun> runs) {
    if (!cadence && !lastRun && !nextRun && (!missed || *missed < 1) && runs.empty()) return std::nullopt;
    // Each time is read once; runs whose time does not read sort after every readable one.
    std::vector<std::pair<std::optional<platform::TimePoint>, FleetRun>> dated;
    dated.reserve(runs.size());
    for (auto& run : runs) {
        auto when = run.date();
        dated.emplace_back(when, std::move(run));
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (!a.first) return false;
        return !b.first || *a.first > *b.first;
    });
    std::vector<FleetRun> sorted;
    sorted.reserve(dated.size());
    for (auto& entry : dated) sorted.push_back(std::move(entry.second));
    return FleetSchedule(std::move(cadence), std::move(lastRun), std::move(nextRun), missed.value_or(0),
                         std::move(sorted));
}

std::optional<platform::TimePoint> FleetSchedule::lastDate() const {
    if (auto last = GoalCockpit::parse(lastRun)) return last;
    for (const auto& run : runs) {
        if (run.outcome == FleetRunOutcome::ok || run.outcome == FleetRunOutcome::running) return run.date();
    }
    return std::nullopt;
}

std::optional<FleetContextItem> FleetContextItem::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetContextItem item;
    item.text = cleanText(keys, "text").value_or("");
    item.id = cleanText(keys, "id").value_or(item.text);
    if (const auto kind = cleanText(keys, "kind"))
        item.kind = fleetContextKindFromString(*kind).value_or(FleetContextKind::note);
    item.who = cleanText(keys, "who");
    item.url = cleanText(keys, "url");
    for (auto& name : keys.texts("readBy")) {
        if (!name.empty()) item.readBy.push_back(std::move(name));
    }
    return item;
}

}  // namespace OstrelCore
