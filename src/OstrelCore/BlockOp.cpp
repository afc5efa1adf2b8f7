#include "OstrelCore/BlockOp.h"

#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockText.h"
#include "platform/Text.h"

#include <functional>

namespace OstrelCore {

using platform::Json;

namespace {

std::string tableKey(const OverviewBlock::Table& table) { return table.id ? *table.id : std::to_string(table.index); }

}  // namespace

std::optional<BlockOp> BlockOp::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    BlockOp op;
    op.surface = BKey::s(json, "surface").value_or("");
    op.topic = BKey::s(json, "topic").value_or("");
    op.of = BKey::s(json, "of");
    op.block = BKey::s(json, "block").value_or("");
    op.rev = BKey::s(json, "rev");
    op.target = BKey::s(json, "target");
    op.action = BKey::s(json, "action").value_or("");
    if (const auto value = json.find("value"); value != json.end() && !value->is_null()) op.value = JSONValue(*value);
    op.label = BKey::s(json, "label");
    op.signs = BKey::s(json, "signs");
    return op;
}

Json BlockOp::toJson() const {
    Json json = Json::object();
    json["surface"] = surface;
    json["topic"] = topic;
    if (of) json["of"] = *of;
    json["block"] = block;
    if (rev) json["rev"] = *rev;
    if (target) json["target"] = *target;
    json["action"] = action;
    if (value) json["value"] = value->any();
    if (label) json["label"] = *label;
    if (signs) json["signs"] = *signs;
    return json;
}

BlockOp BlockOp::row(const std::string& surface, const std::string& topic, const std::optional<std::string>& of,
                     const OverviewBlock::Table& table, const BlockItem* item, const std::string& rowId,
                     const OverviewRowAction& action) {
    BlockOp op;
    op.surface = surface;
    op.topic = topic;
    op.of = of;
    op.block = tableKey(table);
    if (item) op.rev = BlockRev::of(*item);
    op.target = "row:" + rowId;
    op.action = action.op.value_or("");
    return op;
}

BlockOp BlockOp::rows(const std::string& topic, const std::optional<std::string>& of, const OverviewBlock::Table& table,
                      const BlockItem* item, const std::vector<std::string>& rowIds) {
    BlockOp op;
    op.surface = "message";
    op.topic = topic;
    op.of = of;
    op.block = tableKey(table);
    if (item) op.rev = BlockRev::of(*item);
    op.target = "rows";
    op.action = "approve";
    op.value = JSONValue(Json{{"rows", rowIds}});
    return op;
}

std::optional<std::string> BlockOp::rowId() const {
    if (!target || !platform::startsWith(*target, "row:")) return std::nullopt;
    return target->substr(4);
}

std::size_t BlockOp::hash() const {
    std::size_t hash = 0;
    const auto mix = [&hash](std::size_t part) { hash ^= part + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    const auto text = [&mix](const std::string& value) { mix(std::hash<std::string>{}(value)); };
    const auto optionalText = [&](const std::optional<std::string>& value) {
        mix(value.has_value());
        if (value) text(*value);
    };
    text(surface);
    text(topic);
    optionalText(of);
    text(block);
    optionalText(rev);
    optionalText(target);
    text(action);
    mix(value.has_value());
    if (value) mix(value->hash());
    optionalText(label);
    optionalText(signs);
    return hash;
}

namespace BlockViews {

std::map<std::string, std::string> rowChoices(const std::vector<std::optional<BlockOp>>& ops,
                                              const std::string& surface, const std::optional<std::string>& of) {
    std::map<std::string, std::string> choices;
    for (const auto& op : ops) {
        if (!op || op->surface != surface) continue;
        const auto row = op->rowId();
        if (!row) continue;
        if (surface == "message" && op->of != of) continue;
        choices[op->block + "#" + *row] = op->action;
    }
    return choices;
}

std::set<std::string> superseded(const std::vector<BlockCarrier>& messages) {
    std::map<std::string, std::string> latest;
    for (const auto& message : messages) {
        if (message.his) continue;
        for (const auto& key : message.keys) latest[key] = message.id;
    }
    std::set<std::string> result;
    for (const auto& message : messages) {
        if (message.his) continue;
        for (const auto& key : message.keys) {
            if (latest[key] != message.id) result.insert(message.id + "#" + key);
        }
    }
    return result;
}

}  // namespace BlockViews

}  // namespace OstrelCore
