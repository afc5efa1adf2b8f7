#pragma once
// Rules of the board's action engine that the model shares.
#include "OstrelCore/BoardQuote.h"
#include "platform/Json.h"

#include <functional>
#include <optional>

#include <string>
#include <vector>

namespace OstrelCore::BoardActions {

// The text of a reply with its quotes: each quote's text (trimmed) with every line prefixed
// "> ", its note (trimmed) when not empty, and last the typed text when not empty, all joined
// by a blank line.
std::string composeQuotes(const std::vector<BoardQuote>& quotes, const std::string& text);

// The first topic, in board order, whose "id" is the given text; sections and items of
// another shape are passed over. Read only.
std::optional<platform::Json> findItem(const std::string& id, const platform::Json& root);

// Hands the first topic with the id to the body, which changes it in place, and writes it back
// into the root. False (and the root untouched) when there is no "sections" list or no such topic.
bool mutateItem(const std::string& id, platform::Json& root, const std::function<void(platform::Json& item)>& body);

}  // namespace OstrelCore::BoardActions
