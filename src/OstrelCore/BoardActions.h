#pragma once
// Rules of the board's action engine that the model shares.
#include "OstrelCore/BoardQuote.h"

#include <string>
#include <vector>

namespace OstrelCore::BoardActions {

// The text of a reply with its quotes: each quote's text (trimmed) with every line prefixed
// "> ", its note (trimmed) when not empty, and last the typed text when not empty, all joined
// by a blank line.
std::string composeQuotes(const std::vector<BoardQuote>& quotes, const std::string& text);

}  // namespace OstrelCore::BoardActions
