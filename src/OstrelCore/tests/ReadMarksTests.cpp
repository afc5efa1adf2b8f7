#include "OstrelCore/ReadMarks.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

Json board(const Json& items) { return Json{{"sections", Json::array({Json{{"id", "s"}, {"items", items}}})}}; }

Json claude(const std::string& stamp) { return Json{{"id", "c" + stamp}, {"from", "claude"}, {"text", "hi"}, {"at", stamp}}; }

BoardItem item(const Json& json) {
    auto decoded = BoardItem::fromJson(json);
    EXPECT_TRUE(decoded);
    return decoded.value_or(BoardItem{});
}

TEST(ViewedStampTest, MovesTheMarkOnlyPastNewWords) {
    const std::string t1000 = "2025-03-04T10:00:00.000Z", t1005 = "2025-03-04T10:05:00.000Z",
                      t0959 = "2025-03-04T09:59:00.000Z", t1010 = "2025-03-04T10:10:00.000Z",
                      t1007 = "2025-03-04T10:07:00.000Z";
    const struct {
        const char* what;
        Json topic;
        RuleResult expected;
        std::optional<Json> mark;  // the stored "viewedAt" afterwards
    } cases[] = {
        {"newer message", {{"id", "t"}, {"viewedAt", t1000}, {"thread", {claude(t1005)}}}, RuleResult::applied(), t1007},
        {"already at the time", {{"id", "t"}, {"viewedAt", t1007}, {"thread", {claude(t1005)}}},
         RuleResult::duplicate(), t1007},
        {"message before the mark", {{"id", "t"}, {"viewedAt", t1000}, {"thread", {claude(t0959)}}},
         RuleResult::duplicate(), t1000},
        {"mark after the report", {{"id", "t"}, {"viewedAt", t1010}, {"thread", {claude(t1005)}}},
         RuleResult::duplicate(), t1010},
        {"no mark, no dated Claude message",
         {{"id", "t"}, {"thread", {Json{{"id", "x"}, {"from", "claude"}, {"at", "soon"}}}}}, RuleResult::duplicate(),
         std::nullopt},
        {"numeric mark", {{"id", "t"}, {"viewedAt", 5}, {"thread", {claude(t1005)}}}, RuleResult::applied(), t1007},
        {"unreadable mark", {{"id", "t"}, {"viewedAt", "yesterday"}, {"thread", {claude(t1005)}}},
         RuleResult::applied(), t1007},
        {"quiet and nelka do not count",
         {{"id", "t"},
          {"viewedAt", t1000},
          {"thread",
           {claude(t0959), Json{{"id", "q"}, {"from", "claude"}, {"quiet", true}, {"at", t1005}},
            Json{{"id", "n"}, {"from", "nelka"}, {"at", t1005}}}}},
         RuleResult::duplicate(), t1000},
        {"legacy detail counts",
         {{"id", "t"}, {"viewedAt", t1000}, {"thread", {Json{{"id", "legacy-detail"}, {"from", "claude"}, {"at", t1005}}}}},
         RuleResult::applied(), t1007},
    };
    for (const auto& c : cases) {
        Json root = board(Json::array({c.topic}));
        root["other"] = "kept";
        EXPECT_EQ(Viewed::stamp(root, "t", at(t1007)), c.expected) << c.what;
        const Json& stored = root["sections"][0]["items"][0];
        if (c.mark) {
            EXPECT_EQ(stored.at("viewedAt"), *c.mark) << c.what;
        } else {
            EXPECT_FALSE(stored.contains("viewedAt")) << c.what;
        }
        if (c.expected.kind != RuleResult::Kind::applied) {
            EXPECT_EQ(stored, c.topic) << c.what;
        }
        EXPECT_EQ(root["other"], "kept");
    }
}

TEST(ViewedStampTest, GoneTopics) {
    const Json topic = {{"id", "t"}, {"thread", {claude("2025-03-04T10:05:00.000Z")}}};
    const Json cases[] = {
        Json::object(),
        board(Json::array({topic})),  // asked for another id below
        board(Json::array({topic, 3})),  // one element that is not an object hides the section
        Json{{"sections", Json::array({Json{{"items", Json::array({topic})}}, 1})}},
    };
    for (const auto& original : cases) {
        Json root = original;
        const std::string id = &original == &cases[1] ? "other" : "t";
        EXPECT_EQ(Viewed::stamp(root, id, at("2025-03-04T10:07:00Z")), RuleResult::skipped("the topic is gone"))
            << original;
        EXPECT_EQ(root, original);
    }
}

TEST(ViewedTest, SeenAtIsTheLatest) {
    const auto topic = item({{"id", "t"}, {"viewedAt", "2025-03-04T10:00:00Z"}});
    EXPECT_EQ(Viewed::seenAt(topic, std::nullopt, std::nullopt), at("2025-03-04T10:00:00Z"));
    EXPECT_EQ(Viewed::seenAt(topic, at("2025-03-04T11:00:00Z"), at("2025-03-04T09:00:00Z")), at("2025-03-04T11:00:00Z"));
    EXPECT_EQ(Viewed::seenAt(item({{"id", "t"}, {"viewedAt", "x"}}), std::nullopt, at("2025-03-04T09:00:00Z")),
              at("2025-03-04T09:00:00Z"));
    EXPECT_FALSE(Viewed::seenAt(item({{"id", "t"}}), std::nullopt, std::nullopt));
}

TEST(ViewedTest, UnreadProgress) {
    const Json fyi = {{"id", "p"}, {"from", "claude"}, {"text", "Done the first half."}, {"fyi", true},
                      {"at", "2025-03-04T10:05:00.000Z"}};
    const Json ownTurn = {{"id", "p"}, {"from", "claude"}, {"text", "Your call?"}, {"at", "2025-03-04T10:05:00.000Z"}};
    const auto seen = std::optional(at("2025-03-04T10:00:00Z"));
    const struct {
        const char* what;
        Json topic;
        std::optional<platform::TimePoint> seen;
        bool awaitsReview, expected;
    } cases[] = {
        {"new progress", {{"id", "t"}, {"thread", {fyi}}}, seen, false, true},
        {"seen after", {{"id", "t"}, {"thread", {fyi}}}, at("2025-03-04T10:06:00Z"), false, false},
        {"done", {{"id", "t"}, {"status", "done"}, {"thread", {fyi}}}, seen, false, false},
        {"person's turn", {{"id", "t"}, {"thread", {ownTurn}}}, seen, false, false},
        {"person's turn in an agent chat", {{"id", "t"}, {"kind", "agent-chat"}, {"thread", {ownTurn}}}, seen, false, true},
        {"awaits review", {{"id", "t"}, {"thread", {fyi}}}, seen, true, false},
        {"never seen", {{"id", "t"}, {"thread", {fyi}}}, std::nullopt, false, false},
        {"quiet only",
         {{"id", "t"}, {"thread", {Json{{"id", "q"}, {"from", "claude"}, {"text", "x"}, {"quiet", true}, {"fyi", true},
                                       {"at", "2025-03-04T10:05:00Z"}}}}},
         seen, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Viewed::isUnreadProgress(item(c.topic), c.seen, c.awaitsReview), c.expected) << c.what;
}

TEST(ViewedTest, FirstLine) {
    const struct {
        std::string text;
        long limit;
        std::optional<std::string> expected;
    } cases[] = {
        {"## Plan", 90, "Plan"},
        {"> **Note:** see [the doc](https://x.example/d)", 90, "Note: see the doc"},
        {"---\nNext line", 90, "Next line"},
        {"---\n\n| --- | --- |\n***\n", 90, std::nullopt},
        {"abcdefghijk", 10, "abcdefghi…"},
        {"abcdefgh ij", 10, "abcdefgh…"},
        {"abcdefghij", 10, "abcdefghij"},
        {"snake_case", 90, "snakecase"},
        {"```swift\ncode here", 90, "code here"},
        {"\r\n  - item   one  ", 90, "item one"},
        {"1) first\u2028second", 90, "first"},
        {"![pic](a.png) ~~old~~ `x`", 90, "pic old x"},
        {"ééééé", 3, "éé…"},
        {"", 5, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Viewed::firstLine(c.text, c.limit), c.expected) << c.text;
}

TEST(ViewedTest, SentencesNewestFirst) {
    const auto message = [](const std::string& id, const std::string& text) {
        return Json{{"id", id}, {"from", "claude"}, {"text", text}, {"fyi", true}};
    };
    const auto topic = item({{"id", "t"},
                             {"thread",
                              {message("0", "Oldest one."), message("1", "First part done. More follows"),
                               message("2", "Word"), Json{{"id", "v"}, {"from", "velmo"}, {"text", "ok."}},
                               message("3", "Shall I go on? It is late")}}});
    EXPECT_EQ(Viewed::sentences(topic, 3), (std::vector<std::string>{"Shall I go on?", "Word", "First part done."}));
    EXPECT_TRUE(Viewed::sentences(topic, 0).empty());
    // A message without a line still uses up its place.
    const auto blank = item({{"id", "t"}, {"thread", {message("0", "Old."), message("1", "---")}}});
    EXPECT_TRUE(Viewed::sentences(blank, 1).empty());
}

TEST(ViewedTest, PreviewAndQuestion) {
    const auto withLead = item({{"id", "t"},
                                {"thread",
                                 {Json{{"id", "m"},
                                       {"from", "claude"},
                                       {"text", "long text"},
                                       {"lead", "**Lead** line"},
                                       {"blocks", {Json{{"type", "note"}, {"id", "n"}},
                                                   Json{{"type", "decision"}, {"id", " "}, {"question", "Blank id?"}},
                                                   Json{{"type", "decision"}, {"id", "d"}, {"question", "# Ship it?\nmore"}}}}}}}});
    EXPECT_EQ(Viewed::preview(withLead, 90), "Lead line");
    EXPECT_EQ(Viewed::askQuestion(withLead), "Ship it?");

    const Json attachment = {{"kind", "file"}, {"title", "Plan.pdf"}, {"path", "/x/Plan.pdf"}};
    const auto onlyFile = item({{"id", "t"}, {"thread", {Json{{"id", "m"}, {"from", "claude"}, {"text", ""},
                                                              {"attachments", {attachment}}}}}});
    const auto message = BoardMessage::fromJson(Json{{"id", "m"}, {"from", "claude"}, {"text", ""},
                                                     {"attachments", {attachment}}});
    ASSERT_TRUE(message);
    EXPECT_EQ(Viewed::preview(onlyFile, 90), Viewed::firstLine(message->summary(), 90));
    EXPECT_TRUE(Viewed::preview(onlyFile, 90));
    EXPECT_FALSE(Viewed::askQuestion(onlyFile));

    const auto none = item({{"id", "t"}, {"thread", {Json{{"id", "legacy-detail"}, {"from", "claude"}, {"text", "x"}}}}});
    EXPECT_FALSE(Viewed::preview(none, 90));
}

}  // namespace
}  // namespace OstrelCore
