#include "OstrelCore/ReplyChip.h"

#include "OstrelCore/JsonRead.h"
#include "platform/Text.h"

namespace OstrelCore {

std::optional<ReplyChip> ReplyChip::fromJson(const platform::Json& json) {
    if (json.is_string()) return ReplyChip{json.get<std::string>(), std::nullopt, std::nullopt, false};
    if (!json.is_object()) return std::nullopt;
    auto label = JsonRead::text(json, "label");
    if (!label) return std::nullopt;
    return ReplyChip{std::move(*label), JsonRead::text(json, "url"), JsonRead::text(json, "approve"),
                     JsonRead::boolean(json, "send").value_or(false)};
}

std::optional<ReplyChipList> ReplyChipList::fromJson(const platform::Json& json) {
    if (!json.is_array()) return std::nullopt;
    ReplyChipList list;
    for (const auto& element : json) {
        auto chip = ReplyChip::fromJson(element);
        if (!chip) continue;
        chip->label = platform::trimWhitespaceAndNewlines(chip->label);
        if (chip->label.empty()) continue;
        list.chips.push_back(std::move(*chip));
        if (list.chips.size() == limit) break;
    }
    return list;
}

}  // namespace OstrelCore
