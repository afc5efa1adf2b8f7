#include "OstrelCore/SubtodoWrites.h"

#include "OstrelCore/AgentChat.h"
#include "OstrelCore/BoardActionsEngine.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/Pins.h"
#include "OstrelCore/Subtodos.h"
#include "OstrelCore/TopicTitles.h"
#include "platform/Text.h"

#include <algorithm>
#include <set>

namespace OstrelCore::Subtodos {
namespace {

using platform::Json;

constexpr std::size_t kTypedTitleLimit = 60;
constexpr char kGone[] = "the topic is gone";
constexpr char kNested[] = "a sub-to-do can't have its own";
constexpr char kUnreadable[] = "unreadable topic";

// Where a topic object sits in the root.
struct Place {
    std::size_t section = 0;
    std::size_t index = 0;
};

bool isText(const Json& object, const char* key, const std::string& value) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

// Sections whose "items" is not a list hold no topics.
std::optional<Place> find(const std::string& id, const Json& root) {
    if (!root.is_object()) return std::nullopt;
    const auto sections = root.find("sections");
    if (sections == root.end() || !sections->is_array()) return std::nullopt;
    for (std::size_t s = 0; s < sections->size(); ++s) {
        const Json& section = (*sections)[s];
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (isText((*items)[i], "id", id)) return Place{s, i};
        }
    }
    return std::nullopt;
}

bool hasSections(const Json& root) {
    return root.is_object() && root.contains("sections") && root["sections"].is_array();
}

Json& at(Json& root, const Place& place) { return root["sections"][place.section]["items"][place.index]; }

template <class Each>
void forEachTopic(const Json& root, Each each) {
    if (!hasSections(root)) return;
    for (const auto& section : root["sections"]) {
        if (!section.is_object() || !section.contains("items") || !section["items"].is_array()) continue;
        for (const auto& topic : section["items"]) each(topic);
    }
}

std::set<std::string> allIds(const Json& root) {
    std::set<std::string> ids;
    forEachTopic(root, [&](const Json& topic) {
        if (topic.is_object() && topic.contains("id") && topic["id"].is_string()) ids.insert(topic["id"].get<std::string>());
    });
    return ids;
}

bool hasMessage(const BoardItem& item, const std::string& id) {
    return std::any_of(item.thread.begin(), item.thread.end(), [&](const BoardMessage& m) { return m.id == id; });
}

// Everything a write stores carries one stamp that sorts after what the thread already holds.
std::string writeStamp(const BoardItem& item, const std::string& now) {
    std::vector<std::string> stamps;
    for (const auto& message : item.thread) {
        if (message.at) stamps.push_back(*message.at);
    }
    if (item.repliedAt) stamps.push_back(*item.repliedAt);
    return notBefore(now, stamps);
}

void reopen(Json& topic, const std::string& stamp) {
    if (!isText(topic, "status", "done")) return;
    topic["status"] = "open";
    topic["checkedBy"] = "velmo";
    topic["checkedAt"] = stamp;
    topic.erase("resolvedAt");
}

// After the person posted: Claude's turn, and the person's own open turn is answered.
void handOver(Json& topic, const BoardItem& before, const BoardMessage& message, const std::string& stamp) {
    topic["reply"] = message.summary();
    topic["repliedAt"] = stamp;
    topic["turn"] = "claude";
    topic["turnAt"] = stamp;
    if (!before.isDone() && before.turn() == "velmo" && !AgentChat::isChat(before)) topic["resolvedAt"] = stamp;
}

Json snapshot(const Json& topic) {
    Json kept = Json::object();
    for (const char* key : addKeys) {
        if (topic.contains(key)) kept[key] = topic[key];
    }
    return kept;
}

BoardMessage personsMessage(const std::string& id, std::string text, const std::string& stamp,
                            std::vector<BoardQuote> quotes = {}, std::optional<std::string> replyTo = std::nullopt) {
    return BoardMessage::create(id, "velmo", std::move(text), stamp, {}, false, std::move(quotes), std::nullopt,
                                std::move(replyTo));
}

Json newSubtodo(const std::string& id, const std::string& text, const std::string& owner, const std::string& parent,
                const std::string& stamp) {
    const std::string who = owner == "velmo" ? "velmo" : "claude";
    return Json{{"id", id},        {"text", text},        {"owner", who},     {"status", "open"},
                {"parent", parent}, {"createdBy", "velmo"}, {"turn", who},      {"turnAt", stamp},
                {"updatedAt", stamp}};
}

// New sub-to-dos go right after their parent and the sub-to-dos that already follow it.
void insertAfter(Json& items, std::size_t parentIndex, const std::string& parentId, const std::vector<Json>& added) {
    std::size_t position = parentIndex + 1;
    while (position < items.size() && isText(items[position], "parent", parentId)) ++position;
    for (const auto& object : added) {
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(position), object);
        ++position;
    }
}

// The first message with the id, when it carries a plan of sub-to-dos still open.
SubtodoWrite checkPlanMessage(const BoardItem& item, const std::string& messageId) {
    const auto message = std::find_if(item.thread.begin(), item.thread.end(),
                                      [&](const BoardMessage& m) { return m.id == messageId; });
    if (message == item.thread.end() || !message->proposal || !message->proposal->isSubtodos()) {
        return SubtodoWrite::skipped("the plan is gone");
    }
    if (message->proposal->acceptedAt) return SubtodoWrite::skipped("already created");
    if (message->proposal->declinedAt) return SubtodoWrite::skipped("already kept as one");
    return SubtodoWrite::applied();
}

void markPlan(Json& thread, const std::string& messageId, const Json& keys) {
    for (auto& message : thread) {
        if (!isText(message, "id", messageId)) continue;
        Json& proposal = message["proposal"];
        if (!proposal.is_object()) proposal = Json::object();
        for (const auto& [key, value] : keys.items()) proposal[key] = value;
    }
}

struct CleanStep {
    PlanStep step;
    std::optional<std::string> full;  // the whole typed text when its title had to be shortened
};

}  // namespace

void mutate(const std::string& id, Json& root, const std::function<void(Json& topic)>& op) {
    const auto place = find(id, root);
    if (place) op(at(root, *place));
}

// A stored element that is not a message stays where it is, as in every other write of the
// board, so a write never loses what a newer writer put there.
Json rawThread(const Json& topic, const BoardItem& item) {
    if (topic.is_object()) {
        const auto stored = topic.find("thread");
        if (stored != topic.end() && stored->is_array() && !stored->empty()) return *stored;
    }
    Json thread = Json::array();
    for (const auto& message : item.thread) thread.push_back(message.toJson());
    return thread;
}

Added add(Json& root, const std::string& topicId, const std::vector<PlanStep>& steps,
          const std::vector<BoardQuote>& quotes, const std::optional<std::string>& replyTo, bool typed,
          const std::string& actionId, const std::string& now) {
    std::vector<CleanStep> kept;
    for (const auto& step : steps) {
        CleanStep cleaned{step, std::nullopt};
        const std::string text = TextClean::clean(step.text);
        if (steps.size() == 1 && typed) {
            const std::string full = platform::trimWhitespaceAndNewlines(TextClean::clean(text));
            const std::string shortTitle = TextClean::shortTitle(full, kTypedTitleLimit);
            if (shortTitle != full) cleaned.full = full;
            cleaned.step.text = lineText(shortTitle);
        } else {
            cleaned.step.text = lineText(text);
        }
        if (!cleaned.step.text.empty()) kept.push_back(std::move(cleaned));
    }
    if (kept.empty()) return Added(SubtodoWrite::skipped("nothing to add"));

    const auto topicPlace = find(topicId, root);
    if (!topicPlace) return Added(SubtodoWrite::skipped(kGone));
    const auto topic = BoardActions::readTopic(at(root, *topicPlace));
    if (!topic) return Added(SubtodoWrite::skipped(kGone));
    if (hasMessage(*topic, actionId)) return Added(SubtodoWrite::duplicate());

    auto taken = allIds(root);
    const bool underParent = topic->parent && *topic->parent != topicId && taken.contains(*topic->parent);
    const std::string targetId = underParent ? *topic->parent : topicId;
    const auto targetPlace = find(targetId, root);
    if (!targetPlace) return Added(SubtodoWrite::skipped(kGone));
    const auto target = BoardActions::readTopic(at(root, *targetPlace));
    if (!target) return Added(SubtodoWrite::skipped(kGone));
    if (underParent && target->parent && *target->parent != targetId && taken.contains(*target->parent)) {
        return Added(SubtodoWrite::skipped(kNested));
    }

    const std::string stamp = writeStamp(*topic, now);
    std::vector<Json> made;
    std::vector<std::string> created;
    for (const auto& [step, full] : kept) {
        std::string id = step.id.empty() ? newStepId(targetId, taken) : step.id;
        if (taken.contains(id)) id = newStepId(targetId, taken);
        taken.insert(id);
        created.push_back(id);
        Json object = newSubtodo(id, step.text, step.owner, targetId, stamp);
        if (kept.size() == 1 && full) {
            object["thread"] = Json::array({personsMessage(fullMessageId(actionId), *full, stamp).toJson()});
        }
        made.push_back(std::move(object));
    }

    std::map<std::string, Json> prior;
    if (underParent) {
        Json& targetObject = at(root, *targetPlace);
        prior[targetId] = snapshot(targetObject);
        if (target->isDone()) {
            reopen(targetObject, stamp);
            targetObject["updatedAt"] = stamp;
        }
    }
    insertAfter(root["sections"][targetPlace->section]["items"], targetPlace->index, targetId, made);

    const bool single = kept.size() == 1;
    std::vector<BoardQuote> passages;
    for (auto quote : quotes) {
        quote.note = single ? std::nullopt : std::optional<std::string>(addText(1));
        passages.push_back(std::move(quote));
    }
    const bool answers = replyTo && hasMessage(*topic, *replyTo);
    const auto message = personsMessage(actionId,
                                        typed && single ? addedMessage(kept.front().step.text)
                                                        : addText(static_cast<int>(kept.size())),
                                        stamp, std::move(passages), answers ? replyTo : std::nullopt);
    mutate(topicId, root, [&](Json& object) {
        prior[topicId] = snapshot(object);
        Json thread = rawThread(object, *topic);
        thread.push_back(message.toJson());
        object["thread"] = std::move(thread);
        object["updatedAt"] = stamp;
        reopen(object, stamp);
        if (!typed) handOver(object, *topic, message, stamp);
    });
    return Added(SubtodoWrite::applied(), targetId, std::move(created), actionId, std::move(prior));
}

bool undoAdd(Json& root, const std::string& topicId, const Added& added) {
    if (added.write.kind != SubtodoWrite::Kind::applied) return false;
    if (!hasSections(root) ||
        !std::all_of(root["sections"].begin(), root["sections"].end(), [](const Json& s) { return s.is_object(); })) {
        return false;
    }
    const auto place = find(topicId, root);
    if (!place) return false;
    const Json& topic = at(root, *place);
    const auto thread = topic.find("thread");
    if (thread == topic.end() || !thread->is_array() || thread->empty() || !thread->back().is_object() ||
        !isText(thread->back(), "id", added.messageId)) {
        return false;
    }
    const std::set<std::string> created(added.created.begin(), added.created.end());
    const std::string fullId = fullMessageId(added.messageId);
    bool untouched = true;
    forEachTopic(root, [&](const Json& object) {
        if (!object.is_object() || !object.contains("id") || !object["id"].is_string() ||
            !created.contains(object["id"].get<std::string>())) {
            return;
        }
        if (isText(object, "status", "done")) untouched = false;
        const auto messages = object.find("thread");
        if (messages == object.end() || !messages->is_array()) return;
        for (const auto& message : *messages) {
            if (message.is_object() && !isText(message, "id", fullId)) untouched = false;
        }
    });
    if (!untouched) return false;

    for (auto& section : root["sections"]) {
        if (!section.contains("items") || !section["items"].is_array()) continue;
        Json& items = section["items"];
        Json keptItems = Json::array();
        for (auto& object : items) {
            const bool made = object.is_object() && object.contains("id") && object["id"].is_string() &&
                              created.contains(object["id"].get<std::string>());
            if (!made) keptItems.push_back(std::move(object));
        }
        items = std::move(keptItems);
    }
    for (const auto& [id, saved] : added.prior) {
        mutate(id, root, [&](Json& object) {
            if (id == topicId && object.contains("thread") && object["thread"].is_array() && !object["thread"].empty()) {
                object["thread"].erase(object["thread"].size() - 1);
            }
            for (const char* key : addKeys) {
                if (saved.is_object() && saved.contains(key)) {
                    object[key] = saved[key];
                } else {
                    object.erase(key);
                }
            }
        });
    }
    return true;
}

SubtodoWrite accept(Json& root, const std::string& topicId, const std::string& messageId,
                    const std::vector<PlanStep>& steps, const std::string& actionId, const std::string& now) {
    std::vector<PlanStep> kept;
    for (auto step : steps) {
        step.text = platform::trimWhitespaceAndNewlines(step.text);
        if (!step.text.empty()) kept.push_back(std::move(step));
    }
    if (kept.empty()) return SubtodoWrite::skipped("the plan is empty");
    const auto place = find(topicId, root);
    if (!place) return SubtodoWrite::skipped(kGone);
    const auto topic = BoardActions::readTopic(at(root, *place));
    if (!topic) return SubtodoWrite::skipped(kUnreadable);
    if (hasMessage(*topic, actionId)) return SubtodoWrite::duplicate();
    // Any parent at all refuses, even an empty one or one that names no topic.
    const Json& raw = at(root, *place);
    if (topic->parent || (raw.contains("parent") && raw["parent"].is_string())) return SubtodoWrite::skipped(kNested);
    if (const auto plan = checkPlanMessage(*topic, messageId); plan.kind != SubtodoWrite::Kind::applied) return plan;

    auto taken = allIds(root);
    std::map<std::string, std::string> givenFor;
    std::vector<std::string> given;
    std::set<std::string> givenSet;
    for (const auto& step : kept) {
        const std::string candidate = step.id.empty() ? newStepId(topicId, taken) : step.id;
        std::string id = candidate;
        for (long n = 2; taken.contains(id) || givenSet.contains(id); ++n) id = candidate + "-" + std::to_string(n);
        givenFor[step.id] = id;
        taken.insert(id);
        givenSet.insert(id);
        given.push_back(id);
    }

    const std::string stamp = writeStamp(*topic, now);
    std::vector<Json> made;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& step = kept[i];
        Json object = newSubtodo(given[i], step.text, step.owner, topicId, stamp);
        std::vector<std::string> needs;
        for (const auto& dependency : step.dependsOn.value_or(std::vector<std::string>{})) {
            const auto mapped = givenFor.find(dependency);
            const std::string id = mapped != givenFor.end() ? mapped->second : dependency;
            if (!id.empty() && givenSet.contains(id) && id != given[i]) needs.push_back(id);
        }
        if (!needs.empty()) object["dependsOn"] = needs;
        made.push_back(std::move(object));
    }

    const auto message = personsMessage(actionId, createText(kept), stamp);
    Json& object = at(root, *place);
    Json thread = rawThread(object, *topic);
    markPlan(thread, messageId, Json{{"acceptedAt", stamp}, {"created", given}});
    thread.push_back(message.toJson());
    object["thread"] = std::move(thread);
    handOver(object, *topic, message, stamp);
    object["updatedAt"] = stamp;
    insertAfter(root["sections"][place->section]["items"], place->index, topicId, made);
    return SubtodoWrite::applied();
}

SubtodoWrite decline(Json& root, const std::string& topicId, const std::string& messageId, const std::string& actionId,
                     const std::string& now) {
    auto outcome = SubtodoWrite::skipped(kGone);
    mutate(topicId, root, [&](Json& object) {
        const auto topic = BoardActions::readTopic(object);
        if (!topic) {
            outcome = SubtodoWrite::skipped(kUnreadable);
            return;
        }
        if (hasMessage(*topic, actionId)) {
            outcome = SubtodoWrite::duplicate();
            return;
        }
        outcome = checkPlanMessage(*topic, messageId);
        if (outcome.kind != SubtodoWrite::Kind::applied) return;
        const std::string stamp = writeStamp(*topic, now);
        const auto message = personsMessage(actionId, keepText, stamp);
        Json thread = rawThread(object, *topic);
        markPlan(thread, messageId, Json{{"declinedAt", stamp}});
        thread.push_back(message.toJson());
        object["thread"] = std::move(thread);
        handOver(object, *topic, message, stamp);
        object["updatedAt"] = stamp;
    });
    return outcome;
}

std::vector<Json> checkOff(Json& root, const std::string& id, const std::string& now) {
    std::vector<BoardItem> all;
    forEachTopic(root, [&](const Json& object) {
        if (auto item = BoardActions::readTopic(object)) all.push_back(std::move(*item));
    });
    std::vector<Json> closed;
    for (const auto& closing : checkSet(id, all)) {
        mutate(closing, root, [&](Json& object) {
            if (isText(object, "status", "done")) return;
            closed.push_back(object);
            object["status"] = "done";
            object["checkedBy"] = "velmo";
            object["checkedAt"] = now;
            object["resolvedAt"] = now;
            object["updatedAt"] = now;
            object.erase("pinned");
        });
    }
    Pins::normalize(root);
    return closed;
}

void restore(Json& root, const std::vector<Json>& items) {
    for (const auto& item : items) {
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
        mutate(item["id"].get<std::string>(), root, [&](Json& object) { object = item; });
    }
    Pins::normalize(root);
}

}  // namespace OstrelCore::Subtodos
