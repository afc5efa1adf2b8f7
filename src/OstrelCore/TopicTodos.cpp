#include "OstrelCore/TopicTodos.h"

#include <algorithm>

namespace OstrelCore {

namespace ChatUIRule {
namespace {

struct Counts {
    int open = 0;
    int waiting = 0;
};

Counts countsOf(const std::vector<Todo>& rows) {
    Counts counts;
    for (const auto& row : rows) {
        if (row.kind == TodoKind::done) continue;
        ++counts.open;
        if (row.kind == TodoKind::waiting) ++counts.waiting;
    }
    return counts;
}

std::string needYou(int count) { return std::to_string(count) + (count == 1 ? " needs you" : " need you"); }

}  // namespace

std::string toString(TodoKind kind) {
    switch (kind) {
        case TodoKind::waiting: return "waiting";
        case TodoKind::progress: return "progress";
        case TodoKind::review: return "review";
        case TodoKind::done: return "done";
    }
    return "progress";
}

std::optional<TodoKind> todoKindFromString(std::string_view raw) {
    for (const auto kind : {TodoKind::waiting, TodoKind::progress, TodoKind::review, TodoKind::done}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::optional<MessageInput> source(const ItemInput& item, const std::vector<MessageInput>& messages) {
    if (messages.empty()) return std::nullopt;
    if (item.stamps.empty()) return messages.front();
    const auto earliest = *std::min_element(item.stamps.begin(), item.stamps.end());
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->date <= earliest) return *message;
    }
    return messages.front();
}

std::vector<Todo> todos(const ItemInput& topic, const std::vector<ItemInput>& subs,
                        const std::vector<MessageInput>& messages, const std::set<std::string>& inReview) {
    const auto row = [&](const ItemInput& item, bool isTopic) {
        Todo todo;
        todo.id = item.id;
        todo.title = item.title;
        todo.isTopic = isTopic;
        if (const auto from = source(item, messages)) {
            todo.sourceMessageId = from->id;
            todo.sourceDate = from->date;
        }
        if (item.isDone) {
            todo.kind = TodoKind::done;
        } else if (item.isDoing) {
            todo.kind = TodoKind::progress;
            todo.working = true;
        } else if (item.isMyTurn) {
            todo.kind = TodoKind::waiting;
            todo.yourTurn = true;
        } else if (inReview.count(item.id)) {
            todo.kind = TodoKind::review;
        } else {
            todo.kind = TodoKind::progress;
        }
        return todo;
    };
    if (subs.empty()) return {row(topic, true)};
    std::vector<Todo> rows;
    for (const auto& sub : subs) rows.push_back(row(sub, false));
    return rows;
}

std::vector<Todo> listed(const std::vector<Todo>& rows) {
    std::vector<Todo> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), [](const Todo& row) { return !row.isTopic; });
    return kept;
}

std::string heading(const std::vector<Todo>& rows) {
    const auto counts = countsOf(rows);
    if (counts.open == 0) return rows.empty() ? "No to-dos" : "All done";
    const std::string open = std::to_string(counts.open) + " open";
    if (counts.waiting > 0) return open + std::string(separator) + needYou(counts.waiting);
    return open;
}

std::string barText(const std::vector<Todo>& rows) {
    const auto counts = countsOf(rows);
    if (counts.open == 0) return "All done";
    if (counts.waiting > 0) return needYou(counts.waiting);
    return std::to_string(counts.open) + " open";
}

std::optional<std::string> counter(int done, int total) {
    if (total < 1) return std::nullopt;
    return std::to_string(done) + "/" + std::to_string(total);
}

bool isNew(bool bold, bool mark, bool approvalUnread, bool done) { return !done && (bold || mark || approvalUnread); }

}  // namespace ChatUIRule

namespace {

std::optional<std::string> idAfter(const std::optional<std::string>& src, std::string_view prefix) {
    if (!src || src->size() <= prefix.size() || src->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return src->substr(prefix.size());
}

}  // namespace

std::string TodoContext::src() const { return std::string(isAgent ? agentSrcPrefix : srcPrefix) + id; }

std::string TodoContext::quoteText() const {
    if (!isAgent) return title;
    std::string text = title;
    if (detail && !detail->empty()) text += (text.empty() ? "" : std::string(ChatUIRule::separator)) + *detail;
    return text;
}

std::optional<std::string> TodoContext::subId(const std::optional<std::string>& src) { return idAfter(src, srcPrefix); }

std::optional<std::string> TodoContext::agentId(const std::optional<std::string>& src) {
    return idAfter(src, agentSrcPrefix);
}

TodoContext TodoContext::picked(const TodoContext& context, const std::optional<TodoContext>&) { return context; }

platform::Json TodoContext::toJson() const {
    platform::Json json = {{"id", id}, {"title", title}, {"isAgent", isAgent}};
    if (detail) json["detail"] = *detail;
    return json;
}

std::optional<TodoContext> TodoContext::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto title = json.find("title");
    if (id == json.end() || !id->is_string() || title == json.end() || !title->is_string()) return std::nullopt;
    TodoContext context;
    context.id = id->get<std::string>();
    context.title = title->get<std::string>();
    if (const auto agent = json.find("isAgent"); agent != json.end() && !agent->is_null()) {
        if (!agent->is_boolean()) return std::nullopt;
        context.isAgent = agent->get<bool>();
    }
    if (const auto detail = json.find("detail"); detail != json.end() && !detail->is_null()) {
        if (!detail->is_string()) return std::nullopt;
        context.detail = detail->get<std::string>();
    }
    return context;
}

}  // namespace OstrelCore
