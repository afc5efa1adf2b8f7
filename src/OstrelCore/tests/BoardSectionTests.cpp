#include "OstrelCore/BoardBatch.h"
#include "OstrelCore/BoardSection.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

BoardSection decode(const char* text) {
    auto section = BoardSection::fromJson(Json::parse(text));
    EXPECT_TRUE(section) << text;
    return section.value_or(BoardSection{});
}

TEST(BoardSectionTest, Decoding) {
    EXPECT_FALSE(BoardSection::fromJson(Json::array()));
    const auto empty = decode("{}");
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.title, "");
    EXPECT_FALSE(empty.emoji || empty.note || empty.fromTopic || empty.ordered);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(decode(R"({"title": "Now"})").id, "Now");
    EXPECT_TRUE(decode(R"({"items": [{"id": "a"}, "b"]})").items.empty());
    EXPECT_FALSE(decode(R"({"ordered": "true"})").ordered);
    EXPECT_EQ(decode(R"({"items": [{"id": "a"}, {"id": "b"}]})").items.size(), 2u);
}

struct TitleCase {
    std::string title;
    std::optional<std::string> emoji;
    std::string shown;
};

TEST(BoardSectionTest, DisplayTitle) {
    const std::vector<TitleCase> cases = {
        {"🚀  Launch", "🚀", "Launch"},
        {"Launch 🚀", "🚀", "Launch 🚀"},
        {"👍🏽 Thumbs", "👍🏽", "Thumbs"},
        {"your turn — a — b", std::nullopt, "A — b"},
        {"Te toca — revisar", std::nullopt, "Revisar"},
        {"Later — maybe", std::nullopt, "Later"},
        {"Your turn - fix", std::nullopt, "Your turn - fix"},
        {"📌 Your turn — écrire", "📌", "Écrire"},
    };
    for (const auto& c : cases) {
        BoardSection section;
        section.title = c.title;
        section.emoji = c.emoji;
        EXPECT_EQ(section.displayTitle(), c.shown) << c.title;
    }
}

TEST(BoardSectionTest, OrderedSectionsAreChainsOfSteps) {
    auto section = decode(R"({"ordered": true, "items": [
        {"id": "A", "status": "done"}, {"id": "B"}, {"id": "C"}]})");
    EXPECT_EQ(section.stepNumber("B"), 2);
    EXPECT_FALSE(section.stepNumber("Z"));
    EXPECT_EQ(section.deps("C"), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(section.deps("A").empty());
    EXPECT_TRUE(section.isAvailable("B"));
    EXPECT_FALSE(section.isAvailable("A")) << "done";
    EXPECT_EQ(section.waitsFor("C"), 2);
    EXPECT_EQ(section.waitingOn("C"), (std::vector<int>{2}));
    ASSERT_NE(section.nextStep(), nullptr);
    EXPECT_EQ(section.nextStep()->id, "B");
}

TEST(BoardSectionTest, ExplicitDependencies) {
    const auto section = decode(R"({"ordered": true, "items": [
        {"id": "A"}, {"id": "B", "dependsOn": []}, {"id": "C", "dependsOn": ["elsewhere", "A", "B"]}]})");
    EXPECT_TRUE(section.deps("B").empty());
    EXPECT_TRUE(section.isAvailable("B"));
    EXPECT_EQ(section.waitingOn("C"), (std::vector<int>{1, 2})) << "a topic of another section never blocks";
    EXPECT_EQ(section.waitsFor("C"), 1);
    EXPECT_EQ(section.deps("C"), (std::vector<std::string>{"elsewhere", "A", "B"}));
}

TEST(BoardSectionTest, UnorderedSectionsHaveNoSteps) {
    const auto section = decode(R"({"items": [{"id": "A"}, {"id": "B"}]})");
    EXPECT_FALSE(section.stepNumber("A"));
    EXPECT_TRUE(section.deps("B").empty());
    EXPECT_FALSE(section.isAvailable("A"));
    EXPECT_FALSE(section.waitsFor("B"));
    EXPECT_EQ(section.nextStep(), nullptr);
}

TEST(BoardSectionTest, DoneCountIsExact) {
    EXPECT_EQ(decode(R"({"items": [{"status": "done"}, {"status": "Done"}, {"status": "open"}]})").doneCount(), 1);
}

TEST(BoardBatchTest, Decoding) {
    EXPECT_FALSE(BoardBatch::fromJson(Json::array()));
    const auto empty = BoardBatch::fromJson(Json::object());
    EXPECT_EQ(empty, (BoardBatch{"", std::nullopt, 0, std::nullopt, {}}));

    const auto two = Json::parse(R"({"id": "b1", "at": "2025-01-31T09:05:07Z", "note": "n",
        "replies": [{"item": "t1", "msg": "m1"}, {"item": "", "msg": ""}]})");
    EXPECT_EQ(BoardBatch::fromJson(two)->count, 2);
    for (const auto& count : {Json(5)}) {
        auto stored = two;
        stored["count"] = count;
        EXPECT_EQ(BoardBatch::fromJson(stored)->count, 5);
        EXPECT_EQ(BoardBatch::fromJson(stored)->replies.size(), 2u);
    }
    for (const auto& count : {Json("2"), Json(2.5)}) {
        auto stored = two;
        stored["replies"].push_back({{"item", "t3"}, {"msg", "m3"}});
        stored["count"] = count;
        EXPECT_EQ(BoardBatch::fromJson(stored)->count, 3) << count.dump();
    }
    auto broken = two;
    broken["replies"][1].erase("msg");
    const auto batch = BoardBatch::fromJson(broken);
    EXPECT_TRUE(batch->replies.empty());
    EXPECT_EQ(batch->count, 0);
    EXPECT_EQ(batch->id, "b1");
    EXPECT_EQ(batch->note, "n");
    EXPECT_FALSE(BoardBatch::Reply::fromJson(Json::parse(R"({"item": 1, "msg": "m"})")));

    auto swapped = two;
    std::swap(swapped["replies"][0], swapped["replies"][1]);
    EXPECT_NE(BoardBatch::fromJson(swapped), BoardBatch::fromJson(two));
}

}  // namespace
}  // namespace OstrelCore
