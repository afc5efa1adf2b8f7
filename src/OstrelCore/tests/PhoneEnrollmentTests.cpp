#include "OstrelCore/PhoneEnrollment.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using PhoneEnrollment::Mode;
const platform::TimePoint kNow = TestSupport::at("2026-02-01T10:00:00.000Z");

TEST(PhoneEnrollment, Modes) {
    const ApprovalHost listing{"mac", "Studio", {"other", "key-1"}};
    const ApprovalHost notListing{"mac", std::nullopt, {"other"}};
    const std::vector<std::string> withKey = {"key-1"};
    struct Case {
        const char* what;
        bool hasKey;
        std::optional<std::string> keyId;
        std::optional<std::string> sentAt;
        std::optional<std::vector<std::string>> approvers;
        std::optional<ApprovalHost> host;
        Mode mode;
    };
    const std::vector<Case> cases = {
        {"listed by the host", true, "key-1", "2020-01-01T00:00:00Z", std::nullopt, listing, Mode::ready()},
        {"no key", false, "key-1", std::nullopt, withKey, listing, Mode::setUp()},
        {"no key id", true, std::nullopt, "2026-02-01T09:59:00Z", withKey, listing, Mode::setUp()},
        {"listed without a host", true, "key-1", std::nullopt, withKey, std::nullopt, Mode::ready()},
        {"the host decides alone", true, "key-1", std::nullopt, withKey, notListing, Mode::setUp()},
        {"the host decides alone, waiting", true, "key-1", "2026-02-01T09:59:00.500Z", withKey, notListing,
         Mode::waiting(TestSupport::at("2026-02-01T09:59:00.500Z"))},
        {"sent 599 seconds ago", true, "key-1", "2026-02-01T09:50:01Z", std::nullopt, std::nullopt,
         Mode::waiting(TestSupport::at("2026-02-01T09:50:01.000Z"))},
        {"sent just now", true, "key-1", "2026-02-01T10:00:00Z", std::nullopt, std::nullopt, Mode::waiting(kNow)},
        {"sent 600 seconds ago", true, "key-1", "2026-02-01T09:50:00Z", std::nullopt, std::nullopt, Mode::setUp()},
        {"sent in the future", true, "key-1", "2026-02-01T10:00:01Z", std::nullopt, std::nullopt, Mode::setUp()},
        {"unreadable sentAt", true, "key-1", "yesterday", std::nullopt, std::nullopt, Mode::setUp()},
        {"membership is exact", true, "KEY-1", std::nullopt, withKey, std::nullopt, Mode::setUp()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PhoneEnrollment::mode(c.hasKey, c.keyId, c.sentAt, c.approvers, c.host, kNow), c.mode);
    }
}

TEST(ApprovalHost, DisplayName) {
    EXPECT_EQ((ApprovalHost{"m", "Studio", {}}).displayName(), "Studio");
    EXPECT_EQ((ApprovalHost{"m", "", {}}).displayName(), "your Mac");
    EXPECT_EQ((ApprovalHost{"m", std::nullopt, {}}).displayName(), "your Mac");
    EXPECT_NE((ApprovalHost{"m", "", {"a", "b"}}), (ApprovalHost{"m", "", {"b", "a"}}));
}

}  // namespace
}  // namespace OstrelCore
