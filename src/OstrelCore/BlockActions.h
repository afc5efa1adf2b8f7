#pragma once
// Turns one tap on a block (a row choice, a money approval, a widget card button) into a change of
// the raw board: the person's message that says in words what was chosen, with the operation
// recorded on it, and the topic handed back to Claude. It works on the root object of board.json
// inside the caller's locked read-modify-write, reads no file and keeps no state. Refusals and
// repeats leave the board exactly as it was.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/MissionApplyResult.h"
#include "OstrelCore/OverviewBlock.h"
#include "OstrelCore/WidgetOps.h"
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore::BlockActions {

// Whether a topic, as it was before the change, waited on the person.
using HisTurn = std::function<bool(const platform::Json& topic)>;

// "overview": a block of the topic's mission overview; "message": a block inside a message.
const std::set<std::string>& surfaces();

// Applies the operation to the board. `id` is the id of the message appended and the key for
// repeats; `now` is written unchanged into every stamp. Only an applied result changes `root`.
MissionApplyResult apply(const std::string& id, const BlockOp& op, platform::Json& root, const std::string& now,
                         const HisTurn& hisTurn);

// The block the operation names in the topic (and its thread), or none.
std::optional<BlockItem> resolve(const BlockOp& op, const platform::Json& item, const platform::Json& thread);

// The id of the newest message of Claude's that carries a block with that id, or none.
std::optional<std::string> latestCarrier(const platform::Json& thread, const std::string& blockId);

// The table row a "row:" target names and the action chosen on it.
struct RowTarget {
    OverviewBlock::Table table;
    std::size_t row = 0;  // the row's index in the table
    OverviewRowAction action;
    bool operator==(const RowTarget&) const = default;
};
std::optional<RowTarget> target(const BlockItem& block, const BlockOp& op);

// Whether the operation approves money rows, and then whether it can be signed.
struct MoneyTarget {
    enum class Kind { notMoney, unsignable, signable };
    Kind kind = Kind::notMoney;
    std::string signs;              // the text a signature must cover
    std::vector<std::string> rows;  // the row ids, as sent
    std::string label;
    bool operator==(const MoneyTarget&) const = default;
};
MoneyTarget moneyTarget(const BlockItem& block, const BlockOp& op);

// Writes a resolved widget tap once every check of `apply` has passed. On an applied tap the
// changed topic goes to `items[itemIndex]`, `items` into `sections[sectionIndex]` and `sections`
// into `root`; a skip changes nothing.
MissionApplyResult applyWidget(const WidgetOps::Found& found, const BlockItem& b, const BlockOp& op,
                               const std::string& rev, const std::string& id, const std::string& now,
                               const HisTurn& hisTurn, const platform::Json& it, const platform::Json& thread,
                               platform::Json& items, std::size_t itemIndex, platform::Json& sections,
                               std::size_t sectionIndex, platform::Json& root);

// The reasons a tap is refused with.
inline constexpr const char* changed = "That changed";
inline constexpr const char* tooMuch = "Too much to send";
inline constexpr const char* topicGone = "That topic is gone";

}  // namespace OstrelCore::BlockActions
