#include "OstrelCore/BoardBatch.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

std::optional<BoardBatch::Reply> BoardBatch::Reply::fromJson(const platform::Json& json) {
    auto item = JsonRead::text(json, "item");
    auto msg = JsonRead::text(json, "msg");
    if (!item || !msg) return std::nullopt;
    return Reply{std::move(*item), std::move(*msg)};
}

std::optional<BoardBatch> BoardBatch::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    BoardBatch batch;
    batch.id = JsonRead::text(json, "id").value_or("");
    batch.at = JsonRead::text(json, "at");
    if (const auto replies = json.find("replies"); replies != json.end() && replies->is_array()) {
        for (const auto& element : *replies) {
            auto reply = Reply::fromJson(element);
            if (!reply) {
                batch.replies.clear();
                break;
            }
            batch.replies.push_back(std::move(*reply));
        }
    }
    batch.count = JsonRead::integer(json, "count").value_or(static_cast<std::int64_t>(batch.replies.size()));
    batch.note = JsonRead::text(json, "note");
    return batch;
}

}  // namespace OstrelCore
