#pragma once
// A record that several replies were sent together across topics, as the batch-reply action
// writes it into the board root's "batches" list.
#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardBatch {
    struct Reply {
        std::string item;  // the topic that received the reply
        std::string msg;   // the message the reply became there

        // Strict: both keys required, both texts (empty ones too).
        static std::optional<Reply> fromJson(const platform::Json& json);
        bool operator==(const Reply&) const = default;
    };

    std::string id;
    std::optional<std::string> at;
    std::int64_t count = 0;  // as stored, else the number of replies
    std::optional<std::string> note;
    std::vector<Reply> replies;

    // Absent only when the value is not a JSON object; one bad reply empties the reply list.
    static std::optional<BoardBatch> fromJson(const platform::Json& json);
    bool operator==(const BoardBatch&) const = default;
};

}  // namespace OstrelCore
