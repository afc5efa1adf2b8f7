#include "OstrelCore/TopicWake.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

TEST(TopicWakeTests, EntryHoldsTheTimeWithinThirtyDaysAndWritesOptionalKeysOnlyWhenGiven) {
    const std::string now = "2026-03-01T10:00:00Z";
    struct Case {
        std::string at;
        std::optional<std::string> label;
        std::optional<std::string> of;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"2026-04-15T10:00:00Z", "Soon", "m1",
         {{"at", "2026-03-31T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}, {"label", "Soon"}, {"of", "m1"}}},
        {"2026-03-02T10:00:00.5Z", "", "",
         {{"at", "2026-03-02T10:00:00.500Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}, {"of", ""}}},
        {"2020-01-01T00:00:00Z", std::nullopt, std::nullopt,
         {{"at", "2026-03-01T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}}},
        {"tomorrow", std::nullopt, std::nullopt,
         {{"at", "2026-03-01T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wake::entry(c.at, c.label, now, "b", c.of, "p", "later"), c.expected) << c.at;
    }
}

TEST(TopicWakeTests, RecordReadsStrictlyAndWritesOnlyPresentMembers) {
    struct Case {
        std::string json;
        std::optional<TopicWake> expected;
    };
    const std::vector<Case> cases{
        {R"({"at":"2026-01-01T00:00:00Z","label":"L","reason":"later","block":"b","of":"m","msg":"p"})",
         TopicWake{"2026-01-01T00:00:00Z", "L", "later", "b", "m", "p"}},
        {R"({"at":"x","label":null,"extra":5})", TopicWake{"x", {}, {}, {}, {}, {}}},
        {R"({"at":"x","label":3})", std::nullopt},
        {R"({"at":"x","msg":{}})", std::nullopt},
        {R"({"at":5})", std::nullopt},
        {R"({"label":"L"})", std::nullopt},
        {R"("2026-01-01T00:00:00Z")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TopicWake::fromJson(*platform::parseJson(c.json)), c.expected) << c.json;

    EXPECT_EQ(TopicWake({"a", {}, "reopen", {}, "", {}}).toJson(), Json({{"at", "a"}, {"reason", "reopen"}, {"of", ""}}));
    const TopicWake full{"a", "L", "later", "b", "m", "p"};
    EXPECT_EQ(TopicWake::fromJson(full.toJson()), full);
}

namespace {

const std::string now = "2026-03-01T10:00:00.000Z";

platform::TimePoint instant(const std::string& text) { return *platform::parseStamp(text); }

Json message(const std::string& id, const std::string& from, std::optional<std::string> block = std::nullopt) {
    Json m = {{"id", id}, {"from", from}, {"text", "t"}};
    if (block) m["blockOp"] = {{"block", *block}, {"action", "later"}};
    return m;
}

// A topic put aside by the person's tap "tap" on block "b" of Claude's message "w".
Json sleeping(const std::string& id, Json thread, const std::string& at = "2026-03-01T09:00:00Z") {
    return {{"id", id},
            {"status", "open"},
            {"turn", "claude"},
            {"turnAt", "2026-02-01T00:00:00Z"},
            {"resolvedAt", "r"},
            {"reviewAt", "r"},
            {"settledAt", "r"},
            {"keep", 1},
            {"thread", std::move(thread)},
            {"wake", {{"at", at}, {"block", "b"}, {"msg", "tap"}, {"of", "w"}, {"reason", "later"}}}};
}

Json boardOf(std::vector<Json> topics) { return {{"sections", {{{"id", "s"}, {"items", topics}, {"x", true}}}}, {"v", 2}}; }

}  // namespace

TEST(TopicWakeTests, DueNeedsAWakeObjectWhoseTimeHasComeOrIsUnusable) {
    struct Case {
        std::string name;
        Json wake;
        bool due;
    };
    const std::vector<Case> cases{
        {"past", {{"at", "2026-03-01T09:59:59.999Z"}}, true},
        {"equal to the fraction", {{"at", "2026-03-01T10:00:00.000Z"}}, true},
        {"plain form equal", {{"at", "2026-03-01T10:00:00Z"}}, true},
        {"future", {{"at", "2026-03-01T10:00:00.001Z"}}, false},
        {"no at", Json::object(), true},
        {"at not text", {{"at", 5}}, true},
        {"at unreadable", {{"at", "soon"}}, true},
        {"a string", "2026-01-01T00:00:00Z", false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) {
        Json topic = {{"id", "t"}, {"wake", c.wake}};
        EXPECT_EQ(Wake::due(boardOf({topic}), instant(now)), c.due) << c.name;
    }
    EXPECT_FALSE(Wake::due(boardOf({{{"id", "t"}}}), instant(now)));
    EXPECT_FALSE(Wake::due(Json{{"sections", "x"}}, instant(now)));
    EXPECT_FALSE(Wake::due(Json::object(), instant(now)));
    // A section whose items are not readable is skipped, not the whole board.
    Json board = boardOf({{{"id", "t"}, {"wake", Json::object()}}});
    board["sections"].insert(board["sections"].begin(), Json{{"items", "broken"}});
    EXPECT_TRUE(Wake::due(board, instant(now)));
}

TEST(TopicWakeTests, SweepHandsBackOnlyTopicsThePersonHasNotAnsweredSinceHisTap) {
    struct Case {
        std::string name;
        Json thread;
        bool handedBack;
    };
    const std::vector<Case> cases{
        {"nothing after the tap", {message("w", "claude"), message("tap", "velmo", "b")}, true},
        {"anchor not found", {message("w", "claude"), message("other", "velmo")}, true},
        {"only Claude wrote after", {message("tap", "velmo", "b"), message("c", "claude")}, true},
        {"tap on another block after", {message("tap", "velmo", "b"), message("v", "velmo", "other")}, true},
        {"second person wrote after", {message("tap", "velmo", "b"), message("n", "nelka")}, true},
        {"plain reply after", {message("tap", "velmo", "b"), message("c", "claude"), message("v", "velmo")}, false},
        {"another tap on the same block", {message("tap", "velmo", "b"), message("v", "velmo", "b")}, false},
        {"blockOp that is not an object", {message("tap", "velmo", "b"), {{"id", "v"}, {"from", "velmo"}, {"blockOp", 3}}}, false},
        {"not a thread", "x", true},
    };
    for (const auto& c : cases) {
        Json board = boardOf({sleeping("t1", c.thread)});
        const Json before = board;
        EXPECT_EQ(Wake::sweep(board, now), std::vector<std::string>{"t1"}) << c.name;
        const Json& topic = board["sections"][0]["items"][0];
        EXPECT_FALSE(topic.contains("wake")) << c.name;
        if (c.handedBack) {
            EXPECT_EQ(topic["turn"], "velmo") << c.name;
            for (const char* stamp : {"turnAt", "reopenedAt", "updatedAt", "wokeAt"}) EXPECT_EQ(topic[stamp], now) << c.name;
            for (const char* stamp : {"resolvedAt", "reviewAt", "settledAt"}) EXPECT_FALSE(topic.contains(stamp)) << c.name;
        } else {
            Json expected = before["sections"][0]["items"][0];
            expected.erase("wake");
            EXPECT_EQ(topic, expected) << c.name;
        }
        EXPECT_EQ(topic["keep"], 1) << c.name;
        EXPECT_EQ(board["v"], 2) << c.name;
        EXPECT_EQ(board["sections"][0]["x"], true) << c.name;
    }
}

TEST(TopicWakeTests, AWakeNamingNoBlockCountsOnlyPlainRepliesAndTapsNamingNone) {
    Json topic = sleeping("t", {message("tap", "velmo", "b"), message("v", "velmo", "b")});
    topic["wake"].erase("block");
    Json board = boardOf({topic});
    Wake::sweep(board, now);
    EXPECT_EQ(board["sections"][0]["items"][0]["turn"], "velmo");

    topic["thread"][1]["blockOp"].erase("block");
    board = boardOf({topic});
    Wake::sweep(board, now);
    EXPECT_EQ(board["sections"][0]["items"][0]["turn"], "claude");
}

TEST(TopicWakeTests, SweepReopensDoneTopicsOnly) {
    Json done = sleeping("d", Json::array());
    done["status"] = "done";
    done["checkedAt"] = "c";
    done["checkedBy"] = "velmo";
    Json parked = sleeping("p", Json::array());
    parked["status"] = "parked";
    parked["checkedAt"] = "c";
    Json board = boardOf({done, parked});
    EXPECT_EQ(Wake::sweep(board, now), (std::vector<std::string>{"d", "p"}));
    const Json& items = board["sections"][0]["items"];
    EXPECT_EQ(items[0]["status"], "open");
    EXPECT_FALSE(items[0].contains("checkedAt") || items[0].contains("checkedBy"));
    EXPECT_EQ(items[1]["status"], "parked");
    EXPECT_EQ(items[1]["checkedAt"], "c");
}

TEST(TopicWakeTests, SweepWalksEverySectionInOrderAndLeavesTopicsNotDue) {
    Json later = sleeping("later", Json::array(), "2026-03-02T00:00:00Z");
    Json board = {{"sections",
                   {{{"items", {sleeping("a", Json::array()), later}}},
                    {{"items", "broken"}},
                    {{"items", {sleeping("b", Json::array(), "not a time")}}}}}};
    EXPECT_EQ(Wake::sweep(board, now), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(board["sections"][0]["items"][1], later);
    EXPECT_EQ(board["sections"][1]["items"], "broken");
}

TEST(TopicWakeTests, SweepChangesNothingWithoutAReportedTopicOrAReadableNow) {
    Json board = boardOf({sleeping("t", Json::array(), "2000-01-01T00:00:00Z")});
    const Json before = board;
    EXPECT_TRUE(Wake::sweep(board, "not a time").empty());
    EXPECT_EQ(board, before);

    Json anonymous = sleeping("t", Json::array());
    anonymous.erase("id");
    board = boardOf({anonymous});
    const Json unreported = board;
    EXPECT_TRUE(Wake::sweep(board, now).empty());
    EXPECT_EQ(board, unreported);

    Json numbered = sleeping("t", Json::array());
    numbered["id"] = 7;
    board = boardOf({numbered, sleeping("t2", Json::array())});
    EXPECT_EQ(Wake::sweep(board, now), std::vector<std::string>{"t2"});
    EXPECT_FALSE(board["sections"][0]["items"][0].contains("wake"));
    EXPECT_EQ(board["sections"][0]["items"][0]["turn"], "velmo");
}

TEST(TopicWakeTests, TheRecordRejectsAWakeThatTheSweepStillHonours) {
    Json topic = sleeping("t", Json::array());
    topic["wake"]["label"] = 3;
    EXPECT_FALSE(TopicWake::fromJson(topic["wake"]));
    Json board = boardOf({topic});
    EXPECT_TRUE(Wake::due(board, instant(now)));
    EXPECT_EQ(Wake::sweep(board, now), std::vector<std::string>{"t"});
}

TEST(TopicWakeTests, ATapThatAsksForAWakeUpIsWokenLaterUnlessThePersonSpokeAgain) {
    // The wake entry the taps write hangs on the person's own tap message; the sweep must not
    // take that very tap for an answer.
    Json topic = {{"id", "t"}, {"status", "done"}, {"turn", "claude"},
                  {"thread", {message("w", "claude"), message("tap", "velmo", "b")}},
                  {"wake", Wake::entry("2026-03-01T09:30:00Z", "Next week", "2026-03-01T09:00:00Z", "b", "w", "tap", "later")}};
    Json board = boardOf({topic});
    EXPECT_FALSE(Wake::due(board, instant("2026-03-01T09:29:59Z")));
    EXPECT_EQ(Wake::sweep(board, now), std::vector<std::string>{"t"});
    EXPECT_EQ(board["sections"][0]["items"][0]["turn"], "velmo");
    EXPECT_EQ(board["sections"][0]["items"][0]["status"], "open");
}
