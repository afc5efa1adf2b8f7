#include "OstrelCore/ItemActions.h"

#include "OstrelCore/CopyBoxes.h"
#include "OstrelCore/InlineMarkdown.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <mutex>
#include <unordered_map>

namespace OstrelCore {
namespace {

// A text with more entries than this in the item cache empties it before it is stored.
constexpr std::size_t kCacheLimit = 2000;
constexpr std::size_t kTitleLimit = 60;

struct ItemCache {
    std::mutex lock;
    std::unordered_map<std::string, std::vector<ListItem>> lists;
};

ItemCache& itemCache() {
    static ItemCache cache;
    return cache;
}

const platform::Pattern& numberMarker() {
    static const platform::Pattern pattern(R"(^\d{1,2}[.)]\s+)");
    return pattern;
}

const platform::Pattern& topicLinkPattern() {
    static const platform::Pattern pattern(ItemActions::topicLink);
    return pattern;
}

std::vector<ListItem> parse(std::string_view text) {
    std::vector<ListItem> found;
    for (const auto& line : CopyBoxes::linesOutside(text)) {
        const auto kind = ItemActions::classify(platform::trimHorizontalWhitespace(line));
        std::string marker;
        std::string raw;
        bool numbered = false;
        if (const auto* bullet = std::get_if<ItemActions::Bullet>(&kind)) {
            marker = "\u2022";
            raw = bullet->text;
        } else if (const auto* number = std::get_if<ItemActions::Num>(&kind)) {
            marker = number->marker;
            raw = number->text;
            numbered = true;
        } else {
            continue;
        }
        const std::string shown = ItemActions::plain(raw);
        found.push_back(ListItem::make(found.size(), std::move(marker), numbered, ItemActions::level(line),
                                       std::move(raw), shown));
    }
    return found;
}

// The part of a text between two UTF-16 offsets.
std::string utf16Slice(const std::string& text, std::int64_t location, std::int64_t length) {
    const auto whole = icu::UnicodeString::fromUTF8(text);
    std::string slice;
    whole.tempSubString(static_cast<int32_t>(location), static_cast<int32_t>(length)).toUTF8String(slice);
    return slice;
}

std::vector<std::string> splitAtLineBreaks(std::string_view text) {
    std::vector<std::string> lines;
    std::u32string line;
    for (char32_t c : platform::scalars(text)) {
        if (platform::isLineBreak(c) || c == U'\u2028' || c == U'\u2029') {
            lines.push_back(platform::utf8(line));
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(platform::utf8(line));
    return lines;
}

}  // namespace

std::string toString(ItemMark mark) {
    switch (mark) {
        case ItemMark::done: return "done";
        case ItemMark::today: return "today";
        case ItemMark::hold: return "hold";
        case ItemMark::sub: return "sub";
    }
    return "done";
}

std::optional<ItemMark> itemMarkFrom(std::string_view raw) {
    for (auto mark : allItemMarks) {
        if (toString(mark) == raw) return mark;
    }
    return std::nullopt;
}

std::string label(ItemMark mark) {
    switch (mark) {
        case ItemMark::done: return "Done";
        case ItemMark::today: return "Today";
        case ItemMark::hold: return "Hold";
        case ItemMark::sub: return "Sub-to-do";
    }
    return "Done";
}

std::string answer(ItemMark mark) {
    switch (mark) {
        case ItemMark::done: return "Done";
        case ItemMark::today: return "\u2192 Today";
        case ItemMark::hold: return "On hold";
        case ItemMark::sub: return "\u2192 Sub-to-do";
    }
    return "Done";
}

std::string symbol(ItemMark mark) {
    switch (mark) {
        case ItemMark::done: return "checkmark";
        case ItemMark::today: return "sun.max";
        case ItemMark::hold: return "clock";
        case ItemMark::sub: return "list.bullet.indent";
    }
    return "checkmark";
}

ListItem ListItem::make(std::size_t index, std::string marker, bool numbered, int level, std::string raw,
                        std::string plain) {
    std::string matching = ItemActions::key(raw);
    return ListItem{index, std::move(marker), numbered, level, std::move(raw), std::move(plain), std::move(matching)};
}

namespace ItemActions {

LineKind classify(std::string_view line) {
    if (line.starts_with(">")) return Quote{platform::trimHorizontalWhitespace(line.substr(1))};
    for (std::string_view marker : {"- ", "\u2022 ", "* "}) {
        if (line.starts_with(marker)) return Bullet{std::string(line.substr(marker.size()))};
    }
    if (const auto match = numberMarker().firstMatch(line)) {
        return Num{platform::trimHorizontalWhitespace(match->through), std::string(line.substr(match->through.size()))};
    }
    return Other{};
}

int level(std::string_view line) {
    int spaces = 0;
    for (char c : line) {
        if (c == ' ') {
            spaces += 1;
        } else if (c == '\t') {
            spaces += 4;
        } else {
            break;
        }
    }
    if (spaces <= 1) return 0;
    if (spaces == 2) return 1;
    return std::min(spaces / 3, 3);
}

std::vector<ListItem> items(std::string_view text) {
    auto& cache = itemCache();
    const std::string whole(text);
    {
        std::lock_guard guard(cache.lock);
        const auto found = cache.lists.find(whole);
        if (found != cache.lists.end()) return found->second;
    }
    // Parsed outside the lock: two threads may parse one text at once and store equal lists.
    auto parsed = parse(text);
    std::lock_guard guard(cache.lock);
    if (cache.lists.size() > kCacheLimit) cache.lists.clear();
    cache.lists.insert_or_assign(whole, parsed);
    return parsed;
}

std::size_t cachedTextCount() {
    auto& cache = itemCache();
    std::lock_guard guard(cache.lock);
    return cache.lists.size();
}

std::string plain(std::string_view text) {
    const auto& links = topicLinkPattern();
    std::string replaced;
    std::string rest(text);
    while (const auto match = links.firstMatch(rest)) {
        const auto groups = links.firstGroups(rest);
        std::string label = groups && groups->size() > 2 && (*groups)[2]
                                ? platform::trimHorizontalWhitespace(*(*groups)[2])
                                : std::string();
        if (label.empty() && groups && groups->size() > 1 && (*groups)[1]) label = *(*groups)[1];
        replaced += match->before + label;
        rest.erase(0, match->through.size());
    }
    replaced += rest;
    return platform::trimWhitespaceAndNewlines(InlineMarkdown::plainText(replaced));
}

std::string key(std::string_view text) {
    std::u32string kept;
    for (char32_t c : platform::scalars(text)) {
        if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) kept += c;
    }
    return platform::lowercased(platform::utf8(kept));
}

std::optional<ItemMark> markForAnswer(std::string_view answerText) {
    std::string normal = platform::lowercased(platform::trimWhitespaceAndNewlines(answerText));
    if (normal.ends_with(".")) normal.pop_back();
    struct Answer {
        std::string_view text;
        ItemMark mark;
    };
    static constexpr Answer answers[] = {
        {"done", ItemMark::done},
        {"\u2713 done", ItemMark::done},
        {"\u2192 today", ItemMark::today},
        {"-> today", ItemMark::today},
        {"today", ItemMark::today},
        {"on hold", ItemMark::hold},
        {"hold", ItemMark::hold},
        {"\u2192 sub-to-do", ItemMark::sub},
        {"-> sub-to-do", ItemMark::sub},
        {"sub-to-do", ItemMark::sub},
    };
    for (const auto& candidate : answers) {
        if (candidate.text == normal) return candidate.mark;
    }
    return std::nullopt;
}

BoardQuote quote(const ListItem& item, const BoardMessage& message, const std::optional<std::string>& shown,
                 const std::optional<std::string>& note) {
    BoardQuote result;
    result.of = message.id;
    result.text = shown ? *shown : item.plain;
    if (!item.raw.empty()) {
        const auto at = message.text.find(item.raw);
        if (at != std::string::npos) {
            result.range = std::vector<std::int64_t>{
                static_cast<std::int64_t>(platform::utf16Count(std::string_view(message.text).substr(0, at))),
                static_cast<std::int64_t>(platform::utf16Count(item.raw))};
        }
    }
    if (note) {
        std::string trimmed = platform::trimWhitespaceAndNewlines(*note);
        if (!trimmed.empty()) result.note = std::move(trimmed);
    }
    return result;
}

std::optional<ListItem> itemFor(const BoardQuote& quote, const BoardMessage& message,
                                const std::vector<ListItem>& items) {
    if (quote.range && quote.range->size() == 2) {
        const std::int64_t location = (*quote.range)[0];
        const std::int64_t length = (*quote.range)[1];
        const auto total = static_cast<std::int64_t>(platform::utf16Count(message.text));
        if (location >= 0 && length >= 1 && length <= total && location <= total - length) {
            const std::string wanted = key(utf16Slice(message.text, location, length));
            for (const auto& item : items) {
                if (item.key == wanted) return item;
            }
        }
    }
    const std::string wanted = key(quote.text);
    if (wanted.empty()) return std::nullopt;
    for (const auto& item : items) {
        if (key(item.plain) == wanted || item.key == wanted) return item;
    }
    return std::nullopt;
}

std::map<std::string, std::map<std::string, ItemMark>> marks(const std::vector<BoardMessage>& thread) {
    std::unordered_map<std::string, const BoardMessage*> remembered;
    std::unordered_map<std::string, std::vector<ListItem>> itemsById;
    std::map<std::string, std::map<std::string, ItemMark>> result;
    for (const auto& message : thread) {
        if (message.from != "velmo") {
            remembered[message.id] = &message;
            continue;
        }
        for (const auto& quoted : message.quotes) {
            if (!quoted.of) continue;
            const auto source = remembered.find(*quoted.of);
            if (source == remembered.end()) continue;
            std::string reply = quoted.note ? platform::trimWhitespaceAndNewlines(*quoted.note) : std::string();
            if (reply.empty() && message.quotes.size() == 1) reply = message.text;
            const auto mark = markForAnswer(reply);
            if (!mark) continue;
            auto known = itemsById.find(*quoted.of);
            if (known == itemsById.end()) known = itemsById.emplace(*quoted.of, items(source->second->text)).first;
            const auto item = itemFor(quoted, *source->second, known->second);
            if (!item) continue;
            result[*quoted.of][item->key] = *mark;
        }
    }
    return result;
}

TodayTopicText todayTopic(const ListItem& item, const std::string& topicId, std::size_t count) {
    std::string body = item.raw + "\n\nFrom [[topic:" + topicId + "]]";
    if (count >= 2) body += " \u00B7 item " + std::to_string(item.index + 1) + " of " + std::to_string(count);
    return {title(item.plain), std::move(body)};
}

std::string title(std::string_view text) {
    std::string line(text);
    for (const auto& candidate : splitAtLineBreaks(text)) {
        if (!platform::trimHorizontalWhitespace(candidate).empty()) {
            line = candidate;
            break;
        }
    }
    line = platform::trimWhitespaceAndNewlines(line);
    if (platform::characterCount(line) <= kTitleLimit) return line;
    std::string cut = platform::prefixCharacters(line, kTitleLimit);
    if (const auto space = cut.rfind(' '); space != std::string::npos) cut.erase(space);
    return platform::trimWhitespaceAndNewlines(cut) + "\u2026";
}

}  // namespace ItemActions

}  // namespace OstrelCore
