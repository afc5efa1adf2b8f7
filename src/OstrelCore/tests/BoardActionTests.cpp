#include "OstrelCore/ActionResult.h"
#include "OstrelCore/BoardAction.h"

#include <gtest/gtest.h>

#include <functional>

namespace OstrelCore {
namespace {

using platform::Json;
using Kind = BoardAction::Kind;

Json minimal() { return Json{{"id", "v-abc0001"}, {"kind", "reply"}, {"at", "2026-01-31T09:05:00.123Z"}}; }

// Every one of the 36 keys, each nested record in its own form.
Json everyKey() {
    Json json = minimal();
    json["itemId"] = "t1";
    json["text"] = "hello";
    json["title"] = "Topic";
    json["sectionId"] = "s1";
    json["quotes"] = Json::array({Json{{"of", "m1"}, {"text", "a line"}, {"range", {0, 6}}, {"note", "why"}, {"src", "subtodo:x"}}});
    json["messageId"] = "m1";
    json["replyTo"] = "m0";
    json["files"] = Json::array({Json{{"name", "a.pdf"}, {"mime", "application/pdf"}, {"size", 12}, {"localPath", "/x/a.pdf"}}});
    json["replies"] = Json::array({Json{{"id", "v-1"}, {"itemId", "t2"}, {"text", "ok"}, {"quote", "q"}, {"title", "T2"}}});
    json["note"] = "note";
    json["today"] = "2026-02-01";
    json["project"] = "Casa";
    json["owner"] = "velmo";
    json["priority"] = "alta";
    json["goal"] = "role/sub";
    json["agentChat"] = "agent7";
    json["mission"] = Json{{"id", "mi-1"}, {"op", "create"}, {"at", "2026-01-31T09:05:00.123Z"}, {"missionId", "m"}};
    json["signature"] = Json{{"decision", "approve"}, {"deviceId", "d1"}, {"signedAt", "2026-01-31T09:05:00Z"}, {"signature", "c2ln"}};
    json["workMode"] = Json{{"v", 2},           {"requestId", "r"},  {"actionHash", "h"}, {"nonce", "n"},
                            {"deviceId", "d"},  {"sessionId", "s"},  {"seq", 3},          {"signedAt", "a"},
                            {"attestedAt", "b"}, {"expiresAt", "c"}, {"signature", "sig"}, {"sessionStartedAt", "z"}};
    json["enrollment"] = Json{{"deviceId", "d2"}, {"name", "Phone"}, {"publicKey", "pk"}, {"requestedAt", "t"}, {"proof", "p"}};
    json["target"] = "d9";
    json["plan"] = Json::array({Json{{"id", "s1"}, {"text", "step"}, {"owner", "claude"}, {"dependsOn", {"s0"}}}});
    json["blockOp"] = Json{{"surface", "chat"}, {"topic", "t1"}, {"block", "b1"}, {"action", "pick"}, {"value", 3}};
    json["client"] = Json{{"device", "iphone"}, {"blocks", {"table"}}};
    json["chip"] = Json{{"label", "Open"}, {"url", "https://example.com/a"}, {"send", false}};
    json["index"] = 2;
    json["builderTopic"] = "builder";
    json["listening"] = true;
    json["order"] = Json{{"v", 1}, {"origin", "typed"}, {"deviceId", "d"}, {"at", "a"}, {"textHash", "h"}, {"signature", "s"}};
    json["orderKey"] = Json{{"deviceId", "d"}, {"publicKey", "k"}, {"addedAt", "a"}, {"parentDeviceId", "p"}, {"endorsedAt", "e"}, {"endorsement", "x"}};
    json["orderSession"] = Json{{"deviceId", "d"}, {"publicKey", "k"}, {"sessionId", "ws"}, {"startedAt", "a"},
                                {"expiresAt", "b"}, {"workDeviceId", "w"}, {"endorsement", "x"}};
    json["orderEnd"] = Json{{"sessionId", "ws"}, {"at", "a"}, {"signerDeviceId", "w"}, {"signature", "s"}};
    json["version"] = 3;
    return json;
}

TEST(BoardActionJsonTest, EveryFieldReadsAndWritesBackUnchanged) {
    const Json json = everyKey();
    ASSERT_EQ(json.size(), 36u);
    const auto action = BoardAction::fromJson(json);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->kind, Kind::reply);
    EXPECT_EQ(action->quotes->at(0).src, "subtodo:x");
    EXPECT_EQ(action->files->at(0).size, 12);
    EXPECT_EQ(action->replies->at(0).quote, "q");
    EXPECT_EQ(action->signature->deviceId, "d1");
    EXPECT_EQ(action->workMode->seq, 3);
    EXPECT_EQ(action->enrollment->name, "Phone");
    EXPECT_EQ(action->plan->at(0).dependsOn, std::vector<std::string>{"s0"});
    EXPECT_EQ(action->blockOp->block, "b1");
    EXPECT_EQ(action->chip->url, "https://example.com/a");
    EXPECT_EQ(action->index, 2);
    EXPECT_EQ(action->listening, true);
    EXPECT_EQ(action->order->origin, "typed");
    EXPECT_EQ(action->orderSession->sessionId, "ws");
    EXPECT_EQ(action->orderEnd->signerDeviceId, "w");
    EXPECT_EQ(action->version, 3);
    EXPECT_EQ(action->toJson(), json);
    EXPECT_EQ(BoardAction::fromJson(action->toJson()), action);
}

TEST(BoardActionJsonTest, OnlyTheRequiredKeysStayOnlyTheRequiredKeys) {
    const auto action = BoardAction::fromJson(minimal());
    ASSERT_TRUE(action);
    EXPECT_EQ(*action, BoardAction::make("v-abc0001", Kind::reply, "2026-01-31T09:05:00.123Z"));
    EXPECT_EQ(action->toJson(), minimal());
}

TEST(BoardActionJsonTest, EveryKindKeepsItsRawTextAndNoOtherTextNamesOne) {
    for (int i = 0; i <= static_cast<int>(Kind::orderSessionEnd); ++i) {
        const auto kind = static_cast<Kind>(i);
        Json json = minimal();
        json["kind"] = std::string(BoardAction::toString(kind));
        const auto action = BoardAction::fromJson(json);
        ASSERT_TRUE(action) << BoardAction::toString(kind);
        EXPECT_EQ(action->kind, kind);
        EXPECT_EQ(action->toJson()["kind"], json["kind"]);
    }
    EXPECT_EQ(BoardAction::kindFromString("pass.revoke"), Kind::passRevoke);
    EXPECT_EQ(BoardAction::toString(Kind::newTopic), "newTopic");
    for (const char* raw : {"passRevoke", "Reply", "newtopic", "reply ", "", "dance"}) {
        EXPECT_FALSE(BoardAction::kindFromString(raw)) << raw;
    }
}

TEST(BoardActionJsonTest, ValuesThatFailTheWholeAction) {
    const struct {
        const char* what;
        std::function<void(Json&)> change;
    } cases[] = {
        {"no id", [](Json& j) { j.erase("id"); }},
        {"null id", [](Json& j) { j["id"] = nullptr; }},
        {"number id", [](Json& j) { j["id"] = 7; }},
        {"no kind", [](Json& j) { j.erase("kind"); }},
        {"case name of pass.revoke", [](Json& j) { j["kind"] = "passRevoke"; }},
        {"kind of a newer device", [](Json& j) { j["kind"] = "teleport"; }},
        {"no at", [](Json& j) { j.erase("at"); }},
        {"number at", [](Json& j) { j["at"] = 1700000000; }},
        {"index as text", [](Json& j) { j["index"] = "2"; }},
        {"index with a fraction", [](Json& j) { j["index"] = 2.5; }},
        {"listening as text", [](Json& j) { j["listening"] = "true"; }},
        {"version as text", [](Json& j) { j["version"] = "3"; }},
        {"version as a boolean", [](Json& j) { j["version"] = true; }},
        {"title as number", [](Json& j) { j["title"] = 1; }},
        {"quotes not a list", [](Json& j) { j["quotes"] = Json::object(); }},
        {"quote without text", [](Json& j) { j["quotes"] = Json::array({Json{{"of", "m"}}}); }},
        {"file without size", [](Json& j) { j["files"] = Json::array({Json{{"name", "a"}, {"mime", "b"}}}); }},
        {"file size as text", [](Json& j) { j["files"] = Json::array({Json{{"name", "a"}, {"mime", "b"}, {"size", "1"}}}); }},
        {"batch line without text", [](Json& j) { j["replies"] = Json::array({Json{{"id", "1"}, {"itemId", "t"}}}); }},
        {"batch line quote as number", [](Json& j) { j["replies"] = Json::array({Json{{"id", "1"}, {"itemId", "t"}, {"text", "x"}, {"quote", 1}}}); }},
        {"signature without device", [](Json& j) { j["signature"] = Json{{"decision", "approve"}, {"signedAt", "a"}, {"signature", "s"}}; }},
        {"work mode without seq", [](Json& j) { j["workMode"] = everyKey()["workMode"]; j["workMode"].erase("seq"); }},
        {"enrollment without name", [](Json& j) { j["enrollment"] = everyKey()["enrollment"]; j["enrollment"].erase("name"); }},
        {"plan step without owner", [](Json& j) { j["plan"] = Json::array({Json{{"id", "1"}, {"text", "x"}}}); }},
        {"chip without label", [](Json& j) { j["chip"] = Json{{"send", true}}; }},
        {"chip as bare text", [](Json& j) { j["chip"] = "Open"; }},
        {"mission as text", [](Json& j) { j["mission"] = "create"; }},
        {"client as list", [](Json& j) { j["client"] = Json::array(); }},
        {"block op as text", [](Json& j) { j["blockOp"] = "tap"; }},
        {"order without v", [](Json& j) { j["order"] = everyKey()["order"]; j["order"].erase("v"); }},
        {"order key without endorsement", [](Json& j) { j["orderKey"] = everyKey()["orderKey"]; j["orderKey"].erase("endorsement"); }},
        {"order session without id", [](Json& j) { j["orderSession"] = everyKey()["orderSession"]; j["orderSession"].erase("sessionId"); }},
        {"order end as list", [](Json& j) { j["orderEnd"] = Json::array(); }},
    };
    ASSERT_TRUE(BoardAction::fromJson(minimal()));
    for (const auto& each : cases) {
        Json json = minimal();
        each.change(json);
        EXPECT_FALSE(BoardAction::fromJson(json)) << each.what;
    }
    EXPECT_FALSE(BoardAction::fromJson(Json::array({minimal()})));
}

TEST(BoardActionJsonTest, NullAndUnknownKeysReadAsAbsentAndPresentEmptyListsStay) {
    Json json = minimal();
    for (const char* key : {"itemId", "quotes", "replies", "index", "listening", "signature", "mission", "version"}) {
        json[key] = nullptr;
    }
    json["newerField"] = "kept nowhere";
    const auto action = BoardAction::fromJson(json);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->toJson(), minimal());

    json = minimal();
    json["replies"] = Json::array();
    json["files"] = Json::array();
    const auto withLists = BoardAction::fromJson(json);
    ASSERT_TRUE(withLists);
    ASSERT_TRUE(withLists->replies);
    EXPECT_TRUE(withLists->replies->empty());
    EXPECT_EQ(withLists->toJson(), json);
}

TEST(BoardActionJsonTest, RecordsLeaveOutTheirAbsentOptionalKeys) {
    const auto line = BoardAction::BatchReply::fromJson(Json{{"id", "1"}, {"itemId", "t"}, {"text", " x "}});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->quote, std::nullopt);
    EXPECT_EQ(line->toJson(), (Json{{"id", "1"}, {"itemId", "t"}, {"text", " x "}}));
    const Json file = {{"name", "a.txt"}, {"mime", "text/plain"}, {"size", 3}};
    ASSERT_TRUE(ActionFile::fromJson(file));
    EXPECT_EQ(ActionFile::fromJson(file)->toJson(), file);
    EXPECT_FALSE(ActionFile::fromJson(Json{{"name", "a"}, {"mime", "b"}, {"size", 1}, {"localPath", 3}}));
}

TEST(BoardActionJsonTest, AnEmptyTextDiffersFromAnAbsentOneAndTheTimeIsNotExamined) {
    auto a = *BoardAction::fromJson(minimal());
    auto b = a;
    b.note = "";
    EXPECT_NE(a, b);
    Json json = minimal();
    json["at"] = "yesterday-ish";
    ASSERT_TRUE(BoardAction::fromJson(json));
    EXPECT_EQ(BoardAction::fromJson(json)->at, "yesterday-ish");
}

TEST(ActionResultTest, WritesOptionalKeysOnlyWhenPresentAndReadsBack) {
    const auto plain = ActionResult::applied("a1", "2026-01-31T09:05:00.123Z");
    EXPECT_EQ(plain.toJson(), (Json{{"id", "a1"}, {"status", "applied"}, {"at", "2026-01-31T09:05:00.123Z"}}));
    const ActionResult full{"a2", ActionResult::Status::duplicate, "the topic was gone", "t", "v-new"};
    EXPECT_EQ(ActionResult::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson()["redirectedTo"], "v-new");
    EXPECT_EQ(ActionResult::fromJson(ActionResult::skipped("a3", "no topic", "t").toJson())->reason, "no topic");

    const auto nulls = ActionResult::fromJson(Json{{"id", "a"}, {"status", "skipped"}, {"at", "t"}, {"reason", nullptr}, {"x", 1}});
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->reason, std::nullopt);
    EXPECT_EQ(nulls->toJson(), (Json{{"id", "a"}, {"status", "skipped"}, {"at", "t"}}));
}

TEST(ActionResultTest, RecordsThatFailWhole) {
    const Json good = {{"id", "a"}, {"status", "applied"}, {"at", "t"}};
    ASSERT_TRUE(ActionResult::fromJson(good));
    const struct {
        const char* what;
        std::function<void(Json&)> change;
    } cases[] = {
        {"status in another case", [](Json& j) { j["status"] = "Applied"; }},
        {"unknown status", [](Json& j) { j["status"] = "done"; }},
        {"no status", [](Json& j) { j.erase("status"); }},
        {"no id", [](Json& j) { j.erase("id"); }},
        {"null at", [](Json& j) { j["at"] = nullptr; }},
        {"reason as number", [](Json& j) { j["reason"] = 1; }},
        {"redirect as object", [](Json& j) { j["redirectedTo"] = Json::object(); }},
    };
    for (const auto& each : cases) {
        Json json = good;
        each.change(json);
        EXPECT_FALSE(ActionResult::fromJson(json)) << each.what;
    }
    EXPECT_FALSE(ActionResult::fromJson(Json("applied")));
}

TEST(ActionResultTest, SkippedToast) {
    const std::string gone = "the topic is gone";
    const struct {
        std::optional<Kind> kind;
        std::string reason;
        std::optional<std::string> toast;
    } cases[] = {
        {Kind::viewed, gone, std::nullopt},
        {Kind::reply, gone, "Not applied: " + gone},
        {Kind::reply, "  Not applied:  Not applied: " + gone, "Not applied: " + gone},
        {Kind::pin, "", "Not applied"},
        {Kind::pin, "   \t ", "Not applied"},
        {Kind::pin, "Not applied:", "Not applied"},
        {Kind::pin, "not applied: " + gone, "Not applied: not applied: " + gone},
        {Kind::pin, "Not applied:" + gone, "Not applied: " + gone},
        {Kind::pin, "\n" + gone + "\n", "Not applied: \n" + gone + "\n"},
        {Kind::pin, "\u00a0" + gone + "\u2003", "Not applied: " + gone},
        {std::nullopt, "the request is gone", "Not applied: the request is gone"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BoardAction::skippedToast(each.kind, each.reason), each.toast) << each.reason;
    }
}

}  // namespace
}  // namespace OstrelCore
