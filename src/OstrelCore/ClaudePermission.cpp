#include "OstrelCore/ClaudePermission.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

std::optional<ClaudePermission> ClaudePermission::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    return ClaudePermission{JsonRead::text(json, "text").value_or(""), JsonRead::text(json, "file").value_or(""),
                            JsonRead::text(json, "section").value_or(""), JsonRead::text(json, "hostName"),
                            JsonRead::text(json, "hostUser")};
}

}  // namespace OstrelCore
