#include "ApprovalCore/PassApply.h"

#include "ApprovalCore/RemoteApply.h"
#include "PassFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;
using PassApply::EndedPass;

class PassEndings : public PassStoreFixture {
protected:
    std::vector<RemoteAuditEntry> log() const { return RemoteApply::readLog(folders.files); }
    void requestRevoke(const std::string& id, const std::string& by) {
        std::ofstream(passes() / "revoke-requests.jsonl", std::ios::app) << "{\"by\":\"" << by << "\",\"id\":\"" << id
                                                                         << "\"}\n";
    }
    static std::string clock(const std::string& stamp) {
        return PassApply::time(SignedApproval::date(stamp), PassApply::currentZone());
    }
    static std::vector<std::string> idsOf(const std::vector<EndedPass>& ended) {
        std::vector<std::string> ids;
        for (const auto& e : ended) ids.push_back(e.id);
        return ids;
    }
};

TEST_F(PassEndings, RevokeWritesOneEndingForAStoredPass) {
    turnOn("p-1");
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"p-1", "expired"}, {"p-1", "User"}, {"p_1", "user"}, {std::string(81, 'p'), "user"}, {"p-2", "user"},
    };
    for (const auto& [id, why] : refused) EXPECT_FALSE(store.revoke(id, why, fixtureNow)) << id << " " << why;
    EXPECT_EQ(revokedBytes(), "(none)");

    ASSERT_TRUE(store.revoke("p-1", "claude", fixtureNow));
    const auto bytes = revokedBytes();
    EXPECT_EQ(bytes, "{\"revoked\":[{\"at\":\"2025-03-04T09:15:02.417Z\",\"id\":\"p-1\",\"why\":\"claude\"}]}");
    EXPECT_FALSE(store.revoke("p-1", "user", platform::addSeconds(fixtureNow, 1)));
    EXPECT_EQ(revokedBytes(), bytes);
    // The record stays: the ending alone says the pass is over.
    EXPECT_TRUE(fs::exists(recordFile("p-1")));
}

TEST_F(PassEndings, ADamagedListOfEndingsIsNeverReplacedWithLess) {
    turnOn("p-1");
    TestSupport::writeText(passes() / "revoked.json", "[{\"id\":\"p-9\",\"at\":");
    EXPECT_FALSE(store.revoke("p-1", "user", fixtureNow));
    EXPECT_TRUE(PassApply::tick({"T7x2"}, folders.files, platform::addSeconds(fixtureNow, 86400), true).empty());
    EXPECT_EQ(revokedBytes(), "[{\"id\":\"p-9\",\"at\":");
    EXPECT_TRUE(log().empty());
}

TEST_F(PassEndings, SweepEndsWhatHasRunOutOfTime) {
    turnOn("p-1", {.topic = "T1"});
    turnOn("p-2", {.topic = "T2", .from = "2025-03-04T09:10:00Z", .until = "2025-03-04T17:10:00Z"});
    auto fractional = store.records().front();
    fractional.id = "p-3";
    fractional.until = "2025-03-04T23:00:00.000Z";
    writeRecord("p-3", fractional);
    const auto until = *RemotePassText::date(passUntil);
    EXPECT_EQ(store.sweep(until), (std::vector<std::string>{"p-1", "p-3"}));
    EXPECT_EQ(endedIds(), (std::vector<std::string>{"p-1:time", "p-3:time"}));
    EXPECT_TRUE(store.sweep(until).empty());
}

TEST_F(PassEndings, DoneTopicsEndTheirActivePasses) {
    turnOn("p-1", {.topic = "T1"});
    turnOn("p-2", {.topic = "T2"});
    turnOn("p-3", {.topic = "T3"});
    ASSERT_TRUE(store.revoke("p-3", "user", fixtureNow));
    EXPECT_EQ(store.endForDoneTopics({"T1", "T3", "T9"}, fixtureNow), std::vector<std::string>{"p-1"});
    EXPECT_EQ(endedIds(), (std::vector<std::string>{"p-3:user", "p-1:done"}));
}

TEST_F(PassEndings, TheTickEndsRequestsThenDoneTopicsThenTimeWithAnEntryAndALineEach) {
    turnOn("p-1", {.topic = "T1"});
    turnOn("p-2", {.topic = "T2"});
    turnOn("p-3", {.topic = "T3"});
    turnOn("p-4", {.topic = "T4", .until = "2025-03-04T09:30:00Z"});
    turnOn("p-5", {.topic = "T5"});
    requestRevoke("p-3", "claude");
    requestRevoke("p-2", "user");
    requestRevoke("p-2", "claude");  // the first request for an id wins
    const auto now = *RemotePassText::date("2025-03-04T09:30:00Z");
    const auto ended = PassApply::tick({"T1", "T2"}, folders.files, now, true);
    ASSERT_EQ(idsOf(ended), (std::vector<std::string>{"p-2", "p-3", "p-1", "p-4"}));
    EXPECT_EQ(endedIds(), (std::vector<std::string>{"p-2:user", "p-3:claude", "p-1:done", "p-4:time"}));

    const std::string at = "2025-03-04T09:30:00.000Z";
    EXPECT_EQ(ended[0], (EndedPass{"p-2", "T2", "Pass revoked by the user at " + clock(at) + ". Ask again for each step."}));
    EXPECT_EQ(ended[1], (EndedPass{"p-3", "T3", "Pass ended: Claude gave it back at " + clock(at) + "."}));
    EXPECT_EQ(ended[2], (EndedPass{"p-1", "T1", "Pass ended: the topic was marked done."}));
    EXPECT_EQ(ended[3], (EndedPass{"p-4", "T4", "Pass ended at " + clock("2025-03-04T09:30:00Z") + "."}));

    const auto entries = log();
    ASSERT_EQ(entries.size(), 4u);
    RemoteAuditEntry revoked;
    revoked.id = "p-2";
    revoked.kind = "pass";
    revoked.title = "Workbench for app";
    revoked.topic = "T2";
    revoked.result = "revoked";
    revoked.at = at;
    revoked.templateName = "workbench@1";
    revoked.until = passUntil;
    EXPECT_EQ(entries[0], revoked);
    EXPECT_EQ(entries[1].result, "ended");
    EXPECT_EQ(entries[1].why, "claude");
    EXPECT_EQ(entries[2].why, "done");
    EXPECT_EQ(entries[3].why, "time");
    EXPECT_EQ(entries[3].until, "2025-03-04T09:30:00Z");
    for (const auto& entry : entries) EXPECT_EQ(entry.signature, std::nullopt);

    // Everything is ended once: the next tick has nothing to say.
    EXPECT_EQ(idsOf(PassApply::tick({"T1", "T2", "T5"}, folders.files, now, true)), std::vector<std::string>{"p-5"});
    EXPECT_TRUE(PassApply::tick({"T1", "T2", "T5"}, folders.files, now, true).empty());
    EXPECT_EQ(log().size(), 5u);
}

TEST_F(PassEndings, AnEndedPassWhoseTextNoLongerReadsStillEndsWithoutTitle) {
    auto record = turnOn("p-1");
    fs::remove(recordFile("p-1"));
    record.text = "broken";
    writeRecord("p-1", record);
    const auto ended = PassApply::revoke("p-1", folders.files, fixtureNow, true);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->topic, "T7x2");
    EXPECT_EQ(log().at(0).title, std::nullopt);
    EXPECT_EQ(log().at(0).templateName, std::nullopt);
    EXPECT_EQ(log().at(0).result, "revoked");
    EXPECT_EQ(log().at(0).why, std::nullopt);
    EXPECT_EQ(PassApply::revoke("p-1", folders.files, fixtureNow, true), std::nullopt);
    EXPECT_EQ(PassApply::revoke("p-2", folders.files, fixtureNow, true), std::nullopt);
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(PassEndings, WhilePassesAreOffNothingIsEndedOrPublished) {
    turnOn("p-1");
    requestRevoke("p-1", "user");
    const auto before = TestSupport::readText(recordFile("p-1"));
    std::vector<std::string> published;
    const auto publish = [&](const std::string& id) { published.push_back(id); };
    const auto late = platform::addSeconds(fixtureNow, 86400);
    EXPECT_TRUE(PassApply::tick({"T7x2"}, folders.files, late, false).empty());
    EXPECT_TRUE(PassApply::poll(folders.files, std::string("{}"), publish, late, false).empty());
    EXPECT_EQ(PassApply::revoke("p-1", folders.files, late, false), std::nullopt);
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(revokedBytes(), "(none)");
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(TestSupport::readText(recordFile("p-1")), before);

    const auto ended = PassApply::poll(folders.files, std::nullopt, publish, fixtureNow, true);
    EXPECT_EQ(idsOf(ended), std::vector<std::string>{"p-1"});
    EXPECT_EQ(published, std::vector<std::string>{"p-1"});
}

TEST_F(PassEndings, PollReadsTheDoneTopicsOfTheBoard) {
    turnOn("p-1", {.topic = "T1"});
    turnOn("p-2", {.topic = "T2"});
    std::vector<std::string> published;
    const std::string board = R"({"sections":[{"items":[{"id":"T1","status":"done"},{"id":"T2","status":"open"}]}]})";
    const auto ended =
        PassApply::poll(folders.files, board, [&](const std::string& id) { published.push_back(id); }, fixtureNow, true);
    EXPECT_EQ(idsOf(ended), std::vector<std::string>{"p-1"});
    EXPECT_EQ(published, std::vector<std::string>{"p-1"});
}

TEST_F(PassEndings, DoneTopicsReadOnlyExactDoneStatusesOfWellFormedBoards) {
    const std::vector<std::pair<std::optional<std::string>, std::set<std::string>>> cases = {
        {std::nullopt, {}},
        {"not json", {}},
        {"[]", {}},
        {R"({"sections":{}})", {}},
        {R"({"sections":[1]})", {}},
        {R"({"sections":[{"items":[{"id":"a","status":"done"},{"id":"b","status":"Done"},{"id":3,"status":"done"},)"
         R"({"status":"done"},{"id":"c"}]},{"items":"x"},{"items":[1,{"id":"d","status":"done"}]},)"
         R"({"title":"no items"},{"items":[{"id":"e","status":"done","extra":true}]}]})",
         {"a", "e"}},
    };
    for (const auto& [board, done] : cases) EXPECT_EQ(PassApply::doneTopics(board), done) << board.value_or("(none)");
}

TEST_F(PassEndings, LinesFollowTheEntrysResultAndReason) {
    const auto entry = [](std::string result, std::optional<std::string> why, std::optional<std::string> title,
                          std::optional<std::string> until) {
        RemoteAuditEntry e;
        e.id = "p-1";
        e.kind = "pass";
        e.result = std::move(result);
        e.why = std::move(why);
        e.title = std::move(title);
        e.until = std::move(until);
        e.at = "2025-03-04T15:07:30.000Z";
        return e;
    };
    const std::string until = "2025-03-04T21:05:00Z";
    const std::vector<std::pair<RemoteAuditEntry, std::string>> cases = {
        {entry("applied", std::nullopt, "Workbench for app", until),
         "Pass on: Workbench for app, until 9:05 PM. You can now run the steps it lists without asking."},
        {entry("applied", std::nullopt, std::nullopt, until),
         "Pass on: the pass, until 9:05 PM. You can now run the steps it lists without asking."},
        {entry("ended", "done", std::nullopt, until), "Pass ended: the topic was marked done."},
        {entry("ended", "claude", std::nullopt, until), "Pass ended: Claude gave it back at 3:07 PM."},
        {entry("ended", "time", std::nullopt, until), "Pass ended at 9:05 PM."},
        {entry("ended", "time", std::nullopt, std::nullopt), "Pass ended at \u2014."},
        {entry("ended", std::nullopt, std::nullopt, "2025-03-04T21:05:00.000Z"), "Pass ended at \u2014."},
        {entry("revoked", std::nullopt, std::nullopt, until),
         "Pass revoked by the user at 3:07 PM. Ask again for each step."},
        {entry("expired", "request p-1 expired at x", std::nullopt, until),
         "Pass not turned on: it was signed too late. Nothing changed."},
        {entry("refused", "this topic already has a pass", std::nullopt, until),
         "Pass not turned on: this topic already has a pass. Nothing changed."},
        {entry("refused", std::nullopt, std::nullopt, until),
         "Pass not turned on: Quellit refused it. Nothing changed."},
    };
    for (const auto& [e, line] : cases) EXPECT_EQ(PassApply::line(e, "UTC"), line) << e.result;
    EXPECT_EQ(PassApply::line(entry("revoked", std::nullopt, std::nullopt, until), "Europe/Berlin"),
              "Pass revoked by the user at 4:07 PM. Ask again for each step.");
    EXPECT_EQ(RemoteApply::line(entry("ended", "done", std::nullopt, until)), "Pass ended: the topic was marked done.");
}

}  // namespace
}  // namespace ApprovalCore
