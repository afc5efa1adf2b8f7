#include "OstrelCore/TopicWake.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

std::optional<TopicWake> TopicWake::fromJson(const platform::Json& json) {
    auto at = JsonRead::text(json, "at");
    if (!at) return std::nullopt;
    return TopicWake{std::move(*at),
                     JsonRead::text(json, "label"),
                     JsonRead::text(json, "reason"),
                     JsonRead::text(json, "block"),
                     JsonRead::text(json, "of"),
                     JsonRead::text(json, "msg")};
}

}  // namespace OstrelCore
