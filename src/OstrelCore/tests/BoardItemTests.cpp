#include "OstrelCore/BoardItem.h"

#include "OstrelCore/BoardViews.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

BoardItem decode(const Json& json) {
    auto item = BoardItem::fromJson(json);
    EXPECT_TRUE(item) << json.dump();
    return item.value_or(BoardItem{});
}

BoardItem decode(const char* text) { return decode(Json::parse(text)); }
BoardItem decode(const std::string& text) { return decode(Json::parse(text)); }

std::vector<std::string> idsOf(const BoardItem& item) {
    std::vector<std::string> ids;
    for (const auto& message : item.thread) ids.push_back(message.id);
    return ids;
}

TEST(BoardItemTest, EmptyObjectDefaults) {
    EXPECT_FALSE(BoardItem::fromJson(Json::array()));
    const auto item = decode("{}");
    EXPECT_EQ(item.id, "t:");
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(item.owner, "claude");
    EXPECT_EQ(item.status, "open");
    EXPECT_TRUE(item.thread.empty());
    EXPECT_FALSE(item.note || item.updatedAt || item.pinned || item.bullets || item.wake || item.mission);
}

TEST(BoardItemTest, FieldDefaultsAndCleaning) {
    EXPECT_EQ(decode(R"({"text": "Buy milk"})").id, "t:Buy milk");
    EXPECT_EQ(decode(R"({"id": 5, "text": "x"})").id, "t:x");
    EXPECT_EQ(decode(R"({"owner": null, "status": 3})").owner, "claude");
    EXPECT_EQ(decode(R"({"status": 3})").status, "open");
    EXPECT_EQ(decode(R"({"where": "home"})").place, "home");

    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> pins = {
        {"2", 2}, {"0", std::nullopt}, {"-1", std::nullopt}, {"true", std::nullopt}, {"\"1\"", std::nullopt},
        {"1.5", std::nullopt}};
    for (const auto& [value, expected] : pins) {
        EXPECT_EQ(decode(R"({"pinned": )" + value + "}").pinned, expected) << value;
    }

    EXPECT_EQ(decode(R"({"bullets": ["  word  ", "", "\n"]})").bullets, (std::vector<std::string>{"word"}));
    EXPECT_EQ(decode(R"({"bullets": []})").bullets, std::vector<std::string>{});
    EXPECT_FALSE(decode(R"({"bullets": "word"})").bullets);
    EXPECT_FALSE(decode(R"({"dependsOn": ["a", 1]})").dependsOn);

    EXPECT_FALSE(decode(R"({"parent": "   \t"})").parent);
    EXPECT_EQ(decode(R"({"parent": " t1 "})").parent, " t1 ");

    EXPECT_EQ(decode(R"({"today": " 2025-01-31\t"})").today, "2025-01-31");
    for (const char* day : {"2025-13-01", "2000-01-31", "2025-1-31", "2025-01-3x", "20250131  "}) {
        EXPECT_FALSE(decode(Json{{"today", day}}).today) << day;
    }
    EXPECT_EQ(decode(R"({"project": "  Big \n  move "})").project, "Big move");
    EXPECT_FALSE(decode(R"({"project": "  "})").project);
    EXPECT_EQ(decode(R"({"wake": {"at": "2025-01-31T09:05:07Z", "label": "L"}})").wake->label, "L");
    EXPECT_FALSE(decode(R"({"wake": {"label": "L"}})").wake);
}

TEST(BoardItemTest, ABadThreadElementLeavesTheFlatFields) {
    const auto item = decode(R"({"thread": [{"text": "hi"}, 3], "detail": "from claude"})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"legacy-detail"}));
}

TEST(BoardItemTest, MessagesWithoutBodyAreDropped) {
    const auto item = decode(R"({"thread": [{"id": "a", "text": ""}, {"id": "b", "text": "x"}, {"id": "c", "blocks": [{}]}]})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"b"}));
}

struct TurnCase {
    std::string name;
    Json item;
    std::string turn;
};

TEST(BoardItemTest, Turn) {
    const std::vector<TurnCase> cases = {
        {"stored turn without a stamp wins", {{"turn", "velmo"}, {"reply", "ok"}, {"repliedAt", "2030-01-01T00:00:00Z"}}, "velmo"},
        {"a tie goes to Claude's message",
         {{"reply", "ok"}, {"repliedAt", "2025-01-31T09:00:00Z"},
          {"thread", {{{"id", "m1"}, {"from", "claude"}, {"text", "a"}, {"at", "2025-01-31T09:00:00Z"}}}}},
         "velmo"},
        {"a later reply",
         {{"reply", "ok"}, {"repliedAt", "2025-01-31T09:01:00Z"},
          {"thread", {{{"id", "m1"}, {"from", "claude"}, {"text", "a"}, {"at", "2025-01-31T09:00:00Z"}}}}},
         "claude"},
        {"fyi, nelka and legacy messages are not Claude's last word",
         {{"reply", "ok"}, {"repliedAt", "2025-01-31T09:01:00Z"},
          {"thread",
           {{{"id", "m1"}, {"from", "claude"}, {"text", "a"}, {"at", "2025-01-31T09:00:00Z"}},
            {{"id", "m2"}, {"from", "claude"}, {"text", "b"}, {"fyi", true}, {"at", "2025-01-31T09:02:00Z"}},
            {{"id", "m3"}, {"from", "nelka"}, {"text", "c"}, {"at", "2025-01-31T09:03:00Z"}},
            {{"id", "legacy-x"}, {"from", "claude"}, {"text", "d"}, {"at", "2025-01-31T09:04:00Z"}}}}},
         "claude"},
        {"a reopen", {{"reply", "ok"}, {"repliedAt", "2025-01-31T09:00:00Z"}, {"reopenedAt", "2025-01-31T09:00:00Z"}}, "velmo"},
        {"a stored turn with its stamp", {{"turn", "claude"}, {"turnAt", "2025-01-31T09:00:00Z"}, {"reopenedAt", "2025-01-31T09:00:00Z"}}, "claude"},
        {"no stamps, the owner's", {{"owner", "velmo"}}, "velmo"},
        {"no stamps, another owner", {{"owner", "nelka"}}, "claude"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.item).turn(), c.turn) << c.name;
}

TEST(BoardItemTest, AgentChatsAreNobodysTurn) {
    const auto chat = decode(R"({"id": "agent-chat-7", "owner": "velmo"})");
    EXPECT_TRUE(AgentChat::isChat(chat));
    EXPECT_FALSE(chat.isAgentChat());
    EXPECT_FALSE(chat.isMyTurn());
    EXPECT_FALSE(AgentChat::isChat(decode(R"({"id": "agent-chat-"})")));
    EXPECT_TRUE(decode(R"({"id": "x", "owner": "velmo"})").isMyTurn());
}

TEST(BoardItemTest, Dates) {
    EXPECT_FALSE(decode(R"({"status": "Done", "checkedAt": "2025-01-31T09:00:00Z"})").doneDate());
    EXPECT_EQ(decode(R"({"status": "done", "checkedAt": "2025-01-31T09:00:00Z", "updatedAt": "2025-01-31T10:00:00Z"})").doneDate(),
              at("2025-01-31T10:00:00Z"));
    const auto item = decode(R"({"updatedAt": "2025-01-31T08:00:00Z", "thread": [
        {"id": "a", "from": "claude", "text": "x", "at": "2025-01-31T09:00:00Z"},
        {"id": "b", "from": "claude", "text": "y", "at": "2025-01-31T09:30:00Z", "job": "build"},
        {"id": "c", "from": "nelka", "text": "z", "at": "2025-01-31T09:40:00Z"}]})");
    EXPECT_EQ(item.activityDate(), at("2025-01-31T09:40:00Z"));
    EXPECT_EQ(item.typingEndsAt(), at("2025-01-31T09:00:00Z"));
    EXPECT_EQ(item.lastWorkedAt(), at("2025-01-31T09:40:00Z"));
    EXPECT_EQ(item.lastSaid()->id, "b");
    EXPECT_EQ(item.lastFromClaude()->id, "b");
    EXPECT_EQ(item.lastFromVelmo(), nullptr);
}

TEST(BoardItemTest, SeenByClaude) {
    const auto message = [](const char* stamp) {
        return BoardMessage::create("m", "velmo", "t", stamp ? std::optional<std::string>(stamp) : std::nullopt, {},
                                    false, {}, std::nullopt, std::nullopt);
    };
    EXPECT_FALSE(decode("{}").seenByClaude(message("2025-01-31T09:00:00Z")));
    const auto item = decode(R"({"replyAckAt": "2025-01-31T09:00:00Z"})");
    EXPECT_TRUE(item.seenByClaude(message("2025-01-31T09:00:00.000Z")));
    EXPECT_FALSE(item.seenByClaude(message("2025-01-31T09:00:00.001Z")));
    EXPECT_TRUE(item.seenByClaude(message(nullptr))) << "no time and no repliedAt: seen";
    EXPECT_FALSE(item.seenByClaude(message("zzz")));
}

TEST(BoardItemTest, ResolvedToday) {
    const auto calendar = BoardCalendar::utc();
    const auto now = at("2025-01-31T20:00:00Z");
    EXPECT_FALSE(decode(R"({"status": "done", "checkedBy": "nelka", "checkedAt": "2025-01-31T09:00:00Z"})")
                     .resolvedByVelmoToday(calendar, now));
    EXPECT_TRUE(decode(R"({"status": "done", "checkedBy": "velmo", "checkedAt": "2025-01-31T09:00:00Z"})")
                    .resolvedByVelmoToday(calendar, now));
    EXPECT_TRUE(decode(R"({"reply": "ok", "repliedAt": "2025-01-31T09:00:00Z"})").resolvedByVelmoToday(calendar, now));
    EXPECT_FALSE(decode(R"({"reply": "ok", "repliedAt": "2025-01-30T23:00:00Z"})").resolvedByVelmoToday(calendar, now));
    EXPECT_TRUE(decode(R"({"resolvedAt": "2025-01-31T01:00:00Z"})").resolvedByVelmoToday(calendar, now));
    // The day is the calendar's: 23:00 UTC is already the next day in Tokyo.
    const auto tokyo = BoardCalendar::inZone("Asia/Tokyo");
    EXPECT_FALSE(decode(R"({"resolvedAt": "2025-01-31T16:00:00Z"})").resolvedByVelmoToday(tokyo, at("2025-01-31T14:00:00Z")));
    EXPECT_NE(BoardCalendar::inZone("Not/AZone").zone(), "Not/AZone");
}

TEST(BoardItemTest, OpenMissionCard) {
    // The questions card's kind is "questions"; a card of kind "question" is no open card.
    const auto item = decode(R"({"thread": [
        {"id": "a", "text": "x", "missionCard": {"kind": "questions"}},
        {"id": "b", "text": "y", "missionCard": {"kind": "plan", "decidedAt": "2025-01-31T09:00:00Z"}},
        {"id": "c", "text": "z", "missionCard": {"kind": "question"}},
        {"id": "d", "text": "w", "missionCard": {"kind": "note"}}]})");
    const auto open = item.openMissionCard();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->first, "a");
}

TEST(BoardItemThreadTest, FlatFieldsAlone) {
    EXPECT_TRUE(decode(R"({"text": "t"})").thread.empty());
    auto item = decode(R"({"detail": "d", "updatedAt": "nonsense", "repliedAt": "2025-01-31T09:00:00Z"})");
    ASSERT_EQ(idsOf(item), (std::vector<std::string>{"legacy-detail"}));
    EXPECT_EQ(item.thread[0].at, "2025-01-31T09:00:00Z");
    EXPECT_FALSE(decode(R"({"detail": "d"})").thread[0].at);

    item = decode(R"({"detail": "d", "note": "n", "reply": "r", "updatedAt": "2025-01-31T08:00:00Z",
                     "repliedAt": "2025-01-31T09:00:00Z", "reopenedAt": "2025-01-31T07:00:00Z"})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"legacy-detail", "legacy-note", "legacy-reply"}));
    EXPECT_EQ(item.thread[1].at, "2025-01-31T08:00:00Z");
    EXPECT_EQ(item.thread[2].from, "velmo");

    item = decode(R"({"detail": "d", "note": "n", "reply": "r", "updatedAt": "2025-01-31T08:00:00Z",
                     "repliedAt": "2025-01-31T09:00:00Z", "reopenedAt": "2025-01-31T10:00:00Z"})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"legacy-detail", "legacy-reply", "legacy-followup"}));
    EXPECT_EQ(item.thread[2].at, "2025-01-31T10:00:00Z");

    EXPECT_EQ(idsOf(decode(R"({"note": "n", "reopenedAt": "2025-01-31T10:00:00Z"})")),
              (std::vector<std::string>{"legacy-followup"}));
    EXPECT_EQ(decode(R"({"reply": "r", "updatedAt": "2025-01-31T08:00:00Z"})").thread[0].at, "2025-01-31T08:00:00Z");
}

TEST(BoardItemThreadTest, StoredThreadGainsTheMissingReplyInTimeOrder) {
    auto item = decode(R"({"reply": "sure", "repliedAt": "2025-01-31T09:30:00Z", "thread": [
        {"id": "a", "from": "claude", "text": "q", "at": "2025-01-31T09:00:00Z"},
        {"id": "b", "from": "claude", "text": "later", "at": "2025-01-31T10:00:00Z"}]})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"a", "legacy-reply-2025-01-31T09:30:00Z", "b"}));
    item = decode(R"({"reply": "sure", "thread": [{"id": "a", "from": "velmo", "text": "sure"}]})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"a"}));
    item = decode(R"({"reply": "📎 a.pdf", "thread": [{"id": "a", "from": "velmo", "text": "", "attachments": [{"title": "a.pdf"}]}]})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"a"})) << "a summary that says the reply counts";
}

TEST(BoardItemThreadTest, StoredDetailShowsTheCurrentDetail) {
    EXPECT_EQ(decode(R"({"detail": "new", "thread": [{"id": "legacy-detail", "text": "old"}]})").thread[0].text, "new");
    EXPECT_EQ(decode(R"({"detail": "", "thread": [{"id": "legacy-detail", "text": "old"}]})").thread[0].text, "old");
}

TEST(BoardItemThreadTest, FollowUpUnlessClaudeSpokeAtTheReopen) {
    const auto withMessage = [](const std::string& from, const std::string& at, const std::string& text) {
        return Json{{"note", "n"},
                    {"reopenedAt", "2025-01-31T09:00:00Z"},
                    {"thread", {{{"id", "a"}, {"from", from}, {"text", text}, {"at", at}}}}};
    };
    EXPECT_EQ(idsOf(decode(withMessage("claude", "2025-01-31T09:00:01.500Z", "x"))), (std::vector<std::string>{"a"}));
    EXPECT_EQ(idsOf(decode(withMessage("claude", "2025-01-31T09:00:02.500Z", "x"))),
              (std::vector<std::string>{"legacy-followup-2025-01-31T09:00:00Z", "a"}));
    EXPECT_EQ(idsOf(decode(withMessage("nelka", "2025-01-31T09:00:00Z", "x"))),
              (std::vector<std::string>{"a", "legacy-followup-2025-01-31T09:00:00Z"}))
        << "nelka does not speak for Claude; equal instants keep positions";
    EXPECT_EQ(idsOf(decode(withMessage("nelka", "2025-01-31T12:00:00Z", "n"))), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(BoardItem::claudeSpokeAtReopen("nonsense", {}));
}

TEST(BoardItemThreadTest, SortingKeepsStoredOrderOnTies) {
    const auto item = decode(R"({"thread": [
        {"id": "a", "text": "1", "at": "2025-01-31T09:00:00Z"},
        {"id": "b", "text": "2", "at": "2025-01-31T08:00:00Z"},
        {"id": "c", "text": "3", "at": "2025-01-31T08:00:00.000Z"}]})");
    EXPECT_EQ(idsOf(item), (std::vector<std::string>{"b", "c", "a"}));
}

}  // namespace
}  // namespace OstrelCore
