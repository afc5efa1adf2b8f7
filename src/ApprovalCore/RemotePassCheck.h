#pragma once
// Whether a parsed pass may be signed or turned on, and the plain words of what it allows.
// A pass counts only when it is exactly what its template builds from its own fields.
#include "ApprovalCore/RemotePassText.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::RemotePassCheck {

// Why the pass may not be used, as a lower-case sentence without a full stop, or none. Never
// throws. Without `now` the time window is not examined.
std::optional<std::string> problem(const RemotePassText& pass, std::optional<platform::TimePoint> now,
                                   Unshipped allowUnshipped);

// The template's plain-words lines filled with the pass's parameters; empty for an unknown template.
std::vector<std::string> words(const RemotePassText& pass);
std::optional<std::string> noticed(const RemotePassText& pass);
// Whether Claude may run code it can also change; true for an unknown template.
bool runsCode(const RemotePassText& pass);

// A path for display, the user's home folder shortened to "~".
std::string tilde(std::string_view path);
// A Claude Code session id: a lower-case UUID with hyphens.
bool isSessionId(std::string_view text);

}  // namespace ApprovalCore::RemotePassCheck
