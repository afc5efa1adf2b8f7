#include "OstrelCore/Board.h"

#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"

namespace OstrelCore {
namespace {

using platform::Json;

std::optional<Json> objectMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_object()) return std::nullopt;
    return *found;
}

using JsonRead::wholeList;

}  // namespace

std::optional<Board> Board::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Board board;
    board.title = JsonRead::text(json, "title").value_or("Pending");
    board.updatedAt = JsonRead::text(json, "updatedAt");
    board.sections = wholeList<BoardSection>(json, "sections");
    std::erase_if(board.sections, [](const BoardSection& section) { return section.id == diagnosticsSection; });
    board.schemaVersion = JsonRead::integer(json, "schemaVersion").value_or(3);
    board.timeZone = JsonRead::text(json, "timezone");
    board.batches = wholeList<BoardBatch>(json, "batches");
    board.refreshRequestedAt = JsonRead::text(json, "refreshRequestedAt");
    board.refreshedAt = JsonRead::text(json, "refreshedAt");
    board.updatedBy = JsonRead::text(json, "updatedBy");
    board.fleet = objectMember(json, "fleet");
    board.goalsMove = objectMember(json, "goalsMove");
    if (const auto connectors = json.find("connectors"); connectors != json.end()) {
        board.connectors = BoardConnectors::fromJson(*connectors);
    }
    board.orderApproval = objectMember(json, "orderApproval");
    board.goalNotes = objectMember(json, "goalNotes");
    return board;
}

std::optional<Board> Board::fromText(std::string_view text) {
    const auto json = platform::parseJson(text);
    if (!json) return std::nullopt;
    return fromJson(*json);
}

Board::RefreshState Board::refreshState(platform::TimePoint now) const {
    const auto requested = refreshRequestedAt ? ISO8601::date(*refreshRequestedAt) : std::nullopt;
    const auto done = refreshedAt ? ISO8601::date(*refreshedAt) : std::nullopt;
    if (!requested) return {RefreshState::Kind::idle, std::nullopt};
    if (!done || *done < *requested) {
        const auto kind = platform::secondsBetween(*requested, now) > patience ? RefreshState::Kind::waitingForSession
                                                                              : RefreshState::Kind::pending;
        return {kind, requested};
    }
    // A stamp up to a minute in the future still counts as just done.
    const double sinceDone = platform::secondsBetween(*done, now);
    if (sinceDone < doneBeat && sinceDone >= -60) return {RefreshState::Kind::justDone, std::nullopt};
    return {RefreshState::Kind::idle, std::nullopt};
}

std::vector<const BoardItem*> Board::allItems() const {
    std::vector<const BoardItem*> items;
    for (const auto& section : sections) {
        for (const auto& item : section.items) items.push_back(&item);
    }
    return items;
}

const BoardItem* Board::item(const std::string& id) const {
    for (const auto* item : allItems()) {
        if (item->id == id) return item;
    }
    return nullptr;
}

const BoardSection* Board::section(const std::string& topicId) const {
    for (const auto& section : sections) {
        for (const auto& item : section.items) {
            if (item.id == topicId) return &section;
        }
    }
    return nullptr;
}

int Board::resolvedTodayCount(platform::TimePoint now) const {
    const auto today = calendar();
    int count = 0;
    for (const auto* item : allItems()) count += item->resolvedByVelmoToday(today, now) ? 1 : 0;
    return count;
}

std::pair<int, int> Board::dayProgress(platform::TimePoint now) const {
    int left = 0;
    for (const auto* item : allItems()) left += item->isMyTurn() ? 1 : 0;
    return {resolvedTodayCount(now), left};
}

}  // namespace OstrelCore
