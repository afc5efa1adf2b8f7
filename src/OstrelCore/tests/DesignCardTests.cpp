#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/DesignCard.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

DesignCardSource source(std::string kind, std::optional<std::string> url) {
    DesignCardSource source;
    source.kind = std::move(kind);
    source.title = "Landing";
    source.url = std::move(url);
    return source;
}

DesignCardData card(std::optional<std::string> badge, std::optional<std::int64_t> boards) {
    return DesignCardData{"T", "https://claude.ai/design/1", std::move(badge), std::nullopt, boards, std::nullopt};
}

const Json decisionBlock = Json::parse(R"({"type":"decision","id":"d1","question":"Ship?","default":"yes",
    "answers":[{"id":"yes","label":"Yes"},{"id":"no","label":"No"}]})");

BlockItem block(const Json& json) { return *BlockItem::fromJson(json); }

WidgetState::TimedEntry personTaps(const std::string& action, const std::string& target, const std::string& block = "d1") {
    BlockOp op;
    op.surface = "message";
    op.topic = "t";
    op.of = "m1";
    op.block = block;
    op.target = target;
    op.action = action;
    return {true, op, "2026-01-01T10:00:00Z"};
}

}  // namespace

TEST(DesignCardTest, WhichAttachmentsAreCards) {
    struct Case {
        std::string kind;
        std::optional<std::string> url;
        bool card;
    };
    const std::vector<Case> cases{
        {"artifact", "https://claude.ai/design/p/1", true},
        {"Artifact", "https://claude.ai/design/p/1", false},
        {"artifact", "HTTPS://CLAUDE.AI/design/p/1", true},
        {"artifact", "https://www.claude.ai/public/artifacts/2", true},
        {"artifact", "https://a.b.Claude.ai/x", true},
        {"artifact", "https://notclaude.ai/x", false},
        {"artifact", "https://claude.ai.example.com/x", false},
        {"artifact", "http://claude.ai/x", false},
        {"artifact", "claude.ai/x", false},
        {"artifact", "https:///x", false},
        {"artifact", "https://claude.ai/has space", false},
        {"artifact", std::nullopt, false},
        {"link", "https://claude.ai/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesignCard::isCard(source(c.kind, c.url)), c.card) << c.kind << " " << c.url.value_or("(none)");
        EXPECT_EQ(DesignCard::data(source(c.kind, c.url)).has_value(), c.card);
    }
}

TEST(DesignCardTest, DataFromAnAttachment) {
    BoardAttachment attachment;
    attachment.kind = "artifact";
    attachment.title = "Pricing page";
    attachment.url = "https://claude.ai/design/p/9";
    attachment.badge = "Design";
    attachment.description = " \n A page \n";
    attachment.boards = 4;
    attachment.thumbnail = "attachments/p.png";
    attachment.path = "ignored";
    EXPECT_EQ(DesignCard::data(attachment), (DesignCardData{"Pricing page", "https://claude.ai/design/p/9", "Design",
                                                            "A page", 4, "attachments/p.png"}));

    attachment.description = " \n\t ";
    attachment.thumbnail = "";
    const auto bare = DesignCard::data(attachment);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->summary);
    EXPECT_FALSE(bare->thumbnail);
    EXPECT_EQ(bare->webURL()->host, "claude.ai");
}

TEST(DesignCardTest, SplitKeepsOrder) {
    BoardAttachment a, b, c;
    a.kind = "file";
    a.title = "a";
    b.kind = "artifact";
    b.title = "b";
    b.url = "https://claude.ai/1";
    c = b;
    c.title = "c";
    const auto [cards, rest] = DesignCard::split(std::vector<BoardAttachment>{b, a, c});
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].title, "b");
    EXPECT_EQ(cards[1].title, "c");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].title, "a");
}

TEST(DesignCardTest, CardTexts) {
    struct Case {
        std::optional<std::string> badge;
        std::optional<std::int64_t> boards;
        std::string meta;
        std::string primary;
    };
    const std::vector<Case> cases{
        {"Claude DESIGN", 2, "Claude Design \u00B7 2 boards", "Open design"},
        {"design", 1, "Claude Design \u00B7 1 board", "Open design"},
        {std::nullopt, 1, "Artifact \u00B7 1 page", "Open artifact"},
        {"Artifact", 3, "Artifact \u00B7 3 pages", "Open artifact"},
        {"Design", 0, "Claude Design", "Open design"},
        {"Design", -2, "Claude Design", "Open design"},
        {std::nullopt, std::nullopt, "Artifact", "Open artifact"},
    };
    for (const auto& c : cases) {
        const auto data = card(c.badge, c.boards);
        EXPECT_EQ(data.metaText(), c.meta);
        EXPECT_EQ(data.primaryTitle(false), c.primary);
        EXPECT_EQ(data.primaryTitle(true), "Open again");
    }
    EXPECT_FALSE(card("Design", 0).countText());
}

TEST(DesignCardTest, GroupTextsAndPrivateNote) {
    EXPECT_EQ(DesignCard::groupTitle(0), "0 designs");
    EXPECT_EQ(DesignCard::groupTitle(1), "1 design");
    EXPECT_EQ(DesignCard::groupTitle(7), "7 designs");
    EXPECT_EQ(DesignCard::hiddenCount(5, false), 2);
    EXPECT_EQ(DesignCard::hiddenCount(2, false), 0);
    EXPECT_EQ(DesignCard::hiddenCount(9, true), 0);
    EXPECT_EQ(DesignCard::privateNote(), "Private \u2014 share it from claude.ai. Others can\u2019t open this link.");
}

TEST(DesignCardTest, OpenedTextIsTheShortTimeInTheZone) {
    const auto time = TestSupport::at("2026-03-01T14:05:00Z");
    EXPECT_EQ(DesignCard::openedText(time, "en_GB", "UTC"), "Opened \u00B7 14:05");
    EXPECT_EQ(DesignCard::openedText(time, "en_GB", "Europe/Berlin"), "Opened \u00B7 15:05");
    const auto american = DesignCard::openedText(time, "en_US", "UTC");
    EXPECT_TRUE(american.starts_with("Opened \u00B7 2:05")) << american;
    EXPECT_NE(american.find("PM"), std::string::npos) << american;
}

TEST(DesignCardHierarchyTest, PendingDecisions) {
    const auto decision = block(decisionBlock);
    struct Case {
        std::string name;
        std::vector<WidgetState::TimedEntry> thread;
        bool pending;
    };
    const std::vector<Case> cases{
        {"unanswered", {}, true},
        {"answered", {personTaps("pick", "answer:yes")}, false},
        {"put off", {personTaps("later", "")}, false},
        {"answer taken back", {personTaps("pick", "answer:yes"), personTaps("withdraw", "")}, true},
        {"answered on another block", {personTaps("pick", "answer:yes", "d2")}, true},
        {"Claude's tap does not count", {{false, personTaps("pick", "answer:yes").op, std::nullopt}}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesignCardHierarchy::decisionPending({decision}, "m1", c.thread), c.pending) << c.name;
    }
    EXPECT_FALSE(DesignCardHierarchy::decisionPending({}, "m1", {}));
}

TEST(DesignCardHierarchyTest, OnlyDrawableDecisionsAndOptionsWait) {
    auto newer = decisionBlock;
    newer["v"] = 2;
    const auto options = Json::parse(R"({"type":"options","id":"o1","recommended":"a",
        "options":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})");
    const auto text = Json::parse(R"({"type":"text","text":"hello"})");
    EXPECT_FALSE(DesignCardHierarchy::decisionPending({block(newer)}, "m1", {}));
    EXPECT_FALSE(DesignCardHierarchy::decisionPending({block(text)}, "m1", {}));
    EXPECT_TRUE(DesignCardHierarchy::decisionPending({block(text), block(options)}, "m1", {}));

    auto catalog = BlockCatalog::supported();
    catalog.at("decision").enabled = false;
    EXPECT_FALSE(DesignCardHierarchy::decisionPending({block(decisionBlock)}, "m1", {}, catalog));
    catalog.at("decision").enabled = true;
    EXPECT_TRUE(DesignCardHierarchy::decisionPending({block(decisionBlock)}, "m1", {}, catalog));
    catalog.erase("decision");
    EXPECT_FALSE(DesignCardHierarchy::decisionPending({block(decisionBlock)}, "m1", {}, catalog));
}

TEST(DesignCardHierarchyTest, AskedOfATopicsMessage) {
    const auto item = BoardItem::fromJson(Json{
        {"id", "t1"},
        {"thread",
         Json::array({Json{{"id", "m1"}, {"from", "claude"}, {"text", "Pick"}, {"blocks", Json::array({decisionBlock})}},
                      Json{{"id", "m0"}, {"from", "claude"}, {"text", "No blocks"}}})}});
    ASSERT_TRUE(item);
    ASSERT_EQ(item->thread.size(), 2u);
    EXPECT_TRUE(DesignCardHierarchy::decisionPending(*item, item->thread[0]));
    EXPECT_FALSE(DesignCardHierarchy::decisionPending(*item, item->thread[1]));

    auto answered = *item;
    BoardMessage reply;
    reply.id = "m2";
    reply.from = "velmo";
    reply.blockOp = personTaps("pick", "answer:no").op;
    answered.thread.push_back(reply);
    EXPECT_FALSE(DesignCardHierarchy::decisionPending(answered, answered.thread[0]));
    answered.thread.back().from = "claude";
    EXPECT_TRUE(DesignCardHierarchy::decisionPending(answered, answered.thread[0]));
}
