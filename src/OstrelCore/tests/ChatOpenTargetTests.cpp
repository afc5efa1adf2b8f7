#include "OstrelCore/ChatOpenTarget.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

TEST(ChatOpenTargetTest, Choose) {
    const struct {
        const char* what;
        bool hasUnread;
        std::optional<std::int64_t> cardIndex;
        std::int64_t windowStart;
        bool goalChat;
        ChatOpenTarget expected;
    } cases[] = {
        {"unread first", true, 12, 10, false, ChatOpenTarget::firstUnread()},
        {"unread first in a goal chat", true, 12, 10, true, ChatOpenTarget::firstUnread()},
        {"goal chat opens at its end", false, 13, 10, true, ChatOpenTarget::bottom()},
        {"goal chat without a card", false, std::nullopt, 10, true, ChatOpenTarget::bottom()},
        {"no card", false, std::nullopt, 10, false, ChatOpenTarget::bottom()},
        {"card at the window's start", false, 10, 10, false, ChatOpenTarget::row(10)},
        {"card in the window's third row", false, 12, 10, false, ChatOpenTarget::row(10)},
        {"card in the window's fourth row", false, 13, 10, false, ChatOpenTarget::row(13)},
        {"card far down", false, 40, 10, false, ChatOpenTarget::row(40)},
        {"card before the window", false, 4, 10, false, ChatOpenTarget::row(10)},
        {"window at the top", false, 3, 0, false, ChatOpenTarget::row(3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatOpenTarget::choose(c.hasUnread, c.cardIndex, c.windowStart, c.goalChat), c.expected) << c.what;
}

TEST(ChatOpenTargetTest, EqualOnlyWithTheSameCaseAndRow) {
    EXPECT_EQ(ChatOpenTarget::row(3), ChatOpenTarget::row(3));
    EXPECT_NE(ChatOpenTarget::row(3), ChatOpenTarget::row(4));
    EXPECT_NE(ChatOpenTarget::row(0), ChatOpenTarget::bottom());
    EXPECT_NE(ChatOpenTarget::firstUnread(), ChatOpenTarget::bottom());
}

}  // namespace
}  // namespace OstrelCore
