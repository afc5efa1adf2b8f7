#pragma once
// The message text for the outcome of a rule or script request, as its topic shows it.
#include "ApprovalCore/RuleCard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ApprovalCore::RemoteResultLine {

inline constexpr std::size_t posted = 3000;  // bytes of output a message keeps

std::string text(const RemoteLogLine& line);
std::string fenced(std::string_view text);
std::string duration(std::optional<std::int64_t> milliseconds);

}  // namespace ApprovalCore::RemoteResultLine
