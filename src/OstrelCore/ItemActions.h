#pragma once
// List items of a message and the marks the person sets on them. The person acts on one bullet
// or numbered line of Claude's message by replying with a quote of that line and a short fixed
// answer ("Done", "→ Today", "On hold", "→ Sub-to-do"); these rules cut a text into items, find
// an item again from a quote, and read a thread into the marks of every message's items.
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/BoardQuote.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace OstrelCore {

enum class ItemMark { done, today, hold, sub };

std::string toString(ItemMark mark);  // the raw value: "done", "today", "hold", "sub"
std::optional<ItemMark> itemMarkFrom(std::string_view raw);
std::string label(ItemMark mark);   // "Done", "Today", "Hold", "Sub-to-do"
std::string answer(ItemMark mark);  // the text a reply carries: "Done", "→ Today", "On hold", "→ Sub-to-do"
std::string symbol(ItemMark mark);  // the name of the image that stands for the mark
inline constexpr ItemMark allItemMarks[] = {ItemMark::done, ItemMark::today, ItemMark::hold, ItemMark::sub};

struct ListItem {
    std::size_t index = 0;  // among all items of its text, from 0
    std::string marker;     // "•" for every bullet, "1." or "12)" as written for a numbered item
    bool numbered = false;
    int level = 0;          // indentation level 0 to 3
    std::string raw;        // the item as written after its marker
    std::string plain;      // the text shown
    std::string key;        // what matches the item again later

    // Computes the key from raw.
    static ListItem make(std::size_t index, std::string marker, bool numbered, int level, std::string raw,
                         std::string plain);
    bool operator==(const ListItem&) const = default;
};

namespace ItemActions {

struct Quote {
    std::string text;  // after ">", trimmed of spaces and tabs
    bool operator==(const Quote&) const = default;
};
struct Bullet {
    std::string text;  // after the marker and its one space, not trimmed
    bool operator==(const Bullet&) const = default;
};
struct Num {
    std::string marker;
    std::string text;
    bool operator==(const Num&) const = default;
};
struct Other {
    bool operator==(const Other&) const = default;
};
using LineKind = std::variant<Quote, Bullet, Num, Other>;

// A topic link in message text: "[[topic:<id>]]" or "[[topic:<id>|<label>]]".
inline constexpr const char* topicLink = R"(\[\[topic:([A-Za-z0-9._-]+)(?:\|([^\]]*))?\]\])";

// What a line is; callers trim it first.
LineKind classify(std::string_view line);
// The indentation level of a line as written (a tab counts four spaces).
int level(std::string_view line);
// The items of a text, from a cache shared by every thread.
std::vector<ListItem> items(std::string_view text);
// How many texts the item cache holds; it never exceeds 2001.
std::size_t cachedTextCount();
// The text for display: topic links as their labels, Markdown marks removed, trimmed.
std::string plain(std::string_view text);
// The text's letters, marks and digits, lower-cased.
std::string key(std::string_view text);
std::optional<ItemMark> markForAnswer(std::string_view answer);

// The quote of a picked item. shown replaces the item's text; an empty note is left out.
BoardQuote quote(const ListItem& item, const BoardMessage& message, const std::optional<std::string>& shown,
                 const std::optional<std::string>& note);
// The item that a quote points at: by its range when that still fits, else by its text.
std::optional<ListItem> itemFor(const BoardQuote& quote, const BoardMessage& message,
                                const std::vector<ListItem>& items);
// Message id → item key → the person's last answer about that item.
std::map<std::string, std::map<std::string, ItemMark>> marks(const std::vector<BoardMessage>& thread);

struct TodayTopicText {
    std::string title;
    std::string body;
    bool operator==(const TodayTopicText&) const = default;
};
// The title and body of a new topic made from an item sent to Today.
TodayTopicText todayTopic(const ListItem& item, const std::string& topicId, std::size_t count);
// The first line of the text, cut back to its last space within 60 characters with "…".
std::string title(std::string_view text);

}  // namespace ItemActions

}  // namespace OstrelCore
