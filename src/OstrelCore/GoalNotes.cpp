#include "OstrelCore/GoalNotes.h"

#include "OstrelCore/GoalContextWrite.h"
#include "platform/Crypto.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <set>

namespace OstrelCore {

using platform::Json;

namespace {

constexpr std::size_t kMaxWho = 40;
constexpr std::size_t kMaxReaders = 8;
constexpr std::string_view kKinds[] = {"x", "link", "note", "file"};

bool isKind(std::string_view kind) { return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds); }

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

void replaceEvery(std::string& text, std::string_view what, std::string_view with) {
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

const platform::Pattern& idPattern() {
    static const platform::Pattern pattern("^[a-z0-9][a-z0-9._-]{0,31}$");
    return pattern;
}
const platform::Pattern& trailerPattern() {
    static const platform::Pattern pattern(R"(\s*<!--(.*?)-->\s*$)");
    return pattern;
}
const platform::Pattern& linkPattern() {
    static const platform::Pattern pattern(R"(^\[((?:\\.|[^\]\\])*)\]\((?:<([^>]+)>|(\S+))\)$)");
    return pattern;
}

bool keptByPercentForm(char32_t c) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0) return true;
    return c == U'-' || c == U'.' || c == U'_' || c == U'~' || c == U'@';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hasItemId(const std::vector<GoalNoteItem>& items, const std::string& id) {
    return std::any_of(items.begin(), items.end(), [&](const GoalNoteItem& item) { return item.id == id; });
}

std::map<std::string, const GoalNoteItem*> byId(const std::vector<GoalNoteItem>& items) {
    std::map<std::string, const GoalNoteItem*> index;
    for (const auto& item : items) {
        if (!item.id.empty()) index.emplace(item.id, &item);  // the first of an id wins
    }
    return index;
}

const GoalNoteItem* find(const std::map<std::string, const GoalNoteItem*>& index, const std::string& id) {
    const auto found = index.find(id);
    return found == index.end() ? nullptr : found->second;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

bool beginsWithKey(std::string_view line, std::string_view key) {
    return platform::startsWith(trimmed(line), std::string(key) + ":");
}

std::string unquoted(std::string text) {
    const auto isQuote = [](char c) { return c == '"' || c == '\''; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isQuote(text[begin])) ++begin;
    while (end > begin && isQuote(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

GoalNoteItem::GoalNoteItem(std::string id_, std::string kind_, std::optional<std::string> who_, std::string text_,
                           std::optional<std::string> url_, std::vector<std::string> readBy_)
    : id(std::move(id_)), kind(std::move(kind_)), text(GoalNotes::oneLine(text_)) {
    if (who_) {
        auto cleaned = platform::prefixCharacters(GoalNotes::oneLine(*who_), kMaxWho);
        if (!cleaned.empty()) who = std::move(cleaned);
    }
    if (url_) {
        auto cleaned = GoalNotes::oneLine(*url_);
        if (!cleaned.empty()) url = std::move(cleaned);
    }
    for (const auto& entry : readBy_) {
        if (readBy.size() == kMaxReaders) break;
        auto cleaned = platform::prefixCharacters(GoalNotes::oneLine(entry), kMaxWho);
        if (!cleaned.empty()) readBy.push_back(std::move(cleaned));
    }
}

bool GoalNoteItem::alike(const GoalNoteItem& other) const {
    return kind == other.kind && text == other.text && url == other.url;
}

Json GoalNoteItem::dict() const {
    Json raw{{"id", id}, {"kind", kind}, {"text", text}};
    if (who) raw["who"] = *who;
    if (url) raw["url"] = *url;
    if (!readBy.empty()) raw["readBy"] = readBy;
    return raw;
}

std::optional<GoalNoteItem> GoalNoteItem::fromDict(const Json& raw) {
    if (!raw.is_object()) return std::nullopt;
    const auto id = platform::stringMember(raw, "id");
    if (!id) return std::nullopt;
    auto cleanId = trimmed(*id);
    if (cleanId.empty()) return std::nullopt;
    const auto text = platform::stringMember(raw, "text");
    if (!text || GoalNotes::oneLine(*text).empty()) return std::nullopt;
    std::vector<std::string> readBy;
    if (const auto found = raw.find("readBy"); found != raw.end() && found->is_array()) {
        // a list with anything but texts is another type altogether
        if (std::all_of(found->begin(), found->end(), [](const Json& entry) { return entry.is_string(); })) {
            for (const auto& entry : *found) readBy.push_back(entry.get<std::string>());
        }
    }
    return GoalNoteItem(std::move(cleanId), platform::stringMember(raw, "kind").value_or("note"),
                        platform::stringMember(raw, "who"), *text, platform::stringMember(raw, "url"), std::move(readBy));
}

Json GoalNoteItem::toJson() const {
    Json json{{"id", id}, {"kind", kind}, {"text", text}, {"readBy", readBy}};
    if (who) json["who"] = *who;
    if (url) json["url"] = *url;
    return json;
}

std::optional<GoalNoteItem> GoalNoteItem::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = platform::stringMember(json, "id");
    const auto kind = platform::stringMember(json, "kind");
    const auto text = platform::stringMember(json, "text");
    const auto readBy = json.find("readBy");
    if (!id || !kind || !text || readBy == json.end() || !readBy->is_array()) return std::nullopt;
    GoalNoteItem item;
    item.id = *id;
    item.kind = *kind;
    item.text = *text;
    for (const auto& entry : *readBy) {
        if (!entry.is_string()) return std::nullopt;
        item.readBy.push_back(entry.get<std::string>());
    }
    for (const char* key : {"who", "url"}) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) continue;
        if (!found->is_string()) return std::nullopt;
        (std::string_view(key) == "who" ? item.who : item.url) = found->get<std::string>();
    }
    return item;
}

namespace GoalNotes {

bool validId(std::string_view text) { return idPattern().matchesWhole(text); }

std::string oneLine(std::string_view text) {
    std::string joined;
    std::u32string piece;
    const auto flush = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += ' ';
        joined += platform::utf8(piece);
        piece.clear();
    };
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    while (platform::contains(joined, "<!--")) replaceEvery(joined, "<!--", "<!-");
    while (platform::contains(joined, "-->")) replaceEvery(joined, "-->", "->");
    return joined;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char32_t c : platform::scalars(text)) {
        const auto bytes = platform::utf8(c);
        if (keptByPercentForm(c)) {
            encoded += bytes;
            continue;
        }
        for (const unsigned char byte : bytes) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (platform::utf8(platform::scalars(decoded)) != decoded) return std::nullopt;
    return decoded;
}

std::optional<Bullet> parseBullet(std::string_view line) {
    const auto rest = trimmed(line);
    if (!(platform::startsWith(rest, "- ") || platform::startsWith(rest, "* ") || platform::startsWith(rest, "+ "))) {
        return std::nullopt;
    }
    std::string body = rest.substr(2);
    std::map<std::string, std::string> meta;
    if (const auto match = trailerPattern().firstMatch(body)) {
        const auto groups = trailerPattern().firstGroups(body);
        const std::string inner = groups && (*groups)[1] ? *(*groups)[1] : std::string();
        std::size_t at = 0;
        while (at <= inner.size()) {
            auto next = inner.find(' ', at);
            if (next == std::string::npos) next = inner.size();
            const auto token = inner.substr(at, next - at);
            if (const auto colon = token.find(':'); colon != std::string::npos) {
                meta[token.substr(0, colon)] = token.substr(colon + 1);
            }
            at = next + 1;
        }
        body = match->before;
    }
    body = trimmed(body);
    if (body.empty()) return std::nullopt;

    const auto metaValue = [&](const char* key) -> std::optional<std::string> {
        const auto found = meta.find(key);
        return found == meta.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    std::string id;
    if (const auto value = metaValue("id"); value && validId(*value)) id = *value;
    std::optional<std::string> who;
    if (const auto value = metaValue("who")) who = percentDecoded(*value);
    std::vector<std::string> readBy;
    if (const auto value = metaValue("readBy")) {
        std::size_t at = 0;
        while (at <= value->size()) {
            auto next = value->find(',', at);
            if (next == std::string::npos) next = value->size();
            const auto piece = value->substr(at, next - at);
            if (!piece.empty()) {
                if (auto decoded = percentDecoded(piece)) readBy.push_back(std::move(*decoded));
            }
            at = next + 1;
        }
    }
    std::optional<std::string> kind;
    if (const auto value = metaValue("kind"); value && isKind(*value)) kind = *value;
    const bool hadId = !id.empty();

    if (const auto link = linkPattern().wholeGroups(body)) {
        auto label = (*link)[1].value_or("");
        replaceEvery(label, "\\[", "[");
        replaceEvery(label, "\\]", "]");
        replaceEvery(label, "\\\\", "\\");
        const auto address = (*link)[2] ? *(*link)[2] : (*link)[3].value_or("");
        const auto lower = platform::lowercased(address);
        if (platform::startsWith(lower, "http://") || platform::startsWith(lower, "https://")) {
            std::string itemKind = "link";
            if (kind) {
                itemKind = *kind;
            } else if (const auto made = GoalContextWrite::item(address, "x"); made) {
                itemKind = made->value("kind", "link");
            }
            return Bullet{GoalNoteItem(id, itemKind, who, label.empty() ? address : label, address, readBy), hadId};
        }
    }
    if (!hadId && !kind) {
        if (const auto made = GoalContextWrite::item(body, "x"); made && made->contains("url")) {
            return Bullet{GoalNoteItem("", made->value("kind", "link"), std::nullopt, made->value("text", ""),
                                       made->value("url", ""), {}),
                          false};
        }
    }
    return Bullet{GoalNoteItem(id, kind.value_or("note"), who, body, std::nullopt, readBy), hadId};
}

std::string bullet(const GoalNoteItem& item) {
    std::string body;
    if (item.url) {
        auto label = item.text;
        replaceEvery(label, "\\", "\\\\");
        replaceEvery(label, "[", "\\[");
        replaceEvery(label, "]", "\\]");
        const auto& address = *item.url;
        const bool wrap = address.find_first_of(" ()") != std::string::npos;
        body = "[" + label + "](" + (wrap ? "<" + address + ">" : address) + ")";
    } else {
        body = item.text;
    }
    std::string tokens = "id:" + item.id;
    if (item.kind != (item.url ? "link" : "note")) tokens += " kind:" + item.kind;
    if (item.who) tokens += " who:" + percentEncoded(*item.who);
    if (!item.readBy.empty()) {
        tokens += " readBy:";
        for (std::size_t i = 0; i < item.readBy.size(); ++i) {
            if (i > 0) tokens += ',';
            tokens += percentEncoded(item.readBy[i]);
        }
    }
    return "- " + body + " <!-- " + tokens + " -->";
}

Parsed parse(std::string_view text) {
    const auto lines = platform::splitAtLineFeeds(text);
    Parsed parsed;
    parsed.goalId = frontmatterValue(text, "goal");
    const auto section = sectionRange(lines);
    if (!section) return parsed;
    parsed.hasContext = true;
    std::set<std::string> seen;
    for (std::size_t i = section->begin; i < section->end; ++i) {
        const auto& line = lines[i];
        auto read = parseBullet(line);
        if (!read) {
            if (!trimmed(line).empty()) parsed.extra.push_back(line);
            continue;
        }
        auto& item = read->item;
        if (platform::utf16Count(item.text) > maxText || (item.url && platform::utf16Count(*item.url) > maxURL)) {
            parsed.extra.push_back(line);
            if (read->hadId) parsed.heldIds.push_back(item.id);
            continue;
        }
        if (!item.id.empty() && !seen.insert(item.id).second) item.id.clear();
        parsed.items.push_back(std::move(item));
    }
    return parsed;
}

std::string render(const std::optional<std::string>& existing, const std::string& goalId, const std::string& title,
                   const std::vector<GoalNoteItem>& items, const std::vector<std::string>& extra,
                   const std::string& date) {
    std::vector<std::string> sectionLines;
    for (const auto& item : items) sectionLines.push_back(bullet(item));
    sectionLines.insert(sectionLines.end(), extra.begin(), extra.end());

    if (!existing || existing->empty()) {
        std::vector<std::string> lines{"---", "tipo: goal", "goal: " + goalId, "fecha: " + date, "---",
                                       "# " + oneLine(title), "", "## Context"};
        lines.insert(lines.end(), sectionLines.begin(), sectionLines.end());
        lines.emplace_back();
        return joinLines(lines);
    }

    auto lines = platform::splitAtLineFeeds(*existing);
    const std::pair<std::string, std::string> pairs[] = {{"tipo", "goal"}, {"goal", goalId}, {"fecha", date}};
    if (const auto block = frontmatterRange(lines); !block) {
        std::vector<std::string> head{"---", "tipo: goal", "goal: " + goalId, "fecha: " + date, "---"};
        lines.insert(lines.begin(), head.begin(), head.end());
    } else {
        std::size_t closing = block->last;
        for (const auto& [key, value] : pairs) {
            const auto line = key + ": " + value;
            bool found = false;
            for (std::size_t i = block->first + 1; i < closing; ++i) {
                if (!beginsWithKey(lines[i], key)) continue;
                if (lines[i] != line) lines[i] = line;
                found = true;
                break;
            }
            if (!found) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(closing), line);
                ++closing;
            }
        }
    }

    if (const auto section = sectionRange(lines)) {
        std::vector<std::string> replacement = sectionLines;
        const bool headingFollows = section->end < lines.size();
        const bool endedEmpty = !lines.empty() && lines.back().empty();
        if (headingFollows || endedEmpty) replacement.emplace_back();
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(section->begin),
                    lines.begin() + static_cast<std::ptrdiff_t>(section->end));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section->begin), replacement.begin(),
                     replacement.end());
    } else {
        while (!lines.empty() && trimmed(lines.back()).empty()) lines.pop_back();
        lines.emplace_back();
        lines.emplace_back("## " + std::string(sectionTitle));
        lines.insert(lines.end(), sectionLines.begin(), sectionLines.end());
        lines.emplace_back();
    }
    return joinLines(lines);
}

Merge merge(const std::optional<std::vector<GoalNoteItem>>& base, const std::vector<GoalNoteItem>& board,
            const std::vector<GoalNoteItem>& note, const IdMaker& newId) {
    const auto boardById = byId(board);

    // A bullet that lost its id (or never had one) but matches a board item is that item.
    std::vector<GoalNoteItem> notes = note;
    std::set<std::string> adopted;
    for (auto& item : notes) {
        if (!item.id.empty()) continue;
        for (const auto& candidate : board) {
            if (!candidate.alike(item) || adopted.count(candidate.id) > 0 || hasItemId(note, candidate.id)) continue;
            adopted.insert(candidate.id);
            item = candidate;
            break;
        }
    }
    const auto noteById = byId(notes);
    const auto baseById = base ? byId(*base) : std::map<std::string, const GoalNoteItem*>{};

    const auto pick = [&](const std::string& id) -> std::optional<GoalNoteItem> {
        const auto* b = find(boardById, id);
        const auto* n = find(noteById, id);
        const auto* o = find(baseById, id);
        if (b && n) return (o && *b == *o) ? *n : *b;
        if (b) {
            if (o && *b == *o) return std::nullopt;
            return *b;
        }
        if (n) {
            if (o && *n == *o) return std::nullopt;
            return *n;
        }
        return std::nullopt;
    };

    std::vector<GoalNoteItem> result;
    std::set<std::string> seen;
    for (const auto& item : board) {
        if (!seen.insert(item.id).second) continue;
        if (auto picked = pick(item.id)) result.push_back(std::move(*picked));
    }
    for (const auto& item : notes) {
        if (!item.id.empty()) {
            if (!seen.insert(item.id).second) continue;
            if (auto picked = pick(item.id)) result.push_back(std::move(*picked));
            continue;
        }
        if (std::any_of(result.begin(), result.end(), [&](const GoalNoteItem& kept) { return kept.alike(item); })) {
            continue;
        }
        auto fresh = item;
        do {
            fresh.id = newId();
        } while (seen.count(fresh.id) > 0);
        seen.insert(fresh.id);
        result.push_back(std::move(fresh));
    }

    Merge merged;
    if (result.size() <= maxItems) {
        merged.items = std::move(result);
        return merged;
    }
    const auto onBoard = static_cast<std::size_t>(std::count_if(
        result.begin(), result.end(), [&](const GoalNoteItem& item) { return boardById.count(item.id) > 0; }));
    const std::size_t room = onBoard >= maxItems ? 0 : maxItems - onBoard;
    std::size_t taken = 0;
    for (auto& item : result) {
        if (boardById.count(item.id) > 0) {
            merged.items.push_back(std::move(item));
        } else if (taken < room) {
            ++taken;
            merged.items.push_back(std::move(item));
        } else {
            merged.overflow.push_back(std::move(item));
        }
    }
    return merged;
}

std::string fileName(std::string_view title) {
    static constexpr std::u32string_view kUnsafe = U"/\\:*?\"<>|#^[]";
    std::u32string cleaned;
    for (const char32_t c : platform::scalars(title)) {
        const bool unsafe = platform::isControl(c) || platform::isLineBreak(c) || kUnsafe.find(c) != kUnsafe.npos;
        cleaned += unsafe ? U' ' : c;
    }
    std::string name;
    const auto text = platform::utf8(cleaned);
    std::size_t at = 0;
    while (at <= text.size()) {
        auto next = text.find(' ', at);
        if (next == std::string::npos) next = text.size();
        if (next > at) {
            if (!name.empty()) name += ' ';
            name += text.substr(at, next - at);
        }
        at = next + 1;
    }
    while (platform::startsWith(name, ".")) name.erase(0, 1);
    name = trimmed(platform::prefixCharacters(name, 80));
    if (name.empty()) name = "Goal";
    return name + ".md";
}

std::string freshId() { return "ctx-" + platform::hex(platform::randomBytes(6)); }

std::string overflowLine(const GoalNoteItem& item) {
    auto copy = item;
    copy.id = "pending";
    auto line = bullet(copy);
    replaceEvery(line, "<!-- id:pending -->", "");
    replaceEvery(line, "<!-- id:pending ", "<!-- ");
    return trimmed(line);
}

std::optional<LineRange> frontmatterRange(const std::vector<std::string>& lines) {
    if (lines.size() < 2 || trimmed(lines[0]) != "---") return std::nullopt;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (trimmed(lines[i]) == "---") return LineRange{0, i};
    }
    return std::nullopt;
}

std::optional<std::string> frontmatterValue(std::string_view text, std::string_view key) {
    const auto lines = platform::splitAtLineFeeds(text);
    const auto block = frontmatterRange(lines);
    if (!block) return std::nullopt;
    for (std::size_t i = block->first + 1; i < block->last; ++i) {
        const auto line = trimmed(lines[i]);
        if (!platform::startsWith(line, std::string(key) + ":")) continue;
        return unquoted(trimmed(std::string_view(line).substr(key.size() + 1)));
    }
    return std::nullopt;
}

std::optional<Section> sectionRange(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = trimmed(lines[i]);
        if (!platform::startsWith(line, "## ")) continue;
        if (platform::lowercased(trimmed(std::string_view(line).substr(3))) != "context") continue;
        Section section{i, i + 1, lines.size()};
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (isHeading(lines[j], 2)) {
                section.end = j;
                break;
            }
        }
        return section;
    }
    return std::nullopt;
}

bool isHeading(std::string_view line, int maxLevel) {
    const auto text = trimmed(line);
    std::size_t count = 0;
    while (count < text.size() && text[count] == '#') ++count;
    return count >= 1 && count <= static_cast<std::size_t>(maxLevel) && count < text.size() && text[count] == ' ';
}

}  // namespace GoalNotes

}  // namespace OstrelCore
