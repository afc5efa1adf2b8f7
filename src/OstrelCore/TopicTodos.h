#pragma once
// How the chat screens present a topic's to-dos: its rows and their kinds, the message each row
// came from, the list's heading and bar texts; and the to-do the person picks to write about.
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

namespace ChatUIRule {

// Joins the parts of every chat-screen text.
inline constexpr std::string_view separator = " · ";

enum class TodoKind { waiting, progress, review, done };
std::string toString(TodoKind kind);
std::optional<TodoKind> todoKindFromString(std::string_view raw);  // exactly the four raw values

// A topic or one of its sub-to-dos.
struct ItemInput {
    std::string id;
    std::string title;
    bool isDone = false;
    bool isMyTurn = false;
    std::vector<platform::TimePoint> stamps;  // the earliest dates the item
    bool isDoing = false;
    bool operator==(const ItemInput&) const = default;
};

// One message of the topic's thread; lists of them are in thread order, oldest first.
struct MessageInput {
    std::string id;
    platform::TimePoint date;
    bool operator==(const MessageInput&) const = default;
};

// One row of a topic's to-do list.
struct Todo {
    std::string id;
    std::string title;
    TodoKind kind = TodoKind::progress;
    bool yourTurn = false;
    std::optional<std::string> sourceMessageId;
    std::optional<platform::TimePoint> sourceDate;
    bool isTopic = false;  // the row stands for a topic without sub-to-dos
    bool working = false;
    bool operator==(const Todo&) const = default;
};

// The last message at or before the item's earliest stamp; the first message when there is no
// stamp or every message is later; absent without messages.
std::optional<MessageInput> source(const ItemInput& item, const std::vector<MessageInput>& messages);
// One row per sub-to-do, or one row for the topic itself when it has none.
std::vector<Todo> todos(const ItemInput& topic, const std::vector<ItemInput>& subs,
                        const std::vector<MessageInput>& messages, const std::set<std::string>& inReview);
std::vector<Todo> listed(const std::vector<Todo>& rows);
std::string heading(const std::vector<Todo>& rows);
std::string barText(const std::vector<Todo>& rows);
std::optional<std::string> counter(int done, int total);
bool isNew(bool bold, bool mark, bool approvalUnread, bool done);

}  // namespace ChatUIRule

// A sub-to-do or agent that the person picked to write about; the message quotes it.
struct TodoContext {
    static constexpr std::string_view srcPrefix = "subtodo:";
    static constexpr std::string_view agentSrcPrefix = "agent:";

    std::string id;
    std::string title;
    bool isAgent = false;
    std::optional<std::string> detail;  // an agent's detail line

    // The quote's source: "agent:" or "subtodo:" followed by the id.
    std::string src() const;
    // A sub-to-do's title; an agent's title and detail, the non-empty ones, joined.
    std::string quoteText() const;
    static std::optional<std::string> subId(const std::optional<std::string>& src);
    static std::optional<std::string> agentId(const std::optional<std::string>& src);
    // A pick always replaces the earlier one.
    static TodoContext picked(const TodoContext& context, const std::optional<TodoContext>& replacing);

    platform::Json toJson() const;
    // "id" and "title" are required; "isAgent" reads false when absent; "detail" may be absent or null.
    static std::optional<TodoContext> fromJson(const platform::Json& json);
    bool operator==(const TodoContext&) const = default;
};

}  // namespace OstrelCore
