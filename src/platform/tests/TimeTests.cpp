#include "platform/Time.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Stamps, MillisecondStampRoundTripsAndTruncates) {
    const auto time = parseStamp("2025-03-04T09:15:02.417Z");
    ASSERT_TRUE(time);
    EXPECT_EQ(stampMillis(*time), "2025-03-04T09:15:02.417Z");
    // 0.9999 of a millisecond more still writes .417: stamps never round up into the future.
    EXPECT_EQ(stampMillis(*time + std::chrono::microseconds(999)), "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(stampSeconds(*time), "2025-03-04T09:15:02Z");
}

TEST(Stamps, PlainStampWritesThreeZeroDigits) {
    const auto time = parseStamp("2025-03-04T09:15:02Z");
    ASSERT_TRUE(time);
    EXPECT_EQ(stampMillis(*time), "2025-03-04T09:15:02.000Z");
}

TEST(Stamps, TimesBeforeTheEpochTruncateTowardThePast) {
    const auto time = parseStamp("1969-12-31T23:59:59.5Z");
    ASSERT_TRUE(time);
    EXPECT_EQ(stampMillis(*time), "1969-12-31T23:59:59.500Z");
    EXPECT_EQ(stampSeconds(*time), "1969-12-31T23:59:59Z");
}

TEST(Stamps, OffsetsAreConvertedToUTC) {
    EXPECT_EQ(stampMillis(*parseStamp("2025-03-04T10:15:02+01:00")), "2025-03-04T09:15:02.000Z");
    EXPECT_EQ(stampMillis(*parseStamp("2025-03-04T00:15:02.250-02:30")), "2025-03-04T02:45:02.250Z");
}

TEST(Stamps, RejectsWhatIsNotAnInternetDateTime) {
    for (const char* text : {"", "2025-03-04", "2025-03-04T09:15:02", "2025-03-04 09:15:02Z", "2025-13-04T09:15:02Z",
                             "2025-02-29T09:15:02Z", "2025-03-04T24:00:00Z", "2025-03-04T09:15:02.Z",
                             "2025-03-04T09:15:02Zjunk", "2025-3-04T09:15:02Z", "2025-03-04T09:15:02+0100"}) {
        EXPECT_FALSE(parseStamp(text)) << text;
    }
    EXPECT_TRUE(parseStamp("2024-02-29T09:15:02Z")) << "a leap day";
}

TEST(Stamps, FractionalAndPlainFormsAreSeparate) {
    EXPECT_TRUE(parseStampFractional("2025-03-04T09:15:02.4Z"));
    EXPECT_FALSE(parseStampFractional("2025-03-04T09:15:02Z"));
    EXPECT_TRUE(parseStampPlain("2025-03-04T09:15:02Z"));
    EXPECT_FALSE(parseStampPlain("2025-03-04T09:15:02.4Z"));
}

TEST(Stamps, SecondsBetweenIsSigned) {
    const auto a = *parseStamp("2025-03-04T09:15:00Z");
    const auto b = *parseStamp("2025-03-04T09:17:00.5Z");
    EXPECT_DOUBLE_EQ(secondsBetween(a, b), 120.5);
    EXPECT_DOUBLE_EQ(secondsBetween(b, a), -120.5);
    EXPECT_EQ(addSeconds(a, 120.5), b);
    EXPECT_LT(distantPast(), a);
}

}  // namespace
}  // namespace platform
