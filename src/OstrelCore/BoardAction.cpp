#include "OstrelCore/BoardAction.h"

#include "OstrelCore/JsonRead.h"

#include <array>
#include <utility>

namespace OstrelCore {

using platform::Json;

namespace {

constexpr std::array<std::pair<BoardAction::Kind, std::string_view>, 32> kindNames = {{
    {BoardAction::Kind::reply, "reply"},
    {BoardAction::Kind::archive, "archive"},
    {BoardAction::Kind::reopen, "reopen"},
    {BoardAction::Kind::newTopic, "newTopic"},
    {BoardAction::Kind::promote, "promote"},
    {BoardAction::Kind::declineProposal, "declineProposal"},
    {BoardAction::Kind::batch, "batch"},
    {BoardAction::Kind::approve, "approve"},
    {BoardAction::Kind::deny, "deny"},
    {BoardAction::Kind::refresh, "refresh"},
    {BoardAction::Kind::leaveToday, "leaveToday"},
    {BoardAction::Kind::mission, "mission"},
    {BoardAction::Kind::enrollApprover, "enrollApprover"},
    {BoardAction::Kind::acceptSubtodos, "acceptSubtodos"},
    {BoardAction::Kind::declineSubtodos, "declineSubtodos"},
    {BoardAction::Kind::checkOff, "checkOff"},
    {BoardAction::Kind::addSubtodos, "addSubtodos"},
    {BoardAction::Kind::block, "block"},
    {BoardAction::Kind::client, "client"},
    {BoardAction::Kind::chipNote, "chipNote"},
    {BoardAction::Kind::pin, "pin"},
    {BoardAction::Kind::unpin, "unpin"},
    {BoardAction::Kind::movePin, "movePin"},
    {BoardAction::Kind::goalsUndo, "goalsUndo"},
    {BoardAction::Kind::sendToBuilder, "sendToBuilder"},
    {BoardAction::Kind::passRevoke, "pass.revoke"},
    {BoardAction::Kind::viewed, "viewed"},
    {BoardAction::Kind::rename, "rename"},
    {BoardAction::Kind::goalContext, "goalContext"},
    {BoardAction::Kind::orderSwitch, "orderSwitch"},
    {BoardAction::Kind::orderSession, "orderSession"},
    {BoardAction::Kind::orderSessionEnd, "orderSessionEnd"},
}};

// The reading of one record: a member that is missing or null is absent; a member of the wrong
// type, or a nested record or list element that fails, clears `ok`.
struct Reader {
    const Json& object;
    bool ok = true;

    std::optional<std::string> text(const char* key) { return JsonRead::strictText(object, key, ok); }

    std::optional<std::int64_t> integer(const char* key) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        auto number = JsonRead::wholeNumber(*value);
        if (!number || value->is_boolean()) ok = false;
        return number;
    }

    std::optional<bool> boolean(const char* key) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) {
            ok = false;
            return std::nullopt;
        }
        return value->get<bool>();
    }

    std::optional<Json> object_(const char* key) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        if (!value->is_object()) {
            ok = false;
            return std::nullopt;
        }
        return *value;
    }

    template <class T, class Read>
    std::optional<T> record(const char* key, Read read) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        auto decoded = read(*value);
        if (!decoded) ok = false;
        return decoded;
    }

    template <class T, class Read>
    std::optional<std::vector<T>> list(const char* key, Read read) {
        const Json* value = member(key);
        if (!value) return std::nullopt;
        if (!value->is_array()) {
            ok = false;
            return std::nullopt;
        }
        std::vector<T> elements;
        for (const auto& element : *value) {
            auto decoded = read(element);
            if (!decoded) {
                ok = false;
                return std::nullopt;
            }
            elements.push_back(std::move(*decoded));
        }
        return elements;
    }

private:
    const Json* member(const char* key) const {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) return nullptr;
        return &*found;
    }
};

Json quoteJson(const BoardQuote& quote) {
    Json json = {{"text", quote.text}};
    if (quote.of) json["of"] = *quote.of;
    if (quote.range) json["range"] = *quote.range;
    if (quote.note) json["note"] = *quote.note;
    if (quote.src) json["src"] = *quote.src;
    return json;
}

Json chipJson(const ReplyChip& chip) {
    Json json = {{"label", chip.label}, {"send", chip.send}};
    if (chip.url) json["url"] = *chip.url;
    if (chip.approve) json["approve"] = *chip.approve;
    return json;
}

// A chip inside an action is the chip's own record: "label" and "send" required.
std::optional<ReplyChip> chipFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader read{json};
    auto label = read.text("label");
    auto url = read.text("url");
    auto approve = read.text("approve");
    auto send = read.boolean("send");
    if (!read.ok || !label || !send) return std::nullopt;
    return ReplyChip{std::move(*label), std::move(url), std::move(approve), *send};
}

template <class T>
Json listJson(const std::vector<T>& list) {
    Json array = Json::array();
    for (const auto& element : list) array.push_back(element.toJson());
    return array;
}

}  // namespace

std::string_view BoardAction::toString(Kind kind) {
    for (const auto& [each, name] : kindNames) {
        if (each == kind) return name;
    }
    return "reply";
}

std::optional<BoardAction::Kind> BoardAction::kindFromString(std::string_view raw) {
    for (const auto& [kind, name] : kindNames) {
        if (name == raw) return kind;
    }
    return std::nullopt;
}

// ActionFile

Json ActionFile::toJson() const {
    Json json = {{"name", name}, {"mime", mime}, {"size", size}};
    if (localPath) json["localPath"] = *localPath;
    return json;
}

std::optional<ActionFile> ActionFile::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader read{json};
    auto name = read.text("name");
    auto mime = read.text("mime");
    auto size = read.integer("size");
    auto localPath = read.text("localPath");
    if (!read.ok || !name || !mime || !size) return std::nullopt;
    return ActionFile{std::move(*name), std::move(*mime), *size, std::move(localPath)};
}

// BatchReply

Json BoardAction::BatchReply::toJson() const {
    Json json = {{"id", id}, {"itemId", itemId}, {"text", text}};
    if (quote) json["quote"] = *quote;
    if (title) json["title"] = *title;
    return json;
}

std::optional<BoardAction::BatchReply> BoardAction::BatchReply::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader read{json};
    auto id = read.text("id");
    auto itemId = read.text("itemId");
    auto text = read.text("text");
    auto quote = read.text("quote");
    auto title = read.text("title");
    if (!read.ok || !id || !itemId || !text) return std::nullopt;
    return BatchReply{std::move(*id), std::move(*itemId), std::move(*text), std::move(quote), std::move(title)};
}

// BoardAction

BoardAction BoardAction::make(std::string id, Kind kind, std::string at, std::optional<std::string> itemId,
                              std::optional<std::string> text, std::optional<std::string> title,
                              std::optional<std::string> sectionId) {
    BoardAction action;
    action.id = std::move(id);
    action.kind = kind;
    action.at = std::move(at);
    action.itemId = std::move(itemId);
    action.text = std::move(text);
    action.title = std::move(title);
    action.sectionId = std::move(sectionId);
    return action;
}

Json BoardAction::toJson() const {
    Json json = {{"id", id}, {"kind", std::string(toString(kind))}, {"at", at}};
    const auto put = [&json](const char* key, const auto& field) {
        if (field) json[key] = *field;
    };
    put("itemId", itemId);
    put("text", text);
    put("title", title);
    put("sectionId", sectionId);
    if (quotes) {
        Json array = Json::array();
        for (const auto& quote : *quotes) array.push_back(quoteJson(quote));
        json["quotes"] = std::move(array);
    }
    put("messageId", messageId);
    put("replyTo", replyTo);
    if (files) json["files"] = listJson(*files);
    if (replies) json["replies"] = listJson(*replies);
    put("note", note);
    put("today", today);
    put("project", project);
    put("owner", owner);
    put("priority", priority);
    put("goal", goal);
    put("agentChat", agentChat);
    put("mission", mission);
    if (signature) json["signature"] = signature->toJson();
    if (workMode) json["workMode"] = workMode->toJson();
    if (enrollment) json["enrollment"] = enrollment->toJson();
    put("target", target);
    if (plan) json["plan"] = listJson(*plan);
    if (blockOp) json["blockOp"] = blockOp->toJson();
    put("client", client);
    if (chip) json["chip"] = chipJson(*chip);
    put("index", index);
    put("builderTopic", builderTopic);
    put("listening", listening);
    if (order) json["order"] = order->toJson();
    if (orderKey) json["orderKey"] = orderKey->toJson();
    if (orderSession) json["orderSession"] = orderSession->toJson();
    if (orderEnd) json["orderEnd"] = orderEnd->toJson();
    put("version", version);
    return json;
}

std::optional<BoardAction> BoardAction::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader read{json};
    BoardAction action;
    auto id = read.text("id");
    auto kindText = read.text("kind");
    auto at = read.text("at");
    if (!read.ok || !id || !kindText || !at) return std::nullopt;
    const auto kind = kindFromString(*kindText);
    if (!kind) return std::nullopt;
    action.id = std::move(*id);
    action.kind = *kind;
    action.at = std::move(*at);

    action.itemId = read.text("itemId");
    action.text = read.text("text");
    action.title = read.text("title");
    action.sectionId = read.text("sectionId");
    action.quotes = read.list<BoardQuote>("quotes", BoardQuote::fromJson);
    action.messageId = read.text("messageId");
    action.replyTo = read.text("replyTo");
    action.files = read.list<ActionFile>("files", ActionFile::fromJson);
    action.replies = read.list<BatchReply>("replies", BatchReply::fromJson);
    action.note = read.text("note");
    action.today = read.text("today");
    action.project = read.text("project");
    action.owner = read.text("owner");
    action.priority = read.text("priority");
    action.goal = read.text("goal");
    action.agentChat = read.text("agentChat");
    action.mission = read.object_("mission");
    action.signature = read.record<ApprovalCore::ApprovalSignature>("signature", ApprovalCore::ApprovalSignature::fromJson);
    action.workMode = read.record<ApprovalCore::WorkModeAttestation>("workMode", ApprovalCore::WorkModeAttestation::fromJson);
    action.enrollment = read.record<ApprovalCore::ApproverEnrollment>("enrollment", ApprovalCore::ApproverEnrollment::fromJson);
    action.target = read.text("target");
    action.plan = read.list<PlanStep>("plan", PlanStep::fromJson);
    action.blockOp = read.record<BlockOp>("blockOp", BlockOp::fromJson);
    action.client = read.object_("client");
    action.chip = read.record<ReplyChip>("chip", chipFromJson);
    action.index = read.integer("index");
    action.builderTopic = read.text("builderTopic");
    action.listening = read.boolean("listening");
    action.order = read.record<ApprovalCore::OrderSignature>("order", ApprovalCore::OrderSignature::fromJson);
    action.orderKey = read.record<ApprovalCore::OrderKeyRecord>("orderKey", ApprovalCore::OrderKeyRecord::fromJson);
    action.orderSession =
        read.record<ApprovalCore::OrderSessionRecord>("orderSession", ApprovalCore::OrderSessionRecord::fromJson);
    action.orderEnd = read.record<ApprovalCore::OrderSessionEnd>("orderEnd", ApprovalCore::OrderSessionEnd::fromJson);
    action.version = read.integer("version");
    if (!read.ok) return std::nullopt;
    return action;
}

}  // namespace OstrelCore
