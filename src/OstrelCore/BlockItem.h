#pragma once
// The JSON blocks a message carries beside its text, read so that a type this device does not
// know, a newer version or a bad body never loses a block: it stays in the list and is merely not
// drawable. Blocks stay raw JSON in the board; items are rebuilt from it whenever needed.
#include "OstrelCore/JSONValue.h"
#include "OstrelCore/OverviewBlock.h"
#include "OstrelCore/RuleChange.h"
#include "OstrelCore/StatusBlock.h"
#include "OstrelCore/WidgetV2.h"
#include "platform/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// The header every block shares.
struct BlockEnvelope {
    std::string type;                     // empty when missing or not text
    std::int64_t v = 1;                   // at least 1
    std::optional<std::string> id;        // the block's id within its message
    std::optional<std::string> title;
    std::optional<std::string> fallback;  // trimmed, so a fallback of blanks is the empty text
    std::optional<std::string> alt;
    std::optional<std::string> empty;
    std::optional<std::string> updatedAt;  // kept as written, not parsed

    static BlockEnvelope fromJson(const platform::Json& object);
    bool operator==(const BlockEnvelope&) const = default;
};

struct BlockItem {
    BlockEnvelope envelope;
    OverviewBlock block;
    std::int64_t index = 0;  // position in the array it was read from, non-blocks counted
    std::optional<WidgetV2> v2;
    std::optional<StatusBlock> status;
    std::optional<RuleChange> ruleChange;

    // Absent only when the element is not a JSON object.
    static std::optional<BlockItem> fromJson(const platform::Json& json);
    // Blocks out of raw board JSON: the first `limit` elements of an array (readable or not),
    // each read on its own; anything but an array gives none.
    static std::vector<BlockItem> list(const platform::Json* value, std::size_t limit);

    // The block's identity within its message: its id, else its position.
    std::string key() const;
    bool isRenderable() const;
    // A first-generation widget, or a card of the second generation.
    bool isWidgetCard() const;
    // The text shown in the block's place: its own fallback, else its generated text.
    std::string fallbackText() const;

    // Whether the block waits for an answer or an action of the person.
    bool asksHim() const;
    // The answers a first-generation widget offers, as the person may also type them.
    std::vector<std::string> answerLabels() const;
    // A table with a money row that the person approves by signing.
    bool signsMoneyRows() const;
    // One line standing for the block: its alt text, else the first line of its fallback or
    // generated text, without bold markers.
    std::string accessibilityText() const;
    std::optional<std::string> emptyText() const { return envelope.empty; }

    // Sets the position, and the table's own position when the block is a table.
    void setIndex(std::int64_t position);

    bool operator==(const BlockItem&) const = default;
};

struct BlockList {
    std::vector<BlockItem> items;

    // Absent when the value is not an array. Elements that are not blocks are stepped over and
    // still count for the positions of the ones after them; there is no cap.
    static std::optional<BlockList> fromJson(const platform::Json& json);
};

// What a device supports of one block type.
struct BlockSupport {
    std::int64_t v = 1;  // the highest version drawn
    std::optional<std::vector<std::string>> features;
    std::optional<bool> enabled;  // false switches the type off

    // Absent when "v" is not a whole number or a present member has another type.
    static std::optional<BlockSupport> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const BlockSupport&) const = default;
};

// The block types and versions this device draws, and the limits published to block writers.
namespace BlockCatalog {

inline constexpr int version = 4;
inline constexpr int messageBlocks = 4;
inline constexpr int messageBytes = 8000;
inline constexpr int fallback = 1200;
inline constexpr int alt = 300;
inline constexpr int empty = 80;
inline constexpr int value = 4000;

const std::map<std::string, BlockSupport>& supported();
const std::map<std::string, BlockSupport>& widgetsV2();

}  // namespace BlockCatalog

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::BlockSupport> {
    std::size_t operator()(const OstrelCore::BlockSupport& support) const noexcept;
};
