#include "OstrelCore/BoardSection.h"

#include "OstrelCore/JsonRead.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace OstrelCore {
namespace {

std::vector<std::string> splitAtDash(const std::string& text) {
    static constexpr std::string_view dash = " — ";
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(dash, start)) != std::string::npos; start = found + dash.size()) {
        parts.push_back(text.substr(start, found - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace

std::optional<BoardSection> BoardSection::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    BoardSection section;
    section.title = JsonRead::text(json, "title").value_or("");
    section.id = JsonRead::text(json, "id").value_or(section.title);
    section.emoji = JsonRead::text(json, "emoji");
    section.ordered = JsonRead::boolean(json, "ordered").value_or(false);
    section.note = JsonRead::text(json, "note");
    section.fromTopic = JsonRead::text(json, "fromTopic");
    if (const auto items = json.find("items"); items != json.end() && items->is_array()) {
        for (const auto& element : *items) {
            auto item = BoardItem::fromJson(element);
            if (!item) {
                section.items.clear();
                break;
            }
            section.items.push_back(std::move(*item));
        }
    }
    return section;
}

std::string BoardSection::displayTitle() const {
    std::string shown = title;
    if (emoji && !emoji->empty() && shown.starts_with(*emoji)) {
        const std::string dropped = platform::prefixCharacters(shown, platform::characterCount(*emoji));
        shown = platform::trimHorizontalWhitespace(std::string_view(shown).substr(dropped.size()));
    }
    const auto parts = splitAtDash(shown);
    if (parts.size() < 2) return shown;
    const std::string lead = platform::lowercased(parts[0]);
    if (lead == "your turn" || lead == "te toca") {
        std::string rest = parts[1];
        for (std::size_t i = 2; i < parts.size(); ++i) rest += " — " + parts[i];
        const std::string first = platform::prefixCharacters(rest, 1);
        return platform::uppercased(first) + rest.substr(first.size());
    }
    return parts[0];
}

std::optional<std::size_t> BoardSection::positionOf(const std::string& id) const {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == id) return i;
    }
    return std::nullopt;
}

std::optional<int> BoardSection::stepNumber(const std::string& id) const {
    if (!ordered) return std::nullopt;
    const auto position = positionOf(id);
    if (!position) return std::nullopt;
    return static_cast<int>(*position) + 1;
}

std::vector<std::string> BoardSection::deps(const std::string& id) const {
    const auto position = positionOf(id);
    if (!ordered || !position) return {};
    if (items[*position].dependsOn) return *items[*position].dependsOn;
    if (*position == 0) return {};
    return {items[*position - 1].id};
}

std::vector<int> BoardSection::waitingOn(const std::string& id) const {
    std::vector<int> waiting;
    if (!ordered) return waiting;
    for (const auto& dependency : deps(id)) {
        const auto position = positionOf(dependency);
        if (position && !items[*position].isDone()) waiting.push_back(static_cast<int>(*position) + 1);
    }
    return waiting;
}

bool BoardSection::isAvailable(const std::string& id) const {
    const auto position = positionOf(id);
    return ordered && position && !items[*position].isDone() && waitingOn(id).empty();
}

std::optional<int> BoardSection::waitsFor(const std::string& id) const {
    const auto position = positionOf(id);
    if (!ordered || !position || items[*position].isDone()) return std::nullopt;
    const auto waiting = waitingOn(id);
    if (waiting.empty()) return std::nullopt;
    return *std::min_element(waiting.begin(), waiting.end());
}

const BoardItem* BoardSection::nextStep() const {
    if (!ordered) return nullptr;
    for (const auto& item : items) {
        if (!item.isDone() && waitingOn(item.id).empty()) return &item;
    }
    return nullptr;
}

int BoardSection::doneCount() const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [](const BoardItem& item) { return item.isDone(); }));
}

}  // namespace OstrelCore
