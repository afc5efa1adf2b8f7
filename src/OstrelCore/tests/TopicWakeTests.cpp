#include "OstrelCore/TopicWake.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

TEST(TopicWakeTests, EntryHoldsTheTimeWithinThirtyDaysAndWritesOptionalKeysOnlyWhenGiven) {
    const std::string now = "2026-03-01T10:00:00Z";
    struct Case {
        std::string at;
        std::optional<std::string> label;
        std::optional<std::string> of;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"2026-04-15T10:00:00Z", "Soon", "m1",
         {{"at", "2026-03-31T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}, {"label", "Soon"}, {"of", "m1"}}},
        {"2026-03-02T10:00:00.5Z", "", "",
         {{"at", "2026-03-02T10:00:00.500Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}, {"of", ""}}},
        {"2020-01-01T00:00:00Z", std::nullopt, std::nullopt,
         {{"at", "2026-03-01T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}}},
        {"tomorrow", std::nullopt, std::nullopt,
         {{"at", "2026-03-01T10:00:00.000Z"}, {"block", "b"}, {"msg", "p"}, {"reason", "later"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wake::entry(c.at, c.label, now, "b", c.of, "p", "later"), c.expected) << c.at;
    }
}
