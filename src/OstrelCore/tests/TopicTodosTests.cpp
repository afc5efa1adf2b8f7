#include "OstrelCore/TopicTodos.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using namespace ChatUIRule;
using platform::Json;
using TestSupport::at;

ItemInput item(const std::string& id, std::vector<platform::TimePoint> stamps = {}) {
    ItemInput input;
    input.id = id;
    input.title = "Title " + id;
    input.stamps = std::move(stamps);
    return input;
}

const std::vector<MessageInput> kMessages = {
    {"m1", at("2026-02-01T10:00:00Z")},
    {"m2", at("2026-02-01T11:00:00Z")},
    {"m3", at("2026-02-01T11:00:00Z")},
    {"m4", at("2026-02-01T12:00:00Z")},
};

TEST(TopicTodosTest, SourceMessage) {
    const struct {
        const char* what;
        std::vector<platform::TimePoint> stamps;
        std::vector<MessageInput> messages;
        std::optional<std::string> source;
    } cases[] = {
        {"no stamps", {}, kMessages, "m1"},
        {"before every message", {at("2026-02-01T09:00:00Z")}, kMessages, "m1"},
        {"exactly at a message, the last of equals wins", {at("2026-02-01T11:00:00Z")}, kMessages, "m3"},
        {"the earliest stamp decides", {at("2026-02-01T13:00:00Z"), at("2026-02-01T10:30:00Z")}, kMessages, "m1"},
        {"after every message", {at("2026-02-02T00:00:00Z")}, kMessages, "m4"},
        {"no messages", {at("2026-02-01T11:00:00Z")}, {}, std::nullopt},
        {"no messages, no stamps", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = source(item("s", c.stamps), c.messages);
        EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.source);
    }
}

TEST(TopicTodosTest, RowKinds) {
    const auto state = [](bool done, bool doing, bool mine, const std::string& id = "s") {
        auto input = item(id);
        input.isDone = done;
        input.isDoing = doing;
        input.isMyTurn = mine;
        return input;
    };
    const struct {
        const char* what;
        ItemInput sub;
        TodoKind kind;
        bool yourTurn;
        bool working;
    } cases[] = {
        {"done wins over review and turn", state(true, true, true, "r"), TodoKind::done, false, false},
        {"doing wins over waiting", state(false, true, true), TodoKind::progress, false, true},
        {"waiting", state(false, false, true, "r"), TodoKind::waiting, true, false},
        {"in review", state(false, false, false, "r"), TodoKind::review, false, false},
        {"open", state(false, false, false), TodoKind::progress, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = todos(item("topic"), {c.sub}, kMessages, {"r"});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].kind, c.kind);
        EXPECT_EQ(rows[0].yourTurn, c.yourTurn);
        EXPECT_EQ(rows[0].working, c.working);
        EXPECT_FALSE(rows[0].isTopic);
    }
}

TEST(TopicTodosTest, RowsOfATopic) {
    const auto alone = todos(item("topic", {at("2026-02-01T11:30:00Z")}), {}, kMessages, {});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0], (Todo{"topic", "Title topic", TodoKind::progress, false, "m3", at("2026-02-01T11:00:00Z"), true, false}));
    EXPECT_TRUE(listed(alone).empty());
    EXPECT_EQ(heading(alone), "1 open");
    auto done = item("topic");
    done.isDone = true;
    EXPECT_EQ(heading(todos(done, {}, kMessages, {})), "All done");

    const auto subs = todos(item("topic"), {item("a"), item("b")}, {}, {});
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0].id, "a");
    EXPECT_EQ(subs[1].id, "b");
    EXPECT_FALSE(subs[0].sourceMessageId || subs[0].sourceDate);
    EXPECT_EQ(listed(subs), subs);
}

TEST(TopicTodosTest, HeadingAndBarText) {
    const auto row = [](TodoKind kind) {
        Todo todo;
        todo.kind = kind;
        return todo;
    };
    const auto rows = [&](int waiting, int open, int done) {
        std::vector<Todo> list;
        for (int i = 0; i < waiting; ++i) list.push_back(row(TodoKind::waiting));
        for (int i = 0; i < open; ++i) list.push_back(row(i % 2 ? TodoKind::review : TodoKind::progress));
        for (int i = 0; i < done; ++i) list.push_back(row(TodoKind::done));
        return list;
    };
    const struct {
        std::vector<Todo> rows;
        std::string heading;
        std::string bar;
    } cases[] = {
        {rows(0, 0, 0), "No to-dos", "All done"},
        {rows(0, 0, 3), "All done", "All done"},
        {rows(1, 3, 2), "4 open · 1 needs you", "1 needs you"},
        {rows(2, 2, 0), "4 open · 2 need you", "2 need you"},
        {rows(3, 0, 0), "3 open · 3 need you", "3 need you"},
        {rows(0, 4, 1), "4 open", "4 open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(heading(c.rows), c.heading);
        EXPECT_EQ(barText(c.rows), c.bar);
    }
}

TEST(TopicTodosTest, CounterAndNewFlag) {
    EXPECT_EQ(counter(0, 0), std::nullopt);
    EXPECT_EQ(counter(1, -1), std::nullopt);
    EXPECT_EQ(counter(0, 2), "0/2");
    EXPECT_EQ(counter(3, 5), "3/5");
    EXPECT_EQ(counter(7, 5), "7/5");
    EXPECT_FALSE(isNew(true, true, true, true));
    EXPECT_FALSE(isNew(false, false, false, false));
    EXPECT_TRUE(isNew(true, false, false, false));
    EXPECT_TRUE(isNew(false, true, false, false));
    EXPECT_TRUE(isNew(false, false, true, false));
}

TEST(TopicTodosTest, KindRawValues) {
    for (const auto kind : {TodoKind::waiting, TodoKind::progress, TodoKind::review, TodoKind::done}) {
        EXPECT_EQ(todoKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(toString(TodoKind::review), "review");
    EXPECT_FALSE(todoKindFromString("Done"));
    EXPECT_FALSE(todoKindFromString(""));
}

TEST(TodoContextTest, SourceAndQuotedText) {
    const struct {
        TodoContext context;
        std::string src;
        std::string quote;
    } cases[] = {
        {TodoContext{"s1", "Fix login", false, "ignored for a sub-to-do"}, "subtodo:s1", "Fix login"},
        {TodoContext{"a1", "Builder", true, "running tests"}, "agent:a1", "Builder · running tests"},
        {TodoContext{"a1", "", true, "running tests"}, "agent:a1", "running tests"},
        {TodoContext{"a1", "Builder", true, ""}, "agent:a1", "Builder"},
        {TodoContext{"a1", "", true, std::nullopt}, "agent:a1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src + c.quote);
        EXPECT_EQ(c.context.src(), c.src);
        EXPECT_EQ(c.context.quoteText(), c.quote);
    }
}

TEST(TodoContextTest, IdsFromQuoteSources) {
    const struct {
        std::optional<std::string> src;
        std::optional<std::string> sub;
        std::optional<std::string> agent;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"subtodo:", std::nullopt, std::nullopt},
        {"agent:", std::nullopt, std::nullopt},
        {"subtodo:s-1", "s-1", std::nullopt},
        {"agent:a-1", std::nullopt, "a-1"},
        {"Subtodo:s-1", std::nullopt, std::nullopt},
        {"xsubtodo:s-1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src.value_or("(none)"));
        EXPECT_EQ(TodoContext::subId(c.src), c.sub);
        EXPECT_EQ(TodoContext::agentId(c.src), c.agent);
    }
}

TEST(TodoContextTest, PickingReplaces) {
    const TodoContext first{"s1", "One", false, std::nullopt};
    const TodoContext second{"a2", "Two", true, "detail"};
    EXPECT_EQ(TodoContext::picked(second, first), second);
    EXPECT_EQ(TodoContext::picked(first, std::nullopt), first);
}

TEST(TodoContextTest, JsonForm) {
    const auto minimal = TodoContext::fromJson(Json::parse(R"({"id": "s1", "title": "One"})"));
    ASSERT_TRUE(minimal);
    EXPECT_EQ(*minimal, (TodoContext{"s1", "One", false, std::nullopt}));
    EXPECT_EQ(minimal->toJson(), Json::parse(R"({"id": "s1", "title": "One", "isAgent": false})"));

    const TodoContext agent{"a1", "Builder", true, "tests"};
    EXPECT_EQ(TodoContext::fromJson(agent.toJson()), agent);
    EXPECT_EQ(TodoContext::fromJson(Json::parse(R"({"id": "s1", "title": "One", "detail": null})")),
              (TodoContext{"s1", "One", false, std::nullopt}));
    for (const char* bad : {R"({"title": "One"})", R"({"id": "s1"})", R"({"id": 1, "title": "One"})",
                            R"({"id": "s1", "title": "One", "isAgent": "yes"})", R"(["s1"])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TodoContext::fromJson(Json::parse(bad)));
    }
}

}  // namespace
}  // namespace OstrelCore
