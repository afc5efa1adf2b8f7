#pragma once
// Edits of the raw board that the action engine, batch replies and proposal promotion share.
// They change the root object read from board.json in place, never a decoded copy, so keys the
// board model does not know survive every edit. None takes a lock or touches a file: the caller
// holds the board lock around the whole read-modify-write. Malformed structure reads as absent.
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardAttachment.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/BoardQuote.h"
#include "platform/Json.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::BoardActions {

// The section that receives new topics when none is named, made when missing.
inline constexpr std::string_view requestsSectionId = "pedidos";
inline constexpr std::string_view requestsSectionTitle = "Requests";
// Stamped into the root's "updatedBy".
inline constexpr std::string_view writer = "iphone";
// Files at positions 0 to 4 of an action are taken; exactly maxFileBytes is still accepted.
inline constexpr std::size_t maxFiles = 5;
inline constexpr std::int64_t maxFileBytes = 10'485'760;
inline constexpr int schemaVersion = 4;

// How a reply keeps its quotes: folded into the text as Markdown block quotes, as structured
// quotes on the message, or structured only on boards of a schema above 3.
enum class QuoteStorage { inlineMarkdown, structured, byBoardVersion };
// The process-wide setting, structured at start; a host that wants another sets it once
// before it applies actions.
extern std::atomic<QuoteStorage> quoteStorage;

// The first topic, in board order, whose "id" is the given text; sections and items of
// another shape are passed over. Read only.
std::optional<platform::Json> findItem(const std::string& id, const platform::Json& root);

// Hands the first topic with the id to the body, which changes it in place, and writes it back
// into the root. False (and the root untouched) when there is no "sections" list or no such topic.
bool mutateItem(const std::string& id, platform::Json& root, const std::function<void(platform::Json& item)>& body);

// Adds a new topic first in its section ("pedidos" when none is named). Its owner and turn are
// "velmo" only for exactly that owner, "claude" otherwise; today, project, priority and goal are
// stored as given when present (callers clean them); chatAgent makes it an agent chat. A named
// section that does not exist, like a missing "pedidos", gets a new "pedidos" section at the top.
void insertTopic(const std::string& id, const std::string& title, const BoardMessage& message,
                 const std::optional<std::string>& sectionId, const std::optional<std::string>& today,
                 const std::optional<std::string>& project, const std::optional<std::string>& owner,
                 const std::optional<std::string>& priority, const std::optional<std::string>& goal,
                 const std::optional<std::string>& chatAgent, const std::string& now, platform::Json& root);

// Appends the message to the topic's thread (starting from the decoded messages when the raw
// thread is missing, malformed or empty), after letting `edit` change the thread, and sets the
// topic's "reply" summary and "repliedAt".
void appendMessage(const BoardMessage& message, platform::Json& to, const BoardItem& item,
                   const std::function<void(platform::Json& thread)>& edit = {});
// Appends a ready-made note to the thread and changes nothing else.
void appendQuietNote(const platform::Json& note, platform::Json& to, const BoardItem& item);

// Marks the board changed at ts by this writer and schema; sets a time zone only when the root
// has no "timezone" key at all.
void stamp(platform::Json& root, const std::string& ts);

// The time for a new message: now, or one millisecond after the latest stamp that parses when
// that is not earlier than now. An unparseable now is returned as it is.
std::string notBefore(const std::string& now, const std::vector<std::string>& stamps);

// Whether a reply on this board keeps its quotes structured (the quoteStorage setting).
bool storesStructuredQuotes(const platform::Json& root);

// The text of a reply with its quotes: each quote's text (trimmed) with every line prefixed
// "> ", its note (trimmed) when not empty, and last the typed text when not empty, all joined
// by a blank line.
std::string composeQuotes(const std::vector<BoardQuote>& quotes, const std::string& text);

// The sub-to-dos that quotes point at ("subtodo:<id>" sources): distinct, in order of first
// appearance, without empty ids.
std::vector<std::string> subtodoIds(const std::optional<std::vector<BoardQuote>>& quotes);
std::vector<std::string> subtodoIds(const std::vector<std::optional<std::string>>& srcs);

// Gives one sub-to-do of `parent` that is not done back to Claude at ts; false when the topic is
// not such a sub-to-do (nothing changes then).
bool giveSubtodoBack(platform::Json& item, const std::string& parent, const std::string& ts);
// Gives every quoted sub-to-do of `parent` back to Claude; others are left alone.
void giveSubtodosBack(const std::vector<BoardQuote>& quotes, const std::string& parent, platform::Json& root,
                      const std::string& now);

// Turns a file of an action, at its 0-based position, into an attachment; none drops it.
using AttachResolver = std::function<std::optional<BoardAttachment>(const ActionFile& file, std::size_t position)>;
struct ResolvedFiles {
    std::vector<BoardAttachment> attachments;
    std::vector<std::string> dropped;  // names of the files left out, in the action's order

    bool operator==(const ResolvedFiles&) const = default;
};
// Files past the fifth or larger than maxFileBytes are dropped; the others go through the
// resolver, or become optimistic attachments without one. A dropped file still uses its place.
ResolvedFiles resolveFiles(const std::vector<ActionFile>& files, const AttachResolver& attach);
// A "file" attachment made from the file record alone.
BoardAttachment optimisticAttachment(const ActionFile& file);

// A project id: the title folded to plain lower-case words joined by dashes (at most 24
// characters, "proyecto" when nothing is left), a dash and four hexadecimal digits of the
// seed's FNV-1a hash.
std::string slug(const std::string& title, const std::string& seed);

// The root as pretty JSON with sorted keys and plain slashes; none when it cannot be written.
std::optional<std::string> json(const platform::Json& root);

}  // namespace OstrelCore::BoardActions
