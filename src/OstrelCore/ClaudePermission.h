#pragma once
// A permission request of Claude's carried by a message.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore {

struct ClaudePermission {
    std::string text;
    std::string file;
    std::string section;
    std::optional<std::string> hostName;
    std::optional<std::string> hostUser;

    // Lenient: a member that is missing or not a text reads as empty (or absent).
    static std::optional<ClaudePermission> fromJson(const platform::Json& json);
    bool operator==(const ClaudePermission&) const = default;
};

}  // namespace OstrelCore
