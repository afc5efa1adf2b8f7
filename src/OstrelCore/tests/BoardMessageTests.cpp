#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/JSONValue.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

BoardMessage decode(const std::string& text) {
    auto message = BoardMessage::fromJson(Json::parse(text));
    EXPECT_TRUE(message) << text;
    return message.value_or(BoardMessage{});
}

TEST(BoardMessageTest, EmptyObjectDecodesToDefaults) {
    EXPECT_FALSE(BoardMessage::fromJson(Json::array()));
    const auto m = decode("{}");
    EXPECT_EQ(m.id, "m:claude::");
    EXPECT_EQ(m.from, "claude");
    EXPECT_EQ(m.text, "");
    EXPECT_FALSE(m.at);
    EXPECT_FALSE(m.fyi);
    EXPECT_FALSE(m.quiet);
    EXPECT_TRUE(m.attachments.empty() && m.quotes.empty() && m.replies.empty() && m.blocks.empty());
    EXPECT_EQ(m.toJson(), Json({{"id", "m:claude::"}, {"from", "claude"}, {"text", ""}}));
}

TEST(BoardMessageTest, BuiltIdsAndMistypedMembers) {
    EXPECT_EQ(decode(R"({"from": 7, "text": null})").id, "m:claude::");
    EXPECT_EQ(decode(R"({"from": "velmo", "at": "2025-01-31T09:05:07.250Z", "text": "hello there"})").id,
              "m:velmo:2025-01-31T09:05:07.250Z:hello there");
    EXPECT_EQ(decode(R"({"text": "abcdefghijklmnopqrstuvwxyz0123"})").id, "m:claude::abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(decode(R"({"text": "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301xyz"})").id,
              "m:claude::" + [] {
                  std::string s;
                  for (int i = 0; i < 24; ++i) s += "e\u0301";
                  return s;
              }()) << "characters, not code units";
    EXPECT_EQ(decode(R"({"id": "m1", "from": ""})").from, "");
}

TEST(BoardMessageTest, EmptyTextsBecomeAbsentOnlyWhereTheRulesSay) {
    const auto m = decode(R"({"replyTo": "", "batchId": "", "job": "", "at": "", "lead": "", "details": ""})");
    EXPECT_FALSE(m.replyTo);
    EXPECT_FALSE(m.batchId);
    EXPECT_FALSE(m.job);
    EXPECT_EQ(m.at, "");
    EXPECT_EQ(m.lead, "");
    EXPECT_EQ(m.details, "");
}

TEST(BoardMessageTest, RepliesComeFromTextsAndChipObjects) {
    const auto m = decode(R"({"replies": [" Yes ", {"label": "Open", "url": "https://x.y", "send": true}, 5, "  "],
                              "replyChips": ["ignored"]})");
    EXPECT_EQ(m.replies, (std::vector<std::string>{"Yes", "Open"}));
    ASSERT_EQ(m.replyChips.size(), 2u);
    EXPECT_EQ(m.replyChips[1].url, "https://x.y");
    EXPECT_TRUE(m.replyChips[1].send);
    const auto bare = decode(R"({"replies": "Yes", "text": "t"})");
    EXPECT_TRUE(bare.replies.empty());
    EXPECT_TRUE(bare.replyChips.empty());
    EXPECT_EQ(bare.text, "t");
}

TEST(BoardMessageTest, NestedRecordsCostOnlyTheirField) {
    Json blocks = Json::array();
    for (int i = 0; i < 10; ++i) blocks.push_back({{"kind", "text"}, {"n", i}});
    Json stored = {{"text", "t"},
                   {"blocks", blocks},
                   {"attachments", {{{"kind", "file"}}, 3}},
                   {"permission", {{"text", ""}}},
                   {"missionCard", {{"kind", ""}}},
                   {"blockOp", {{"surface", ""}}},
                   {"quotes", {{{"text", "q"}}, {{"of", "m1"}}}},
                   {"proposal", {{"title", "P"}}}};
    auto m = BoardMessage::fromJson(stored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->blocks.size(), 8u);
    EXPECT_EQ(m->blocks[7]["n"], 7);
    EXPECT_TRUE(m->attachments.empty());
    EXPECT_FALSE(m->permission);
    EXPECT_FALSE(m->missionCard);
    EXPECT_FALSE(m->blockOp);
    EXPECT_TRUE(m->quotes.empty());
    EXPECT_FALSE(m->proposal);
    EXPECT_EQ(m->text, "t");

    stored["permission"] = {{"text", "May I?"}, {"file", "a"}, {"section", "s"}};
    stored["missionCard"] = {{"kind", "question"}, {"extra", 1}};
    stored["blockOp"] = {{"surface", "thread"}, {"topic", "t1"}, {"block", "b"}, {"action", "tap"}, {"value", 3}};
    stored["approval"] = {{"id", "a1"}};
    m = BoardMessage::fromJson(stored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->permission->text, "May I?");
    EXPECT_EQ((*m->missionCard)["extra"], 1);
    EXPECT_EQ(m->blockOp->value, JSONValue(Json(3)));
    EXPECT_EQ(m->approval->id, "a1");
}

TEST(BoardMessageTest, OriginAndOrderAreWrittenButNeverRead) {
    const auto m = decode(R"({"id": "m1", "origin": "typed", "order": {"v": 1}})");
    EXPECT_FALSE(m.origin);
    EXPECT_FALSE(m.order);
    EXPECT_EQ(m.toJson(), Json({{"id", "m1"}, {"from", "claude"}, {"text", ""}}));
    auto typed = m;
    typed.origin = "typed";
    EXPECT_NE(typed, m);
    typed.order = Json{{"v", 1}, {"origin", "typed"}, {"deviceId", "d"}, {"at", "a"}, {"textHash", "h"}, {"signature", "s"}};
    EXPECT_EQ(typed.toJson()["origin"], "typed");
    EXPECT_EQ(typed.toJson()["order"]["deviceId"], "d");
}

TEST(BoardMessageTest, RawFormWritesOnlyItsKeys) {
    auto m = BoardMessage::create("m1", "velmo", "hi", "2025-01-31T09:05:07.250Z", {}, false, {}, std::nullopt, "");
    EXPECT_FALSE(m.replyTo);
    EXPECT_EQ(m.toJson(), Json({{"id", "m1"}, {"from", "velmo"}, {"text", "hi"}, {"at", "2025-01-31T09:05:07.250Z"}}));
    m.fyi = true;
    m.batchId = "";
    m.quiet = true;
    m.job = "j";
    m.lead = "l";
    m.quotes = {BoardQuote::line("q")};
    m.attachments = {*BoardAttachment::fromJson(Json::object())};
    const auto json = m.toJson();
    EXPECT_EQ(json["fyi"], true);
    EXPECT_EQ(json["batchId"], "");
    EXPECT_EQ(json["quotes"], Json::array({{{"text", "q"}, {"src", "line"}}}));
    EXPECT_EQ(json["attachments"][0]["title"], "Adjunto");
    EXPECT_FALSE(json.contains("quiet") || json.contains("job") || json.contains("lead"));
}

TEST(BoardMessageTest, Summary) {
    EXPECT_EQ(decode(R"({"text": "  as is  "})").summary(), "  as is  ");
    EXPECT_EQ(decode(R"({"quotes": [{"text": "two\n   words"}]})").summary(), "↩ “two words”");
    EXPECT_EQ(decode(R"({"quotes": [{"text": "two\n   words"}, {"text": "x", "note": "my note"}]})").summary(),
              "↩ “two words” · my note");
    EXPECT_EQ(decode(R"({"proposal": {"kind": "subtodos", "steps": [{"id": "1", "text": "a"}]}})").summary(),
              "📋 Plan: 1 sub-to-do");
    EXPECT_EQ(decode(R"({"proposal": {"kind": "subtodos", "steps": []}})").summary(), "📋 Plan: 0 sub-to-dos");
    EXPECT_EQ(decode(R"({"proposal": {"title": "Move", "steps": []}})").summary(), "📋 Project proposal: Move");
    EXPECT_EQ(decode(R"({"attachments": [{"title": "a.pdf"}, {"title": "b.png"}]})").summary(), "📎 a.pdf, 📎 b.png");
    EXPECT_EQ(decode("{}").summary(), "");
}

TEST(BoardMessageTest, Clip) {
    EXPECT_EQ(BoardMessage::clip("  hello   world  ", 60), "hello world");
    const std::string letters(61, 'a');
    EXPECT_EQ(BoardMessage::clip(letters, 60), std::string(59, 'a') + "…");
    EXPECT_EQ(BoardMessage::clip(std::string(58, 'a') + "😀bbbb", 60), std::string(58, 'a') + "…");
    EXPECT_EQ(BoardMessage::clip("ab", 1), "…");
    EXPECT_EQ(BoardMessage::clip("", 0), "");
    EXPECT_EQ(BoardMessage::clip("a\tb\u2028c", 10), "a b c");
}

TEST(BoardMessageTest, NewIds) {
    const auto now = at("2025-01-31T09:05:07.250Z");
    const auto owner = BoardMessage::newId("velmo", now);
    EXPECT_EQ(owner.substr(0, 10), "v-m6kjgfqq");
    EXPECT_EQ(owner.size(), 14u);
    EXPECT_EQ(BoardMessage::newId("Velmo", now).substr(0, 2), "c-");
    std::set<std::string> ids;
    for (int i = 0; i < 2000; ++i) {
        const auto id = BoardMessage::newId("claude", now);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", id.size() - 4), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2000u) << "ids of one millisecond never collide";
}

TEST(BoardMessageTest, SendersAndBodies) {
    EXPECT_TRUE(decode(R"({"from": ""})").isClaude());
    EXPECT_TRUE(decode(R"({"from": "Velmo"})").isClaude());
    EXPECT_TRUE(decode(R"({"from": "nelka"})").isAside());
    EXPECT_TRUE(decode(R"({"quiet": true})").isAside());
    EXPECT_EQ(decode(R"({"text": "Nelka aquí 👋   hi"})").quietBody(), "hi");
    EXPECT_EQ(decode(R"({"text": "Nelka here 👋\nhi"})").quietBody(), "hi");
    EXPECT_EQ(decode(R"({"text": "so Nelka here 👋 hi"})").quietBody(), "so Nelka here 👋 hi");
    EXPECT_EQ(decode(R"({"text": "t", "blocks": [{}], "lead": ""})").bodyText(), "");
    EXPECT_EQ(decode(R"({"text": "t", "lead": "l"})").bodyText(), "t");
    EXPECT_TRUE(decode(R"({"proposal": {"steps": []}})").hasBody());
    EXPECT_FALSE(decode(R"({"blocks": [{}]})").hasBody());
    EXPECT_EQ(decode(R"({"at": "2025-01-31T09:05:07Z"})").date(), at("2025-01-31T09:05:07Z"));
    EXPECT_FALSE(decode(R"({"at": "soon"})").date());
}

TEST(BoardMessageTest, ComposedTextQuotesEachLine) {
    EXPECT_EQ(decode(R"({"text": "plain"})").composedText(), "plain");
    EXPECT_EQ(decode(R"({"text": "reply", "quotes": [{"text": " one\ntwo ", "note": " n "}, {"text": "three"}]})")
                  .composedText(),
              "> one\n> two\n\nn\n\n> three\n\nreply");
    EXPECT_EQ(decode(R"({"quotes": [{"text": "q", "note": "  "}]})").composedText(), "> q");
}

}  // namespace
}  // namespace OstrelCore
