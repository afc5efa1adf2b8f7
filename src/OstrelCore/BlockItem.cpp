#include "OstrelCore/BlockItem.h"

#include "OstrelCore/BlockText.h"
#include "OstrelCore/JsonRead.h"
#include "platform/Text.h"

#include <cmath>

namespace OstrelCore {

using platform::Json;

namespace {

// A graph the board's JSON writer can write: texts, finite numbers, booleans, null, arrays and
// objects all the way down.
bool isWritableGraph(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_array()) {
        for (const auto& element : value) {
            if (!isWritableGraph(element)) return false;
        }
        return true;
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (!isWritableGraph(member)) return false;
        }
        return true;
    }
    return value.is_string() || value.is_number() || value.is_boolean() || value.is_null();
}

std::map<std::string, BlockSupport> widgetsV2Table() {
    return {
        {"topic_status", {1, std::vector<std::string>{"blockOp", "pin"}, std::nullopt}},
        {"release", {1, std::vector<std::string>{"blockOp", "signed"}, std::nullopt}},
        {"scorecard", {1, std::vector<std::string>{"units"}, std::nullopt}},
        {"inbox", {1, std::vector<std::string>{"blockOp", "signed"}, std::nullopt}},
    };
}

std::map<std::string, BlockSupport> supportedTable() {
    using Features = std::vector<std::string>;
    std::map<std::string, BlockSupport> table{
        {"metric", {1, Features{"units"}, std::nullopt}},
        {"line", {1, std::nullopt, std::nullopt}},
        {"bars", {1, Features{"open"}, std::nullopt}},
        {"table", {1, Features{"detail", "actions", "checkFirst", "blockOp", "working", "money"}, std::nullopt}},
        {"progress", {1, Features{"steps"}, std::nullopt}},
        {"list", {1, std::nullopt, std::nullopt}},
        {"funnel", {1, std::nullopt, std::nullopt}},
        {"text", {1, std::nullopt, std::nullopt}},
        {"callout", {1, Features{"decide", "open"}, std::nullopt}},
        {"decision", {1, Features{"blockOp"}, std::nullopt}},
        {"options", {1, Features{"blockOp", "images"}, std::nullopt}},
        {"compare", {1, Features{"wipe", "side", "blockOp"}, std::nullopt}},
        {"batch", {1, Features{"blockOp", "signed"}, std::nullopt}},
        {"open_items", {1, Features{"blockOp", "close"}, std::nullopt}},
        {"email", {1, Features{"blockOp", "copy"}, std::nullopt}},
        {"link", {1, Features{"blockOp", "device"}, std::nullopt}},
        {"tryit", {1, Features{"blockOp", "close"}, std::nullopt}},
        {"agents", {1, Features{"blockOp", "live"}, std::nullopt}},
        {"status", {1, Features{"toggles", "after", "replaced"}, std::nullopt}},
        {"rule_change", {1, Features{"blockOp", "edit"}, std::nullopt}},
    };
    for (auto& row : widgetsV2Table()) table.insert(std::move(row));
    return table;
}

}  // namespace

BlockEnvelope BlockEnvelope::fromJson(const Json& object) {
    BlockEnvelope envelope;
    envelope.type = BKey::s(object, "type").value_or("");
    const auto version = BKey::i(object, "v");
    envelope.v = version && *version >= 1 ? *version : 1;
    envelope.id = BKey::s(object, "id");
    envelope.title = BKey::s(object, "title");
    if (const auto fallback = BKey::s(object, "fallback")) {
        envelope.fallback = platform::trimWhitespaceAndNewlines(*fallback);
    }
    envelope.alt = BKey::s(object, "alt");
    envelope.empty = BKey::s(object, "empty");
    envelope.updatedAt = BKey::s(object, "updatedAt");
    return envelope;
}

std::optional<BlockItem> BlockItem::fromJson(const Json& json) {
    auto block = OverviewBlock::fromJson(json);
    if (!block) return std::nullopt;
    BlockItem item;
    item.envelope = BlockEnvelope::fromJson(json);
    item.block = std::move(*block);
    const auto& type = item.envelope.type;
    if (widgetV2KindFromString(type)) {
        item.v2 = WidgetV2::fromJson(JSONValue(json));
    } else if (type == "status") {
        item.status = StatusBlock::fromJson(JSONValue(json));
    } else if (type == "rule_change") {
        item.ruleChange = RuleChange::fromJson(JSONValue(json));
    }
    return item;
}

std::vector<BlockItem> BlockItem::list(const Json* value, std::size_t limit) {
    std::vector<BlockItem> items;
    if (!value || !value->is_array()) return items;
    for (std::size_t position = 0; position < value->size() && position < limit; ++position) {
        const Json& element = (*value)[position];
        if (!(element.is_object() || element.is_array()) || !isWritableGraph(element)) continue;
        // Read back from its own bytes, as a block that arrived over the wire would be.
        const auto reread = platform::parseJson(element.dump());
        if (!reread) continue;
        auto item = fromJson(*reread);
        if (!item) continue;
        item->setIndex(static_cast<std::int64_t>(position));
        items.push_back(std::move(*item));
    }
    return items;
}

void BlockItem::setIndex(std::int64_t position) {
    index = position;
    if (auto* table = block.as<OverviewBlock::Table>()) table->index = position;
}

std::string BlockItem::key() const { return envelope.id ? *envelope.id : std::to_string(index); }

bool BlockItem::isRenderable() const {
    const auto& catalog = BlockCatalog::supported();
    const auto row = catalog.find(envelope.type);
    if (row == catalog.end()) return false;
    if (row->second.enabled == false) return false;
    if (envelope.v > row->second.v) return false;
    if (v2) return v2->problems().empty();
    if (envelope.type == "status") return status.has_value();
    if (envelope.type == "rule_change") return ruleChange.has_value();
    return block.problems().empty();
}

bool BlockItem::isWidgetCard() const { return block.as<ChatWidget>() != nullptr || v2.has_value(); }

std::string BlockItem::fallbackText() const {
    if (envelope.fallback && !envelope.fallback->empty()) return *envelope.fallback;
    return BlockText::text(*this);
}

std::optional<BlockList> BlockList::fromJson(const Json& json) {
    if (!json.is_array()) return std::nullopt;
    BlockList list;
    std::int64_t position = 0;
    for (const auto& element : json) {
        if (auto item = BlockItem::fromJson(element)) {
            item->setIndex(position);
            list.items.push_back(std::move(*item));
        }
        ++position;
    }
    return list;
}

std::optional<BlockSupport> BlockSupport::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    BlockSupport support;
    const auto version = JsonRead::integer(json, "v");
    if (!version) return std::nullopt;
    support.v = *version;
    support.features = JsonRead::strictTexts(json, "features", ok);
    if (const auto enabled = json.find("enabled"); enabled != json.end() && !enabled->is_null()) {
        if (!enabled->is_boolean()) return std::nullopt;
        support.enabled = enabled->get<bool>();
    }
    if (!ok) return std::nullopt;
    return support;
}

Json BlockSupport::toJson() const {
    Json json = Json::object();
    json["v"] = v;
    if (features) json["features"] = *features;
    if (enabled) json["enabled"] = *enabled;
    return json;
}

namespace BlockCatalog {

const std::map<std::string, BlockSupport>& supported() {
    static const auto table = supportedTable();
    return table;
}

const std::map<std::string, BlockSupport>& widgetsV2() {
    static const auto table = widgetsV2Table();
    return table;
}

}  // namespace BlockCatalog

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::BlockSupport>::operator()(const OstrelCore::BlockSupport& support) const noexcept {
    std::size_t hash = std::hash<std::int64_t>{}(support.v);
    const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    mix(support.features.has_value());
    if (support.features) {
        for (const auto& feature : *support.features) mix(std::hash<std::string>{}(feature));
    }
    mix(support.enabled.has_value() ? (*support.enabled ? 2 : 1) : 0);
    return hash;
}
