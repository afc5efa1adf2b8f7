// Presence beats: the signed text, making a beat, and the receiver's check in its order.
#include "ApprovalCore/WorkModeBeat.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::addSeconds;
using platform::Json;
using testing::fixtureNow;
using testing::TestSigner;
using State = WorkModeBeat::State;

WorkModeBeat beatOf(TestSigner& device, platform::TimePoint at = fixtureNow, std::int64_t idle = 7) {
    return WorkModeBeat::make("0a1b2c3d4e5f6a7b", 12, State::active, std::nullopt, idle, "Ana's phone", device, at);
}

// Re-signs a beat after its fields were set by hand.
WorkModeBeat resigned(WorkModeBeat beat, TestSigner& device) {
    beat.signature = platform::base64Encode(device.signature(*beat.payload()));
    return beat;
}

TEST(WorkModeBeat, PayloadIsTheNineFieldsUnderTheTag) {
    const auto text = WorkModeBeat::payload("3f9a0c1d2e4b5a60", "0a1b2c3d4e5f6a7b", 12, State::active, "-",
                                            "2026-03-02T09:15:04.250Z", "2026-03-02T09:15:24.250Z", 7);
    EXPECT_EQ(platform::textOf(*text),
              "3f9a0c1d2e4b5a60|0a1b2c3d4e5f6a7b|12|active|-|2026-03-02T09:15:04.250Z|2026-03-02T09:15:24.250Z|7|"
              "quellit-workmode-beat-v1");
    EXPECT_EQ(platform::textOf(*WorkModeBeat::payload("d", "s", -3, State::paused, "idle", "i", "e", -4)),
              "d|s|-3|paused|idle|i|e|0|quellit-workmode-beat-v1");
    EXPECT_FALSE(WorkModeBeat::payload("d", "", 1, State::ended, "-", "i", "e", 0));
    EXPECT_FALSE(WorkModeBeat::payload("d", "s", 1, State::ended, "a\rb", "i", "e", 0));
}

TEST(WorkModeBeat, MakeFillsReasonTimesAndSignature) {
    TestSigner phone;
    const WorkModeBeat beat = beatOf(phone, fixtureNow, -4);
    EXPECT_EQ(beat.v, 1);
    EXPECT_EQ(beat.deviceId, phone.deviceId());
    EXPECT_EQ(beat.reason, "-");
    EXPECT_EQ(beat.issuedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(beat.expiresAt, "2025-03-04T09:15:22.417Z");
    EXPECT_EQ(beat.idleSeconds, -4);  // stored as given, signed as 0
    EXPECT_FALSE(beat.problem({phone.record("Phone")}, fixtureNow));

    const auto empty = WorkModeBeat::make("s", 1, State::paused, "", 0, std::nullopt, phone, fixtureNow);
    EXPECT_EQ(empty.reason, "-");
    try {
        WorkModeBeat::make("s", 1, State::paused, "a|b", 0, std::nullopt, phone, fixtureNow);
        FAIL() << "made a beat with a bar in its reason";
    } catch (const ApprovalError& error) {
        EXPECT_STREQ(error.what(), "a Work mode beat field is empty or contains “|” or a line break");
    }
}

TEST(WorkModeBeat, CheckAnswersInItsOrder) {
    TestSigner phone, other;
    const std::vector<ApproverRecord> approvers = {phone.record("Ana's phone")};
    const WorkModeBeat good = beatOf(phone);
    const std::string signatureMessage = "the beat’s signature does not match Ana's phone’s key";

    auto withTimes = [&](double issued, double lifetime) {
        WorkModeBeat beat = good;
        beat.issuedAt = testing::stampAt(issued);
        beat.expiresAt = testing::stampAt(issued + lifetime);
        return resigned(beat, phone);
    };
    auto edited = [&](auto change) {
        WorkModeBeat beat = good;
        change(beat);
        return beat;
    };
    ApproverRecord malformed = phone.record("Ana's phone");
    malformed.publicKey = other.publicKeyBase64();
    WorkModeBeat plainTimes = good;
    plainTimes.issuedAt = "2025-03-04T09:15:02Z";
    plainTimes.expiresAt = "2025-03-04T09:15:22Z";

    struct Case {
        const char* name;
        WorkModeBeat beat;
        std::vector<ApproverRecord> approvers;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"good", good, approvers, std::nullopt},
        {"name changed", edited([](auto& b) { b.deviceName = "Someone"; }), approvers, std::nullopt},
        {"format 2", edited([](auto& b) { b.v = 2; }), approvers, "unknown beat format"},
        {"unknown device", good, {other.record("Other")}, "device " + phone.deviceId() + " is not enrolled"},
        {"only the first record is tried", good, {malformed, phone.record("Ana's phone")},
         "the approvers entry for " + phone.deviceId() + " is malformed"},
        {"seq changed", edited([](auto& b) { b.seq = 13; }), approvers, signatureMessage},
        {"state changed", edited([](auto& b) { b.state = State::paused; }), approvers, signatureMessage},
        {"reason changed", edited([](auto& b) { b.reason = "idle"; }), approvers, signatureMessage},
        {"idle changed", edited([](auto& b) { b.idleSeconds = 8; }), approvers, signatureMessage},
        {"seq 0 signed", resigned(edited([](auto& b) { b.seq = 0; }), phone), approvers, signatureMessage},
        {"signed by another key", resigned(good, other), approvers, signatureMessage},
        {"plain times", resigned(plainTimes, phone), approvers, std::nullopt},
        {"unreadable time", resigned(edited([](auto& b) { b.issuedAt = "yesterday"; }), phone), approvers,
         "the beat has unreadable times"},
        {"lives 20.5 s", withTimes(0, 20.5), approvers, std::nullopt},
        {"lives 20.6 s", withTimes(0, 20.6), approvers, "the beat asks to live longer than 20 s"},
        {"lives 0 s", withTimes(0, 0), approvers, "the beat asks to live longer than 20 s"},
        {"5 s ahead", withTimes(5, 20), approvers, std::nullopt},
        {"5.1 s ahead", withTimes(5.1, 20), approvers, "the beat is dated in the future"},
        {"issued 25 s ago", withTimes(-25, 20), approvers, std::nullopt},
        {"issued 25.1 s ago", withTimes(-25.1, 20), approvers, "the beat is older than 20 s"},
        {"short-lived, issued 24 s ago", withTimes(-24, 10), approvers, "the beat is older than 20 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.beat.problem(c.approvers, fixtureNow), c.problem) << c.name;
}

TEST(WorkModeBeat, JsonLeavesOutAnAbsentNameAndNeedsEveryOtherKey) {
    TestSigner phone;
    WorkModeBeat beat = beatOf(phone);
    EXPECT_EQ(WorkModeBeat::fromJson(beat.toJson()), beat);
    beat.deviceName.reset();
    const Json json = beat.toJson();
    EXPECT_FALSE(json.contains("deviceName"));
    EXPECT_EQ(WorkModeBeat::fromJson(json), beat);

    Json noReason = json;
    noReason.erase("reason");
    EXPECT_FALSE(WorkModeBeat::fromJson(noReason));
    Json otherState = json;
    otherState["state"] = "sleeping";
    EXPECT_FALSE(WorkModeBeat::fromJson(otherState));
    Json textSeq = json;
    textSeq["seq"] = "12";
    EXPECT_FALSE(WorkModeBeat::fromJson(textSeq));
}

}  // namespace
}  // namespace ApprovalCore
