#include "OstrelCore/BuilderSend.h"

#include "ActionBoards.h"
#include "TestSupport/TestSupport.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace OstrelCore {
namespace {

using namespace ActionBoards;
using TestSupport::at;
using TestSupport::TempDir;
using Kind = BuilderSend::Outcome::Kind;
using Record = BuilderSend::Record;

const std::string kBuilder = "b1";

// t1 and t2 in section one, the builder topic b1 and its sub-to-do b1-sub in section two.
Json handoffBoard(const std::string& handedText = "hello c-1") {
    Json root = board();
    root["sections"][0]["items"][0]["thread"][0]["text"] = handedText;
    root["sections"][1]["items"] = Json::array({topic(kBuilder, {{"text", "Build things"}}),
                                                topic("b1-sub", {{"parent", kBuilder}})});
    return root;
}

BuilderSend::Result send(Json& root, const std::string& source = "t1", const std::string& messageId = "c-1",
                         bool listening = false) {
    return BuilderSend::apply(root, source, messageId, kBuilder, listening, "p-1", "p-1s", "rec-1", kNow);
}

TEST(BuilderSend, SkipsLeaveTheBoardAlone) {
    struct Case {
        const char* what;
        std::function<void(Json&)> prepare;
        std::string source;
        std::string messageId;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no builder topic", [](Json& r) { r["sections"][1]["items"].erase(0); }, "t1", "c-1", "the builder topic is gone"},
        {"no source topic", [](Json&) {}, "zz", "c-1", "no topic"},
        {"the builder topic itself", [](Json&) {}, kBuilder, "c-1", "this is the builder topic"},
        {"a sub-to-do of the builder topic", [](Json&) {}, "b1-sub", "c-1", "this is the builder topic"},
        {"no such message", [](Json&) {}, "t1", "c-9", "no message text"},
        {"a message of spaces", [](Json& r) { r["sections"][0]["items"][0]["thread"][0]["text"] = " \n\t "; }, "t1",
         "c-1", "no message text"},
        {"a message without text", [](Json& r) { r["sections"][0]["items"][0]["thread"][0].erase("text"); }, "t1",
         "c-1", "no message text"},
        {"a text that is not a string", [](Json& r) { r["sections"][0]["items"][0]["thread"][0]["text"] = 5; }, "t1",
         "c-1", "no message text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = handoffBoard();
        c.prepare(root);
        const Json before = root;
        const auto result = send(root, c.source, c.messageId);
        EXPECT_EQ(result.outcome, BuilderSend::Outcome::skipped(c.reason));
        EXPECT_FALSE(result.record);
        EXPECT_EQ(root, before);
    }
}

TEST(BuilderSend, AppliesOnceThenAnswersDuplicate) {
    Json root = handoffBoard("  \n\nfirst line\nsecond line\n\n");
    const auto result = send(root);
    ASSERT_EQ(result.outcome.kind, Kind::applied);
    ASSERT_TRUE(result.record);
    EXPECT_EQ(result.record->dump(),
              R"({"id":"rec-1","topic":"t1","task":"first line\nsecond line","at":")" + kNow +
                  R"(","for":"builder","builderTopic":"b1","postId":"p-1"})");

    const Json& post = (*find(root, kBuilder))["thread"].back();
    EXPECT_EQ(post["id"], "p-1");
    EXPECT_EQ(post["from"], "claude");
    EXPECT_EQ(post["at"], kNow);
    EXPECT_EQ(post["job"], "builder-handoff");
    EXPECT_EQ(post["fyi"], true);
    EXPECT_EQ(post["text"], "From [[topic:t1|Topic t1]]:\n> first line\n> second line");
    EXPECT_EQ(post["handoff"], Json::parse(result.record->dump()));
    EXPECT_EQ((*find(root, kBuilder))["updatedAt"], kNow);

    const Json& line = (*find(root, "t1"))["thread"].back();
    EXPECT_EQ(line, Json({{"id", "p-1s"},
                          {"from", "claude"},
                          {"at", kNow},
                          {"job", "builder-handoff"},
                          {"fyi", true},
                          {"text", "Sent to the builder topic [[topic:b1|Build things]]. Desktop Claude isn’t "
                                   "listening; it waits there."}}));
    EXPECT_EQ((*find(root, "t1"))["updatedAt"], kNow);
    const Json untouched = handoffBoard();
    EXPECT_EQ(*find(root, "t2"), *find(untouched, "t2"));

    const Json after = root;
    const auto again = send(root);
    EXPECT_EQ(again.outcome.kind, Kind::duplicate);
    EXPECT_FALSE(again.record);
    EXPECT_EQ(root, after);
}

TEST(BuilderSend, AMissingThreadIsStarted) {
    Json root = handoffBoard();
    root["sections"][1]["items"][0]["thread"] = "not a list";
    ASSERT_EQ(send(root, "t1", "c-1", true).outcome.kind, Kind::applied);
    EXPECT_EQ((*find(root, kBuilder))["thread"].size(), 1u);
}

TEST(BuilderSend, QuoteAndTaskLimits) {
    struct Case {
        std::string text;
        std::string quoted;
        std::string task;
    };
    const std::string s600(600, 'q'), s601(601, 'q'), s1501(1501, 'q');
    const std::vector<Case> cases = {
        {s600, s600, s600},
        {s601, std::string(599, 'q') + "…", s601},
        {s1501, std::string(599, 'q') + "…", std::string(1500, 'q')},
        {std::string(600, 'x') + "é", std::string(599, 'x') + "…", std::string(600, 'x') + "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        Json root = handoffBoard(c.text);
        const auto result = send(root);
        ASSERT_TRUE(result.record);
        EXPECT_EQ((*result.record)["task"], c.task);
        EXPECT_EQ((*find(root, kBuilder))["thread"].back()["text"], "From [[topic:t1|Topic t1]]:\n> " + c.quoted);
    }
}

TEST(BuilderSend, TextsAndTitles) {
    EXPECT_EQ(BuilderSend::postText("t1", std::nullopt, ""), "From [[topic:t1|t1]]:");
    EXPECT_EQ(BuilderSend::postText("t1", " \n ", "a\n\nb"), "From [[topic:t1|t1]]:\n> a\n> \n> b");
    const std::string longTitle = "  **Big**\n\ttitle " + std::string(200, 'w');
    const auto clipped = BuilderSend::clipTitle(longTitle);
    ASSERT_TRUE(clipped);
    EXPECT_EQ(*clipped, ("**Big** title " + std::string(200, 'w')).substr(0, 80));
    EXPECT_EQ(BuilderSend::clipTitle(std::nullopt), std::nullopt);
    EXPECT_EQ(BuilderSend::clipTitle("\u2003 \n"), std::nullopt);
    EXPECT_EQ(BuilderSend::sourceLine("b", "Builder", true),
              "Sent to the builder topic [[topic:b|Builder]]. Desktop Claude is listening.");
}

TEST(BuilderSend, Offered) {
    struct Case {
        std::string topic;
        std::optional<std::string> parent;
        std::optional<std::string> builder;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"t1", std::nullopt, "b", true},     {"t1", "p", "b", true},           {"b", std::nullopt, "b", false},
        {"t1", "b", "b", false},             {"t1", std::nullopt, "", false},  {"t1", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuilderSend::offered(c.topic, c.parent, c.builder), c.offered) << c.topic << " " << c.parent.value_or("-");
    }
}

Record record(const std::string& id, const std::string& stamp, const std::string& forWhom = "builder") {
    Record r;
    r["id"] = id;
    r["topic"] = "t1";
    r["at"] = stamp;
    r["for"] = forWhom;
    return r;
}

std::vector<std::string> idsIn(const std::vector<Record>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r["id"].get<std::string>());
    return ids;
}

TEST(BuilderSend, AppendKeepsTheNewestTwentyPrivately) {
    TempDir dir;
    const auto folder = dir.path() / "support";
    std::vector<Record> records;
    for (int i = 0; i < 25; ++i) records.push_back(record("r" + std::to_string(i), kNow));
    ASSERT_TRUE(BuilderSend::append(records, folder, at(kNow)));
    const auto kept = BuilderSend::readRecords(folder);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front()["id"], "r5");
    EXPECT_EQ(kept.back()["id"], "r24");
    EXPECT_EQ(TestSupport::modeOf(folder / "main-handoffs.json"), 0600u);
    // Pretty-printed, with the members in their written order.
    const auto text = TestSupport::readText(folder / "main-handoffs.json");
    EXPECT_LT(text.find("\"id\""), text.find("\"topic\""));
    EXPECT_NE(text.find("\n  {"), std::string::npos);
}

TEST(BuilderSend, AppendDropsRecordsADayOld) {
    TempDir dir;
    const std::vector<Record> stored = {record("fresh", "2026-02-01T09:00:00Z"),
                                        record("day-old", "2026-01-31T10:00:00.000Z"),
                                        record("almost", "2026-01-31T10:00:00.001Z"),
                                        record("future", "2026-02-02T10:00:00.000Z"),
                                        record("unreadable", "yesterday"),
                                        record("worker", "2026-02-01T09:30:00.000Z", "worker")};
    TestSupport::writeText(dir.path() / "main-handoffs.json", platform::writeJson(Record(stored)));
    EXPECT_TRUE(BuilderSend::append({}, dir.path(), at(kNow)));
    EXPECT_EQ(BuilderSend::readRecords(dir.path()).size(), stored.size());  // nothing to write: untouched
    ASSERT_TRUE(BuilderSend::append({record("new", kNow)}, dir.path(), at(kNow)));
    EXPECT_EQ(idsIn(BuilderSend::readRecords(dir.path())),
              (std::vector<std::string>{"fresh", "almost", "future", "worker", "new"}));
}

// Writers in several processes append at once; the file's lock keeps every record.
TEST(BuilderSend, ConcurrentAppendsLoseNothing) {
    TempDir dir;
    const auto statuses = TestSupport::inChildren(6, [&](int index) {
        return BuilderSend::append({record("c" + std::to_string(index), kNow)}, dir.path(), at(kNow)) ? 0 : 1;
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    auto ids = idsIn(BuilderSend::readRecords(dir.path()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c5"}));
}

TEST(BuilderSend, ReadRecordsNeedsAListOfRecords) {
    TempDir dir;
    const auto file = dir.path() / "main-handoffs.json";
    EXPECT_TRUE(BuilderSend::readRecords(dir.path()).empty());
    TestSupport::writeText(file, R"([{"id":"a","topic":"t"},{"id":"b"},{"topic":"t"},5,{"id":1,"topic":null}])");
    EXPECT_EQ(BuilderSend::readRecords(dir.path()).size(), 2u);
    TestSupport::writeText(file, R"({"id":"a","topic":"t"})");
    EXPECT_TRUE(BuilderSend::readRecords(dir.path()).empty());
}

TEST(BuilderSend, ADamagedFileIsKeptAsideBeforeItIsReplaced) {
    TempDir dir;
    const auto file = dir.path() / "main-handoffs.json";
    TestSupport::writeText(file, "[{\"id\": \"a\", ");
    ASSERT_TRUE(BuilderSend::append({record("new", kNow)}, dir.path(), at(kNow)));
    EXPECT_EQ(idsIn(BuilderSend::readRecords(dir.path())), std::vector<std::string>{"new"});
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (platform::startsWith(entry.path().filename().string(), "main-handoffs.json.damaged-")) {
            ++aside;
            EXPECT_EQ(TestSupport::readText(entry.path()), "[{\"id\": \"a\", ");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST(BuilderSend, PendingRecordsAndMaterialize) {
    Json root = handoffBoard();
    auto& thread = root["sections"][1]["items"][0]["thread"];
    const auto handoff = [](const std::string& id, const std::string& forWhom, const std::string& stamp) {
        return Json{{"id", id}, {"topic", "t1"}, {"for", forWhom}, {"at", stamp}};
    };
    thread.push_back(message("m1", "claude", kNow, {{"job", "builder-handoff"}, {"handoff", handoff("h1", "builder", kNow)}}));
    thread.push_back(message("m2", "claude", kNow, {{"job", "other"}, {"handoff", handoff("h2", "builder", kNow)}}));
    thread.push_back(message("m3", "claude", kNow, {{"job", "builder-handoff"}, {"handoff", handoff("h3", "worker", kNow)}}));
    thread.push_back(message("m4", "claude", kNow,
                             {{"job", "builder-handoff"}, {"handoff", handoff("h4", "builder", "2026-01-31T10:00:00Z")}}));
    thread.push_back(message("m5", "claude", kNow, {{"job", "builder-handoff"}, {"handoff", handoff("h5", "builder", kNow)}}));
    thread.push_back(message("m6", "claude", kNow, {{"job", "builder-handoff"}, {"handoff", "h6"}}));

    const std::vector<Record> existing = {record("h5", kNow)};
    EXPECT_EQ(idsIn(BuilderSend::pendingRecords(root, kBuilder, existing, at(kNow))), std::vector<std::string>{"h1"});
    EXPECT_TRUE(BuilderSend::pendingRecords(root, "zz", {}, at(kNow)).empty());

    TempDir dir;
    EXPECT_EQ(BuilderSend::materialize(dir.path(), kBuilder, at(kNow)), 0u);  // no board
    TestSupport::writeText(dir.path() / "board.json", root.dump());
    EXPECT_EQ(BuilderSend::materialize(dir.path(), kBuilder, at(kNow)), 2u);
    EXPECT_EQ(BuilderSend::materialize(dir.path(), kBuilder, at(kNow)), 0u);
    EXPECT_EQ(idsIn(BuilderSend::readRecords(dir.path())), (std::vector<std::string>{"h1", "h5"}));
}

}  // namespace
}  // namespace OstrelCore
