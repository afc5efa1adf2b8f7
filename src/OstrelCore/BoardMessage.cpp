#include "OstrelCore/BoardMessage.h"

#include "OstrelCore/BoardActions.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"
#include "platform/Text.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <set>

namespace OstrelCore {
namespace {

using platform::Json;

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

using JsonRead::wholeList;

const Json* objectMember(const Json& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_object()) return nullptr;
    return &*found;
}

std::string base36(unsigned long long value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 36]);
        value /= 36;
    } while (value > 0);
    return text;
}

}  // namespace

BoardMessage BoardMessage::create(std::string id, std::string from, std::string text, std::optional<std::string> at,
                                  std::vector<BoardAttachment> attachments, bool fyi, std::vector<BoardQuote> quotes,
                                  std::optional<BoardProposal> proposal, std::optional<std::string> replyTo) {
    BoardMessage message;
    message.id = std::move(id);
    message.from = std::move(from);
    message.text = std::move(text);
    message.at = std::move(at);
    message.attachments = std::move(attachments);
    message.fyi = fyi;
    message.quotes = std::move(quotes);
    message.proposal = std::move(proposal);
    message.replyTo = nonEmpty(std::move(replyTo));
    return message;
}

std::optional<BoardMessage> BoardMessage::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    BoardMessage m;
    m.text = JsonRead::text(json, "text").value_or("");
    m.from = JsonRead::text(json, "from").value_or("claude");
    m.at = JsonRead::text(json, "at");
    m.attachments = wholeList<BoardAttachment>(json, "attachments");
    m.fyi = JsonRead::boolean(json, "fyi").value_or(false);
    m.quotes = wholeList<BoardQuote>(json, "quotes");
    if (const Json* proposal = objectMember(json, "proposal")) m.proposal = BoardProposal::fromJson(*proposal);
    m.replyTo = nonEmpty(JsonRead::text(json, "replyTo"));
    m.batchId = nonEmpty(JsonRead::text(json, "batchId"));
    if (const auto replies = json.find("replies"); replies != json.end()) {
        if (auto list = ReplyChipList::fromJson(*replies)) {
            m.replyChips = std::move(list->chips);
            for (const auto& chip : m.replyChips) m.replies.push_back(chip.label);
        }
    }
    m.quiet = JsonRead::boolean(json, "quiet").value_or(false);
    m.job = nonEmpty(JsonRead::text(json, "job"));
    if (const Json* permission = objectMember(json, "permission")) {
        auto decoded = ClaudePermission::fromJson(*permission);
        if (decoded && !decoded->text.empty()) m.permission = std::move(decoded);
    }
    if (const Json* card = objectMember(json, "missionCard")) {
        if (!JsonRead::text(*card, "kind").value_or("").empty()) m.missionCard = *card;
    }
    if (const Json* op = objectMember(json, "missionOp")) m.missionOp = *op;
    if (const Json* approval = objectMember(json, "approval")) m.approval = ApprovalCore::ThreadApprovalRef::fromJson(*approval);
    if (const auto blocks = json.find("blocks"); blocks != json.end() && blocks->is_array()) {
        for (const auto& block : *blocks) {
            if (!block.is_object()) continue;  // the list is lenient: a block that is no record is dropped
            m.blocks.push_back(block);
            if (m.blocks.size() == blockLimit) break;
        }
    }
    m.lead = JsonRead::text(json, "lead");
    m.details = JsonRead::text(json, "details");
    if (const Json* op = objectMember(json, "blockOp")) {
        auto decoded = BlockOp::fromJson(*op);
        if (decoded && !decoded->surface.empty()) m.blockOp = std::move(decoded);
    }
    if (auto id = JsonRead::text(json, "id")) {
        m.id = std::move(*id);
    } else {
        m.id = "m:" + m.from + ":" + m.at.value_or("") + ":" + platform::prefixCharacters(m.text, 24);
    }
    return m;
}

Json BoardMessage::toJson() const {
    Json json = {{"id", id}, {"from", from}, {"text", text}};
    if (at) json["at"] = *at;
    if (!attachments.empty()) {
        Json list = Json::array();
        for (const auto& attachment : attachments) list.push_back(attachment.toJson());
        json["attachments"] = std::move(list);
    }
    if (fyi) json["fyi"] = true;
    if (!quotes.empty()) {
        Json list = Json::array();
        for (const auto& quote : quotes) list.push_back(quote.toJson());
        json["quotes"] = std::move(list);
    }
    if (replyTo) json["replyTo"] = *replyTo;
    if (batchId) json["batchId"] = *batchId;
    if (origin) json["origin"] = *origin;
    if (order) json["order"] = *order;
    return json;
}

std::string BoardMessage::summary() const {
    if (!text.empty()) return text;
    if (!quotes.empty()) {
        std::string line;
        for (size_t i = 0; i < quotes.size(); ++i) {
            if (i > 0) line += " · ";
            const auto& quote = quotes[i];
            line += quote.note && !quote.note->empty() ? *quote.note : "↩ “" + clip(quote.text, 60) + "”";
        }
        return line;
    }
    if (proposal) {
        if (proposal->isSubtodos()) {
            const auto count = proposal->steps.size();
            return "📋 Plan: " + std::to_string(count) + " sub-to-do" + (count == 1 ? "" : "s");
        }
        return "📋 Project proposal: " + proposal->title;
    }
    std::string line;
    for (size_t i = 0; i < attachments.size(); ++i) {
        if (i > 0) line += ", ";
        line += "📎 " + attachments[i].title;
    }
    return line;
}

std::string BoardMessage::clip(std::string_view text, long max) {
    std::u32string joined;
    bool pendingSpace = false;
    for (char32_t c : platform::scalars(text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += U' ';
        pendingSpace = false;
        joined += c;
    }
    const auto units = [](char32_t c) { return c > 0xFFFF ? 2L : 1L; };
    long count = 0;
    for (char32_t c : joined) count += units(c);
    if (count <= max) return platform::utf8(joined);
    // Whole scalars only: a pair of surrogates is never split.
    std::u32string kept;
    long keptUnits = 0;
    for (char32_t c : joined) {
        if (keptUnits + units(c) > max - 1) break;
        kept += c;
        keptUnits += units(c);
    }
    return platform::utf8(kept) + "…";
}

std::string BoardMessage::newId(const std::string& from, platform::TimePoint now) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::string stem = std::string(from == "velmo" ? "v" : "c") + "-" +
                             base36(static_cast<unsigned long long>(millis < 0 ? 0 : millis));
    // Ids of one millisecond differ by their random part; this process never hands out the same
    // one twice.
    static std::mutex lock;
    static std::string lastStem;
    static std::set<unsigned> taken;
    static std::random_device device;
    std::lock_guard guard(lock);
    if (stem != lastStem) {
        lastStem = stem;
        taken.clear();
    }
    unsigned suffix = 0;
    do {
        suffix = device() & 0xFFFFu;
    } while (!taken.insert(suffix).second && taken.size() < 0x10000u);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", suffix);
    return stem + digits;
}

std::optional<platform::TimePoint> BoardMessage::date() const {
    if (!at) return std::nullopt;
    return ISO8601::date(*at);
}

std::string BoardMessage::quietBody() const {
    for (std::string_view greeting : {"Nelka aquí 👋", "Nelka here 👋"}) {
        if (!text.starts_with(greeting)) continue;
        const std::u32string rest = platform::scalars(std::string_view(text).substr(greeting.size()));
        size_t skip = 0;
        while (skip < rest.size() && platform::isWhitespaceOrNewline(rest[skip])) ++skip;
        return platform::utf8(std::u32string_view(rest).substr(skip));
    }
    return text;
}

std::string BoardMessage::composedText() const {
    if (quotes.empty()) return text;
    return BoardActions::composeQuotes(quotes, text);
}

}  // namespace OstrelCore
