#pragma once
// Typed text is cleaned of invisible and direction-changing characters before it becomes a
// title or a message; titles are shortened to one line without losing a trailing "-p" that
// hands the topic to Claude -P; topics are renamed in the raw board; and a topic's thread
// opens at the first reply the reader has not seen.
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/RuleResult.h"
#include "platform/Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

namespace TextClean {

struct Split {
    std::string title;
    std::optional<std::string> body;
    bool operator==(const Split&) const = default;
};

// Drops invisible and direction controls and marks stacked on ASCII letters and digits.
std::string clean(std::string_view text);
// The first non-blank line on one line, at most `limit` characters (cut at a space, with "…"),
// with " -p" added when the text carries the marker and the title does not.
std::string shortTitle(std::string_view text, std::size_t limit);
// The cleaned, trimmed text as a title, and as a body when it is more than the title.
Split split(std::string_view text, std::size_t limit);
// Whether the first or last non-blank line outside code ends with a dash-p marker.
bool keepsPMarker(std::string_view text);

}  // namespace TextClean

namespace TopicRename {

inline constexpr std::size_t maxLength = 80;
using Result = RuleResult;

// The cleaned title on one line, at most 80 characters, or none when nothing is left.
std::optional<std::string> clean(std::string_view title);
// The first line without bold markers, trimmed.
std::string shownTitle(std::string_view text);
// The text with its first line replaced; a text of one line becomes the title alone.
std::string renamedText(std::string_view text, std::string_view title);
// Renames one raw topic, marking it "titled".
Result set(platform::Json& item, std::string_view title);
Result rename(platform::Json& root, const std::string& id, std::string_view title);

}  // namespace TopicRename

// Where a topic's thread opens: at an unread message, or at its end.
struct TopicLanding {
    enum class Kind { unread, bottom };
    Kind kind = Kind::bottom;
    std::string id;  // for unread

    static TopicLanding unread(std::string id) { return {Kind::unread, std::move(id)}; }
    static TopicLanding bottom() { return {}; }
    std::optional<std::string> unreadId() const {
        return kind == Kind::unread ? std::optional<std::string>(id) : std::nullopt;
    }
    // The first message from someone other than the two people, after what the reader saw and
    // after the owner last wrote.
    static TopicLanding landing(const std::vector<BoardMessage>& thread, const std::optional<std::string>& readMark);

    bool operator==(const TopicLanding&) const = default;
};

}  // namespace OstrelCore
