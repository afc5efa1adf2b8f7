#include "OstrelCore/BoardActions.h"

#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace OstrelCore::BoardActions {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

}  // namespace

std::string composeQuotes(const std::vector<BoardQuote>& quotes, const std::string& text) {
    std::vector<std::string> parts;
    for (const auto& quote : quotes) {
        std::vector<std::string> lines;
        for (const auto& line : platform::splitAtLineFeeds(platform::trimWhitespaceAndNewlines(quote.text))) lines.push_back("> " + line);
        parts.push_back(join(lines, "\n"));
        if (quote.note) {
            auto note = platform::trimWhitespaceAndNewlines(*quote.note);
            if (!note.empty()) parts.push_back(std::move(note));
        }
    }
    if (!text.empty()) parts.push_back(text);
    return join(parts, "\n\n");
}

}  // namespace OstrelCore::BoardActions

namespace OstrelCore::BoardActions {

std::optional<platform::Json> findItem(const std::string& id, const platform::Json& root) {
    if (!root.is_object()) return std::nullopt;
    const auto sections = root.find("sections");
    if (sections == root.end() || !sections->is_array()) return std::nullopt;
    for (const auto& section : *sections) {
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            const auto itemId = item.find("id");
            if (itemId != item.end() && itemId->is_string() && itemId->get<std::string>() == id) return item;
        }
    }
    return std::nullopt;
}

bool mutateItem(const std::string& id, platform::Json& root, const std::function<void(platform::Json& item)>& body) {
    if (!root.is_object()) return false;
    const auto sections = root.find("sections");
    if (sections == root.end() || !sections->is_array()) return false;
    for (auto& section : *sections) {
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (auto& item : *items) {
            if (!item.is_object()) continue;
            const auto itemId = item.find("id");
            if (itemId != item.end() && itemId->is_string() && itemId->get<std::string>() == id) {
                body(item);
                return true;
            }
        }
    }
    return false;
}

}  // namespace OstrelCore::BoardActions

namespace OstrelCore::BoardActions {

using platform::Json;

std::atomic<QuoteStorage> quoteStorage{QuoteStorage::structured};

namespace {

// The raw thread to extend: the stored one when it is a non-empty array, otherwise the messages
// of the decoded topic. Stored elements that do not read as messages stay where they are, so a
// write never loses what a newer writer put there.
Json threadToExtend(const Json& topic, const BoardItem& item) {
    const auto stored = topic.find("thread");
    if (stored != topic.end() && stored->is_array() && !stored->empty()) return *stored;
    Json thread = Json::array();
    for (const auto& message : item.thread) thread.push_back(message.toJson());
    return thread;
}

std::string currentTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    std::string name;
    id.toUTF8String(name);
    return name.empty() ? "UTC" : name;
}

// The title without diacritics (no locale), lower-cased.
std::string foldedLowercase(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::string decomposed(text);
    if (U_SUCCESS(status)) {
        const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        const icu::UnicodeString normalized = nfd->normalize(unicode, status);
        if (U_SUCCESS(status)) {
            decomposed.clear();
            normalized.toUTF8String(decomposed);
        }
    }
    std::u32string kept;
    for (const char32_t c : platform::scalars(decomposed)) {
        if (!platform::isNonspacingMark(c)) kept += c;
    }
    return platform::lowercased(platform::nfc(platform::utf8(kept)));
}

// 64-bit FNV-1a with the standard offset basis and prime, in lower-case hexadecimal without
// leading zeros.
std::string fnv(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(hash));
    return digits;
}

}  // namespace

void insertTopic(const std::string& id, const std::string& title, const BoardMessage& message,
                 const std::optional<std::string>& sectionId, const std::optional<std::string>& today,
                 const std::optional<std::string>& project, const std::optional<std::string>& owner,
                 const std::optional<std::string>& priority, const std::optional<std::string>& goal,
                 const std::optional<std::string>& chatAgent, const std::string& now, Json& root) {
    const std::string ownerValue = owner == std::optional<std::string>("velmo") ? "velmo" : "claude";
    Json topic = {
        {"id", id},
        {"text", title},
        {"owner", ownerValue},
        {"status", "open"},
        {"createdBy", "velmo"},
        {"turn", ownerValue},
        {"turnAt", now},
        {"thread", Json::array({message.toJson()})},
        {"reply", message.summary()},
        {"repliedAt", now},
        {"updatedAt", now},
    };
    if (today) topic["today"] = *today;
    if (project) topic["project"] = *project;
    if (priority) topic["priority"] = *priority;
    if (goal) topic["goal"] = *goal;
    if (chatAgent) {
        topic["kind"] = "agent-chat";
        topic["agentId"] = *chatAgent;
    }

    if (!root.is_object()) root = Json::object();
    // Sections of another shape are kept as they are; only a "sections" that is no list at all
    // is replaced, since nothing of it can be read.
    if (!root.contains("sections") || !root["sections"].is_array()) root["sections"] = Json::array();
    Json& sections = root["sections"];
    const std::string wanted = sectionId.value_or(std::string(requestsSectionId));
    for (auto& section : sections) {
        if (!section.is_object()) continue;
        const auto sectionIdValue = section.find("id");
        if (sectionIdValue == section.end() || !sectionIdValue->is_string() || *sectionIdValue != wanted) continue;
        // Items of another shape stay in place beside the new topic; only a value that is no
        // list at all gives way.
        Json items = section.contains("items") && section["items"].is_array() ? section["items"] : Json::array();
        items.insert(items.begin(), std::move(topic));
        section["items"] = std::move(items);
        return;
    }
    // No such section: a new "pedidos" at the top, also when the named section is missing and a
    // "pedidos" exists, so the topic still comes first in a section.
    Json requests = {{"id", requestsSectionId}, {"title", requestsSectionTitle}, {"items", Json::array({topic})}};
    sections.insert(sections.begin(), std::move(requests));
}

void appendMessage(const BoardMessage& message, Json& to, const BoardItem& item,
                   const std::function<void(Json& thread)>& edit) {
    Json thread = threadToExtend(to, item);
    if (edit) edit(thread);
    thread.push_back(message.toJson());
    to["thread"] = std::move(thread);
    to["reply"] = message.summary();
    if (message.at) {
        to["repliedAt"] = *message.at;
    } else {
        to.erase("repliedAt");
    }
}

void appendQuietNote(const Json& note, Json& to, const BoardItem& item) {
    Json thread = threadToExtend(to, item);
    thread.push_back(note);
    to["thread"] = std::move(thread);
}

void stamp(Json& root, const std::string& ts) {
    if (!root.is_object()) root = Json::object();
    root["updatedAt"] = ts;
    root["updatedBy"] = writer;
    root["schemaVersion"] = schemaVersion;
    if (!root.contains("timezone")) root["timezone"] = currentTimeZone();
}

std::string notBefore(const std::string& now, const std::vector<std::string>& stamps) {
    const auto current = ISO8601::date(now);
    if (!current) return now;
    std::optional<platform::TimePoint> latest;
    for (const auto& stampText : stamps) {
        const auto time = ISO8601::date(stampText);
        if (time && (!latest || *time > *latest)) latest = time;
    }
    if (latest && *latest >= *current) return ISO8601::now(*latest + std::chrono::milliseconds(1));
    return now;
}

bool storesStructuredQuotes(const Json& root) {
    switch (quoteStorage.load()) {
        case QuoteStorage::structured: return true;
        case QuoteStorage::inlineMarkdown: return false;
        case QuoteStorage::byBoardVersion: break;
    }
    if (!root.is_object()) return false;
    const auto version = root.find("schemaVersion");
    if (version == root.end() || !version->is_number()) return false;
    return std::trunc(version->get<double>()) > 3;
}

std::vector<std::string> subtodoIds(const std::optional<std::vector<BoardQuote>>& quotes) {
    std::vector<std::optional<std::string>> srcs;
    if (quotes) {
        for (const auto& quote : *quotes) srcs.push_back(quote.src);
    }
    return subtodoIds(srcs);
}

std::vector<std::string> subtodoIds(const std::vector<std::optional<std::string>>& srcs) {
    static constexpr std::string_view prefix = "subtodo:";
    std::vector<std::string> ids;
    for (const auto& src : srcs) {
        if (!src || !src->starts_with(prefix)) continue;
        std::string id = src->substr(prefix.size());
        if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(std::move(id));
    }
    return ids;
}

bool giveSubtodoBack(Json& item, const std::string& parent, const std::string& ts) {
    if (!item.is_object()) return false;
    const auto parentValue = item.find("parent");
    if (parentValue == item.end() || !parentValue->is_string() || *parentValue != parent) return false;
    const auto status = item.find("status");
    if (status != item.end() && status->is_string() && *status == "done") return false;
    item["turn"] = "claude";
    item["turnAt"] = ts;
    item["updatedAt"] = ts;
    item.erase("reviewAt");
    return true;
}

void giveSubtodosBack(const std::vector<BoardQuote>& quotes, const std::string& parent, Json& root,
                      const std::string& now) {
    for (const auto& id : subtodoIds(std::optional<std::vector<BoardQuote>>(quotes))) {
        mutateItem(id, root, [&](Json& item) { giveSubtodoBack(item, parent, now); });
    }
}

ResolvedFiles resolveFiles(const std::vector<ActionFile>& files, const AttachResolver& attach) {
    ResolvedFiles resolved;
    for (std::size_t position = 0; position < files.size(); ++position) {
        const ActionFile& file = files[position];
        if (position >= maxFiles || file.size > maxFileBytes) {
            resolved.dropped.push_back(file.name);
            continue;
        }
        if (!attach) {
            resolved.attachments.push_back(optimisticAttachment(file));
        } else if (auto attachment = attach(file, position)) {
            resolved.attachments.push_back(std::move(*attachment));
        } else {
            resolved.dropped.push_back(file.name);
        }
    }
    return resolved;
}

BoardAttachment optimisticAttachment(const ActionFile& file) {
    BoardAttachment attachment;
    attachment.kind = "file";
    attachment.title = file.name;
    attachment.path = file.localPath;
    attachment.mime = file.mime;
    attachment.size = file.size;
    return attachment;
}

std::string slug(const std::string& title, const std::string& seed) {
    const std::string folded = foldedLowercase(title);
    std::string dashed;
    bool inRun = false;
    for (const char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            dashed += c;
            inRun = false;
        } else if (!inRun) {
            dashed += '-';
            inRun = true;
        }
    }
    const auto first = dashed.find_first_not_of('-');
    std::string base = first == std::string::npos ? "" : dashed.substr(first, dashed.find_last_not_of('-') - first + 1);
    if (base.size() > 24) base.resize(24);
    if (base.empty()) base = "proyecto";
    std::string hash = fnv(seed);
    hash = hash.size() > 4 ? hash.substr(hash.size() - 4) : std::string(4 - hash.size(), '0') + hash;
    return base + "-" + hash;
}

std::optional<std::string> json(const Json& root) {
    try {
        return platform::writeJson(root, platform::JsonLayout::Pretty, platform::Slashes::Plain);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace OstrelCore::BoardActions
