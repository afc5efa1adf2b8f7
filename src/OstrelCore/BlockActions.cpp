#include "OstrelCore/BlockActions.h"

#include "OstrelCore/BlockText.h"
#include "OstrelCore/TopicWake.h"
#include "OstrelCore/WidgetMoney.h"
#include "OstrelCore/WidgetSigning.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore::BlockActions {

using platform::Json;

namespace {

constexpr const char* person = "velmo";
constexpr std::size_t messageBlockLimit = 8;
constexpr std::size_t overviewBlockLimit = 12;

// A member that is a text; anything else, or a value that is not an object, reads as absent.
std::optional<std::string> textOf(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

const Json* objectOf(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

const Json* arrayOf(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

bool isPersons(const Json& message) { return textOf(message, "from") == person; }

// Where the topic sits: its section and its place among the section's items.
struct Place {
    std::size_t section = 0;
    std::size_t item = 0;
};

std::optional<Place> locate(const Json& root, const std::string& topicId) {
    const Json* sections = arrayOf(root, "sections");
    if (!sections) return std::nullopt;
    for (std::size_t s = 0; s < sections->size(); ++s) {
        const Json* items = arrayOf((*sections)[s], "items");
        if (!items) continue;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (textOf((*items)[i], "id") == topicId) return Place{s, i};
        }
    }
    return std::nullopt;
}

// Whether the value is bigger than a tap may carry. A value the writer cannot encode is let
// through: it is refused by nothing here and written as the board writes any value.
bool tooLarge(const JSONValue& value) {
    try {
        return platform::writeJson(value.any(), platform::JsonLayout::Compact).size() >
               static_cast<std::size_t>(BlockCatalog::value);
    } catch (const Json::exception&) {
        return false;
    }
}

bool asks(const HisTurn& hisTurn, const Json& topic) { return hisTurn && hisTurn(topic); }

// A done topic opens again with the person's choice; otherwise a choice made on his turn
// resolves what he was asked.
void reopenOrResolve(Json& topic, const std::string& now, bool wasHisTurn) {
    if (textOf(topic, "status") == "done") {
        topic["status"] = "open";
        topic["checkedBy"] = person;
        topic["checkedAt"] = now;
        topic.erase("resolvedAt");
    } else if (wasHisTurn) {
        topic["resolvedAt"] = now;
    }
}

// Writes the person's message into the topic and hands the topic to Claude; then puts the topic
// back into the board. The status follows the person's choice: a done topic opens again.
void commitChoice(Json topic, Json thread, Json message, const std::string& text, const std::string& now,
                  bool wasHisTurn, bool stampMission, const Place& place, Json& root) {
    thread.push_back(std::move(message));
    topic["thread"] = std::move(thread);
    topic["reply"] = text;
    topic["repliedAt"] = now;
    topic["turn"] = "claude";
    topic["turnAt"] = now;
    topic["updatedAt"] = now;
    reopenOrResolve(topic, now, wasHisTurn);
    if (stampMission && objectOf(topic, "mission")) topic["mission"]["updatedAt"] = now;

    Json sections = root["sections"];
    Json items = sections[place.section]["items"];
    items[place.item] = std::move(topic);
    sections[place.section]["items"] = std::move(items);
    root["sections"] = std::move(sections);
}

// Whether a message of the thread already holds the person's choice on this row. The action
// plays no part: once chosen, a row is answered.
bool recordsChoice(const Json& message, const BlockOp& op, const std::string& key, const std::string& rowId) {
    if (!isPersons(message)) return false;
    if (const Json* recorded = objectOf(message, "blockOp")) {
        const auto of = textOf(*recorded, "of");
        const bool ofMatches = op.surface == "message" ? of == op.of : !of;
        if (textOf(*recorded, "surface") == op.surface && ofMatches && textOf(*recorded, "block") == key &&
            textOf(*recorded, "target") == op.target) {
            return true;
        }
    }
    if (op.surface == "overview") {
        if (const Json* decided = objectOf(message, "missionOp")) {
            return textOf(*decided, "op") == "decide" && textOf(*decided, "rowId") == rowId &&
                   textOf(*decided, "block") == key;
        }
    }
    return false;
}

std::string tableSuffix(const OverviewBlock::Table& table, const char* separator) {
    return table.title ? separator + ("“" + *table.title + "”") : "";
}

}  // namespace

const std::set<std::string>& surfaces() {
    static const std::set<std::string> names{"overview", "message"};
    return names;
}

std::optional<std::string> latestCarrier(const Json& thread, const std::string& blockId) {
    if (!thread.is_array()) return std::nullopt;
    for (auto message = thread.rbegin(); message != thread.rend(); ++message) {
        if (!message->is_object() || isPersons(*message)) continue;
        const Json* blocks = arrayOf(*message, "blocks");
        if (!blocks) continue;
        const bool carries = std::any_of(blocks->begin(), blocks->end(),
                                         [&](const Json& block) { return textOf(block, "id") == blockId; });
        if (carries) return textOf(*message, "id");
    }
    return std::nullopt;
}

std::optional<BlockItem> resolve(const BlockOp& op, const Json& item, const Json& thread) {
    const auto keyed = [&](const std::vector<BlockItem>& blocks) -> std::optional<BlockItem> {
        const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.key() == op.block; });
        if (found == blocks.end()) return std::nullopt;
        return *found;
    };
    if (op.surface == "overview") {
        const Json* mission = objectOf(item, "mission");
        const Json* overview = mission ? objectOf(*mission, "overview") : nullptr;
        return keyed(BlockItem::list(overview ? arrayOf(*overview, "blocks") : nullptr, overviewBlockLimit));
    }
    if (op.surface != "message" || !thread.is_array()) return std::nullopt;

    const auto message = std::find_if(thread.begin(), thread.end(), [&](const Json& m) {
        return m.is_object() && textOf(m, "id") == op.of;
    });
    if (message == thread.end() || isPersons(*message)) return std::nullopt;
    auto block = keyed(BlockItem::list(arrayOf(*message, "blocks"), messageBlockLimit));
    if (!block) return std::nullopt;
    // A newer message of Claude's that carries the same block makes taps on this copy stale.
    if (block->envelope.id && latestCarrier(thread, *block->envelope.id) != op.of) return std::nullopt;
    return block;
}

std::optional<RowTarget> target(const BlockItem& block, const BlockOp& op) {
    const auto* table = block.block.as<OverviewBlock::Table>();
    const auto rowId = op.rowId();
    if (!table || !rowId) return std::nullopt;
    const auto row = std::find_if(table->rows.begin(), table->rows.end(), [&](const auto& r) { return r.id == *rowId; });
    if (row == table->rows.end()) return std::nullopt;

    const auto& actions = row->actions;
    const auto action = op.action.empty() ? actions.begin()
                                          : std::find_if(actions.begin(), actions.end(), [&](const auto& a) {
                                                return a.op.value_or("") == op.action;
                                            });
    if (action == actions.end()) return std::nullopt;
    // A money row already sent, refused, changed or in progress cannot be approved again.
    if (action->op == "approve" && row->isMoney() && !row->isReadyMoney()) return std::nullopt;
    return RowTarget{*table, static_cast<std::size_t>(row - table->rows.begin()), *action};
}

MoneyTarget moneyTarget(const BlockItem& block, const BlockOp& op) {
    const auto* table = block.block.as<OverviewBlock::Table>();
    if (!table) return {};
    if (op.target == "rows") {
        MoneyTarget unsignable{MoneyTarget::Kind::unsignable, "", {}, ""};
        if (op.action != "approve") return unsignable;
        std::vector<std::string> ids;
        if (op.value) {
            if (const auto rows = (*op.value)["rows"]) {
                for (const auto& element : rows->items()) {
                    if (auto id = element.str()) ids.push_back(std::move(*id));
                }
            }
        }
        std::set<std::string> ready;
        for (const auto& row : table->rows) {
            if (row.isReadyMoney()) ready.insert(*row.id);
        }
        const std::set<std::string> distinct(ids.begin(), ids.end());
        if (ids.empty() || distinct.size() != ids.size() ||
            !std::all_of(ids.begin(), ids.end(), [&](const auto& id) { return ready.count(id) > 0; })) {
            return unsignable;
        }
        const auto first = std::find_if(table->rows.begin(), table->rows.end(), [&](const auto& r) { return r.id == ids[0]; });
        const auto label = first->actionFor(std::string("approve"))->label;
        return {MoneyTarget::Kind::signable, WidgetSigning::tableAction(*table, ids, label), ids, label};
    }
    const auto chosen = target(block, op);
    if (!chosen || chosen->action.op != "approve" || !chosen->table.rows[chosen->row].isMoney()) return {};
    const std::string rowId = *chosen->table.rows[chosen->row].id;
    return {MoneyTarget::Kind::signable, WidgetSigning::tableAction(chosen->table, {rowId}, chosen->action.label),
            {rowId}, chosen->action.label};
}

MissionApplyResult apply(const std::string& id, const BlockOp& op, Json& root, const std::string& now,
                         const HisTurn& hisTurn) {
    if (!surfaces().count(op.surface) || op.block.empty()) return MissionApplyResult::skipped(changed);
    if (op.value && tooLarge(*op.value)) return MissionApplyResult::skipped(tooMuch);

    const auto place = locate(root, op.topic);
    if (!place) return MissionApplyResult::skipped(topicGone);
    const Json& topic = root["sections"][place->section]["items"][place->item];
    const Json* rawThread = arrayOf(topic, "thread");
    const Json thread = rawThread ? *rawThread : Json::array();
    for (const auto& message : thread) {
        if (textOf(message, "id") == id) return MissionApplyResult::duplicate();
    }

    const bool overview = op.surface == "overview";
    if (overview) {
        const Json* mission = objectOf(topic, "mission");
        if (!mission) return MissionApplyResult::skipped(changed);
        const std::string state = textOf(*mission, "state").value_or("draft");
        if (state != "setting_up" && state != "running" && state != "paused") {
            return MissionApplyResult::skipped("The mission is " + state);
        }
    }

    const auto block = resolve(op, topic, thread);
    if (!block) return MissionApplyResult::skipped(changed);
    const std::string rev = BlockRev::of(*block);
    if (op.rev && *op.rev != rev &&
        !(block->isWidgetCard() && WidgetOps::revExempt(block->envelope.type, op.target, op.action))) {
        return MissionApplyResult::skipped(changed);
    }
    const std::string key = block->key();

    if (block->isWidgetCard()) {
        std::optional<WidgetOps::Found> found;
        if (const auto* widget = block->block.as<ChatWidget>()) {
            found = WidgetOps::resolve(*widget, op.target, op.action, op.value);
        } else {
            found = WidgetV2Ops::resolve(*block->v2, op.target, op.action, op.value);
        }
        if (!found) return MissionApplyResult::skipped(changed);
        Json sections = root["sections"];
        Json items = sections[place->section]["items"];
        return applyWidget(*found, *block, op, rev, id, now, hisTurn, topic, thread, items, place->item, sections,
                           place->section, root);
    }

    const MoneyTarget money = moneyTarget(*block, op);
    const bool isMoney = money.kind != MoneyTarget::Kind::notMoney;
    if (money.kind == MoneyTarget::Kind::unsignable) return MissionApplyResult::skipped(changed);
    if (isMoney && op.surface != "message") return MissionApplyResult::skipped(changed);

    if (isMoney && op.target == "rows") {
        const bool his = asks(hisTurn, topic);
        const auto& table = *block->block.as<OverviewBlock::Table>();
        std::vector<std::optional<double>> amounts;
        for (const auto& row : table.rows) {
            if (row.id && std::find(money.rows.begin(), money.rows.end(), *row.id) != money.rows.end()) {
                amounts.push_back(row.amount);
            }
        }
        const std::string text = money.label + " " + std::to_string(money.rows.size()) + " ready · " +
                                 WidgetMoney::format(WidgetMoney::total(amounts), table.currency.value_or("USD")) +
                                 tableSuffix(table, " · ");
        Json recorded = {{"surface", op.surface}, {"topic", op.topic}, {"block", key},          {"rev", rev},
                         {"target", "rows"},      {"action", "approve"}, {"label", money.label}, {"signs", money.signs}};
        if (op.of) recorded["of"] = *op.of;
        if (op.value) recorded["value"] = op.value->any();
        Json message = {{"id", id}, {"from", person}, {"text", text}, {"at", now}, {"blockOp", std::move(recorded)}};
        if (op.of) message["replyTo"] = *op.of;
        commitChoice(topic, thread, std::move(message), text, now, his, false, *place, root);
        return MissionApplyResult::applied();
    }

    const auto chosen = target(*block, op);
    if (!chosen) return MissionApplyResult::skipped(changed);
    const std::string rowId = *op.rowId();
    if (!isMoney && std::any_of(thread.begin(), thread.end(),
                                [&](const Json& message) { return recordsChoice(message, op, key, rowId); })) {
        return MissionApplyResult::duplicate();
    }

    const bool his = asks(hisTurn, topic);
    const std::string text = chosen->action.label + " · row " + std::to_string(chosen->row + 1) +
                             tableSuffix(chosen->table, " of ");
    Json recorded = {{"surface", op.surface},
                     {"topic", op.topic},
                     {"block", key},
                     {"rev", rev},
                     {"target", *op.target},
                     {"action", chosen->action.op.value_or("")},
                     {"label", chosen->action.label}};
    const bool onMessage = op.surface == "message";
    if (onMessage && op.of) recorded["of"] = *op.of;
    if (op.value) recorded["value"] = op.value->any();
    if (isMoney) recorded["signs"] = money.signs;
    Json message = {{"id", id}, {"from", person}, {"text", text}, {"at", now}, {"blockOp", std::move(recorded)}};
    if (overview) {
        Json decided = {{"op", "decide"}, {"block", key}, {"rowId", rowId}, {"label", chosen->action.label}};
        if (chosen->action.op) decided["choice"] = *chosen->action.op;
        message["missionOp"] = std::move(decided);
    }
    if (onMessage && op.of) message["replyTo"] = *op.of;
    commitChoice(topic, thread, std::move(message), text, now, his, overview, *place, root);
    return MissionApplyResult::applied();
}

MissionApplyResult applyWidget(const WidgetOps::Found& found, const BlockItem& b, const BlockOp& op,
                               const std::string& rev, const std::string& id, const std::string& now,
                               const HisTurn& hisTurn, const Json& it, const Json& thread, Json& items,
                               std::size_t itemIndex, Json& sections, std::size_t sectionIndex, Json& root) {
    // Widget cards take taps only inside messages; a card in a mission overview is for reading.
    if (op.surface != "message") return MissionApplyResult::skipped(changed);
    const bool wasHisTurn = asks(hisTurn, it);
    const std::string key = b.key();

    Json recorded = {{"surface", op.surface}, {"topic", op.topic},          {"block", key},
                     {"rev", rev},            {"target", op.target.value_or("")}, {"action", op.action},
                     {"label", found.label}};
    if (op.of) recorded["of"] = *op.of;
    if (op.value) recorded["value"] = op.value->any();
    if (found.signs) recorded["signs"] = *found.signs;
    Json message = {{"id", id}, {"from", person}, {"text", found.text}, {"at", now}, {"blockOp", std::move(recorded)}};
    if (op.of) message["replyTo"] = *op.of;

    // An undo takes back the person's own last tap on this card, and only that: after Claude
    // wrote, after a tap on another card or after an undo there is nothing of his to take back.
    bool undo = false;
    if (found.withdraw && thread.is_array() && !thread.empty()) {
        const Json& last = thread.back();
        if (const Json* previous = isPersons(last) ? objectOf(last, "blockOp") : nullptr) {
            undo = textOf(*previous, "block") == key && textOf(*previous, "action") != "withdraw";
        }
    }

    Json topic = it;
    Json newThread = thread.is_array() ? thread : Json::array();
    newThread.push_back(std::move(message));
    topic["thread"] = std::move(newThread);
    topic["updatedAt"] = now;

    if (!found.quiet) {
        if (!found.wake || found.withdraw) {
            if (const Json* wake = objectOf(topic, "wake"); wake && textOf(*wake, "block") == key) topic.erase("wake");
        } else {
            // The wake-up points at the person's tap just appended, so that a later answer of
            // his tells the sweep that the topic needs no waking.
            topic["wake"] = Wake::entry(found.wake->at, found.wake->label, now, key, op.of, id,
                                        op.action == "later" ? "later" : "reopen");
        }

        topic["reply"] = found.text;
        topic["repliedAt"] = now;
        topic["turn"] = undo ? person : "claude";
        topic["turnAt"] = now;

        if (undo) {
            topic.erase("resolvedAt");
        } else if (found.closes) {
            topic["status"] = "done";
            topic["checkedBy"] = person;
            topic["checkedAt"] = now;
            topic["resolvedAt"] = now;
            topic.erase("pinned");
        } else {
            reopenOrResolve(topic, now, wasHisTurn);
        }
    }

    items[itemIndex] = std::move(topic);
    sections[sectionIndex]["items"] = items;
    root["sections"] = sections;
    return MissionApplyResult::applied();
}

}  // namespace OstrelCore::BlockActions
