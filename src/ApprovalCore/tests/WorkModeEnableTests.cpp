// The signed switch-on, switch-off and log-anchor records, and their stored copies.
#include "ApprovalCore/WorkModeEnable.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeKey.h"
#include "ApprovalFilesFixture.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::addSeconds;
using platform::Json;
using testing::fixtureNow;
using testing::TestSigner;

double lifetimeOf(const WorkModeEnable& record) {
    return platform::secondsBetween(*SignedApproval::date(record.at), *SignedApproval::date(*record.expiresAt));
}

// A correctly signed record with the given times.
WorkModeEnable signedWith(TestSigner& key, const std::string& at, const std::string& expiresAt) {
    WorkModeEnable record;
    record.deviceId = key.deviceId();
    record.at = at;
    record.expiresAt = expiresAt;
    record.signature = platform::base64Encode(key.signature(*WorkModeEnable::payload(record.deviceId, at, expiresAt)));
    return record;
}

TEST(WorkModeEnable, SignedTextsFieldByField) {
    EXPECT_EQ(platform::textOf(*WorkModeEnable::payload("d", "a", "e")), "quellit-workmode-enable-v2|d|a|e|on");
    EXPECT_EQ(platform::textOf(*WorkModeRevocation::payload("d", "a")), "quellit-workmode-revoke-v1|d|a|off");
    EXPECT_EQ(platform::textOf(*WorkModeLogAnchor::payload("d", "s", "t", "-")), "quellit-workmode-anchor-v1|d|s|t|-");
    EXPECT_FALSE(WorkModeEnable::payload("d", "a", ""));
    EXPECT_FALSE(WorkModeRevocation::payload("d|x", "a"));
    EXPECT_FALSE(WorkModeLogAnchor::payload("d", "s", "t", "a\nb"));
}

TEST(WorkModeEnable, LifetimeIsClamped) {
    TestSigner key;
    const std::vector<std::pair<double, double>> cases = {
        {604800, 604800}, {365.0 * 86400, 604800}, {10, 60}, {0, 60}, {-5, 60}, {10800, 10800}, {NAN, 60},
    };
    for (const auto& [asked, given] : cases) {
        const WorkModeEnable record = WorkModeEnable::on(key, fixtureNow, asked);
        EXPECT_EQ(record.v, 2);
        EXPECT_TRUE(record.enabled);
        EXPECT_EQ(record.deviceId, key.deviceId());
        EXPECT_DOUBLE_EQ(lifetimeOf(record), given) << asked;
        EXPECT_TRUE(record.toJson().contains("expiresAt"));
    }
}

TEST(WorkModeEnable, IsOnWithinItsLifeFromItsKeyOnly) {
    TestSigner key, other;
    const auto pub = key.publicKeyX963();
    const WorkModeEnable fresh = WorkModeEnable::on(key, fixtureNow, 10800);
    const auto end = addSeconds(fixtureNow, 10800);

    auto edited = [&](auto change) {
        WorkModeEnable record = fresh;
        change(record);
        return record;
    };
    struct Case {
        const char* name;
        WorkModeEnable record;
        platform::TimePoint now;
        bool on;
    };
    const std::vector<Case> cases = {
        {"fresh", fresh, fixtureNow, true},
        {"a millisecond before the end", fresh, addSeconds(end, -0.001), true},
        {"at the end", fresh, end, false},
        {"dated 5 s ahead", signedWith(key, testing::stampAt(5), testing::stampAt(60)), fixtureNow, true},
        {"dated 6 s ahead", signedWith(key, testing::stampAt(6), testing::stampAt(60)), fixtureNow, false},
        {"format 1", edited([](auto& r) { r.v = 1; }), fixtureNow, false},
        {"not enabled", edited([](auto& r) { r.enabled = false; }), fixtureNow, false},
        {"other device id", edited([&](auto& r) { r.deviceId = other.deviceId(); }), fixtureNow, false},
        {"later end", edited([](auto& r) { r.expiresAt = testing::stampAt(20000); }), fixtureNow, false},
        {"no end", edited([](auto& r) { r.expiresAt.reset(); }), fixtureNow, false},
        {"signed by another key", edited([&](auto& r) {
             r.signature = signedWith(other, r.at, *r.expiresAt).signature;
         }),
         fixtureNow, false},
        {"lives 604801 s", signedWith(key, testing::stampAt(-10), testing::stampAt(604791)), fixtureNow, true},
        {"lives 604802 s", signedWith(key, testing::stampAt(-10), testing::stampAt(604792)), fixtureNow, false},
        {"unreadable times", signedWith(key, "soon", testing::stampAt(60)), fixtureNow, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.record.isOn(pub, std::nullopt, c.now), c.on) << c.name;
}

TEST(WorkModeEnable, ARevocationAtOrAfterTheSwitchOnEndsIt) {
    TestSigner key, other;
    const auto pub = key.publicKeyX963();
    const WorkModeEnable record = WorkModeEnable::on(key, fixtureNow, 604800);
    const auto later = addSeconds(fixtureNow, 10);
    WorkModeRevocation broken = WorkModeRevocation::make(key, addSeconds(fixtureNow, 1));
    broken.at = testing::stampAt(2);
    WorkModeRevocation formatTwo = WorkModeRevocation::make(key, addSeconds(fixtureNow, 1));
    formatTwo.v = 2;
    WorkModeRevocation unreadable = WorkModeRevocation::make(key, fixtureNow);
    unreadable.at = "later";
    unreadable.signature = platform::base64Encode(key.signature(*WorkModeRevocation::payload(key.deviceId(), "later")));

    struct Case {
        const char* name;
        WorkModeRevocation revocation;
        bool valid;
        bool stillOn;
    };
    const std::vector<Case> cases = {
        {"one second after", WorkModeRevocation::make(key, addSeconds(fixtureNow, 1)), true, false},
        {"same stamp", WorkModeRevocation::make(key, fixtureNow), true, false},
        {"before", WorkModeRevocation::make(key, addSeconds(fixtureNow, -1)), true, true},
        {"another key", WorkModeRevocation::make(other, addSeconds(fixtureNow, 1)), false, true},
        {"broken signature", broken, false, true},
        {"format 2", formatTwo, false, true},
        {"unreadable date", unreadable, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.revocation.isValid(pub), c.valid) << c.name;
        EXPECT_EQ(record.isOn(pub, c.revocation, later), c.stillOn) << c.name;
    }
    // A switch-on made after the revocation counts again.
    const WorkModeEnable again = WorkModeEnable::on(key, addSeconds(fixtureNow, 5), 60);
    EXPECT_TRUE(again.isOn(pub, WorkModeRevocation::make(key, addSeconds(fixtureNow, 1)), later));
}

TEST(WorkModeLogAnchor, MakeChecksItsFieldsAndValidityCoversThem) {
    TestSigner key, other;
    const auto pub = key.publicKeyX963();
    const WorkModeLogAnchor anchor = WorkModeLogAnchor::make(key, "session-1", fixtureNow, "-");
    EXPECT_EQ(anchor.startedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_TRUE(anchor.isValid(pub));
    EXPECT_FALSE(anchor.isValid(other.publicKeyX963()));
    for (auto change : std::vector<void (*)(WorkModeLogAnchor&)>{
             [](WorkModeLogAnchor& a) { a.sessionId = "session-2"; },
             [](WorkModeLogAnchor& a) { a.startedAt = "2025-03-04T09:15:03.417Z"; },
             [](WorkModeLogAnchor& a) { a.head = "abc"; }, [](WorkModeLogAnchor& a) { a.v = 2; }}) {
        WorkModeLogAnchor edited = anchor;
        change(edited);
        EXPECT_FALSE(edited.isValid(pub));
    }
    for (const std::string& bad : {std::string(""), std::string("a|b")}) {
        try {
            WorkModeLogAnchor::make(key, bad == "" ? "s" : bad, fixtureNow, bad == "" ? "" : "-");
            FAIL() << "anchored " << bad;
        } catch (const ApprovalError& error) {
            EXPECT_STREQ(error.what(), "bad log anchor");
        }
    }
}

TEST(WorkModeEnable, JsonKeysAndOptionalEnd) {
    TestSigner key;
    const WorkModeEnable record = WorkModeEnable::on(key, fixtureNow, 60);
    EXPECT_EQ(WorkModeEnable::fromJson(record.toJson()), record);
    Json noEnd = record.toJson();
    noEnd.erase("expiresAt");
    const auto read = WorkModeEnable::fromJson(noEnd);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->expiresAt);
    Json noSignature = record.toJson();
    noSignature.erase("signature");
    EXPECT_FALSE(WorkModeEnable::fromJson(noSignature));

    const auto revocation = WorkModeRevocation::make(key, fixtureNow);
    EXPECT_EQ(WorkModeRevocation::fromJson(revocation.toJson()), revocation);
    const auto anchor = WorkModeLogAnchor::make(key, "s", fixtureNow, "h");
    Json noHead = anchor.toJson();
    noHead.erase("head");
    EXPECT_EQ(WorkModeLogAnchor::fromJson(anchor.toJson()), anchor);
    EXPECT_FALSE(WorkModeLogAnchor::fromJson(noHead));
}

TEST(WorkModeRecordFiles, StoredRecordsDecideWhetherWorkModeIsOn) {
    TestSupport::TempDir temp;
    const auto support = temp / "support";
    TestSigner key;
    EXPECT_FALSE(WorkModeRecordFiles::isEnabled(support, fixtureNow));

    LocalWorkKey local;
    local.deviceId = key.deviceId();
    local.publicKey = key.publicKeyBase64();
    local.keyBlob = "c2VhbGVk";
    local.parentDeviceId = "parent";
    local.createdAt = testing::stampAt(-100);
    local.write(support / WorkMode::localWorkKeyFileName);

    const auto enableURL = support / WorkMode::enableFileName;
    WorkModeRecordFiles::write(WorkModeEnable::on(key, fixtureNow, 604800).toJson(), enableURL);
    EXPECT_EQ(TestSupport::modeOf(enableURL), 0600u);
    EXPECT_TRUE(WorkModeRecordFiles::isEnabled(support, addSeconds(fixtureNow, 1)));

    WorkModeRecordFiles::write(WorkModeRevocation::make(key, addSeconds(fixtureNow, 2)).toJson(),
                               support / WorkMode::revokedFileName);
    EXPECT_FALSE(WorkModeRecordFiles::isEnabled(support, addSeconds(fixtureNow, 3)));

    // A link planted at the name is replaced, never followed.
    const auto elsewhere = temp / "elsewhere.json";
    TestSupport::writeText(elsewhere, "keep");
    std::filesystem::remove(enableURL);
    std::filesystem::create_symlink(elsewhere, enableURL);
    WorkModeRecordFiles::write(WorkModeEnable::on(key, addSeconds(fixtureNow, 4), 60).toJson(), enableURL);
    EXPECT_EQ(TestSupport::readText(elsewhere), "keep");
    EXPECT_TRUE(WorkModeRecordFiles::isEnabled(support, addSeconds(fixtureNow, 5)));
}

TEST(WorkModeLogAnchor, HeadIsTheHashOfTheLastNonEmptyLine) {
    TestSupport::TempDir temp;
    const auto log = temp / "workmode-log.jsonl";
    EXPECT_EQ(WorkModeLogAnchor::headOf(log), "-");
    TestSupport::writeText(log, "\n\n");
    EXPECT_EQ(WorkModeLogAnchor::headOf(log), "-");
    TestSupport::writeText(log, "{\"a\":1}\n{\"b\":2}\n\n");
    EXPECT_EQ(WorkModeLogAnchor::headOf(log), SignedApproval::sha256Hex(std::string("{\"b\":2}")));
}

}  // namespace
}  // namespace ApprovalCore
