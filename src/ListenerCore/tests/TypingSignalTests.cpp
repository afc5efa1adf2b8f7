#include "ListenerCore/TypingSignal.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ListenerCore {
namespace {

using platform::TimePoint;
using TestSupport::at;

const auto kNow = at("2026-03-10T10:03:00Z");

TEST(TypingSignalTest, OneTopic) {
    const struct {
        const char* name;
        std::optional<TimePoint> since;
        std::optional<TimePoint> endsTypingAt;
        bool live;
    } cases[] = {
        {"179 s old, no end", platform::addSeconds(kNow, -179), std::nullopt, true},
        {"180 s old, no end", platform::addSeconds(kNow, -180), std::nullopt, false},
        {"started in the future", platform::addSeconds(kNow, 30), std::nullopt, true},
        {"started after the end", at("2026-03-10T10:00:05Z"), at("2026-03-10T10:00:04Z"), true},
        {"started at the end", at("2026-03-10T10:00:05Z"), at("2026-03-10T10:00:05Z"), false},
        {"started before the end", at("2026-03-10T10:00:05Z"), at("2026-03-10T10:00:06Z"), false},
        {"no start", std::nullopt, std::nullopt, false},
        {"no start, an end", std::nullopt, at("2026-03-10T10:00:00Z"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypingSignal::live(c.since, c.endsTypingAt, kNow, TypingSignal::ttl), c.live);
    }
    EXPECT_TRUE(TypingSignal::live(platform::addSeconds(kNow, -200), std::nullopt, kNow, 201));
}

TEST(TypingSignalTest, AllTopics) {
    const std::map<std::string, TimePoint> starts = {
        {"fresh", platform::addSeconds(kNow, -10)},
        {"stale", platform::addSeconds(kNow, -180)},
        {"answered", at("2026-03-10T10:02:00Z")},
        {"typing again", at("2026-03-10T10:02:30Z")},
        {"not on the board", platform::addSeconds(kNow, -60)},
    };
    const std::map<std::string, TimePoint> ends = {
        {"fresh", at("2026-03-10T09:00:00Z")},
        {"stale", at("2026-03-10T09:00:00Z")},
        {"answered", at("2026-03-10T10:02:10Z")},
        {"typing again", at("2026-03-10T10:02:10Z")},
    };
    std::vector<std::string> asked;
    const auto endsTypingAt = [&](const std::string& topicId) -> std::optional<TimePoint> {
        asked.push_back(topicId);
        const auto found = ends.find(topicId);
        if (found == ends.end()) return std::nullopt;
        return found->second;
    };
    EXPECT_EQ(TypingSignal::live(starts, endsTypingAt, kNow, TypingSignal::ttl),
              (std::set<std::string>{"fresh", "typing again", "not on the board"}));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"answered", "fresh", "not on the board", "stale", "typing again"}));

    EXPECT_TRUE(TypingSignal::live({}, endsTypingAt, kNow, TypingSignal::ttl).empty());
}

}  // namespace
}  // namespace ListenerCore
