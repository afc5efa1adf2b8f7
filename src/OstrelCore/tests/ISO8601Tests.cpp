#include "OstrelCore/ISO8601.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;

TEST(ISO8601Test, NowWritesMillisecondsAndZoneEvenOnAWholeSecond) {
    EXPECT_EQ(ISO8601::now(at("2025-01-31T09:05:07Z")), "2025-01-31T09:05:07.000Z");
    EXPECT_EQ(ISO8601::now(at("2025-01-31T09:05:07.250Z")), "2025-01-31T09:05:07.250Z");
}

TEST(ISO8601Test, ReadsBothFormsAndTheyDifferByTheFraction) {
    const auto fractional = ISO8601::date("2025-01-31T09:05:07.250Z");
    const auto plain = ISO8601::date("2025-01-31T09:05:07Z");
    ASSERT_TRUE(fractional);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*fractional - *plain, std::chrono::milliseconds(250));
    EXPECT_EQ(ISO8601::now(*fractional), "2025-01-31T09:05:07.250Z");
}

TEST(ISO8601Test, NonStampsReadAsAbsent) {
    for (const char* text : {"", "2025-01-31", "2025-01-31T09:05:07", "yesterday", " 2025-01-31T09:05:07Z",
                             "2025-02-30T09:05:07Z"}) {
        EXPECT_FALSE(ISO8601::date(text)) << text;
    }
}

TEST(ISO8601Test, AFailedParseIsAnsweredFromTheCacheAfterwards) {
    ISO8601::clearCache();
    EXPECT_FALSE(ISO8601::date(""));
    const auto parsesAfterFirst = ISO8601::parseCount();
    EXPECT_FALSE(ISO8601::date(""));
    EXPECT_EQ(ISO8601::parseCount(), parsesAfterFirst) << "the second call must not parse";
    EXPECT_EQ(ISO8601::cacheCount(), 1u);
}

TEST(ISO8601Test, CacheKeysAreTheExactText) {
    ISO8601::clearCache();
    ISO8601::date("2025-01-31T09:05:07Z");
    ISO8601::date(" 2025-01-31T09:05:07Z");
    EXPECT_EQ(ISO8601::cacheCount(), 2u) << "texts are neither trimmed nor normalised";
}

TEST(ISO8601Test, AFullCacheIsEmptiedWholeByTheNextMiss) {
    ISO8601::clearCache();
    for (std::size_t i = 0; i <= ISO8601::cacheLimit; ++i) ISO8601::date("not a stamp " + std::to_string(i));
    ASSERT_EQ(ISO8601::cacheCount(), ISO8601::cacheLimit + 1);
    ISO8601::date("not a stamp 0");  // a hit changes nothing
    EXPECT_EQ(ISO8601::cacheCount(), ISO8601::cacheLimit + 1);
    ISO8601::date("2025-01-31T09:05:07Z");
    EXPECT_EQ(ISO8601::cacheCount(), 1u);
}

TEST(ISO8601Test, ThreadsShareTheCacheSafely) {
    ISO8601::clearCache();
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 3000; ++i) {
                const int second = (i + t) % 60;
                const std::string text = "2025-01-31T09:05:" + std::string(second < 10 ? "0" : "") +
                                         std::to_string(second) + "." + std::to_string(100 + i % 900) + "Z";
                const auto instant = ISO8601::date(text);
                if (!instant || ISO8601::now(*instant) != text) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(ISO8601::cacheCount(), ISO8601::cacheLimit + 1);
}

struct AfterCase {
    std::string a;
    std::optional<std::string> b;
    bool after;
};

TEST(ISO8601Test, IsAfter) {
    const std::vector<AfterCase> cases = {
        {"2025-01-31T09:05:07Z", std::nullopt, true},
        {"", std::nullopt, true},
        {"", std::string(""), true},
        {"junk", std::string(""), true},
        {"2025-01-31T09:05:07.250Z", std::string("2025-01-31T09:05:07Z"), true},
        {"2025-01-31T09:05:07Z", std::string("2025-01-31T09:05:07.250Z"), false},
        {"2025-01-31T09:05:07.000Z", std::string("2025-01-31T09:05:07Z"), false},
        {"2025-01-31T09:05:07Z", std::string("2025-01-31T09:05:07.000Z"), false},
        // Instants, not texts, decide when both parse: an offset stamp that is later in time.
        {"2025-01-31T10:05:07+02:00", std::string("2025-01-31T09:05:07Z"), false},
        // One side is no stamp: the texts are compared.
        {"b", std::string("a"), true},
        {"a", std::string("b"), false},
        {"a", std::string("a"), false},
        {"zzz", std::string("2025-01-31T09:05:07Z"), true},
        {"2025-01-31T09:05:07Z", std::string("zzz"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ISO8601::isAfter(c.a, c.b), c.after) << c.a << " after " << c.b.value_or("(none)");
    }
}

}  // namespace
}  // namespace OstrelCore
