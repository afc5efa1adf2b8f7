#include "OstrelCore/GoalContextWrite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using Result = GoalContextWrite::Result;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(GoalContextWrite, ItemsFromTypedText) {
    struct Case {
        std::string what;
        std::string typed;
        std::optional<Json> item;
    };
    const std::string longPath = "https://example.com/" + std::string(250, 'p');
    const std::vector<Case> cases = {
        {"dotted host without scheme, spaces around", "  example.com/docs/intro/ \n",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/docs/intro"}, {"url", "https://example.com/docs/intro/"}}},
        {"www and mixed case", "www.ExAmple.COM/Path",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/Path"}, {"url", "https://www.ExAmple.COM/Path"}}},
        {"scheme in capitals, escapes, query and fragment", "HTTP://Example.com/a%20b/?q=1#top",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/a b"}, {"url", "HTTP://Example.com/a%20b/?q=1#top"}}},
        {"escaped UTF-8 in the path", "example.com/caf%C3%A9",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/café"}, {"url", "https://example.com/caf%C3%A9"}}},
        {"escapes that make no text stay", "example.com/a%FF",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/a%FF"}, {"url", "https://example.com/a%FF"}}},
        {"dot segments kept as typed", "example.com/a/../b",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/a/../b"}, {"url", "https://example.com/a/../b"}}},
        {"host alone", "https://example.org",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.org"}, {"url", "https://example.org"}}},
        {"subdomain of x", "https://mobile.x.com/user/status/1?s=20",
         Json{{"id", "i"}, {"kind", "x"}, {"text", "mobile.x.com/user/status/1"},
              {"url", "https://mobile.x.com/user/status/1?s=20"}}},
        {"x with www", "www.x.com/a", Json{{"id", "i"}, {"kind", "x"}, {"text", "x.com/a"}, {"url", "https://www.x.com/a"}}},
        {"earlier x domain", "twitter.com/jack",
         Json{{"id", "i"}, {"kind", "x"}, {"text", "twitter.com/jack"}, {"url", "https://twitter.com/jack"}}},
        {"same letters without the dot", "box.com/x",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "box.com/x"}, {"url", "https://box.com/x"}}},
        {"same letters, earlier domain", "nottwitter.com",
         Json{{"id", "i"}, {"kind", "link"}, {"text", "nottwitter.com"}, {"url", "https://nottwitter.com"}}},
        {"long path: text cut to 200", longPath,
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/" + std::string(188, 'p')}, {"url", longPath}}},
        {"e-mail address", "me@example.com", Json{{"id", "i"}, {"kind", "note"}, {"text", "me@example.com"}}},
        {"begins with a dot", ".hidden.txt", Json{{"id", "i"}, {"kind", "note"}, {"text", ".hidden.txt"}}},
        {"one word without a dot", "hello", Json{{"id", "i"}, {"kind", "note"}, {"text", "hello"}}},
        {"host without a dot", "http://localhost/x", Json{{"id", "i"}, {"kind", "note"}, {"text", "http://localhost/x"}}},
        {"two words, one dotted", "see example.com", Json{{"id", "i"}, {"kind", "note"}, {"text", "see example.com"}}},
        {"another scheme", "ftp://example.com/a", Json{{"id", "i"}, {"kind", "note"}, {"text", "ftp://example.com/a"}}},
        {"a long note is cut to 200 characters", repeated("ü", 250),
         Json{{"id", "i"}, {"kind", "note"}, {"text", repeated("ü", 200)}}},
        {"empty", " \n\t ", std::nullopt},
        {"address of 301 characters", "https://example.com/" + std::string(281, 'a'), std::nullopt},
        {"typed 295, stored with the scheme 303", "example.com/" + std::string(283, 'a'), std::nullopt},
        {"address of 300 characters", "https://example.com/" + std::string(280, 'a'),
         Json{{"id", "i"}, {"kind", "link"}, {"text", "example.com/" + std::string(188, 'a')},
              {"url", "https://example.com/" + std::string(280, 'a')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GoalContextWrite::item(c.typed, "i"), c.item);
    }
}

TEST(GoalContextWrite, LinkTooLongTellsALongLinkFromEmptyText) {
    EXPECT_TRUE(GoalContextWrite::linkTooLong("https://example.com/" + std::string(281, 'a')));
    EXPECT_FALSE(GoalContextWrite::linkTooLong("https://example.com/" + std::string(280, 'a')));
    EXPECT_FALSE(GoalContextWrite::linkTooLong(std::string(400, 'a')));
    EXPECT_FALSE(GoalContextWrite::linkTooLong("  "));
    EXPECT_EQ(GoalContextWrite::clean("  a b \n"), "a b");
    EXPECT_FALSE(GoalContextWrite::clean(" \n "));
    EXPECT_EQ(GoalContextWrite::url(" example.com/a ")->text, "https://example.com/a");
    EXPECT_FALSE(GoalContextWrite::url("example.com/a\u00a0b"));
}

// Goal "rev" twice (only the first counts), goal "ops" with two items, and keys nobody reads.
Json board() {
    return Json::parse(R"({"other": "kept", "fleet": {"v": 1, "updatedAt": "old", "roles": [
        {"id": "rev", "name": "Revenue", "updatedAt": "old", "note": 1},
        {"id": "ops", "name": "Ops", "context": [{"id": "a", "kind": "note", "text": "A", "readBy": ["x"]},
                                                 {"id": "b", "kind": "note", "text": "B"}]},
        {"id": "rev", "name": "Revenue twin"}]}})");
}

const std::string kNow = "2026-02-01T10:00:00.000Z";

TEST(GoalContextWrite, AddAppendsToTheFirstGoalWithTheId) {
    Json root = board();
    const Json item = {{"id", "n1"}, {"kind", "note"}, {"text", "Call Ann"}, {"who", "kept as received"}};
    ASSERT_EQ(GoalContextWrite::add(root, "rev", item, kNow), Result::applied());
    Json expected = board();
    expected["fleet"]["roles"][0]["context"] = Json::array({item});
    expected["fleet"]["roles"][0]["updatedAt"] = kNow;
    expected["fleet"]["updatedAt"] = kNow;
    EXPECT_EQ(root, expected);

    ASSERT_EQ(GoalContextWrite::add(root, "ops", Json{{"id", "c"}, {"kind", "note"}, {"text", "C"}}, kNow),
              Result::applied());
    const auto& context = root["fleet"]["roles"][1]["context"];
    ASSERT_EQ(context.size(), 3u);
    EXPECT_EQ(context[0]["readBy"], Json::array({"x"}));
    EXPECT_EQ(context[2]["id"], "c");
}

TEST(GoalContextWrite, AddRefusesWithoutChangingAnything) {
    const Json note = {{"id", "n1"}, {"kind", "note"}, {"text", "T"}};
    Json full = board();
    for (int i = 0; i < 20; ++i) full["fleet"]["roles"][0]["context"].push_back(Json{{"id", "f" + std::to_string(i)}});
    const std::string gone = "the goal is no longer here";
    struct Case {
        std::string what;
        Json root;
        std::string role;
        Json item;
        Result result;
    };
    const auto with = [](const std::function<void(Json&)>& change) {
        Json root = board();
        change(root);
        return root;
    };
    const std::vector<Case> cases = {
        {"same id again", board(), "ops", Json{{"id", "b"}, {"text", "again"}}, Result::duplicate()},
        {"full goal", full, "rev", note, Result::skipped("this goal already has 20 context items")},
        {"full goal, id already there", full, "rev", Json{{"id", "f19"}, {"text", "x"}}, Result::duplicate()},
        {"no such goal", board(), "gone", note, Result::skipped(gone)},
        {"no fleet", with([](Json& r) { r.erase("fleet"); }), "rev", note, Result::skipped(gone)},
        {"fleet no object", with([](Json& r) { r["fleet"] = Json::array(); }), "rev", note, Result::skipped(gone)},
        {"roles no list", with([](Json& r) { r["fleet"]["roles"] = Json::object(); }), "rev", note, Result::skipped(gone)},
        {"a role no object", with([](Json& r) { r["fleet"]["roles"].push_back(3); }), "rev", note, Result::skipped(gone)},
        {"id not a string", with([](Json& r) { r["fleet"]["roles"][0]["id"] = 1; r["fleet"]["roles"].erase(2); }), "rev",
         note, Result::skipped(gone)},
        {"item without id", board(), "rev", Json{{"kind", "note"}, {"text", "T"}}, Result::skipped("nothing to add")},
        {"item with empty text", board(), "rev", Json{{"id", "n"}, {"text", ""}}, Result::skipped("nothing to add")},
        {"item with a number as text", board(), "rev", Json{{"id", "n"}, {"text", 5}}, Result::skipped("nothing to add")},
        {"item no object", board(), "rev", Json::array({"n", "T"}), Result::skipped("nothing to add")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json root = c.root;
        EXPECT_EQ(GoalContextWrite::add(root, c.role, c.item, kNow), c.result);
        EXPECT_EQ(root, c.root);
    }
}

TEST(GoalContextWrite, AContextListWithForeignEntriesKeepsThem) {
    Json root = board();
    root["fleet"]["roles"][1]["context"].push_back("stray");
    ASSERT_EQ(GoalContextWrite::add(root, "ops", Json{{"id", "c"}, {"text", "C"}}, kNow), Result::applied());
    const auto& context = root["fleet"]["roles"][1]["context"];
    ASSERT_EQ(context.size(), 4u);
    EXPECT_EQ(context[2], "stray");

    // A context that is no list at all reads as empty.
    root["fleet"]["roles"][0]["context"] = "not a list";
    ASSERT_EQ(GoalContextWrite::add(root, "rev", Json{{"id", "d"}, {"text", "D"}}, kNow), Result::applied());
    EXPECT_EQ(root["fleet"]["roles"][0]["context"], Json::array({Json{{"id", "d"}, {"text", "D"}}}));
}

}  // namespace
}  // namespace OstrelCore
