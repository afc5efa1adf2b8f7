#include "OstrelCore/BoardRebuild.h"

#include "OstrelCore/BoardActions.h"

#include <unordered_map>
#include <utility>

namespace OstrelCore::BoardRebuild {

using platform::Json;

namespace {

// The raw topic decoded as the file's readers decode it. A value that cannot be written as JSON
// (text that is not UTF-8) cannot be decoded either.
std::optional<BoardItem> decodeTopic(const Json& raw) {
    try {
        (void)raw.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return BoardItem::fromJson(raw);
}

// The root stamps every rebuilt copy takes over from the raw root, where it holds them with the
// right type.
Board withRootStamps(Board board, const Json& root) {
    if (!root.is_object()) return board;
    if (auto value = platform::stringMember(root, "updatedAt")) board.updatedAt = std::move(value);
    if (auto value = platform::stringMember(root, "updatedBy")) board.updatedBy = std::move(value);
    if (auto version = root.find("schemaVersion"); version != root.end() && version->is_number_integer())
        board.schemaVersion = version->get<std::int64_t>();
    if (auto value = platform::stringMember(root, "timezone")) board.timeZone = std::move(value);
    return board;
}

// The raw "sections" list, or an empty one when it is missing or not a list; likewise "items".
const Json& listMember(const Json& object, const char* key) {
    static const Json empty = Json::array();
    if (!object.is_object()) return empty;
    auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

}  // namespace

Plan plan(const BoardAction& action) {
    using K = BoardAction::Kind;
    const Plan full{Plan::Kind::full, {}};
    switch (action.kind) {
        case K::reply:
            // A reply with quotes may touch the quoted topics too.
            if ((!action.quotes || action.quotes->empty()) && action.itemId) return Plan::patch(*action.itemId);
            return full;
        case K::newTopic:
            return action.itemId ? Plan::insert(*action.itemId) : full;
        case K::block:
            if (action.itemId) return Plan::patch(*action.itemId);
            if (action.blockOp) return Plan::patch(action.blockOp->topic);
            return full;
        case K::chipNote:
        case K::viewed:
        case K::rename:
            return action.itemId ? Plan::patch(*action.itemId) : full;
        case K::pin:
        case K::unpin:
            return {Plan::Kind::patchPins, {}};
        case K::approve:
        case K::deny:
        case K::enrollApprover:
        case K::client:
        case K::passRevoke:
            return {Plan::Kind::none, {}};
        default:
            // Moving a pin reorders the others as well; every other kind may touch several topics.
            return full;
    }
}

std::optional<Board> patching(const Board& board, const std::string& id, const Json& root) {
    const std::optional<Json> raw = BoardActions::findItem(id, root);
    if (!raw) return std::nullopt;
    std::optional<BoardItem> decoded = decodeTopic(*raw);
    if (!decoded) return std::nullopt;
    Board copy = board;
    for (BoardSection& section : copy.sections) {
        for (BoardItem& item : section.items) {
            if (item.id != id) continue;
            item = std::move(*decoded);
            return withRootStamps(std::move(copy), root);
        }
    }
    return std::nullopt;
}

std::optional<Board> inserting(const Board& board, const std::string& id, const Json& root) {
    if (board.item(id) != nullptr) return patching(board, id, root);

    const Json* rawSection = nullptr;
    const Json* rawItem = nullptr;
    std::size_t rawIndex = 0;
    for (const Json& section : listMember(root, "sections")) {
        const Json& items = listMember(section, "items");
        for (std::size_t i = 0; i < items.size() && rawItem == nullptr; ++i) {
            const std::optional<std::string> itemId = items[i].is_object() ? platform::stringMember(items[i], "id") : std::nullopt;
            if (itemId == id) {
                rawSection = &section;
                rawItem = &items[i];
                rawIndex = i;
            }
        }
        if (rawItem != nullptr) break;
    }
    if (rawItem == nullptr) return std::nullopt;
    std::optional<BoardItem> decoded = decodeTopic(*rawItem);
    if (!decoded) return std::nullopt;
    const std::optional<std::string> sectionId = platform::stringMember(*rawSection, "id");
    if (!sectionId) return std::nullopt;

    Board copy = board;
    for (BoardSection& section : copy.sections) {
        if (section.id != *sectionId) continue;
        const std::size_t at = std::min(rawIndex, section.items.size());
        section.items.insert(section.items.begin() + static_cast<std::ptrdiff_t>(at), std::move(*decoded));
        return withRootStamps(std::move(copy), root);
    }
    return std::nullopt;
}

std::optional<Board> patchingPins(const Board& board, const Json& root) {
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> places;
    for (std::size_t s = 0; s < board.sections.size(); ++s)
        for (std::size_t i = 0; i < board.sections[s].items.size(); ++i)
            places[board.sections[s].items[i].id] = {s, i};  // a later duplicate wins

    Board copy = board;
    for (const Json& section : listMember(root, "sections")) {
        for (const Json& raw : listMember(section, "items")) {
            const std::optional<std::string> id = raw.is_object() ? platform::stringMember(raw, "id") : std::nullopt;
            if (!id) continue;
            auto place = places.find(*id);
            if (place == places.end()) return std::nullopt;

            std::optional<std::int64_t> rank;
            if (auto pinned = raw.find("pinned"); pinned != raw.end() && pinned->is_number_integer()) {
                const auto value = pinned->get<std::int64_t>();
                if (value >= 1) rank = value;
            }
            BoardItem& item = copy.sections[place->second.first].items[place->second.second];
            if (item.pinned == rank) continue;
            std::optional<BoardItem> decoded = decodeTopic(raw);
            if (!decoded) return std::nullopt;
            item = std::move(*decoded);
        }
    }
    return withRootStamps(std::move(copy), root);
}

}  // namespace OstrelCore::BoardRebuild
