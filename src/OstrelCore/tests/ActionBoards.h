#pragma once
// Small raw boards and actions shared by the tests of the action engine, batch replies and
// proposal promotion.
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardActions.h"
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore::ActionBoards {

using platform::Json;

inline const std::string kNow = "2026-02-01T10:00:00.000Z";
// The time devices made their actions: a minute before they are applied.
inline const std::string kTapped = "2026-02-01T09:59:00.000Z";

inline Json message(const std::string& id, const std::string& from, const std::string& at,
                    const Json& extra = Json::object()) {
    Json m = {{"id", id}, {"from", from}, {"text", "hello " + id}, {"at", at}};
    for (const auto& [key, value] : extra.items()) m[key] = value;
    return m;
}

// An open topic with one message from Claude at 09:00.
inline Json topic(const std::string& id, const Json& extra = Json::object()) {
    Json t = {{"id", id},
              {"text", "Topic " + id},
              {"status", "open"},
              {"thread", Json::array({message("c-1", "claude", "2026-02-01T09:00:00.000Z")})}};
    for (const auto& [key, value] : extra.items()) t[key] = value;
    return t;
}

// Section "s1" with topics t1 and t2, then an empty "pedidos", and a key no model knows.
inline Json board() {
    return {{"sections", Json::array({Json{{"id", "s1"}, {"title", "One"}, {"items", Json::array({topic("t1"), topic("t2")})}},
                                      Json{{"id", "pedidos"}, {"title", "Requests"}, {"items", Json::array()}}})},
            {"unknownKey", "kept"}};
}

inline BoardAction action(const std::string& id, BoardAction::Kind kind, std::optional<std::string> itemId = std::nullopt,
                          std::optional<std::string> text = std::nullopt) {
    return BoardAction::make(id, kind, kTapped, std::move(itemId), std::move(text));
}

// The first topic with the id, in board order; null when there is none.
inline const Json* find(const Json& root, const std::string& id) {
    for (const auto& section : root["sections"]) {
        if (!section.is_object() || !section.contains("items") || !section["items"].is_array()) continue;
        for (const auto& item : section["items"]) {
            if (item.is_object() && item.value("id", "") == id) return &item;
        }
    }
    return nullptr;
}

// Sets the process-wide quote storage for one test and puts the default back afterwards.
class QuoteStorageScope {
public:
    explicit QuoteStorageScope(BoardActions::QuoteStorage storage) { BoardActions::quoteStorage = storage; }
    ~QuoteStorageScope() { BoardActions::quoteStorage = BoardActions::QuoteStorage::structured; }
    QuoteStorageScope(const QuoteStorageScope&) = delete;
    QuoteStorageScope& operator=(const QuoteStorageScope&) = delete;
};

}  // namespace OstrelCore::ActionBoards
