#pragma once
// A tap or choice on a block that a message (or an action) reports.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore {

struct BlockOp {
    std::string surface;
    std::string topic;  // the topic whose message holds the block
    std::optional<std::string> of;
    std::string block;
    std::optional<std::string> rev;
    std::optional<std::string> target;
    std::string action;
    std::optional<platform::Json> value;
    std::optional<std::string> label;
    std::optional<std::string> signs;

    // Lenient: texts that are missing or of another type read as empty (or absent); "value"
    // is any JSON value but null.
    static std::optional<BlockOp> fromJson(const platform::Json& json);
    bool operator==(const BlockOp&) const = default;
};

}  // namespace OstrelCore
