#include "OstrelCore/TodayGroups.h"

#include "OstrelCore/AgentChat.h"
#include "OstrelCore/GoalTopics.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/Pins.h"
#include "OstrelCore/Subtodos.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace OstrelCore {

std::string toString(TodayGroupKind kind) { return kind == TodayGroupKind::waiting ? "waiting" : "progress"; }

std::vector<std::string> TodayIDs::all() const {
    std::vector<std::string> ids;
    for (const auto* group : {&waiting, &progress, &review, &done}) ids.insert(ids.end(), group->begin(), group->end());
    return ids;
}

namespace {

std::vector<std::string> idsOf(const std::vector<BoardItem>& topics) {
    std::vector<std::string> ids;
    ids.reserve(topics.size());
    for (const auto& topic : topics) ids.push_back(topic.id);
    return ids;
}

}  // namespace

TodayIDs TodayLayout::ids() const { return {idsOf(waiting), idsOf(progress), idsOf(review), idsOf(done)}; }

namespace TodayGroups {

namespace {

using std::chrono::seconds;

std::mutex rulesLock;
// The sub-to-do model's own rules, unless a caller installs others.
SubtodoRules standardRules() {
    return {
        .hasOpenPlan = [](const BoardItem& topic) { return BoardViews::openPlan(topic).has_value(); },
        .parentStatus = BoardViews::parentStatus,
        .nextSub = BoardViews::nextSub,
        .lowerFirst = [](const std::string& text) { return BoardViews::lowerFirst(text); },
    };
}
std::shared_ptr<const SubtodoRules> installedRules = std::make_shared<const SubtodoRules>(standardRules());

template <typename Rule>
const Rule& required(const Rule& rule) {
    if (!rule) throw std::logic_error("The sub-to-do rules of the Today page are not installed");
    return rule;
}

std::optional<platform::TimePoint> parsed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ISO8601::date(*text);
}

bool isAside(const BoardMessage& message) { return message.from == "nelka" || message.quiet; }
bool isPerson(const std::string& from) { return from == "velmo" || from == "nelka"; }

const BoardMessage* newestFromVelmo(const BoardItem& topic) {
    for (auto it = topic.thread.rbegin(); it != topic.thread.rend(); ++it) {
        if (it->from == "velmo") return &*it;
    }
    return nullptr;
}

bool later(const std::optional<platform::TimePoint>& a, const std::optional<platform::TimePoint>& b) {
    return a && (!b || *a > *b);
}

bool pinnedForToday(const BoardItem& topic, const std::vector<BoardItem>& pinnedTopics) {
    if (!topic.pinned) return false;
    return std::any_of(pinnedTopics.begin(), pinnedTopics.end(),
                       [&](const BoardItem& pinned) { return pinned.id == topic.id; });
}

// Rows with a time first, later first; ties and rows without one by their position.
bool newerFirst(const std::optional<platform::TimePoint>& a, std::size_t positionA,
                const std::optional<platform::TimePoint>& b, std::size_t positionB) {
    if (a.has_value() != b.has_value()) return a.has_value();
    if (a && *a != *b) return *a > *b;
    return positionA < positionB;
}

bool holdsApprovalOrFailure(const TodayFacts& facts) { return facts.approval || facts.failed; }

}  // namespace

void installSubtodoRules(SubtodoRules rules) {
    std::lock_guard guard(rulesLock);
    installedRules = std::make_shared<const SubtodoRules>(std::move(rules));
}

std::shared_ptr<const SubtodoRules> subtodoRules() {
    std::lock_guard guard(rulesLock);
    return installedRules;
}

std::vector<BoardItem> subsOf(const BoardItem& topic, const std::vector<BoardItem>& all) {
    std::vector<BoardItem> subs;
    for (const auto& candidate : all) {
        if (candidate.parent == topic.id) subs.push_back(candidate);
    }
    return subs;
}

std::vector<BoardItem> openSubs(const BoardItem& topic, const std::vector<BoardItem>& all) {
    std::vector<BoardItem> subs;
    for (const auto& candidate : all) {
        if (candidate.parent == topic.id && !candidate.isDone()) subs.push_back(candidate);
    }
    return subs;
}

bool isOwn(const BoardItem& topic) { return !topic.isDone() && topic.turn() == "velmo" && !AgentChat::isChat(topic); }

bool isRecent(const std::vector<platform::TimePoint>& times, platform::TimePoint now) {
    return std::any_of(times.begin(), times.end(), [now](platform::TimePoint time) {
        const auto age = now - time;
        return age <= seconds(recentWindow) && age >= seconds(-60);
    });
}

bool unansweredMessage(const BoardItem& topic, platform::TimePoint now) {
    for (auto it = topic.thread.rbegin(); it != topic.thread.rend(); ++it) {
        if (isAside(*it)) continue;
        if (it->from != "velmo" || it->blockOp) return false;
        const auto at = parsed(it->at);
        if (!at) return true;
        return now - *at <= seconds(unansweredWindow);
    }
    return false;
}

bool isActive(const BoardItem& topic, const std::vector<BoardItem>& all, const Facts& facts) {
    if (facts(topic).active) return true;
    const auto subs = openSubs(topic, all);
    return std::any_of(subs.begin(), subs.end(), [&](const BoardItem& sub) { return facts(sub).active; });
}

bool readsIdle(const BoardItem& topic, const std::vector<BoardItem>& all, platform::TimePoint now, const Facts& facts) {
    if (isActive(topic, all, facts)) return false;
    if (facts(topic).recent || unansweredMessage(topic, now)) return false;
    for (const auto& sub : openSubs(topic, all)) {
        if (facts(sub).recent || unansweredMessage(sub, now)) return false;
    }
    return true;
}

bool subAskIsSuperseded(const BoardItem& sub, const BoardItem& parent) {
    // Claude's last word in the parent must be an informational message.
    const BoardMessage* lastWord = nullptr;
    for (auto it = parent.thread.rbegin(); it != parent.thread.rend(); ++it) {
        if (!isAside(*it)) {
            lastWord = &*it;
            break;
        }
    }
    if (!lastWord || lastWord->from == "velmo" || !lastWord->fyi) return false;

    const BoardMessage* personal = newestFromVelmo(parent);
    if (!personal) return false;
    const auto wroteAt = parsed(personal->at);
    if (!wroteAt) return false;

    std::optional<platform::TimePoint> askedAt;
    for (auto it = sub.thread.rbegin(); it != sub.thread.rend(); ++it) {
        if (isPerson(it->from) || it->fyi) continue;
        askedAt = parsed(it->at);
        break;
    }
    if (!askedAt) askedAt = parsed(sub.turnAt);
    return askedAt && *wroteAt > *askedAt;
}

bool awaitsReview(const BoardItem& topic) {
    const auto reviewAt = parsed(topic.reviewAt);
    if (!reviewAt) return false;
    const BoardMessage* personal = newestFromVelmo(topic);
    if (!personal) return true;
    const auto wroteAt = parsed(personal->at);
    return !(wroteAt && *wroteAt > *reviewAt);
}

bool isInReview(const BoardItem& topic, const std::vector<BoardItem>& all, const Facts& facts) {
    if (topic.isDone() || topic.parent || topic.isMission()) return false;
    if (!awaitsReview(topic)) return false;
    if (topic.turn() == "velmo" && !AgentChat::isChat(topic)) return false;
    const TodayFacts own = facts(topic);
    if (own.approval || own.failed || own.active || isActive(topic, all, facts)) return false;
    return openSubs(topic, all).empty();
}

TodayGroupKind kind(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                    platform::TimePoint now, const Facts& facts) {
    const TodayFacts own = facts(topic);
    if (own.stalled) return TodayGroupKind::waiting;
    const auto subs = openSubs(topic, all);
    const bool openPlan = required(subtodoRules()->hasOpenPlan)(topic);

    if (subs.empty() && !openPlan) {
        if (holdsApprovalOrFailure(own)) return TodayGroupKind::waiting;
        if (isActive(topic, all, facts)) return TodayGroupKind::progress;
        return BoardViews::todayStatus(topic, all, calendar, now).state == TodayState::your ? TodayGroupKind::waiting
                                                                                            : TodayGroupKind::progress;
    }

    if (holdsApprovalOrFailure(own)) return TodayGroupKind::waiting;
    const bool mine = isOwn(topic);
    const bool subsClear = std::none_of(subs.begin(), subs.end(),
                                        [&](const BoardItem& sub) { return holdsApprovalOrFailure(facts(sub)); });
    if (!mine && !openPlan && isActive(topic, all, facts) && subsClear) return TodayGroupKind::progress;

    for (const auto& sub : subs) {
        if (holdsApprovalOrFailure(facts(sub))) return TodayGroupKind::waiting;
        if (isActive(sub, all, facts)) continue;
        if (BoardViews::todayStatus(sub, all, calendar, now).state != TodayState::your) continue;
        if (!subAskIsSuperseded(sub, topic)) return TodayGroupKind::waiting;
    }

    if (!mine) {
        std::vector<const BoardItem*> askers;
        for (const auto& sub : subs) {
            if (sub.turn() == "velmo" && !AgentChat::isChat(sub)) askers.push_back(&sub);
        }
        if (!askers.empty() && std::all_of(askers.begin(), askers.end(),
                                           [&](const BoardItem* asker) { return subAskIsSuperseded(*asker, topic); })) {
            return TodayGroupKind::progress;
        }
    }

    const TodayStatus status = required(subtodoRules()->parentStatus)(topic, all, calendar, now);
    if (status.state != TodayState::your || isActive(topic, all, facts)) return TodayGroupKind::progress;
    return TodayGroupKind::waiting;
}

std::optional<platform::TimePoint> latestActivity(const BoardItem& topic, const std::vector<BoardItem>& all) {
    std::optional<platform::TimePoint> latest;
    if (!topic.thread.empty()) latest = parsed(topic.thread.back().at);
    if (!latest) latest = topic.activityDate();
    if (!all.empty()) {
        for (const auto& sub : subsOf(topic, all)) {
            if (sub.thread.empty()) continue;
            const auto at = parsed(sub.thread.back().at);
            if (later(at, latest)) latest = at;
        }
    }
    return latest;
}

std::vector<BoardItem> pinnedThenNewest(const std::vector<BoardItem>& topics, const std::vector<BoardItem>& all) {
    const auto pins = Pins::ranked(all);
    std::vector<BoardItem> ordered;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < topics.size(); ++i) {
        if (pinnedForToday(topics[i], pins)) {
            ordered.push_back(topics[i]);
        } else {
            others.push_back(i);
        }
    }
    std::vector<std::optional<platform::TimePoint>> times(topics.size());
    for (std::size_t i : others) times[i] = latestActivity(topics[i], all);
    std::sort(others.begin(), others.end(),
              [&](std::size_t a, std::size_t b) { return newerFirst(times[a], a, times[b], b); });
    for (std::size_t i : others) ordered.push_back(topics[i]);
    return ordered;
}

TodayLayout layout(const std::vector<BoardItem>& topics, const std::vector<BoardItem>& all,
                   const BoardCalendar& calendar, platform::TimePoint now, const IdSet& revivedIds,
                   const Facts& facts) {
    struct Pair {
        int rank;
        std::size_t position;
        std::optional<platform::TimePoint> latest;
        const BoardItem* topic;
    };
    const auto pins = Pins::ranked(all);
    std::vector<Pair> pairs;
    std::vector<BoardItem> waiting;
    TodayLayout result;

    for (std::size_t position = 0; position < topics.size(); ++position) {
        const BoardItem& topic = topics[position];
        if (topic.isDone()) {
            if (revivedIds.contains(topic.id) && facts(topic).active) {
                pairs.push_back({1, position, std::nullopt, &topic});
            } else {
                result.done.push_back(topic);
            }
            continue;
        }
        if (isInReview(topic, all, facts)) {
            result.review.push_back(topic);
            continue;
        }
        if (kind(topic, all, calendar, now, facts) == TodayGroupKind::waiting) {
            waiting.push_back(topic);
            continue;
        }
        int rank = 1;
        if (pinnedForToday(topic, pins)) {
            rank = 0;
        } else if (!isActive(topic, all, facts)) {
            const TodayState state = BoardViews::todayStatus(topic, all, calendar, now).state;
            if (state == TodayState::queued) {
                rank = 3;
            } else if (state == TodayState::claude && openSubs(topic, all).empty()) {
                // Claude has not started while only the people have written.
                const bool untouched = std::all_of(topic.thread.begin(), topic.thread.end(),
                                                   [](const BoardMessage& message) { return isPerson(message.from); });
                rank = untouched ? 3 : 1;
            }
        }
        pairs.push_back({rank, position, std::nullopt, &topic});
    }

    for (auto& pair : pairs) pair.latest = latestActivity(*pair.topic, all);
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.rank == 0) return a.position < b.position;
        return newerFirst(a.latest, a.position, b.latest, b.position);
    });

    result.waiting = pinnedThenNewest(waiting, all);
    for (const auto& pair : pairs) result.progress.push_back(*pair.topic);
    return result;
}

TodayLayout splitIdle(const TodayLayout& given, const std::vector<BoardItem>& all, platform::TimePoint now,
                      const Facts& facts) {
    TodayLayout result = given;
    result.progress.clear();
    for (const auto& topic : given.progress) {
        (readsIdle(topic, all, now, facts) ? result.review : result.progress).push_back(topic);
    }
    return result;
}

std::vector<BoardItem> revived(const std::vector<BoardItem>& topics, const IdSet& shown, const Facts& facts) {
    std::vector<BoardItem> result;
    for (const auto& topic : topics) {
        if (!topic.isDone() || topic.parent || topic.isMission() || GoalTopics::isGoalTopic(topic.goal)) continue;
        if (topic.kind == std::optional<std::string>(AgentChat::kind) || shown.contains(topic.id)) continue;
        if (facts(topic).active) result.push_back(topic);
    }
    return result;
}

TodayIDs held(const TodayIDs& shown, const TodayIDs& target) {
    const IdSet closed(target.done.begin(), target.done.end());
    IdSet heldIds;
    TodayIDs result = target;
    const std::pair<const std::vector<std::string>*, std::vector<std::string>*> groups[] = {
        {&shown.waiting, &result.waiting}, {&shown.progress, &result.progress}, {&shown.review, &result.review}};
    for (const auto& [before, into] : groups) {
        for (std::size_t i = 0; i < before->size(); ++i) {
            const std::string& id = (*before)[i];
            // An id shown twice is held once, so a row never doubles.
            if (!closed.contains(id) || !heldIds.insert(id).second) continue;
            into->insert(into->begin() + static_cast<std::ptrdiff_t>(std::min(i, into->size())), id);
        }
    }
    result.done.clear();
    for (const auto& id : target.done) {
        if (!heldIds.contains(id)) result.done.push_back(id);
    }
    return result;
}

std::size_t subsNeedingYou(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                           platform::TimePoint now, const Facts& facts) {
    std::size_t count = 0;
    for (const auto& sub : openSubs(topic, all)) {
        if (holdsApprovalOrFailure(facts(sub)) ||
            (BoardViews::todayStatus(sub, all, calendar, now).state == TodayState::your &&
             !subAskIsSuperseded(sub, topic))) {
            ++count;
        }
    }
    return count;
}

Capped capped(long count, bool) { return {count, 0}; }

WaitingSlots waitingSlots(long pinned, long goals, long rest, bool) {
    long left = pinned + goals + rest;
    WaitingSlots slots;
    for (auto [count, slot] : {std::pair{pinned, &slots.pinned}, {goals, &slots.goals}, {rest, &slots.rest}}) {
        *slot = std::min(count, left);
        left -= *slot;
    }
    return slots;
}

}  // namespace TodayGroups

}  // namespace OstrelCore
