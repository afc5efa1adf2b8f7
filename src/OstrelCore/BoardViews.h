#pragma once
// Small rules of the Today and to-do views that topics apply while decoding.
#include "OstrelCore/AgentChat.h"

#include <optional>
#include <string>

namespace OstrelCore {

struct BoardItem;

namespace BoardViews {

// A well-formed day "yyyy-mm-dd" (year 2001 or later) trimmed of spaces and tabs; else none.
std::optional<std::string> cleanDay(const std::optional<std::string>& text);
// The words joined by single spaces; none when nothing is left.
std::optional<std::string> cleanProject(const std::optional<std::string>& text);

}  // namespace BoardViews

}  // namespace OstrelCore
