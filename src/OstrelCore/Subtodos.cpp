#include "OstrelCore/Subtodos.h"

#include "OstrelCore/AgentChat.h"
#include "OstrelCore/BoardActions.h"
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/ItemActions.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <type_traits>

namespace OstrelCore {
namespace {

constexpr std::size_t kStatusTitleLimit = 40;
constexpr std::size_t kLineLimit = 140;

const BoardItem* firstWithId(const std::string& id, const std::vector<BoardItem>& all) {
    const auto found = std::find_if(all.begin(), all.end(), [&](const BoardItem& item) { return item.id == id; });
    return found == all.end() ? nullptr : &*found;
}

// The first line without bold marks, at most 40 characters.
std::string statusTitle(const BoardItem& item) {
    return BoardViews::shortened(BoardViews::plainTitle(item), kStatusTitleLimit);
}

bool isUpperCase(const std::string& character) {
    const auto scalars = platform::scalars(character);
    if (scalars.size() == 1 && u_hasBinaryProperty(static_cast<UChar32>(scalars[0]), UCHAR_UPPERCASE)) return true;
    return platform::uppercased(character) == character && platform::lowercased(character) != character;
}

bool isPersonsOwn(const BoardItem& item) { return item.turn() == "velmo" && !AgentChat::isChat(item); }

std::string plural(std::size_t count) { return count == 1 ? "" : "s"; }

// The payload of a bullet or numbered line; any other line as it is.
std::string listPayload(const std::string& line, bool quotesToo) {
    const auto kind = ItemActions::classify(line);
    if (const auto* bullet = std::get_if<ItemActions::Bullet>(&kind)) return bullet->text;
    if (const auto* numbered = std::get_if<ItemActions::Num>(&kind)) return numbered->text;
    if (const auto* quote = std::get_if<ItemActions::Quote>(&kind); quote && quotesToo) return quote->text;
    return line;
}

}  // namespace

namespace BoardViews {

std::string SubProgress::line() const {
    return std::to_string(done) + " of " + std::to_string(total) + " done";
}

std::vector<BoardItem> subs(const std::string& parentId, const std::vector<BoardItem>& all) {
    std::vector<BoardItem> found;
    for (const auto& item : all) {
        if (item.parent == parentId) found.push_back(item);
    }
    return found;
}

std::vector<BoardItem> topLevel(const std::vector<BoardItem>& topics) {
    std::set<std::string> ids;
    for (const auto& topic : topics) ids.insert(topic.id);
    std::vector<BoardItem> kept;
    for (const auto& topic : topics) {
        if (!isSub(topic, ids)) kept.push_back(topic);
    }
    return kept;
}

bool isSub(const BoardItem& topic, const std::set<std::string>& ids) {
    return topic.parent && *topic.parent != topic.id && ids.contains(*topic.parent);
}

std::optional<SubProgress> subProgress(const BoardItem& topic, const std::vector<BoardItem>& all) {
    const auto children = subs(topic.id, all);
    if (children.empty()) return std::nullopt;
    const auto done = std::count_if(children.begin(), children.end(), [](const BoardItem& s) { return s.isDone(); });
    return SubProgress{static_cast<int>(done), static_cast<int>(children.size())};
}

std::vector<BoardItem> openSubRows(const BoardItem& topic, const std::vector<BoardItem>& all) {
    auto rows = subs(topic.id, all);
    std::erase_if(rows, [](const BoardItem& s) { return s.isDone(); });
    return rows;
}

std::vector<BoardItem> doneSubRows(const BoardItem& topic, const std::vector<BoardItem>& all) {
    auto rows = subs(topic.id, all);
    std::erase_if(rows, [](const BoardItem& s) { return !s.isDone(); });
    std::stable_sort(rows.begin(), rows.end(), [](const BoardItem& a, const BoardItem& b) {
        return newer(closedAt(a), closedAt(b)).value_or(false);
    });
    return rows;
}

std::vector<BoardItem> subRows(const BoardItem& topic, const std::vector<BoardItem>& all) {
    auto rows = openSubRows(topic, all);
    auto done = doneSubRows(topic, all);
    rows.insert(rows.end(), done.begin(), done.end());
    return rows;
}

std::optional<BoardItem> nextSub(const BoardItem& parent, const std::vector<BoardItem>& all) {
    const auto siblings = subs(parent.id, all);
    std::map<std::string, const BoardItem*> byId;
    for (const auto& sibling : siblings) byId.emplace(sibling.id, &sibling);
    for (const auto& sibling : siblings) {
        if (sibling.isDone()) continue;
        const auto& needs = sibling.dependsOn ? *sibling.dependsOn : std::vector<std::string>{};
        const bool ready = std::all_of(needs.begin(), needs.end(), [&](const std::string& id) {
            const auto found = byId.find(id);
            return found == byId.end() || found->second->isDone();
        });
        if (ready) return sibling;
    }
    return std::nullopt;
}

TodayStatus subStatus(const BoardItem& sub, const BoardItem& parent, const std::vector<BoardItem>& all,
                      const BoardCalendar& calendar, platform::TimePoint now) {
    TodayStatus status = todayStatus(sub, all, calendar, now);
    status.carried.reset();
    switch (status.state) {
    case TodayState::queued:
        for (const auto& id : sub.dependsOn.value_or(std::vector<std::string>{})) {
            const BoardItem* needed = firstWithId(id, all);
            if (needed && !needed->isDone()) {
                status.detail = "After " + lowerFirst(statusTitle(*needed));
                break;
            }
        }
        break;
    case TodayState::claude:
        if (status.detail.empty() && sub.thread.empty()) status.state = TodayState::queued;
        break;
    case TodayState::your:
        if (status.detail.empty()) {
            const auto next = nextSub(parent, all);
            if (next && next->id == sub.id) status.detail = "Start here";
        }
        break;
    case TodayState::done: break;
    }
    return status;
}

TodayStatus parentStatus(const BoardItem& topic, const std::vector<BoardItem>& all, const BoardCalendar& calendar,
                         platform::TimePoint now) {
    const TodayStatus base = todayStatus(topic, all, calendar, now);
    if (topic.isDone()) return base;
    const bool own = isPersonsOwn(topic);
    const auto with = [&](TodayState state, std::string detail) { return TodayStatus{state, std::move(detail), base.carried}; };
    if (own && openPlan(topic)) return with(TodayState::your, "Review Claude\u2019s plan");
    const auto progress = subProgress(topic, all);
    if (!progress) return base;
    if (progress->allDone()) return with(TodayState::your, "All done \u00b7 Check it off");
    const std::string head = progress->line();
    if (own && !base.detail.empty()) return with(TodayState::your, head + " \u00b7 " + base.detail);
    const auto open = openSubRows(topic, all);
    for (const auto& sub : open) {
        if (!isPersonsOwn(sub) || todayStatus(sub, all, calendar, now).state != TodayState::your) continue;
        if (progress->done == 0 && subStatus(sub, topic, all, calendar, now).detail == "Start here") {
            return with(TodayState::your, head + " \u00b7 Start with " + lowerFirst(statusTitle(sub)));
        }
        return with(TodayState::your, head + " \u00b7 " + statusTitle(sub));
    }
    if (own) return with(TodayState::your, head);
    for (const auto& sub : open) {
        if (todayStatus(sub, all, calendar, now).state == TodayState::claude) {
            return with(TodayState::claude, head + " \u00b7 " + statusTitle(sub));
        }
    }
    return with(TodayState::claude, head);
}

std::optional<OpenPlan> openPlan(const BoardItem& topic) {
    if (topic.isDone()) return std::nullopt;
    for (auto message = topic.thread.rbegin(); message != topic.thread.rend(); ++message) {
        if (!message->proposal || !message->proposal->isSubtodos()) continue;
        const auto& proposal = *message->proposal;
        if (!proposal.isOpen() || proposal.steps.empty()) return std::nullopt;
        return OpenPlan{message->id, proposal};
    }
    return std::nullopt;
}

std::vector<PlanStep> planSteps(const BoardProposal& proposal) {
    std::vector<PlanStep> steps;
    for (const auto& step : proposal.steps) {
        steps.push_back({step.id, step.text, step.owner == std::optional<std::string>("velmo") ? "velmo" : "claude",
                         step.dependsOn});
    }
    return steps;
}

std::string lowerFirst(std::string_view text) {
    const auto characters = platform::characters(text);
    if (characters.empty() || !isUpperCase(characters.front())) return std::string(text);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(' ', start), text.size());
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    const auto first = platform::characters(words.front());
    if (std::any_of(first.begin() + 1, first.end(), isUpperCase)) return std::string(text);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (isUpperCase(platform::characters(words[i]).front())) return std::string(text);
    }
    return platform::lowercased(characters.front()) + std::string(text.substr(characters.front().size()));
}

}  // namespace BoardViews

namespace Subtodos {

std::string lineText(std::string_view text) {
    static const platform::Pattern lineBreaks(R"(\R)");
    static const platform::Pattern spaces(R"(\s+)");
    const std::string trimmed = platform::trimWhitespaceAndNewlines(text);
    std::string line = ItemActions::plain(listPayload(trimmed, true));
    line = spaces.replaceAll(lineBreaks.replaceAll(line, " "), " ");
    line = platform::trimWhitespaceAndNewlines(line);
    if (platform::characterCount(line) <= kLineLimit) return line;
    std::string cut = platform::prefixCharacters(line, kLineLimit - 1);
    if (const auto space = cut.rfind(' '); space != std::string::npos) cut.resize(space);
    return platform::trimWhitespaceAndNewlines(cut) + "\u2026";
}

Picks picks(std::string_view selection, const BoardMessage& message) {
    const auto items = ItemActions::items(message.text);
    Picks picked;
    for (const auto& line : platform::splitAtLineFeeds(selection)) {
        const std::string trimmed = platform::trimHorizontalWhitespace(line);
        const std::string payload = listPayload(trimmed, false);
        if (lineText(payload).empty()) continue;
        const auto key = ItemActions::key(payload);
        const auto plainKey = ItemActions::key(ItemActions::plain(payload));
        const auto item = std::find_if(items.begin(), items.end(), [&](const ListItem& candidate) {
            return candidate.key == key || ItemActions::key(candidate.plain) == plainKey;
        });
        if (item != items.end()) {
            picked.steps.push_back({"", item->raw, "claude", std::nullopt});
            picked.quotes.push_back(ItemActions::quote(*item, message, std::nullopt, std::nullopt));
        } else {
            const auto made = ListItem::make(0, "", false, 0, payload, ItemActions::plain(payload));
            picked.steps.push_back({"", payload, "claude", std::nullopt});
            picked.quotes.push_back(ItemActions::quote(made, message, std::nullopt, std::nullopt));
        }
    }
    return picked;
}

std::string createText(const std::vector<PlanStep>& steps) {
    std::string joined;
    for (const auto& step : steps) {
        if (!joined.empty() || &step != &steps.front()) joined += " \u00b7 ";
        joined += step.text;
    }
    return "Create " + std::to_string(steps.size()) + " sub-to-do" + plural(steps.size()) + ": " + joined;
}

std::string addText(int count) { return count == 1 ? "\u2192 Sub-to-do" : ""; }

std::string addedMessage(std::string_view text) { return "Add a sub-to-do: " + std::string(text); }

std::string fullMessageId(std::string_view id) { return std::string(id) + "-full"; }

std::string newStepId(const std::string& topicId, const std::set<std::string>& taken) {
    for (long n = 1;; ++n) {
        auto candidate = topicId + "-s" + std::to_string(n);
        if (!taken.contains(candidate)) return candidate;
    }
}

std::string notBefore(const std::string& now, const std::vector<std::string>& stamps) {
    return BoardActions::notBefore(now, stamps);
}

std::vector<std::string> checkSet(const std::string& id, const std::vector<BoardItem>& all) {
    const BoardItem* topic = firstWithId(id, all);
    if (!topic || topic->isDone()) return {};
    if (topic->parent && *topic->parent != topic->id) {
        if (const BoardItem* parent = firstWithId(*topic->parent, all)) {
            if (parent->isDone()) return {id};
            const auto siblings = BoardViews::subs(parent->id, all);
            const bool lastOpen = std::all_of(siblings.begin(), siblings.end(), [&](const BoardItem& sibling) {
                return sibling.id == id || sibling.isDone();
            });
            if (lastOpen) return {id, parent->id};
            return {id};
        }
    }
    std::vector<std::string> ids{id};
    for (const auto& sub : BoardViews::subs(id, all)) {
        if (!sub.isDone()) ids.push_back(sub.id);
    }
    return ids;
}

CheckPlan checkPlan(const std::string& id, const std::vector<BoardItem>& all) {
    CheckPlan plan;
    plan.ids = checkSet(id, all);
    const BoardItem* topic = firstWithId(id, all);
    if (!topic || plan.ids.empty()) return plan;
    const bool unpins = std::any_of(plan.ids.begin(), plan.ids.end(), [&](const std::string& closed) {
        const BoardItem* item = firstWithId(closed, all);
        return item && item->pinned.has_value();
    });
    plan.unpins = unpins;
    const std::string unpinned = unpins ? " \u00b7 Unpinned" : "";
    if (plan.ids.size() == 1) {
        if (unpins) plan.toast = "Marked done \u00b7 Unpinned";
        return plan;
    }
    if (topic->parent) {
        const auto count = BoardViews::subs(*topic->parent, all).size();
        plan.toast = "Marked done \u00b7 All " + std::to_string(count) + " sub-to-do" + plural(count) + " closed" + unpinned;
        plan.closedParent = topic->parent;
        return plan;
    }
    const auto count = plan.ids.size() - 1;
    plan.toast = "Closed with " + std::to_string(count) + " sub-to-do" + plural(count) + unpinned;
    return plan;
}

}  // namespace Subtodos

}  // namespace OstrelCore
