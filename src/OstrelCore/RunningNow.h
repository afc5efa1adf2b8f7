#pragma once
// What runs for a topic right now, as its to-dos panel lists it: the main session's line for the
// topic and for its sub-to-dos, and the live background agents, each with its running time and
// model line; agents that report one job twice become one row. Also the caps of mark lists.
#include "platform/Time.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OstrelCore::ChatUIRule {

// One background agent as reported.
struct AgentInput {
    std::string ownerId;  // the topic or sub-to-do it works for
    std::string id;
    std::string title;    // as reported, topic references and all
    std::optional<platform::TimePoint> startedAt = std::nullopt;
    bool live = false;
    std::optional<std::string> model = std::nullopt;
    std::optional<std::string> effort = std::nullopt;
    bool operator==(const AgentInput&) const = default;
};

// What the main session says it is doing for a topic or sub-to-do.
struct MainLineInput {
    std::string text;
    std::optional<platform::TimePoint> since = std::nullopt;
    std::optional<std::string> model = std::nullopt;
    std::optional<std::string> effort = std::nullopt;
    bool operator==(const MainLineInput&) const = default;
};

struct RunningRow {
    enum class Kind { main, agent };

    std::string id;  // "main", "main/<sub id>", or "<owner id>/<agent id>"
    Kind kind = Kind::main;
    std::string name;
    std::optional<std::string> context = std::nullopt;  // "On <sub title>" for a sub-to-do's row at the topic level
    std::string elapsed;                 // possibly empty
    std::optional<std::string> modelLine = std::nullopt;
    bool operator==(const RunningRow&) const = default;
};

struct RunningNow {
    std::vector<RunningRow> rows;                           // the topic's rows in display order
    std::map<std::string, std::vector<RunningRow>> bySub;  // a sub-to-do's agent rows, without context

    static RunningNow none() { return {}; }
    bool isEmpty() const { return rows.empty(); }
    size_t count() const { return rows.size(); }
    bool operator==(const RunningNow&) const = default;
};

struct SubTodo {
    std::string id;
    std::string title;
};

// The topic's rows: its main line, its sub-to-dos' main lines, then its live agents and those of
// its sub-to-dos, oldest start first (undated last), one row per job.
RunningNow runningNow(const std::string& topicId, const std::vector<SubTodo>& subs,
                      const std::vector<AgentInput>& agents, const std::optional<MainLineInput>& main,
                      const std::map<std::string, MainLineInput>& subMains, platform::TimePoint now);
// The title without topic references, or "Agent" when nothing else is left.
std::string agentName(const std::string& title);
// Two titles name one job when their words (letters and numbers, lower-cased) agree: a title of
// two or more words matches any that begins with them; a one-word title only the same word.
bool isSameJob(const std::string& a, const std::string& b);

template <typename T>
struct DotCap {
    std::vector<T> shown;
    int more = 0;  // how many are left over, never negative
};

// The lowest-ranked `cap` items (equal ranks keep their order) and the count of the rest.
template <typename T, typename Rank>
DotCap<T> dots(const std::vector<T>& items, int cap, Rank rank) {
    std::vector<std::pair<int, size_t>> order;
    for (size_t i = 0; i < items.size(); ++i) order.emplace_back(static_cast<int>(rank(items[i])), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    DotCap<T> result;
    const auto limit = static_cast<size_t>(std::max(cap, 0));
    for (size_t i = 0; i < order.size() && i < limit; ++i) result.shown.push_back(items[order[i].second]);
    result.more = std::max(0, static_cast<int>(items.size()) - cap);
    return result;
}

// The first `cap` running items in their order, and how many running ones are left over.
template <typename T, typename IsRunning>
DotCap<T> runningDots(const std::vector<T>& items, int cap, IsRunning isRunning) {
    std::vector<T> running;
    std::copy_if(items.begin(), items.end(), std::back_inserter(running), isRunning);
    DotCap<T> result;
    const auto limit = static_cast<size_t>(std::max(cap, 0));
    for (size_t i = 0; i < running.size() && i < limit; ++i) result.shown.push_back(running[i]);
    result.more = std::max(0, static_cast<int>(running.size()) - cap);
    return result;
}

}  // namespace OstrelCore::ChatUIRule
