#pragma once
// Work made in Claude's web application (designs and artifacts) arrives as message attachments
// of kind "artifact" that link there. These rules decide which attachments are drawn as design
// cards, give every text such a card shows, and tell whether a message still waits on a decision
// (its design cards then step back behind it).
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BoardAttachment.h"
#include "OstrelCore/UrlHost.h"
#include "OstrelCore/WidgetState.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OstrelCore {

struct BoardItem;
struct BoardMessage;

// What anything that can become a design card offers.
struct DesignCardSource {
    std::string kind;
    std::string title;
    std::optional<std::string> url;
    std::optional<std::string> badge;
    std::optional<std::string> description;
    std::optional<std::int64_t> boards;
    std::optional<std::string> thumbnail;

    static DesignCardSource of(const BoardAttachment& attachment);
    bool operator==(const DesignCardSource&) const = default;
};

struct DesignCardData {
    std::string title;
    std::string url;
    std::optional<std::string> badge;    // decides design or artifact
    std::optional<std::string> summary;  // the description, trimmed
    std::optional<std::int64_t> boards;  // boards of a design, pages of an artifact
    std::optional<std::string> thumbnail;  // stored path, resolved by the views against the board folder

    // The badge, lower-cased, contains "design".
    bool isDesign() const;
    // "Claude Design" or "Artifact".
    std::string badgeText() const;
    // "3 boards", "1 page"; absent below one.
    std::optional<std::string> countText() const;
    // The badge text, then " · " and the count when there is one.
    std::string metaText() const;
    std::string primaryTitle(bool opened) const;
    std::optional<Url> webURL() const;

    bool operator==(const DesignCardData&) const = default;
};

namespace DesignCard {

// Claude's web application; a card links here or to one of its sub-hosts.
inline constexpr const char* webHost = "claude.ai";
inline constexpr int visibleLimit = 3;
inline constexpr const char* privateLabel = "Private";
// Shown once, after the person first copies a card's link.
std::string privateNote();

// Kind exactly "artifact", and a link that parses with the scheme https on the web host or a
// sub-host of it (scheme and host compared lower-cased).
bool isCard(const DesignCardSource& source);
bool isCard(const BoardAttachment& attachment);
std::optional<DesignCardData> data(const DesignCardSource& source);
std::optional<DesignCardData> data(const BoardAttachment& attachment);

// The cards and the other attachments, each in the given order.
template <class Source>
std::pair<std::vector<Source>, std::vector<Source>> split(const std::vector<Source>& sources) {
    std::pair<std::vector<Source>, std::vector<Source>> parts;
    for (const auto& source : sources) (isCard(source) ? parts.first : parts.second).push_back(source);
    return parts;
}

// "Opened · " and the time of day in the locale's short time style, in the given time zone.
std::string openedText(platform::TimePoint date, const std::string& locale, const std::string& timeZone);
// How many cards a collapsed group hides.
int hiddenCount(int count, bool expanded);
// "1 design", else the count and " designs".
std::string groupTitle(int count);

}  // namespace DesignCard

namespace DesignCardHierarchy {

// Whether one of the blocks holds a decision or options widget that this device draws and that
// the person has neither answered nor put off.
bool decisionPending(const std::vector<BlockItem>& blocks, const std::string& messageId,
                     const std::vector<WidgetState::TimedEntry>& thread);
// The same against another catalogue of drawable block types.
bool decisionPending(const std::vector<BlockItem>& blocks, const std::string& messageId,
                     const std::vector<WidgetState::TimedEntry>& thread, const std::map<std::string, BlockSupport>& catalog);
// The same for one message of a topic, with the topic's whole thread as the taps' source.
bool decisionPending(const BoardItem& item, const BoardMessage& message);

}  // namespace DesignCardHierarchy

}  // namespace OstrelCore
