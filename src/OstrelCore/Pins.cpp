#include "OstrelCore/Pins.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace OstrelCore::Pins {
namespace {

using platform::Json;

struct Slot {
    std::size_t si = 0;
    std::size_t ii = 0;
    std::int64_t rank = 0;
    std::size_t order = 0;
    std::string id;
};

bool isArrayOfObjects(const Json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

Json* sectionsOf(Json& root) {
    if (!root.is_object()) return nullptr;
    const auto found = root.find("sections");
    if (found == root.end() || !isArrayOfObjects(*found)) return nullptr;
    return &*found;
}

// Every topic in board order, with its section and item index.
void forEachItem(Json& root, const std::function<void(std::size_t si, std::size_t ii, Json& item)>& body) {
    Json* sections = sectionsOf(root);
    if (!sections) return;
    for (std::size_t si = 0; si < sections->size(); ++si) {
        Json& section = (*sections)[si];
        const auto items = section.find("items");
        if (items == section.end() || !isArrayOfObjects(*items)) continue;
        for (std::size_t ii = 0; ii < items->size(); ++ii) body(si, ii, (*items)[ii]);
    }
}

std::optional<std::string> textOf(const Json& item, const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::int64_t> rankOf(const Json& item) {
    const auto found = item.find("pinned");
    if (found == item.end() || !found->is_number()) return std::nullopt;
    const double value = std::trunc(found->get<double>());
    if (!(value >= 1)) return std::nullopt;
    return value >= 9.0e18 ? INT64_MAX : static_cast<std::int64_t>(value);
}

bool isSubTodo(const Json& item, const std::string& id, const std::set<std::string>& ids) {
    const auto parent = textOf(item, "parent");
    return parent && *parent != id && ids.contains(*parent);
}

std::vector<Slot> scan(Json& root) {
    std::set<std::string> ids;
    forEachItem(root, [&](std::size_t, std::size_t, Json& item) {
        if (auto id = textOf(item, "id")) ids.insert(*id);
    });
    std::vector<Slot> slots;
    std::size_t order = 0;
    forEachItem(root, [&](std::size_t si, std::size_t ii, Json& item) {
        const std::size_t position = order++;
        const auto id = textOf(item, "id");
        const auto rank = rankOf(item);
        if (!id || !rank || textOf(item, "status") == std::optional<std::string>("done") || isSubTodo(item, *id, ids))
            return;
        slots.push_back({si, ii, *rank, position, *id});
    });
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return a.rank != b.rank ? a.rank < b.rank : a.order < b.order; });
    return slots;
}

std::vector<std::string> pinOrder(const std::vector<Slot>& slots) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < slots.size() && i < static_cast<std::size_t>(limit); ++i) ids.push_back(slots[i].id);
    return ids;
}

Json& topicAt(Json& root, const Slot& slot) { return root["sections"][slot.si]["items"][slot.ii]; }

Json* find(Json& root, const std::string& id) {
    Json* found = nullptr;
    forEachItem(root, [&](std::size_t, std::size_t, Json& item) {
        if (!found && textOf(item, "id") == id) found = &item;
    });
    return found;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::optional<std::int64_t> clean(std::optional<std::int64_t> value) {
    return value && *value >= 1 ? value : std::nullopt;
}

void release(platform::Json& item) {
    if (item.is_object()) item.erase("pinned");
}

bool normalize(platform::Json& root) {
    if (!sectionsOf(root)) return false;
    const auto kept = pinOrder(scan(root));
    bool changed = false;
    forEachItem(root, [&](std::size_t, std::size_t, Json& item) {
        const auto pinned = item.find("pinned");
        if (pinned == item.end() || !pinned->is_number()) return;
        const auto id = textOf(item, "id");
        if (id && !contains(kept, *id)) {
            item.erase("pinned");
            changed = true;
        }
    });
    const auto slots = scan(root);
    for (std::size_t k = 1; k <= slots.size(); ++k) {
        if (slots[k - 1].rank != static_cast<std::int64_t>(k)) {
            topicAt(root, slots[k - 1])["pinned"] = k;
            changed = true;
        }
    }
    return changed;
}

Result pin(platform::Json& root, const std::string& id) {
    Json* topic = find(root, id);
    if (!topic) return Result::skipped("the topic is gone");
    if (textOf(*topic, "status") == std::optional<std::string>("done")) {
        return Result::skipped("a finished topic can’t be pinned");
    }
    const auto slots = scan(root);
    if (contains(pinOrder(slots), id)) return Result::duplicate();
    std::set<std::string> ids;
    forEachItem(root, [&](std::size_t, std::size_t, Json& item) {
        if (auto itemId = textOf(item, "id")) ids.insert(*itemId);
    });
    if (isSubTodo(*topic, id, ids)) return Result::skipped("a sub-to-do can’t be pinned");
    if (slots.size() >= static_cast<std::size_t>(limit)) return Result::limit();
    std::int64_t highest = 0;
    for (const auto& slot : slots) highest = std::max(highest, slot.rank);
    (*topic)["pinned"] = highest + 1;
    normalize(root);
    return Result::applied();
}

Result unpin(platform::Json& root, const std::string& id) {
    Json* topic = find(root, id);
    if (!topic) return Result::skipped("the topic is gone");
    const auto slots = scan(root);
    for (std::size_t i = 0; i < slots.size() && i < static_cast<std::size_t>(limit); ++i) {
        if (slots[i].id == id) {
            release(topicAt(root, slots[i]));
            normalize(root);
            return Result::applied();
        }
    }
    if (topic->contains("pinned")) {
        release(*topic);
        normalize(root);
        return Result::applied();
    }
    return Result::duplicate();
}

Result move(platform::Json& root, const std::string& id, long to) {
    auto order = pinOrder(scan(root));
    const auto current = std::find(order.begin(), order.end(), id);
    if (current == order.end()) return Result::skipped("not pinned");
    const long target = std::min(std::max(to, 0L), static_cast<long>(order.size()) - 1);
    const long position = current - order.begin();
    if (target == position) return Result::duplicate();
    order.erase(current);
    order.insert(order.begin() + target, id);
    const auto slots = scan(root);
    std::unordered_map<std::string, Slot> slotOf;
    for (const auto& slot : slots) slotOf.try_emplace(slot.id, slot);
    for (std::size_t k = 1; k <= order.size(); ++k) topicAt(root, slotOf.at(order[k - 1]))["pinned"] = k;
    normalize(root);
    return Result::applied();
}

std::vector<BoardItem> ranked(const std::vector<BoardItem>& items) {
    std::set<std::string> ids;
    for (const auto& item : items) ids.insert(item.id);
    struct Candidate {
        std::int64_t rank;
        std::size_t position;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const bool subTodo = item.parent && *item.parent != item.id && ids.contains(*item.parent);
        if (item.pinned && !item.isDone() && !subTodo) candidates.push_back({*item.pinned, i});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
    std::vector<BoardItem> result;
    for (std::size_t i = 0; i < candidates.size() && i < static_cast<std::size_t>(limit); ++i) {
        result.push_back(items[candidates[i].position]);
    }
    return result;
}

std::size_t count(const std::vector<BoardItem>& items) { return ranked(items).size(); }

bool isPinned(const BoardItem& item, const std::vector<BoardItem>& in) {
    if (!item.pinned) return false;
    const auto pinned = ranked(in);
    return std::any_of(pinned.begin(), pinned.end(), [&](const BoardItem& other) { return other.id == item.id; });
}

bool rowPinned(const BoardItem& item, const std::vector<BoardItem>& in) { return !item.isDone() && isPinned(item, in); }

bool canPin(const BoardItem& item, const std::vector<BoardItem>& in) {
    if (item.isDone()) return false;
    if (!item.parent || *item.parent == item.id) return true;
    return std::none_of(in.begin(), in.end(), [&](const BoardItem& other) { return other.id == *item.parent; });
}

}  // namespace OstrelCore::Pins
