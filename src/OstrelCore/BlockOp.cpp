#include "OstrelCore/BlockOp.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

std::optional<BlockOp> BlockOp::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    BlockOp op;
    op.surface = JsonRead::text(json, "surface").value_or("");
    op.topic = JsonRead::text(json, "topic").value_or("");
    op.of = JsonRead::text(json, "of");
    op.block = JsonRead::text(json, "block").value_or("");
    op.rev = JsonRead::text(json, "rev");
    op.target = JsonRead::text(json, "target");
    op.action = JsonRead::text(json, "action").value_or("");
    if (const auto value = json.find("value"); value != json.end() && !value->is_null()) op.value = *value;
    op.label = JsonRead::text(json, "label");
    op.signs = JsonRead::text(json, "signs");
    return op;
}

}  // namespace OstrelCore
