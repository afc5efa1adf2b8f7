#include "OstrelCore/GoalRollup.h"

#include "OstrelCore/GoalTimes.h"
#include "OstrelCore/TodayReason.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace OstrelCore {
using platform::trimSpacesAndTabs;

namespace {

// The first two names joined with ", ", and " +n" for the names beyond them.
std::string firstTwo(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 2; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > 2) text += " +" + std::to_string(names.size() - 2);
    return text;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

constexpr std::size_t kSummaryQuestion = 70;

}  // namespace

std::string GoalAsk::who() const { return names.empty() ? std::string() : names.back(); }

std::string GoalAsk::breadcrumb() const {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? " › " : "") + names[i];
    return text;
}

std::string GoalAsk::askLine(const BoardCalendar& calendar, platform::TimePoint now) const {
    std::string line = who() + (kind == GoalAskKind::failure ? " failed" : " asks");
    if (at) line += " · " + TodayGroups::stamp(*at, calendar, now);
    return line;
}

std::optional<GoalAsk> GoalRollup::first() const {
    if (asks.empty()) return std::nullopt;
    return asks.front();
}

std::optional<std::string> GoalRollup::chatTopicId() const {
    if (asks.empty()) return std::nullopt;
    return asks.front().id;
}

std::string GoalRollup::countText() const {
    struct Count {
        GoalAskKind kind;
        const char* one;
        const char* many;
    };
    static constexpr std::array<Count, 3> counts{{{GoalAskKind::decision, "decision", "decisions"},
                                                  {GoalAskKind::approval, "approval", "approvals"},
                                                  {GoalAskKind::failure, "failed", "failed"}}};
    std::string text;
    for (const auto& count : counts) {
        const auto n = std::count_if(asks.begin(), asks.end(), [&](const GoalAsk& ask) { return ask.kind == count.kind; });
        if (n < 1) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(n) + " " + (n == 1 ? count.one : count.many);
    }
    return text;
}

std::string GoalRollup::summary() const {
    if (asks.empty()) return {};
    if (asks.size() == 1) {
        const auto& ask = asks.front();
        std::string question = ask.question;
        if (platform::characterCount(question) > kSummaryQuestion) {
            question = trimSpacesAndTabs(platform::prefixCharacters(question, kSummaryQuestion - 1)) + "…";
        }
        const std::string who = ask.names.size() >= 2 ? ask.who() : std::string();
        std::string detail;
        for (const auto& part : {who, question}) {
            if (part.empty()) continue;
            detail += (detail.empty() ? "" : ": ") + part;
        }
        return detail.empty() ? countText() : countText() + " · " + detail;
    }
    std::vector<std::string> whos;
    for (const auto& ask : asks) {
        auto who = ask.who();
        if (std::find(whos.begin(), whos.end(), who) == whos.end()) whos.push_back(std::move(who));
    }
    return countText() + " · " + firstTwo(whos);
}

std::string GoalRollup::spoken() const { return name + ", " + replaceAll(summary(), " · ", ", "); }

std::string GoalUnreadTrail::label() const {
    std::string text = std::to_string(std::max(count, 1)) + " new";
    if (!via.empty()) text += " · " + firstTwo(via);
    return text;
}

namespace GoalTopics {

std::vector<GoalAsk> newest(std::vector<GoalAsk> asks) {
    std::stable_sort(asks.begin(), asks.end(), [](const GoalAsk& a, const GoalAsk& b) {
        if (a.at && b.at) return *a.at > *b.at;
        return a.at.has_value() && !b.at.has_value();
    });
    return asks;
}

std::vector<GoalAsk> asks(const GoalLevelKey& under, const std::vector<GoalAsk>& asks) {
    std::vector<GoalAsk> kept;
    std::copy_if(asks.begin(), asks.end(), std::back_inserter(kept), [&](const GoalAsk& ask) { return ask.isUnder(under); });
    return newest(std::move(kept));
}

std::vector<GoalRollup> rollups(const std::vector<GoalAsk>& asks, const FleetState* fleet) {
    std::vector<GoalRollup> list;
    if (!fleet) return list;
    for (const auto& role : fleet->roles) {
        std::vector<GoalAsk> group;
        std::copy_if(asks.begin(), asks.end(), std::back_inserter(group),
                     [&](const GoalAsk& ask) { return ask.key.role == role.id; });
        if (group.empty()) continue;
        list.push_back(GoalRollup{role.id, role.name, newest(std::move(group))});
    }
    return list;
}

std::vector<GoalRollup> todayRollups(const std::vector<GoalAsk>&, const FleetState*) { return {}; }

}  // namespace GoalTopics

namespace GoalChatFlow {

std::optional<GoalUnreadTrail> trail(const GoalLevelKey& key, const std::unordered_map<GoalLevelKey, int>& counts,
                                     const FleetState* fleet) {
    std::vector<GoalLevelKey> kept;
    int total = 0;
    for (const auto& [level, count] : counts) {
        if (!isUnder(level, key)) continue;
        kept.push_back(level);
        total += count;
    }
    if (total <= 0) return std::nullopt;
    GoalUnreadTrail trail{total, {}};
    const FleetRole* role = nullptr;
    if (fleet) {
        const auto found = std::find_if(fleet->roles.begin(), fleet->roles.end(),
                                        [&](const FleetRole& each) { return each.id == key.role; });
        if (found != fleet->roles.end()) role = &*found;
    }
    if (!role || key.ws) return trail;
    const auto holds = [&](auto&& test) { return std::any_of(kept.begin(), kept.end(), test); };
    if (key.sub) {
        const auto sub = std::find_if(role->subgoals.begin(), role->subgoals.end(),
                                      [&](const FleetSubGoal& each) { return each.id == *key.sub; });
        if (sub == role->subgoals.end()) return trail;
        for (const auto& ws : sub->workstreams) {
            if (holds([&](const GoalLevelKey& level) { return level.ws == ws.id; })) trail.via.push_back(ws.name);
        }
        return trail;
    }
    for (const auto& sub : role->subgoals) {
        if (holds([&](const GoalLevelKey& level) { return level.sub == sub.id; })) trail.via.push_back(sub.name);
    }
    for (const auto& ws : role->workstreams) {
        if (holds([&](const GoalLevelKey& level) { return !level.sub && level.ws == ws.id; })) trail.via.push_back(ws.name);
    }
    return trail;
}

}  // namespace GoalChatFlow

}  // namespace OstrelCore
