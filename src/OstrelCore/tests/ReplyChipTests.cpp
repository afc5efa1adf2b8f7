#include "OstrelCore/ReplyChip.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using Kind = ReplyChip::Action::Kind;

std::vector<ReplyChip> decoded(const Json& json) {
    auto list = ReplyChipList::fromJson(json);
    EXPECT_TRUE(list) << json.dump();
    return list ? list->chips : std::vector<ReplyChip>{};
}

TEST(ReplyChipTest, BothReadersKeepTheSameChipsOfAMixedList) {
    const Json list = Json::parse(R"(["Yes", "  ", {"label": " Open ", "url": "https://example.com"}, 42,
                                     {"url": "https://example.com"}])");
    const std::vector<ReplyChip> expected = {ReplyChip{"Yes"}, ReplyChip{"Open", "https://example.com"}};
    EXPECT_EQ(decoded(list), expected);
    EXPECT_EQ(ReplyChipList::from(list), expected);
}

TEST(ReplyChipTest, DecodingAChipIsLenient) {
    const struct {
        const char* json;
        std::optional<ReplyChip> chip;
    } cases[] = {
        {R"(" Yes ")", ReplyChip{" Yes "}},  // a single chip keeps its label as written
        {R"({})", ReplyChip{""}},
        {R"({"label": 5, "url": "", "approve": 7, "send": "no"})", ReplyChip{""}},
        {R"({"label": "Go", "url": "https://a.b", "approve": "req-1", "send": false})",
         ReplyChip{"Go", "https://a.b", "req-1", false}},
        {R"({"label": "Go", "url": " x "})", ReplyChip{"Go", " x "}},
        {"42", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[\"Yes\"]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ReplyChip::fromJson(Json::parse(c.json)), c.chip);
    }
}

TEST(ReplyChipTest, TheDecoderKeepsEightChipsTheReaderAll) {
    Json list = Json::array();
    for (int i = 0; i < 10; ++i) list.push_back("Chip " + std::to_string(i));
    const auto first = decoded(list);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first.back().label, "Chip 7");
    EXPECT_EQ(ReplyChipList::from(list).size(), 10u);
}

TEST(ReplyChipTest, ListsOfAnotherShape) {
    EXPECT_FALSE(ReplyChipList::fromJson(Json("Yes")));
    EXPECT_FALSE(ReplyChipList::fromJson(Json::object()));
    EXPECT_TRUE(ReplyChipList::from(Json("Yes")).empty());
    EXPECT_TRUE(ReplyChipList::from(Json()).empty());
    // The reader skips an object whose label is blank or no text, and does not trim links.
    const auto chips = ReplyChipList::from(Json::parse(
        R"([{"label": "  "}, {"label": 3}, {"label": "A", "url": " u ", "approve": "", "send": 1}])"));
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0], (ReplyChip{"A", " u ", std::nullopt, true}));
}

TEST(ReplyChipTest, WrittenBackCompact) {
    const struct {
        ReplyChip chip;
        Json json;
    } cases[] = {
        {ReplyChip{"Yes"}, Json("Yes")},
        {ReplyChip{"Yes", std::nullopt, std::nullopt, false}, Json{{"label", "Yes"}, {"send", false}}},
        {ReplyChip{"Open", "https://a.b"}, Json{{"label", "Open"}, {"url", "https://a.b"}}},
        {ReplyChip{"Approve", std::nullopt, "req-1"}, Json{{"label", "Approve"}, {"approve", "req-1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.dump());
        EXPECT_EQ(c.chip.toJson(), c.json);
        EXPECT_EQ(ReplyChip::fromJson(c.chip.toJson()), c.chip);
    }
}

TEST(ReplyChipTest, ActionOfATap) {
    const auto link = [](const std::string& url, const std::string& host) {
        return ReplyChip::Action::linkTo(*Url::parse(url), host);
    };
    const struct {
        const char* what;
        ReplyChip chip;
        ReplyChip::Action action;
    } cases[] = {
        {"text", ReplyChip{"Yes"}, ReplyChip::Action::sendsText()},
        {"approve wins over a link", ReplyChip{"Go", "https://a.b", " req-1\t"}, ReplyChip::Action::approving("req-1")},
        {"blank approve", ReplyChip{"Go", std::nullopt, "  "}, ReplyChip::Action::sendsText()},
        {"blank approve with a link", ReplyChip{"Go", "https://a.b", " \t"}, link("https://a.b", "a.b")},
        {"link, trimmed", ReplyChip{"Go", " https://localhost:3000/app \n"}, link("https://localhost:3000/app", "localhost:3000")},
        {"app link", ReplyChip{"Go", "slack://channel?id=1"}, link("slack://channel?id=1", "Slack")},
        {"ftp", ReplyChip{"Go", "ftp://example.com/a"}, ReplyChip::Action::isBlocked()},
        {"user name", ReplyChip{"Go", "https://me@example.com/a"}, ReplyChip::Action::isBlocked()},
        {"no host", ReplyChip{"Go", "https:///nohost"}, ReplyChip::Action::isBlocked()},
        {"mailto", ReplyChip{"Go", "mailto:someone@example.com"}, ReplyChip::Action::isBlocked()},
        {"javascript", ReplyChip{"Go", "javascript:alert(1)"}, ReplyChip::Action::isBlocked()},
        {"empty link", ReplyChip{"Go", ""}, ReplyChip::Action::isBlocked()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.chip.action(), c.action);
    }
}

TEST(ReplyChipTest, TitleAndHostHint) {
    const struct {
        ReplyChip chip;
        std::string title;
        std::optional<std::string> hint;
    } cases[] = {
        {ReplyChip{"Open in Slack", "slack://channel"}, "Open in Slack ↗", std::nullopt},
        {ReplyChip{"Docs", "https://docs.example.com/x"}, "Docs ↗", "docs.example.com"},
        {ReplyChip{"The EXAMPLE docs", "https://docs.example.com/x"}, "The EXAMPLE docs ↗", std::nullopt},
        {ReplyChip{"Open x.io", "https://x.io"}, "Open x.io ↗", "x.io"},  // a site name under 3 characters
        {ReplyChip{"Preview", "http://localhost:3000"}, "Preview ↗", "localhost:3000"},
        {ReplyChip{"Yes"}, "Yes", std::nullopt},
        {ReplyChip{"Blocked", "ftp://a.b"}, "Blocked", std::nullopt},
        {ReplyChip{"Approve", "https://a.b", "req-1"}, "Approve", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip.label);
        EXPECT_EQ(c.chip.title(), c.title);
        EXPECT_EQ(c.chip.hostHint(), c.hint);
    }
}

TEST(ChipNoteTest, RecordsAnOpenedLink) {
    EXPECT_EQ(ChipNote::text("localhost:3000"), "Opened localhost:3000");
    const Json withOf = ChipNote::message("v-1", "Preview", "localhost:3000", "http://localhost:3000", "2026-02-01T10:00:00.000Z",
                                          std::string("c-9"));
    EXPECT_EQ(withOf, Json::parse(R"({"id": "v-1", "from": "velmo", "text": "Opened localhost:3000",
        "at": "2026-02-01T10:00:00.000Z", "quiet": true,
        "chipOp": {"kind": "url", "label": "Preview", "host": "localhost:3000", "url": "http://localhost:3000", "of": "c-9"}})"));
    const Json without = ChipNote::message("v-1", "Preview", "localhost:3000", "http://localhost:3000", "t", std::nullopt);
    EXPECT_FALSE(without["chipOp"].contains("of"));
}

}  // namespace
}  // namespace OstrelCore
