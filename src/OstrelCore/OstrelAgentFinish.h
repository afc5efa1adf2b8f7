#pragma once
// Agent titles as the listener reports them may carry topic references ("[[topic:abc]]"); the
// screens show them without.
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore::OstrelAgentFinish {

// The title without its topic references ("[topic:id]" or "[[topic:id]]", removed until none is
// left, so that removing one cannot leave another behind) and with its white space collapsed to
// single spaces; absent when nothing is left.
std::optional<std::string> plainName(std::string_view title);

}  // namespace OstrelCore::OstrelAgentFinish
