#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderSessions.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkOrderKey.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ApprovalCore {
namespace {

using testing::TestSigner;

const platform::TimePoint start = TestSupport::at("2025-03-04T09:15:02.417Z");

// This computer's Work-mode key as the enrolled Work-mode approvers list it.
struct WorkKey {
    TestSigner touch;
    TestSigner work;
    std::vector<ApproverRecord> workApprovers() const {
        ApproverRecord record = work.record("Laptop Work", ApprovalUnlock::passphrase, std::nullopt);
        record.workParent = touch.deviceId();
        return {record};
    }
};

bool verifies(const OrderSignature& signature, const std::string& topic, const std::string& message,
              const std::string& text, const OrderSessionRecord& record) {
    const auto payload = OrderApproval::canonicalPayload(topic, message, text, signature.at, signature.deviceId,
                                                         signature.origin);
    const auto der = platform::base64Decode(signature.signature);
    const auto key = platform::base64Decode(record.publicKey);
    return der && key && platform::verifyP256(*key, payload, *der);
}

TEST(WorkOrderKey, BeginEndorsesAFreshKeyForThreeHours) {
    WorkKey keys;
    const auto session = WorkOrderKey::begin("session-1", start, keys.work);
    EXPECT_EQ(session->sessionId(), "session-1");
    EXPECT_FALSE(session->isDestroyed());
    EXPECT_EQ(session->expiresAt(), platform::addSeconds(start, 10800));
    const auto key = session->record().key(keys.workApprovers());
    ASSERT_TRUE(key) << "the Work-mode key's endorsement does not hold";
    EXPECT_EQ(key->sessionId, "session-1");
    EXPECT_NE(session->record().deviceId, keys.work.deviceId());
}

TEST(WorkOrderKey, TwoSessionsOfOneIdHaveDifferentKeys) {
    WorkKey keys;
    const auto first = WorkOrderKey::begin("same", start, keys.work);
    const auto second = WorkOrderKey::begin("same", start, keys.work);
    EXPECT_NE(first->record().deviceId, second->record().deviceId);
    EXPECT_NE(first->record().publicKey, second->record().publicKey);
}

TEST(WorkOrderKey, BeginPassesOnTheEndorsementsRefusal) {
    WorkKey keys;
    try {
        WorkOrderKey::begin("bad|id", start, keys.work);
        FAIL() << "a session id with | was endorsed";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(std::string(error.what()), "bad Work mode message key");
    }
}

TEST(WorkOrderKey, SignsTypedMessagesWithTheSessionKeyUntilTheExpiry) {
    WorkKey keys;
    const auto session = WorkOrderKey::begin("s", start, keys.work);
    const auto expiry = session->expiresAt();
    const auto signature = session->sign("topic", "m1", "deploy it", "2025-03-04T09:20:00.000Z", MessageOrigin::typed,
                                         platform::addSeconds(expiry, -1));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->deviceId, session->record().deviceId);
    EXPECT_EQ(signature->origin, "typed");
    EXPECT_TRUE(verifies(*signature, "topic", "m1", "deploy it", session->record()));
    EXPECT_TRUE(session->sign("topic", "m2", "x", "2025-03-04T09:20:00.000Z", MessageOrigin::dictated, start));

    struct Case {
        const char* name;
        std::string text;
        MessageOrigin origin;
        platform::TimePoint now;
        std::string at;
    };
    for (const Case& c : std::vector<Case>{
             {"an empty text", "", MessageOrigin::typed, start, "2025-03-04T09:20:00.000Z"},
             {"a chip", "go", MessageOrigin::chip, start, "2025-03-04T09:20:00.000Z"},
             {"an agent", "go", MessageOrigin::agent, start, "2025-03-04T09:20:00.000Z"},
             {"at the expiry", "go", MessageOrigin::typed, expiry, "2025-03-04T09:20:00.000Z"},
             {"a stamp with a line break", "go", MessageOrigin::typed, start, "2025\n"},
         }) {
        EXPECT_FALSE(session->sign("topic", "m", c.text, c.at, c.origin, c.now)) << c.name;
    }
}

TEST(WorkOrderKey, SignEndIsSignedBySessionKeyAndKeepsTheKey) {
    WorkKey keys;
    const auto session = WorkOrderKey::begin("s-end", start, keys.work);
    const auto end = session->signEnd(start);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->sessionId, "s-end");
    EXPECT_EQ(end->at, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(end->signerDeviceId, session->record().deviceId);
    EXPECT_TRUE(end->isValid(session->record(), keys.workApprovers()));
    EXPECT_FALSE(session->isDestroyed());
}

TEST(WorkOrderKey, DestroyEndsAllSigningForGood) {
    WorkKey keys;
    const auto session = WorkOrderKey::begin("s", start, keys.work);
    session->destroy();
    EXPECT_TRUE(session->isDestroyed());
    EXPECT_FALSE(session->sign("topic", "m", "go", "2025-03-04T09:20:00.000Z", MessageOrigin::typed, start));
    EXPECT_FALSE(session->signEnd(start));
    session->destroy();
    EXPECT_TRUE(session->isDestroyed());
}

TEST(WorkOrderKey, DestroyWhileOtherThreadsSignIsSafe) {
    WorkKey keys;
    const auto session = WorkOrderKey::begin("s", start, keys.work);
    std::vector<std::thread> signers;
    for (int t = 0; t < 4; ++t) {
        signers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                session->sign("topic", "m", "go", "2025-03-04T09:20:00.000Z", MessageOrigin::typed, start);
            }
        });
    }
    session->destroy();
    for (auto& thread : signers) thread.join();
    EXPECT_FALSE(session->sign("topic", "m", "go", "2025-03-04T09:20:00.000Z", MessageOrigin::typed, start));
}

}  // namespace
}  // namespace ApprovalCore
