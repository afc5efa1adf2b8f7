#include "OstrelCore/DoneToggle.h"

namespace OstrelCore {

namespace DoneToggle {

Step step(bool isDone, const std::string& itemId, const std::vector<BoardAction>& unsent) {
    // The queued kind that would have made the topic look the way it does now.
    const auto wanted = isDone ? BoardAction::Kind::archive : BoardAction::Kind::reopen;
    for (auto action = unsent.rbegin(); action != unsent.rend(); ++action) {
        if (action->kind == wanted && action->itemId && *action->itemId == itemId) return Step::drop(action->id);
    }
    return isDone ? Step::reopen() : Step::archive();
}

}  // namespace DoneToggle

namespace GreetingSync {

namespace {

bool isListOfObjects(const platform::Json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

bool touchedBy(const platform::Json& topic, const std::string& user) {
    const auto thread = topic.find("thread");
    if (thread == topic.end() || !thread->is_array()) return false;
    for (const auto& message : *thread) {
        if (!message.is_object()) continue;
        const auto from = message.find("from");
        if (from == message.end() || !from->is_string() || from->get<std::string>() != user) continue;
        const auto quiet = message.find("quiet");
        const bool isQuiet = quiet != message.end() && quiet->is_boolean() && quiet->get<bool>();
        if (!isQuiet) return true;
    }
    return false;
}

bool isUntouchedGreeting(const platform::Json& topic, const std::string& prefix, const std::string& user) {
    const auto id = topic.find("id");
    if (id == topic.end() || !id->is_string()) return false;
    if (!id->get_ref<const std::string&>().starts_with(prefix)) return false;
    return !touchedBy(topic, user);
}

}  // namespace

std::vector<std::string> dropUntouched(platform::Json& root, const std::string& prefix, const std::string& user) {
    std::vector<std::string> removed;
    if (!root.is_object()) return removed;
    const auto found = root.find("sections");
    if (found == root.end() || !isListOfObjects(*found)) return removed;

    platform::Json sections = *found;
    for (auto& section : sections) {
        const auto items = section.find("items");
        if (items == section.end() || !isListOfObjects(*items)) continue;
        platform::Json kept = platform::Json::array();
        bool lost = false;
        for (const auto& topic : *items) {
            if (isUntouchedGreeting(topic, prefix, user)) {
                removed.push_back(topic["id"].get<std::string>());
                lost = true;
            } else {
                kept.push_back(topic);
            }
        }
        if (lost) section["items"] = std::move(kept);
    }
    if (!removed.empty()) root["sections"] = std::move(sections);
    return removed;
}

}  // namespace GreetingSync

}  // namespace OstrelCore
