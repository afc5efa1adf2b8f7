#include "OstrelCore/ProposalPromotion.h"

#include "OstrelCore/BoardViews.h"

#include <algorithm>
#include <set>

namespace OstrelCore::BoardActions {
namespace {

using platform::Json;
using Status = ActionResult::Status;

constexpr char kGone[] = "the proposal is gone";
constexpr char kAccepted[] = "it’s already a project";
constexpr char kDeclined[] = "you already declined it";

const BoardMessage* proposalMessage(const BoardItem& item, const std::string& messageId) {
    const auto found = std::find_if(item.thread.begin(), item.thread.end(),
                                    [&](const BoardMessage& message) { return message.id == messageId; });
    if (found == item.thread.end() || !found->proposal) return nullptr;
    return &*found;
}

// Sets the keys on the proposal of every raw message with the id; a "proposal" that is not an
// object gives way to one holding only the marks.
void markProposal(Json& thread, const std::string& messageId, const Json& marks) {
    for (auto& message : thread) {
        if (!message.is_object()) continue;
        const auto id = message.find("id");
        if (id == message.end() || !id->is_string() || id->get<std::string>() != messageId) continue;
        if (!message.contains("proposal") || !message["proposal"].is_object()) message["proposal"] = Json::object();
        for (const auto& [key, value] : marks.items()) message["proposal"][key] = value;
    }
}

BoardMessage personsMessage(const std::string& id, std::string text, const std::string& at) {
    return BoardMessage::create(id, "velmo", std::move(text), at, {}, false, {}, std::nullopt, std::nullopt);
}

// Every "id" text of the elements of an array of objects.
template <class Each>
void eachObject(const Json& list, Each each) {
    if (!list.is_array()) return;
    for (const auto& element : list) {
        if (element.is_object()) each(element);
    }
}

std::optional<std::string> idOf(const Json& object) { return platform::stringMember(object, "id"); }

Json stepTopic(const BoardProposal::Step& step, const std::string& t) {
    Json topic = {{"id", step.id}, {"text", step.text}, {"owner", step.owner.value_or("claude")}, {"status", "open"},
                  {"updatedAt", t}};
    if (step.dependsOn) topic["dependsOn"] = *step.dependsOn;
    if (step.detail) topic["detail"] = *step.detail;
    return topic;
}

}  // namespace

std::string promoteText(const std::string& title) { return "Convert to project: " + title; }

ActionResult promote(const BoardAction& action, Json& root, const std::string& now, const ResultBuilder& result) {
    if (!action.itemId || !action.messageId) return result(Status::skipped, "no proposal");
    const std::string& itemId = *action.itemId;
    const std::string& messageId = *action.messageId;

    // The topic's place: its section's index and its own index there.
    const auto sections = root.find("sections");
    std::optional<std::pair<std::size_t, std::size_t>> place;
    if (sections != root.end() && sections->is_array()) {
        for (std::size_t s = 0; s < sections->size() && !place; ++s) {
            const auto& section = (*sections)[s];
            if (!section.is_object() || !section.contains("items") || !section["items"].is_array()) continue;
            const auto& items = section["items"];
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].is_object() && idOf(items[i]) == itemId) {
                    place = std::make_pair(s, i);
                    break;
                }
            }
        }
    }
    if (!place) return result(Status::skipped, "the topic is gone");
    Json& topic = root["sections"][place->first]["items"][place->second];

    const auto item = readTopic(topic);
    if (!item || !canAppend(topic)) return result(Status::skipped, "unreadable topic");
    if (hasMessage(*item, action.id)) return result(Status::duplicate, std::nullopt);
    const auto* message = proposalMessage(*item, messageId);
    if (!message) return result(Status::skipped, kGone);
    const auto& proposal = *message->proposal;
    if (proposal.acceptedAt) return result(Status::skipped, kAccepted);
    if (proposal.declinedAt) return result(Status::skipped, kDeclined);
    if (proposal.steps.empty()) return result(Status::skipped, "the proposal has no steps");

    std::set<std::string> topicIds;
    std::set<std::string> sectionIds;
    eachObject(root["sections"], [&](const Json& section) {
        if (const auto id = idOf(section)) sectionIds.insert(*id);
        if (section.contains("items")) {
            eachObject(section["items"], [&](const Json& other) {
                if (const auto id = idOf(other)) topicIds.insert(*id);
            });
        }
    });
    for (const auto& step : proposal.steps) {
        if (topicIds.contains(step.id)) return result(Status::skipped, "a step already exists on the board");
    }
    std::string sectionId = slug(proposal.title, action.id);
    for (int k = 1; sectionIds.contains(sectionId); ++k) sectionId = slug(proposal.title, action.id + "#" + std::to_string(k));

    const std::string t = notBefore(now, messageTimes(*item, WithRepliedAt::yes));
    Json section = {{"id", sectionId}, {"title", proposal.title}, {"ordered", true}, {"fromTopic", itemId},
                    {"items", Json::array()}};
    for (const auto& step : proposal.steps) section["items"].push_back(stepTopic(step, t));
    if (proposal.note) section["note"] = *proposal.note;

    appendMessage(personsMessage(action.id, promoteText(proposal.title), t), topic, *item, [&](Json& thread) {
        markProposal(thread, messageId, {{"acceptedAt", t}, {"section", sectionId}});
    });
    topic["promotedTo"] = sectionId;
    topic["status"] = "done";
    topic["checkedBy"] = "velmo";
    topic["checkedAt"] = t;
    topic["resolvedAt"] = t;
    topic["turn"] = "claude";
    topic["turnAt"] = t;
    topic["updatedAt"] = t;

    auto& list = root["sections"];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place->first), std::move(section));
    stamp(root, now);
    return result(Status::applied, std::nullopt);
}

void declineStep(Json& topic, const std::string& actionId, const std::string& messageId, const std::string& now,
                 ActionResult& result) {
    const auto answer = [&](Status status, std::optional<std::string> reason) {
        result.status = status;
        result.reason = std::move(reason);
    };
    const auto item = readTopic(topic);
    if (!item || !canAppend(topic)) return answer(Status::skipped, "unreadable topic");
    if (hasMessage(*item, actionId)) return answer(Status::duplicate, std::nullopt);
    const auto* message = proposalMessage(*item, messageId);
    if (!message) return answer(Status::skipped, kGone);
    if (message->proposal->acceptedAt) return answer(Status::skipped, kAccepted);
    if (message->proposal->declinedAt) return answer(Status::skipped, kDeclined);

    const std::string t = notBefore(now, messageTimes(*item, WithRepliedAt::yes));
    appendMessage(personsMessage(actionId, std::string(declineText), t), topic, *item,
                  [&](Json& thread) { markProposal(thread, messageId, {{"declinedAt", t}}); });
    topic["turn"] = "claude";
    topic["turnAt"] = t;
    topic["updatedAt"] = t;
    if (isPersonsTurn(*item)) topic["resolvedAt"] = t;
    answer(Status::applied, std::nullopt);
}

}  // namespace OstrelCore::BoardActions
