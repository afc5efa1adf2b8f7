#include "OstrelCore/MissionAction.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/MissionApplyResult.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

using namespace OstrelCore;
using platform::Json;
using Op = MissionAction::Op;

namespace {

// The first instant of 2026 (UTC), whose milliseconds are "mjuohs00" in base 36; plus 0.9 ms,
// which must be cut, not rounded.
platform::TimePoint newYear() { return platform::TimePoint(std::chrono::milliseconds(1767225600000)); }
platform::TimePoint newYearAndABit() { return newYear() + std::chrono::microseconds(900); }

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

bool isLowerHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(MissionAction, OpTextsAreExactAndInCaseOrder) {
    const std::vector<std::string> texts = {"create", "answer",  "decide", "ask",        "pause",      "resume",
                                            "checkIn", "end",    "delete", "pauseAgent", "resumeAgent"};
    ASSERT_EQ(MissionAction::allOps().size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Op op = MissionAction::allOps()[i];
        EXPECT_EQ(MissionAction::toString(op), texts[i]);
        EXPECT_EQ(MissionAction::opFromString(texts[i]), op);
    }
    for (const char* other : {"Pause", "deleteMission", "check_in", "", " pause"}) {
        EXPECT_EQ(MissionAction::opFromString(other), std::nullopt) << other;
    }
}

TEST(MissionAction, NewIdsAreBase36MillisecondsAndFourHexDigits) {
    const std::string id = MissionAction::newId(newYearAndABit());
    ASSERT_EQ(id.size(), std::string("v-mjuohs00").size() + 4) << id;
    EXPECT_EQ(id.substr(0, 10), "v-mjuohs00");
    EXPECT_TRUE(isLowerHex(id.substr(10))) << id;

    // The same millisecond: everything but the random part is shared.
    const std::string again = MissionAction::newId(newYear());
    EXPECT_EQ(again.substr(0, 10), "v-mjuohs00");
    EXPECT_NE(again, id);

    EXPECT_EQ(MissionAction::newMissionId(newYearAndABit()), "mission-mjuohs00");
    EXPECT_EQ(MissionAction::newMissionId(newYear() + std::chrono::milliseconds(36)), "mission-mjuohs10");
}

struct BuilderCase {
    const char* what;
    MissionAction action;
    Json expected;  // the JSON without "id" and "at"
};

TEST(MissionAction, BuildersFillOnlyTheirFields) {
    const auto now = newYear();
    const std::vector<MissionAnswer> answers = {{"q1", 2, std::nullopt}, {"q2", std::nullopt, "my words"}};
    const BuilderCase cases[] = {
        {"create with a title", MissionAction::create("Grow it", "Growth", now),
         {{"op", "create"}, {"missionId", "mission-mjuohs00"}, {"text", "Grow it"}, {"title", "Growth"}}},
        {"create without a title", MissionAction::create("Grow it", std::nullopt, now),
         {{"op", "create"}, {"missionId", "mission-mjuohs00"}, {"text", "Grow it"}}},
        {"answer letting Claude decide", MissionAction::answer("m1", "c-9", answers, true, now),
         {{"op", "answer"},
          {"missionId", "m1"},
          {"messageId", "c-9"},
          {"answers", Json::array({Json{{"id", "q1"}, {"choice", 2}}, Json{{"id", "q2"}, {"text", "my words"}}})},
          {"decide", true}}},
        {"answer without deciding has no decide key", MissionAction::answer("m1", "c-9", {}, false, now),
         {{"op", "answer"}, {"missionId", "m1"}, {"messageId", "c-9"}, {"answers", Json::array()}}},
        {"card decision", MissionAction::decideCard("m1", "c-9", "approve", now),
         {{"op", "decide"}, {"missionId", "m1"}, {"messageId", "c-9"}, {"choice", "approve"}}},
        {"row decision", MissionAction::rowDecide("m1", "tbl", "r2", "keep", now),
         {{"op", "decide"}, {"missionId", "m1"}, {"block", "tbl"}, {"rowId", "r2"}, {"choice", "keep"}}},
        {"row decision taking the first action", MissionAction::rowDecide("m1", "tbl", "r2", std::nullopt, now),
         {{"op", "decide"}, {"missionId", "m1"}, {"block", "tbl"}, {"rowId", "r2"}}},
        {"ask about an agent", MissionAction::askClaude("m1", "removeAgent", "Remove the Scout.", "a1", now),
         {{"op", "ask"}, {"missionId", "m1"}, {"ask", "removeAgent"}, {"text", "Remove the Scout."}, {"agentId", "a1"}}},
        {"ask a question", MissionAction::askClaude("m1", "question", "Why?", std::nullopt, now),
         {{"op", "ask"}, {"missionId", "m1"}, {"ask", "question"}, {"text", "Why?"}}},
        {"pause", MissionAction::simple(Op::pause, "m1", std::nullopt, now), {{"op", "pause"}, {"missionId", "m1"}}},
        {"delete", MissionAction::simple(Op::deleteMission, "m1", std::nullopt, now),
         {{"op", "delete"}, {"missionId", "m1"}}},
        {"pause an agent", MissionAction::simple(Op::pauseAgent, "m1", "a1", now),
         {{"op", "pauseAgent"}, {"missionId", "m1"}, {"agentId", "a1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json json = c.action.toJson();
        EXPECT_EQ(json["at"], "2026-01-01T00:00:00.000Z");
        EXPECT_EQ(json["id"].get<std::string>().substr(0, 10), "v-mjuohs00");
        json.erase("at");
        json.erase("id");
        EXPECT_EQ(json, c.expected);
        // Whatever was built reads back as the same action.
        EXPECT_EQ(MissionAction::fromJson(c.action.toJson()), c.action);
    }
}

TEST(MissionAction, EveryFieldSurvivesARoundTrip) {
    MissionAction full("v-1", Op::decide, "2026-01-01T00:00:00.000Z", "m1");
    full.text = "";
    full.title = "t";
    full.messageId = "c-1";
    full.choice = "ok";
    full.answers = std::vector<MissionAnswer>{{"q", 0, ""}};
    full.decide = false;
    full.ask = "question";
    full.agentId = "a";
    full.block = "b";
    full.rowId = "r";
    const Json json = full.toJson();
    // An empty text and a false flag are values, written as such.
    EXPECT_EQ(json["text"], "");
    EXPECT_EQ(json["decide"], false);
    EXPECT_EQ(MissionAction::fromJson(json), full);

    const MissionAction bare("v-2", Op::end, "2026-01-01T00:00:00.000Z", "m1");
    EXPECT_EQ(bare.toJson(), (Json{{"id", "v-2"}, {"op", "end"}, {"at", "2026-01-01T00:00:00.000Z"}, {"missionId", "m1"}}));
    EXPECT_EQ(MissionAction::fromJson(bare.toJson()), bare);
}

struct DecodeCase {
    const char* what;
    const char* json;
    bool reads;
};

TEST(MissionAction, DecodingIsStrict) {
    const DecodeCase cases[] = {
        {"the four required keys", R"({"id":"v-1","op":"pause","at":"x","missionId":"m"})", true},
        {"unknown keys are ignored", R"({"id":"v-1","op":"pause","at":"x","missionId":"m","colour":3})", true},
        {"null optional keys are absent", R"({"id":"v-1","op":"answer","at":"x","missionId":"m","decide":null,"answers":null,"text":null})", true},
        {"empty texts are texts", R"({"id":"","op":"pause","at":"","missionId":""})", true},
        {"a whole choice written as 2.0", R"({"id":"v","op":"answer","at":"x","missionId":"m","answers":[{"id":"q","choice":2.0}]})", true},
        {"no missionId", R"({"id":"v-1","op":"pause","at":"x"})", false},
        {"no id", R"({"op":"pause","at":"x","missionId":"m"})", false},
        {"no at", R"({"id":"v-1","op":"pause","missionId":"m"})", false},
        {"no op", R"({"id":"v-1","at":"x","missionId":"m"})", false},
        {"null missionId", R"({"id":"v-1","op":"pause","at":"x","missionId":null})", false},
        {"an op in another case", R"({"id":"v-1","op":"Pause","at":"x","missionId":"m"})", false},
        {"an unknown op", R"({"id":"v-1","op":"archive","at":"x","missionId":"m"})", false},
        {"an id that is a number", R"({"id":7,"op":"pause","at":"x","missionId":"m"})", false},
        {"a text that is a number", R"({"id":"v","op":"ask","at":"x","missionId":"m","text":3})", false},
        {"a decide that is a text", R"({"id":"v","op":"answer","at":"x","missionId":"m","decide":"yes"})", false},
        {"a decide that is a number", R"({"id":"v","op":"answer","at":"x","missionId":"m","decide":1})", false},
        {"answers that are an object", R"({"id":"v","op":"answer","at":"x","missionId":"m","answers":{"id":"q"}})", false},
        {"one answer without id", R"({"id":"v","op":"answer","at":"x","missionId":"m","answers":[{"id":"q"},{"choice":1}]})", false},
        {"one answer with a fractional choice", R"({"id":"v","op":"answer","at":"x","missionId":"m","answers":[{"id":"q","choice":1.5}]})", false},
        {"a rowId that is a number", R"({"id":"v","op":"decide","at":"x","missionId":"m","rowId":2})", false},
        {"not an object", R"(["v-1","pause"])", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MissionAction::fromJson(parse(c.json)).has_value(), c.reads) << c.what;
    }
}

TEST(MissionAction, NullDecideIsWrittenBackWithoutTheKey) {
    const auto action = MissionAction::fromJson(parse(R"({"id":"v","op":"answer","at":"x","missionId":"m","decide":null})"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->decide, std::nullopt);
    EXPECT_FALSE(action->toJson().contains("decide"));
}

TEST(MissionAction, ARowIdMakesADecisionARowDecision) {
    const struct {
        const char* json;
        bool row;
    } cases[] = {
        {R"({"id":"v","op":"decide","at":"x","missionId":"m","rowId":"r1"})", true},
        {R"({"id":"v","op":"decide","at":"x","missionId":"m","rowId":"r1","messageId":"c-1"})", true},
        {R"({"id":"v","op":"decide","at":"x","missionId":"m","messageId":"c-1"})", false},
        {R"({"id":"v","op":"decide","at":"x","missionId":"m"})", false},
        {R"({"id":"v","op":"ask","at":"x","missionId":"m","rowId":"r1"})", false},
    };
    for (const auto& c : cases) {
        const auto action = MissionAction::fromJson(parse(c.json));
        ASSERT_TRUE(action) << c.json;
        EXPECT_EQ(action->isRowDecision(), c.row) << c.json;
    }
}

TEST(MissionAction, EqualActionsHashAlikeAndEveryFieldCounts) {
    MissionAction base("v-1", Op::ask, "x", "m");
    base.text = "hi";
    std::unordered_set<MissionAction> set{base};
    EXPECT_EQ(set.count(base), 1u);

    auto otherText = base;
    otherText.text = "ho";
    auto otherOp = base;
    otherOp.op = Op::pause;
    auto withDecide = base;
    withDecide.decide = false;
    auto withAnswers = base;
    withAnswers.answers = std::vector<MissionAnswer>{};
    for (const auto& other : {otherText, otherOp, withDecide, withAnswers}) {
        EXPECT_NE(other, base);
        EXPECT_EQ(set.count(other), 0u);
    }
}

}  // namespace

TEST(MissionAction, OpsAndApplyStatusesGoIntoJsonAsTheirTexts) {
    for (const Op op : MissionAction::allOps()) {
        const Json json = op;
        EXPECT_EQ(json, Json(std::string(MissionAction::toString(op))));
        EXPECT_EQ(json.get<Op>(), op);
    }
    EXPECT_EQ(Json(Op::deleteMission), Json("delete"));
    for (const Json& other : {Json("Pause"), Json("deleteMission"), Json(4), Json(nullptr)}) {
        EXPECT_THROW((void)other.get<Op>(), std::invalid_argument) << other.dump();
    }

    using Status = MissionApplyResult::Status;
    const std::vector<std::pair<Status, const char*>> statuses{
        {Status::applied, "applied"}, {Status::duplicate, "duplicate"}, {Status::skipped, "skipped"}};
    for (const auto& [status, text] : statuses) {
        EXPECT_EQ(MissionApplyResult::toString(status), text);
        EXPECT_EQ(MissionApplyResult::statusFromString(text), status);
        EXPECT_EQ(Json(status), Json(text));
        EXPECT_EQ(Json(text).get<Status>(), status);
    }
    for (const char* other : {"Applied", "skip", "", "applied "}) {
        EXPECT_EQ(MissionApplyResult::statusFromString(other), std::nullopt) << other;
        EXPECT_THROW((void)Json(other).get<Status>(), std::invalid_argument) << other;
    }
}

TEST(MissionAction, NewIdsAlwaysEndInFourHexDigits) {
    // Many ids of one millisecond: each has its own four digits, zero-padded when the number drawn
    // is small, so the length never varies.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        const std::string id = MissionAction::newId(newYear());
        ASSERT_EQ(id.size(), 14u) << id;
        EXPECT_EQ(id.substr(0, 10), "v-mjuohs00");
        EXPECT_TRUE(isLowerHex(id.substr(10))) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 300u);
}
