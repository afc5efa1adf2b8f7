#include "ListenerCore/CloudDeviceIdentity.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using CloudDeviceIdentity::Decision;

TEST(CloudDeviceIdentityTest, DecisionTable) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> current;
        Decision decision;
    } cases[] = {
        {"both absent", std::nullopt, std::nullopt, Decision::stamp},
        {"stored absent, current present", std::nullopt, "A1B2", Decision::renew},
        {"equal", "A1B2", "A1B2", Decision::keep},
        {"current empty", "A1B2", "", Decision::stamp},
        {"current absent", "A1B2", std::nullopt, Decision::stamp},
        {"stored empty, current present", "", "A1B2", Decision::renew},
        {"different", "A1B2", "C3D4", Decision::renew},
        {"different capitals", "a1b2", "A1B2", Decision::renew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CloudDeviceIdentity::keep(c.stored, c.current), c.decision);
    }
}

}  // namespace
}  // namespace ListenerCore
