#pragma once
// The record of one tap or choice a person makes on a block: where the block lives, which
// revision of it the person saw, what inside it was aimed at and what was done. Read leniently:
// one bad member never fails the operation.
#include "OstrelCore/JSONValue.h"
#include "OstrelCore/OverviewBlock.h"
#include "platform/Json.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BlockItem;

struct BlockOp {
    std::string surface;            // "message" or "overview"
    std::string topic;              // the topic whose thread or mission holds the block
    std::optional<std::string> of;  // the message that carries the block
    std::string block;              // the block's key
    std::optional<std::string> rev;     // the revision the person saw; absent: no check
    std::optional<std::string> target;  // "row:<id>", "rows", or a widget target
    std::string action;
    std::optional<JSONValue> value;
    std::optional<std::string> label;  // written when the operation is recorded
    std::optional<std::string> signs;

    // Absent only when the value is not a JSON object. Texts that are missing, empty or of another
    // type read as empty (or absent); a null "value" is absent.
    static std::optional<BlockOp> fromJson(const platform::Json& json);
    // The four texts always, the optional members only when present.
    platform::Json toJson() const;

    // The operation for one action on one table row; with a shown block, its revision.
    static BlockOp row(const std::string& surface, const std::string& topic, const std::optional<std::string>& of,
                       const OverviewBlock::Table& table, const BlockItem* item, const std::string& rowId,
                       const OverviewRowAction& action);
    // One operation that approves all those rows at once (ids kept in order, repeats included).
    static BlockOp rows(const std::string& topic, const std::optional<std::string>& of, const OverviewBlock::Table& table,
                        const BlockItem* item, const std::vector<std::string>& rowIds);

    // The row aimed at by a "row:" target (possibly empty), else absent.
    std::optional<std::string> rowId() const;

    bool operator==(const BlockOp&) const = default;
    std::size_t hash() const;
};

// One message of a thread as the superseded view needs it.
struct BlockCarrier {
    std::string id;
    bool his = false;  // the person wrote it
    std::vector<std::string> keys;
};

namespace BlockViews {

inline constexpr std::string_view updatedBelow = "Updated in a newer message";

// For every "block#row" key, the action of the last operation on that row.
std::map<std::string, std::string> rowChoices(const std::vector<std::optional<BlockOp>>& ops,
                                              const std::string& surface, const std::optional<std::string>& of);
// "message#block" for every older copy of a block key that a newer message of Claude carries.
std::set<std::string> superseded(const std::vector<BlockCarrier>& messages);

}  // namespace BlockViews

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::BlockOp> {
    std::size_t operator()(const OstrelCore::BlockOp& op) const noexcept { return op.hash(); }
};
