#pragma once
// One Markdown note per goal mirrors the goal's context items, so the person can read and edit
// them in a note-taking application and the edits flow back to the board. This is the note
// format and the pure logic around it: reading a note, writing or updating one, and the
// three-way merge of board, note and last sync. No file is touched here.
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

// One context item of a goal as the note side sees it. The cleaning constructor keeps every
// value on one line and free of comment markers, so no value can break a bullet.
struct GoalNoteItem {
    std::string id;    // empty while an item read from a note has no valid id
    std::string kind;  // "x", "link", "note" or "file"; kept as given
    std::optional<std::string> who;
    std::string text;
    std::optional<std::string> url;
    std::vector<std::string> readBy;

    GoalNoteItem() = default;
    GoalNoteItem(std::string id, std::string kind, std::optional<std::string> who, std::string text,
                 std::optional<std::string> url, std::vector<std::string> readBy);

    bool operator==(const GoalNoteItem&) const = default;
    // Same kind, text and address.
    bool alike(const GoalNoteItem& other) const;

    // The raw context item of a goal on the board.
    platform::Json dict() const;
    static std::optional<GoalNoteItem> fromDict(const platform::Json& raw);

    // The form the sync state records; not cleaned on reading.
    platform::Json toJson() const;
    static std::optional<GoalNoteItem> fromJson(const platform::Json& json);
};

namespace GoalNotes {

inline constexpr std::string_view folderName = "Goals";
inline constexpr std::string_view sectionTitle = "Context";
inline constexpr std::size_t maxItems = 20;
inline constexpr std::size_t maxText = 200;  // UTF-16 units of an item's text in a note
inline constexpr std::size_t maxURL = 300;   // UTF-16 units of a link's address in a note

struct Parsed {
    std::optional<std::string> goalId;
    bool hasContext = false;
    std::vector<GoalNoteItem> items;
    std::vector<std::string> extra;
    std::vector<std::string> heldIds;
    bool operator==(const Parsed&) const = default;
};

struct Merge {
    std::vector<GoalNoteItem> items;
    std::vector<GoalNoteItem> overflow;
    bool operator==(const Merge&) const = default;
};

struct Bullet {
    GoalNoteItem item;
    bool hadId = false;
};

// Lines of a note: [first, last] of the front-matter block, and the Context section.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;  // inclusive
};
struct Section {
    std::size_t heading = 0;  // the "## Context" line
    std::size_t begin = 0;    // first line after the heading
    std::size_t end = 0;      // one past the section's last line
};

using IdMaker = std::function<std::string()>;

bool validId(std::string_view text);
std::string oneLine(std::string_view text);

Parsed parse(std::string_view text);
std::optional<Bullet> parseBullet(std::string_view line);
std::string bullet(const GoalNoteItem& item);
std::string render(const std::optional<std::string>& existing, const std::string& goalId, const std::string& title,
                   const std::vector<GoalNoteItem>& items, const std::vector<std::string>& extra,
                   const std::string& date);
Merge merge(const std::optional<std::vector<GoalNoteItem>>& base, const std::vector<GoalNoteItem>& board,
            const std::vector<GoalNoteItem>& note, const IdMaker& newId);
std::string fileName(std::string_view title);
std::string freshId();
std::string overflowLine(const GoalNoteItem& item);

std::optional<LineRange> frontmatterRange(const std::vector<std::string>& lines);
std::optional<std::string> frontmatterValue(std::string_view text, std::string_view key);
std::optional<Section> sectionRange(const std::vector<std::string>& lines);
bool isHeading(std::string_view line, int maxLevel);

// Percent forms of who and readBy entries in a bullet's trailer.
std::string percentEncoded(std::string_view text);
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace GoalNotes

}  // namespace OstrelCore
