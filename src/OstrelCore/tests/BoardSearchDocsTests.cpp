// The searchable documents a board gives: one per topic, in board order, with its fields.
#include "OstrelCore/Board.h"
#include "OstrelCore/BoardSearch.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using Kind = SearchDoc::Kind;
using Fields = std::vector<SearchDoc::Field>;

BoardItem topic(std::string id, std::string text) {
    BoardItem item;
    item.id = std::move(id);
    item.text = std::move(text);
    item.status = "open";
    return item;
}

BoardMessage message(std::string from, std::string text, std::optional<std::string> at = std::nullopt) {
    BoardMessage m;
    m.id = "m-" + from;
    m.from = std::move(from);
    m.text = std::move(text);
    m.at = std::move(at);
    return m;
}

BoardSection section(std::string title, std::vector<BoardItem> items) {
    BoardSection s;
    s.id = "s-" + title;
    s.title = std::move(title);
    s.items = std::move(items);
    return s;
}

TEST(BoardSearchDocs, OneDocumentPerTopicInBoardOrder) {
    Board board;
    BoardItem done = topic("b", "Two");
    done.status = "done";
    board.sections = {section("First", {topic("a", "One"), done}),
                      section("Second", {topic("c", "Three"), topic("d", "Four"), topic("e", "Five")})};
    const std::vector<SearchDoc> docs = BoardSearch::docs(board);
    std::vector<std::string> ids;
    for (const SearchDoc& d : docs) ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(docs[1].fields, (Fields{{Kind::title, "Two"}, {Kind::section, "First"}}));
    EXPECT_EQ(docs[4].fields, (Fields{{Kind::title, "Five"}, {Kind::section, "Second"}}));
}

TEST(BoardSearchDocs, OpenUnlessExactlyDone) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"done", false}, {"open", true}, {"Done", true}, {"", true}, {"waiting", true},
    };
    for (const auto& [status, open] : cases) {
        Board board;
        BoardItem item = topic("a", "One");
        item.status = status;
        board.sections = {section("S", {item})};
        EXPECT_EQ(BoardSearch::docs(board).at(0).open, open) << status;
    }
}

TEST(BoardSearchDocs, FieldsInOrder) {
    Board board;
    BoardItem item = topic("a", "Pay the bill");
    item.project = "Home";
    item.note = "Due Friday";
    item.detail = "";  // present though empty: added, the index skips it
    item.bullets = std::vector<std::string>{"find the letter", "call the bank"};
    item.reply = "not shown while there is a thread";
    item.thread = {message("velmo", "I paid it"), message("claude", "Noted"), message("nelka", "Thanks"),
                   message("agent-7", "Filed")};
    BoardSection s = section("📬 Mail", {item});
    s.emoji = "📬";
    board.sections = {s};
    const std::vector<SearchDoc> docs = BoardSearch::docs(board);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].fields, (Fields{
                                  {Kind::title, "Pay the bill"},
                                  {Kind::project, "Home"},
                                  {Kind::section, "Mail"},
                                  {Kind::note, "Due Friday"},
                                  {Kind::note, ""},
                                  {Kind::bullet, "find the letter"},
                                  {Kind::bullet, "call the bank"},
                                  {Kind::his, "I paid it"},
                                  {Kind::claude, "Noted"},
                                  {Kind::claude, "Thanks"},
                                  {Kind::claude, "Filed"},
                              }));
}

TEST(BoardSearchDocs, ReplyStandsInForAnEmptyThread) {
    Board board;
    BoardItem item = topic("a", "Pay the bill");
    item.reply = "Paid";
    board.sections = {section("S", {item})};
    EXPECT_EQ(BoardSearch::docs(board).at(0).fields,
              (Fields{{Kind::title, "Pay the bill"}, {Kind::section, "S"}, {Kind::his, "Paid"}}));
}

TEST(BoardSearchDocs, DateIsLastWorkedAt) {
    Board board;
    BoardItem worked = topic("a", "One");
    worked.updatedAt = "2025-06-01T10:00:00Z";
    worked.thread = {message("claude", "Later", "2025-06-03T08:00:00Z")};
    board.sections = {section("S", {worked, topic("b", "Two")})};
    const std::vector<SearchDoc> docs = BoardSearch::docs(board);
    EXPECT_EQ(docs[0].date, TestSupport::at("2025-06-03T08:00:00Z"));
    EXPECT_EQ(docs[1].date, std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
