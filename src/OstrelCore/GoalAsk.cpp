#include "OstrelCore/GoalAsk.h"

#include "OstrelCore/AgentChat.h"
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/GoalLevels.h"
#include "OstrelCore/GoalTopics.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <algorithm>
#include <unordered_map>

namespace OstrelCore {
using platform::trimSpacesAndTabs;

namespace {

constexpr std::string_view kVelmo = "velmo";
constexpr std::string_view kNelka = "nelka";

std::string removeAll(std::string text, std::string_view mark) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) text.erase(at, mark.size());
    return text;
}

// Split at every character that ends a line; a CR LF pair leaves an empty piece, which the
// callers drop anyway.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> pieces;
    std::u32string current;
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isLineBreak(c)) {
            pieces.push_back(platform::utf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    pieces.push_back(platform::utf8(current));
    return pieces;
}

const FleetRole* roleWithId(const FleetState* fleet, std::string_view id) {
    if (!fleet) return nullptr;
    const auto found = std::find_if(fleet->roles.begin(), fleet->roles.end(),
                                    [&](const FleetRole& role) { return role.id == id; });
    return found == fleet->roles.end() ? nullptr : &*found;
}

std::optional<platform::TimePoint> timeOf(const std::optional<std::string>& stamp) {
    if (!stamp) return std::nullopt;
    return ISO8601::date(*stamp);
}

// Claude's and the agents' messages since the person last wrote, oldest first; the second
// person's asides never ask anything.
std::vector<const BoardMessage*> sinceHeWrote(const BoardItem& topic) {
    const auto& thread = topic.thread;
    const auto lastVelmo = std::find_if(thread.rbegin(), thread.rend(),
                                        [](const BoardMessage& message) { return message.from == kVelmo; });
    const auto start = lastVelmo == thread.rend() ? thread.begin() : lastVelmo.base();
    std::vector<const BoardMessage*> messages;
    for (auto it = start; it != thread.end(); ++it) {
        if (it->from != kVelmo && it->from != kNelka) messages.push_back(&*it);
    }
    return messages;
}

std::optional<GoalAskKind> kindOf(const BoardMessage& message, const GoalTopics::BlockFacts& facts) {
    const bool approves = std::any_of(message.replyChips.begin(), message.replyChips.end(),
                                      [](const ReplyChip& chip) { return chip.approve.has_value(); });
    const auto plain = std::count_if(message.replyChips.begin(), message.replyChips.end(), [](const ReplyChip& chip) {
        return !chip.url.has_value() && !chip.approve.has_value();
    });
    return GoalTopics::askKind(message.fyi, message.approval.has_value() || approves || facts.sends,
                               message.permission.has_value(), facts.failedAgent, static_cast<int>(plain),
                               facts.openDecision);
}

std::vector<GoalThreadEntry> entries(const BoardItem& topic) {
    std::vector<GoalThreadEntry> list;
    list.reserve(topic.thread.size());
    for (const auto& message : topic.thread) list.push_back(goalEntry(message, topic.id));
    return list;
}

}  // namespace

std::string toString(GoalAskKind kind) {
    switch (kind) {
    case GoalAskKind::decision: return "decision";
    case GoalAskKind::approval: return "approval";
    case GoalAskKind::failure: return "failure";
    }
    return "decision";
}

std::optional<GoalAskKind> goalAskKind(std::string_view raw) {
    if (raw == "decision") return GoalAskKind::decision;
    if (raw == "approval") return GoalAskKind::approval;
    if (raw == "failure") return GoalAskKind::failure;
    return std::nullopt;
}

bool isUnder(const GoalLevelKey& level, const GoalLevelKey& under) {
    if (level.role != under.role) return false;
    if (under.sub && level.sub != under.sub) return false;
    if (under.ws && level.ws != under.ws) return false;
    return true;
}

bool GoalAsk::isUnder(const GoalLevelKey& level) const { return OstrelCore::isUnder(key, level); }

GoalThreadEntry goalEntry(const BoardMessage& message, const std::string& topicId) {
    GoalThreadEntry entry;
    entry.id = message.id;
    entry.topicId = topicId;
    entry.date = timeOf(message.at);
    entry.isVelmo = message.from == kVelmo;
    entry.isClaude = message.from != kVelmo && message.from != kNelka;
    entry.job = message.job;
    entry.text = message.lead ? *message.lead : message.text;
    for (const auto& quote : message.quotes) {
        if (!quote.src || !platform::startsWith(*quote.src, "about:")) continue;
        const auto rest = quote.src->substr(std::string_view("about:").size());
        if (rest.empty()) continue;
        entry.about = rest;
        break;
    }
    for (const auto& quote : message.quotes) {
        if (quote.of) entry.answers.push_back(*quote.of);
    }
    if (message.replyTo) entry.answers.push_back(*message.replyTo);
    return entry;
}

namespace GoalTopics {

std::optional<std::pair<GoalLevelKey, std::vector<std::string>>> names(const GoalLevelKey& key, const FleetState* fleet) {
    if (auto found = GoalLevels::names(key, fleet)) return std::make_pair(key, std::move(*found));
    if (key.sub && key.ws) {
        const GoalLevelKey subgoal{key.role, key.sub, std::nullopt};
        if (auto found = GoalLevels::names(subgoal, fleet)) return std::make_pair(subgoal, std::move(*found));
    }
    if (const auto* role = roleWithId(fleet, key.role)) {
        return std::make_pair(GoalLevelKey{key.role, std::nullopt, std::nullopt}, std::vector<std::string>{role->name});
    }
    return std::nullopt;
}

BlockFacts blockFacts(const std::vector<BlockItem>& blocks) {
    BlockFacts facts;
    for (const auto& block : blocks) {
        const auto* widget = block.block.as<ChatWidget>();
        if (!widget) continue;
        switch (widget->kind) {
        case WidgetKind::Decision:
            facts.openDecision = true;
            if (const auto* decision = widget->as<ChatWidget::Decision>();
                decision && !facts.question && !decision->question.empty()) {
                facts.question = decision->question;
            }
            break;
        case WidgetKind::Options: facts.openDecision = true; break;
        case WidgetKind::Batch:
        case WidgetKind::Email: facts.sends = true; break;
        case WidgetKind::Agents:
            if (const auto* agents = widget->as<ChatWidget::Agents>()) {
                if (std::any_of(agents->agents.begin(), agents->agents.end(),
                                [](const ChatWidget::Agent& agent) { return agent.state == "failed"; })) {
                    facts.failedAgent = true;
                }
            }
            break;
        default: break;
        }
    }
    return facts;
}

BlockFacts blockFacts(const BoardMessage& message) {
    if (message.blocks.empty()) return {};
    const platform::Json raw(message.blocks);
    return blockFacts(BlockItem::list(&raw, message.blocks.size()));
}

std::string firstLine(const std::optional<std::string>& text) {
    std::vector<std::string> kept;
    for (const auto& line : lines(text.value_or(""))) {
        auto trimmed = trimSpacesAndTabs(line);
        if (!trimmed.empty()) kept.push_back(std::move(trimmed));
    }
    if (kept.empty()) return {};
    const auto asking = std::find_if(kept.rbegin(), kept.rend(),
                                     [](const std::string& line) { return line.find('?') != std::string::npos; });
    const std::string& chosen = asking != kept.rend() ? *asking : kept.front();
    return removeAll(removeAll(chosen, "**"), "`");
}

std::optional<GoalAskKind> askKind(bool fyi, bool approval, bool permission, bool failedAgent, int chips,
                                   bool openDecision) {
    (void)fyi;  // an informational message may still carry an ask
    if (approval || permission) return GoalAskKind::approval;
    if (failedAgent) return GoalAskKind::failure;
    if (chips > 0 || openDecision) return GoalAskKind::decision;
    return std::nullopt;
}

std::optional<GoalAsk> ask(const BoardItem& topic, const FleetState* fleet, bool approval, bool failed,
                           const std::optional<std::string>& parentGoal) {
    if (topic.isDone()) return std::nullopt;
    const auto goalKey = key(topic.parent ? parentGoal : topic.goal);
    if (!goalKey) return std::nullopt;
    auto level = names(*goalKey, fleet);
    if (!level) return std::nullopt;

    const auto since = sinceHeWrote(topic);
    const std::optional<GoalAskKind> given =
        approval ? std::optional(GoalAskKind::approval) : failed ? std::optional(GoalAskKind::failure) : std::nullopt;
    const bool hisTurn = topic.turn() == kVelmo && !AgentChat::isChat(topic);
    if (!hisTurn && !given) return std::nullopt;

    const BoardMessage* asking = nullptr;
    std::optional<GoalAskKind> found;
    BlockFacts askingFacts;
    for (auto it = since.rbegin(); it != since.rend(); ++it) {
        const auto facts = blockFacts(**it);
        if (const auto kind = kindOf(**it, facts)) {
            asking = *it;
            found = kind;
            askingFacts = facts;
            break;
        }
    }
    const auto kind = given ? given : found;
    if (!kind) return std::nullopt;

    std::string question;
    std::optional<platform::TimePoint> at;
    if (asking) {
        question = askingFacts.question ? *askingFacts.question : firstLine(asking->lead ? asking->lead : asking->text);
        at = timeOf(asking->at);
    }
    if ((!asking || question.empty()) && !since.empty()) {
        const auto& newest = *since.back();
        question = firstLine(newest.lead ? newest.lead : newest.text);
        if (!at) at = timeOf(newest.at);
    }
    if (question.empty()) {
        question = trimSpacesAndTabs(removeAll(topic.text.substr(0, topic.text.find('\n')), "**"));
    }
    if (!at) at = timeOf(topic.turnAt);
    return GoalAsk{topic.id, std::move(level->first), std::move(level->second), *kind, std::move(question), at};
}

std::vector<GoalAsk> asks(const std::vector<BoardItem>& items, const FleetState* fleet, const TopicTest& approval,
                          const TopicTest& failed) {
    std::unordered_map<std::string, std::string> openGoals;
    for (const auto& item : items) {
        if (item.parent || !isGoalTopic(item.goal) || item.isDone()) continue;
        openGoals.emplace(item.id, *item.goal);
    }
    std::vector<GoalAsk> found;
    for (const auto& item : items) {
        const bool approves = approval && approval(item);
        const bool fails = failed && failed(item);
        std::optional<GoalAsk> one;
        if (!item.parent) {
            if (isGoalTopic(item.goal)) one = ask(item, fleet, approves, fails, std::nullopt);
        } else if (const auto parent = openGoals.find(*item.parent); parent != openGoals.end()) {
            one = ask(item, fleet, approves, fails, parent->second);
        }
        if (one) found.push_back(std::move(*one));
    }
    std::erase_if(found, [&](const GoalAsk& one) { return answeredInGoalTopic(one, items, fleet); });
    return found;
}

bool answeredInGoalTopic(const GoalAsk& ask, const std::vector<BoardItem>& items, const FleetState* fleet) {
    if (!ask.key.sub && !ask.key.ws) return false;
    const auto own = std::find_if(items.begin(), items.end(), [&](const BoardItem& item) { return item.id == ask.id; });
    if (own == items.end()) return false;
    const auto* role = roleWithId(fleet, ask.key.role);
    if (!role) return false;
    std::optional<std::string> goalTopicId = role->topic;
    if (!goalTopicId) {
        const auto chat = std::find_if(items.begin(), items.end(),
                                       [&](const BoardItem& item) { return !item.parent && item.goal == role->id; });
        if (chat == items.end()) return false;
        goalTopicId = chat->id;
    }
    if (*goalTopicId == ask.id) return false;
    const auto goalTopic =
        std::find_if(items.begin(), items.end(), [&](const BoardItem& item) { return item.id == *goalTopicId; });
    if (goalTopic == items.end()) return false;
    return GoalThread::answeredInGoal(entries(*own), entries(*goalTopic));
}

bool countsAsHisTurn(const BoardItem& topic, const FleetState* fleet) {
    if (topic.isDone() || topic.turn() != kVelmo || AgentChat::isChat(topic)) return false;
    if (!isGoalTopic(topic.goal)) return true;
    return ask(topic, fleet, false, false, std::nullopt).has_value();
}

}  // namespace GoalTopics

}  // namespace OstrelCore
