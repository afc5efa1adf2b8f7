#include "OstrelCore/Board.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;
using Kind = Board::RefreshState::Kind;

Board decode(const std::string& text) {
    auto board = Board::fromText(text);
    EXPECT_TRUE(board) << text;
    return board.value_or(Board{});
}

TEST(BoardTest, EmptyObjectIsAPendingBoard) {
    EXPECT_FALSE(Board::fromText("[]"));
    EXPECT_FALSE(Board::fromText("not json"));
    const auto board = decode("{}");
    EXPECT_EQ(board.title, "Pending");
    EXPECT_EQ(board.schemaVersion, 3);
    EXPECT_TRUE(board.sections.empty() && board.batches.empty());
    EXPECT_FALSE(board.updatedAt || board.timeZone || board.fleet || board.connectors || board.orderApproval);
}

TEST(BoardTest, KeysDecodeIndependently) {
    const auto board = decode(R"({"title": 5, "updatedAt": 7, "schemaVersion": 4, "timeZone": "Europe/Madrid",
        "batches": [{"id": "b"}, 3], "fleet": {"v": 1}, "connectors": {"items": [{"id": "x"}]},
        "orderApproval": {"on": true}, "sections": [{"id": "s", "items": []}]})");
    EXPECT_EQ(board.title, "Pending");
    EXPECT_FALSE(board.updatedAt);
    EXPECT_EQ(board.schemaVersion, 4);
    EXPECT_FALSE(board.timeZone) << "only \"timezone\" is read";
    EXPECT_TRUE(board.batches.empty());
    EXPECT_EQ((*board.fleet)["v"], 1);
    EXPECT_FALSE(board.connectors);
    EXPECT_EQ((*board.orderApproval)["on"], true);
    EXPECT_EQ(board.sections.size(), 1u);
    EXPECT_EQ(decode(R"({"timezone": "Europe/Madrid"})").timeZone, "Europe/Madrid");
    EXPECT_TRUE(decode(R"({"sections": [{"id": "s"}, 3]})").sections.empty());
}

TEST(BoardTest, DiagnosticsSectionIsHidden) {
    const auto board = decode(R"({"sections": [
        {"id": "a", "items": [{"id": "t1"}, {"id": "dup"}]},
        {"id": "quellit-diagnostics", "items": [{"id": "probe"}]},
        {"id": "b", "items": [{"id": "dup"}, {"id": "t3"}]}]})");
    ASSERT_EQ(board.sections.size(), 2u);
    EXPECT_EQ(board.sections[1].id, "b");
    EXPECT_EQ(board.allItems().size(), 4u);
    EXPECT_EQ(board.item("probe"), nullptr);
    EXPECT_EQ(board.section("probe"), nullptr);
    EXPECT_EQ(board.section("dup")->id, "a");
    EXPECT_EQ(board.item("dup"), &board.sections[0].items[1]);
    EXPECT_EQ(board.section("t3")->id, "b");
}

struct RefreshCase {
    std::optional<std::string> requested;
    std::optional<std::string> done;
    Kind kind;
};

TEST(BoardTest, RefreshState) {
    const auto now = at("2025-01-31T12:00:00Z");
    const std::vector<RefreshCase> cases = {
        {"2025-01-31T11:45:01Z", std::nullopt, Kind::pending},
        {"2025-01-31T11:44:59Z", std::nullopt, Kind::waitingForSession},
        {"2025-01-31T11:50:00Z", "2025-01-31T11:49:00Z", Kind::pending},
        {"2025-01-31T11:59:55Z", "2025-01-31T11:59:55Z", Kind::justDone},
        {"2025-01-31T11:59:54Z", "2025-01-31T11:59:54Z", Kind::idle},
        {"2025-01-31T11:59:00Z", "2025-01-31T12:00:30Z", Kind::justDone},
        {"2025-01-31T11:59:00Z", "2025-01-31T12:01:01Z", Kind::idle},
        {std::nullopt, "2025-01-31T12:00:00Z", Kind::idle},
        {"soon", std::nullopt, Kind::idle},
    };
    for (const auto& c : cases) {
        Board board;
        board.refreshRequestedAt = c.requested;
        board.refreshedAt = c.done;
        const auto state = board.refreshState(now);
        EXPECT_EQ(state.kind, c.kind) << c.requested.value_or("-") << " " << c.done.value_or("-");
        EXPECT_EQ(state.isRunning(), c.kind == Kind::pending);
        if (c.kind == Kind::pending || c.kind == Kind::waitingForSession) {
            EXPECT_EQ(state.since, at(*c.requested));
        }
    }
}

TEST(BoardTest, DayProgress) {
    const auto board = decode(R"({"timezone": "UTC", "sections": [{"id": "s", "items": [
        {"id": "a", "owner": "velmo"},
        {"id": "b", "owner": "velmo", "status": "done", "checkedBy": "velmo", "checkedAt": "2025-01-31T09:00:00Z"},
        {"id": "agent-chat-1", "owner": "velmo"},
        {"id": "c", "reply": "ok", "repliedAt": "2025-01-31T10:00:00Z"}]}]})");
    EXPECT_EQ(board.resolvedTodayCount(at("2025-01-31T20:00:00Z")), 2);
    EXPECT_EQ(board.dayProgress(at("2025-01-31T20:00:00Z")), std::make_pair(2, 1));
}

}  // namespace
}  // namespace OstrelCore
