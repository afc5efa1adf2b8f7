#include "OstrelCore/BoardActions.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
namespace BA = BoardActions;

Json section(const std::string& id, std::vector<Json> items) {
    return Json{{"id", id}, {"title", id}, {"items", items}};
}

Json message(const std::string& id, const std::string& at) {
    return Json{{"id", id}, {"from", "claude"}, {"text", "said " + id}, {"at", at}};
}

BoardMessage velmoSays(const std::string& id, const std::string& text, std::optional<std::string> at) {
    return BoardMessage::create(id, "velmo", text, std::move(at), {}, false, {}, std::nullopt, std::nullopt);
}

TEST(BoardActionsFindTest, OnlyTheFirstTopicWithTheIdIsFoundAndChanged) {
    Json root = {{"sections", {Json("odd"), section("a", {Json{{"id", 5}}, Json{{"id", "x"}, {"n", 1}}}),
                               section("b", {Json{{"id", "x"}, {"n", 2}}})}},
                 {"keep", true}};
    EXPECT_EQ(BA::findItem("x", root)->at("n"), 1);
    EXPECT_FALSE(BA::findItem("5", root));
    EXPECT_TRUE(BA::mutateItem("x", root, [](Json& item) { item["n"] = 9; }));
    EXPECT_EQ(root["sections"][1]["items"][1]["n"], 9);
    EXPECT_EQ(root["sections"][2]["items"][0]["n"], 2);
    EXPECT_EQ(root["sections"][0], "odd");
    EXPECT_EQ(root["keep"], true);

    bool called = false;
    Json bare = {{"other", 1}};
    EXPECT_FALSE(BA::mutateItem("x", bare, [&](Json&) { called = true; }));
    EXPECT_FALSE(BA::mutateItem("missing", root, [&](Json&) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(bare, (Json{{"other", 1}}));
}

TEST(BoardActionsInsertTest, TheNewTopicComesFirstInItsSection) {
    const auto msg = velmoSays("v-1abc", "first words", "2026-01-01T00:00:00.000Z");
    const std::string now = "2026-01-01T00:00:00.000Z";
    const struct {
        const char* what;
        Json sections;
        std::optional<std::string> sectionId;
        std::size_t sectionIndex;  // where the topic lands, at item 0
        std::size_t sectionCount;
    } cases[] = {
        {"no pedidos yet", Json::array({section("s", {})}), std::nullopt, 0, 2},
        {"existing pedidos", Json::array({section("s", {}), section("pedidos", {Json{{"id", "old"}}})}), std::nullopt, 1, 2},
        {"named section", Json::array({section("s", {Json{{"id", "old"}}}), section("pedidos", {})}), "s", 0, 2},
        {"named section that is missing", Json::array({section("pedidos", {})}), "gone", 0, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Json root = {{"sections", each.sections}, {"unknown", "kept"}};
        BA::insertTopic("v-1abc", "Title", msg, each.sectionId, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, now, root);
        ASSERT_EQ(root["sections"].size(), each.sectionCount);
        const Json& items = root["sections"][each.sectionIndex]["items"];
        EXPECT_EQ(items[0]["id"], "v-1abc");
        EXPECT_EQ(root["unknown"], "kept");
        if (each.sectionIndex == 0 && !each.sectionId) {
            EXPECT_EQ(root["sections"][0]["id"], "pedidos");
            EXPECT_EQ(root["sections"][0]["title"], "Requests");
            EXPECT_EQ(items.size(), 1u);
        }
    }
}

TEST(BoardActionsInsertTest, TopicFieldsOwnerAndAgentChat) {
    const auto msg = velmoSays("v-1abc", "first words", "2026-01-01T00:00:00.000Z");
    for (const auto& [owner, want] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {"velmo", "velmo"}, {"claude", "claude"}, {"Velmo", "claude"}, {std::nullopt, "claude"}}) {
        Json root = Json::object();
        BA::insertTopic("t", "Title", msg, std::nullopt, "2026-01-02", "P", owner, "alta", "r/s", std::nullopt,
                        "NOW", root);
        const Json& topic = root["sections"][0]["items"][0];
        EXPECT_EQ(topic["owner"], want);
        EXPECT_EQ(topic["turn"], want);
        EXPECT_EQ(topic["text"], "Title");
        EXPECT_EQ(topic["status"], "open");
        EXPECT_EQ(topic["createdBy"], "velmo");
        EXPECT_EQ(topic["turnAt"], "NOW");
        EXPECT_EQ(topic["repliedAt"], "NOW");
        EXPECT_EQ(topic["updatedAt"], "NOW");
        EXPECT_EQ(topic["reply"], "first words");
        EXPECT_EQ(topic["thread"], Json::array({msg.toJson()}));
        EXPECT_EQ(topic["today"], "2026-01-02");
        EXPECT_EQ(topic["project"], "P");
        EXPECT_EQ(topic["priority"], "alta");
        EXPECT_EQ(topic["goal"], "r/s");
        EXPECT_FALSE(topic.contains("kind"));
    }
    Json root = Json::object();
    BA::insertTopic("agent-chat-a", "Chat", msg, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, "a", "NOW", root);
    const Json& chat = root["sections"][0]["items"][0];
    EXPECT_EQ(chat["kind"], "agent-chat");
    EXPECT_EQ(chat["agentId"], "a");
    EXPECT_FALSE(chat.contains("today"));
}

TEST(BoardActionsInsertTest, ItemsThatDoNotReadStayBesideTheNewTopic) {
    const auto msg = velmoSays("v-1", "x", "T");
    Json root = {{"sections", {section("pedidos", {Json{{"id", "old"}}, Json("stray")})}}};
    BA::insertTopic("new", "N", msg, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, "T", root);
    const Json& items = root["sections"][0]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["id"], "new");
    EXPECT_EQ(items[2], "stray");
}

TEST(BoardActionsThreadTest, AppendStartsFromTheDecodedThreadWhenTheRawOneIsMissing) {
    const Json stored = {{"id", "t"}, {"text", "T"}, {"thread", {message("c1", "2026-01-01T00:00:00.000Z"), message("c2", "2026-01-01T00:01:00.000Z")}}};
    const BoardItem item = *BoardItem::fromJson(stored);
    ASSERT_EQ(item.thread.size(), 2u);
    Json raw = {{"id", "t"}, {"text", "T"}, {"extra", 1}};
    std::size_t seen = 0;
    BA::appendMessage(velmoSays("v-9", "ok", "2026-01-01T00:02:00.000Z"), raw, item,
                      [&](Json& thread) { seen = thread.size(); });
    EXPECT_EQ(seen, 2u);
    ASSERT_EQ(raw["thread"].size(), 3u);
    EXPECT_EQ(raw["thread"][2]["id"], "v-9");
    EXPECT_EQ(raw["reply"], "ok");
    EXPECT_EQ(raw["repliedAt"], "2026-01-01T00:02:00.000Z");
    EXPECT_EQ(raw["extra"], 1);

    BA::appendMessage(velmoSays("v-10", "no time", std::nullopt), raw, item);
    EXPECT_FALSE(raw.contains("repliedAt"));
    EXPECT_EQ(raw["thread"].size(), 4u);
}

TEST(BoardActionsThreadTest, AStoredElementThatDoesNotReadIsKeptInPlace) {
    Json raw = {{"id", "t"}, {"text", "T"}, {"thread", {message("c1", "A"), Json("from a newer writer"), message("c2", "B")}}};
    const BoardItem item = *BoardItem::fromJson(raw);
    BA::appendMessage(velmoSays("v-1", "ok", "C"), raw, item);
    ASSERT_EQ(raw["thread"].size(), 4u);
    EXPECT_EQ(raw["thread"][1], "from a newer writer");
    EXPECT_EQ(raw["thread"][3]["id"], "v-1");
}

TEST(BoardActionsThreadTest, AQuietNoteChangesNothingButTheThread) {
    Json raw = {{"id", "t"}, {"thread", {message("c1", "A")}}, {"reply", "before"}, {"turn", "velmo"}, {"repliedAt", "A"}};
    const BoardItem item = *BoardItem::fromJson(raw);
    const Json note = {{"id", "q1"}, {"from", "quellit"}, {"text", "noted"}, {"quiet", true}};
    BA::appendQuietNote(note, raw, item);
    EXPECT_EQ(raw["thread"].back(), note);
    EXPECT_EQ(raw["reply"], "before");
    EXPECT_EQ(raw["turn"], "velmo");
    EXPECT_EQ(raw["repliedAt"], "A");
}

TEST(BoardActionsStampTest, StampsTheRootAndSetsATimeZoneOnlyWhenTheKeyIsMissing) {
    Json root = {{"sections", Json::array()}, {"schemaVersion", 2}};
    BA::stamp(root, "TS");
    EXPECT_EQ(root["updatedAt"], "TS");
    EXPECT_EQ(root["updatedBy"], "iphone");
    EXPECT_EQ(root["schemaVersion"], 4);
    ASSERT_TRUE(root["timezone"].is_string());
    EXPECT_FALSE(root["timezone"].get<std::string>().empty());

    Json nullZone = {{"timezone", nullptr}};
    BA::stamp(nullZone, "TS");
    EXPECT_TRUE(nullZone["timezone"].is_null());
    Json kept = {{"timezone", "Europe/Madrid"}};
    BA::stamp(kept, "TS");
    EXPECT_EQ(kept["timezone"], "Europe/Madrid");
}

TEST(BoardActionsStampTest, NotBefore) {
    const std::string now = "2026-01-31T09:05:00.123Z";
    const struct {
        const char* what;
        std::string now;
        std::vector<std::string> stamps;
        std::string want;
    } cases[] = {
        {"no stamps", now, {}, now},
        {"a stamp equal to now", now, {now}, "2026-01-31T09:05:00.124Z"},
        {"the clock is behind a plain stamp", now, {"2026-01-31T09:06:00Z", "garbage"}, "2026-01-31T09:06:00.001Z"},
        {"latest one second earlier", now, {"2026-01-31T09:04:59.123Z", "2026-01-30T00:00:00.000Z"}, now},
        {"unparseable now", "later", {now}, "later"},
        {"now in the plain form stays as it is", "2026-01-31T09:05:01Z", {now}, "2026-01-31T09:05:01Z"},
        {"only unparseable stamps", now, {"x", ""}, now},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BA::notBefore(each.now, each.stamps), each.want) << each.what;
    }
}

TEST(BoardActionsQuotesTest, QuoteStorageFollowsTheSettingAndTheBoardVersion) {
    const auto saved = BA::quoteStorage.load();
    EXPECT_EQ(saved, BA::QuoteStorage::structured);
    const struct {
        BA::QuoteStorage mode;
        Json root;
        bool structured;
    } cases[] = {
        {BA::QuoteStorage::structured, Json::object(), true},
        {BA::QuoteStorage::inlineMarkdown, Json{{"schemaVersion", 9}}, false},
        {BA::QuoteStorage::byBoardVersion, Json{{"schemaVersion", 4}}, true},
        {BA::QuoteStorage::byBoardVersion, Json{{"schemaVersion", 3}}, false},
        {BA::QuoteStorage::byBoardVersion, Json{{"schemaVersion", 3.9}}, false},
        {BA::QuoteStorage::byBoardVersion, Json{{"schemaVersion", "4"}}, false},
        {BA::QuoteStorage::byBoardVersion, Json::object(), false},
    };
    for (const auto& each : cases) {
        BA::quoteStorage = each.mode;
        EXPECT_EQ(BA::storesStructuredQuotes(each.root), each.structured) << each.root.dump();
    }
    BA::quoteStorage = saved;
}

BoardQuote quote(std::string text, std::optional<std::string> note = {}, std::optional<std::string> src = {}) {
    return BoardQuote{std::nullopt, std::move(text), std::nullopt, std::move(note), std::move(src)};
}

TEST(BoardActionsQuotesTest, ComposeQuotes) {
    const struct {
        const char* what;
        std::vector<BoardQuote> quotes;
        std::string text;
        std::string want;
    } cases[] = {
        {"nothing", {}, "", ""},
        {"text alone stays untrimmed", {}, " ok ", " ok "},
        {"lines, note and text", {quote("a\nb", "why")}, "ok", "> a\n> b\n\nwhy\n\nok"},
        {"blank note and empty line", {quote("\n a\n\nb \n", "  ")}, "", "> a\n> \n> b"},
        {"white-space quote", {quote(" \n ")}, "", "> "},
        {"two quotes", {quote("x"), quote("y", "n")}, "", "> x\n\n> y\n\nn"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BA::composeQuotes(each.quotes, each.text), each.want) << each.what;
    }
}

TEST(BoardActionsSubtodoTest, SubtodoIdsAreDistinctInFirstOrder) {
    EXPECT_EQ(BA::subtodoIds(std::vector<std::optional<std::string>>{
                  std::nullopt, "line", "subtodo:", "subtodo:b", "subtodo:a", "subtodo:b", "Subtodo:c"}),
              (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(BA::subtodoIds(std::optional<std::vector<BoardQuote>>{}), std::vector<std::string>{});
    EXPECT_EQ(BA::subtodoIds(std::optional<std::vector<BoardQuote>>({quote("x", {}, "subtodo:k"), quote("y")})),
              std::vector<std::string>{"k"});
}

TEST(BoardActionsSubtodoTest, OnlyOpenSubtodosOfTheParentGoBackToClaude) {
    const struct {
        const char* what;
        Json item;
        bool changed;
    } cases[] = {
        {"open child", Json{{"id", "s"}, {"parent", "p"}, {"turn", "velmo"}, {"reviewAt", "R"}}, true},
        {"status of another kind", Json{{"id", "s"}, {"parent", "p"}, {"status", 1}}, true},
        {"done child", Json{{"id", "s"}, {"parent", "p"}, {"status", "done"}}, false},
        {"another parent", Json{{"id", "s"}, {"parent", "q"}}, false},
        {"no parent", Json{{"id", "s"}}, false},
    };
    for (const auto& each : cases) {
        Json item = each.item;
        EXPECT_EQ(BA::giveSubtodoBack(item, "p", "TS"), each.changed) << each.what;
        if (each.changed) {
            EXPECT_EQ(item["turn"], "claude");
            EXPECT_EQ(item["turnAt"], "TS");
            EXPECT_EQ(item["updatedAt"], "TS");
            EXPECT_FALSE(item.contains("reviewAt"));
        } else {
            EXPECT_EQ(item, each.item) << each.what;
        }
    }

    Json root = {{"sections", {section("s", {Json{{"id", "a"}, {"parent", "p"}},
                                             Json{{"id", "b"}, {"parent", "other"}},
                                             Json{{"id", "c"}, {"parent", "p"}, {"status", "done"}}})}}};
    const Json before = root;
    BA::giveSubtodosBack({quote("x", {}, "subtodo:a"), quote("y", {}, "subtodo:b"), quote("z", {}, "subtodo:c"),
                          quote("w", {}, "subtodo:gone")},
                         "p", root, "NOW");
    EXPECT_EQ(root["sections"][0]["items"][0]["turn"], "claude");
    EXPECT_EQ(root["sections"][0]["items"][0]["turnAt"], "NOW");
    EXPECT_EQ(root["sections"][0]["items"][1], before["sections"][0]["items"][1]);
    EXPECT_EQ(root["sections"][0]["items"][2], before["sections"][0]["items"][2]);
}

TEST(BoardActionsFilesTest, LimitsAndResolver) {
    std::vector<ActionFile> files;
    for (int i = 0; i < 7; ++i) files.push_back(ActionFile{"f" + std::to_string(i), "text/plain", 10, "/p" + std::to_string(i)});
    files[1].size = 11 * 1024 * 1024;
    files[2].size = BA::maxFileBytes;

    const auto optimistic = BA::resolveFiles(files, {});
    EXPECT_EQ(optimistic.dropped, (std::vector<std::string>{"f1", "f5", "f6"}));
    ASSERT_EQ(optimistic.attachments.size(), 4u);
    EXPECT_EQ(optimistic.attachments[1], BA::optimisticAttachment(files[2]));

    std::vector<std::size_t> positions;
    const auto resolved = BA::resolveFiles(files, [&](const ActionFile& file, std::size_t position) -> std::optional<BoardAttachment> {
        positions.push_back(position);
        if (position == 3) return std::nullopt;
        BoardAttachment attachment;
        attachment.kind = "file";
        attachment.title = file.name + "!";
        return attachment;
    });
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 2, 3, 4}));
    EXPECT_EQ(resolved.dropped, (std::vector<std::string>{"f1", "f3", "f5", "f6"}));
    ASSERT_EQ(resolved.attachments.size(), 3u);
    EXPECT_EQ(resolved.attachments[2].title, "f4!");
}

TEST(BoardActionsFilesTest, OptimisticAttachmentIsMadeFromTheRecordAlone) {
    const auto attachment = BA::optimisticAttachment(ActionFile{"a.pdf", "application/pdf", 42, "/local/a.pdf"});
    BoardAttachment want;
    want.kind = "file";
    want.title = "a.pdf";
    want.path = "/local/a.pdf";
    want.mime = "application/pdf";
    want.size = 42;
    EXPECT_EQ(attachment, want);
}

TEST(BoardActionsSlugTest, ProjectIds) {
    // FNV-1a 64 of "" is cbf29ce484222325 and of "a" af63dc4c8601ec8c.
    const struct {
        std::string title;
        std::string seed;
        std::string want;
    } cases[] = {
        {"¡Él Ñandú, Über!", "", "el-nandu-uber-2325"},
        {"?!…", "a", "proyecto-ec8c"},
        {"A very long project title that goes on", "", "a-very-long-project-titl-2325"},
        {"abcdefghijklmnopqrstuvw yz", "", "abcdefghijklmnopqrstuvw--2325"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BA::slug(each.title, each.seed), each.want) << each.title;
    }
    const auto one = BA::slug("Casa", "seed-1");
    const auto two = BA::slug("Casa", "seed-2");
    EXPECT_EQ(one.substr(0, 5), "casa-");
    EXPECT_EQ(one.size(), 9u);
    EXPECT_NE(one, two);
}

TEST(BoardActionsJsonTest, PrettySortedWithPlainSlashes) {
    const auto text = BA::json(Json{{"b", "a/b"}, {"a", 1}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{\n  \"a\": 1,\n  \"b\": \"a/b\"\n}");
}

}  // namespace
}  // namespace OstrelCore
