// Enrollment codes, the proof a new device signs, its check, and the enrollment record.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "TestSigner.h"
#include "TestSupport/TestSupport.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::TestSigner;
namespace SA = SignedApproval;

const platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");
const platform::TimePoint later = TestSupport::at("2025-03-04T09:17:00.000Z");

TEST(EnrollmentCode, NewCodesAreFourDashFourFromTheAlphabet) {
    std::set<std::string> seen;
    std::set<char> characters;
    for (int i = 0; i < 500; ++i) {
        const std::string code = SA::newEnrollmentCode();
        ASSERT_EQ(code.size(), 9u) << code;
        EXPECT_EQ(code[4], '-') << code;
        for (size_t p = 0; p < code.size(); ++p) {
            if (p == 4) continue;
            EXPECT_NE(SA::codeAlphabet.find(code[p]), std::string_view::npos) << code;
            EXPECT_EQ(std::string("ILOU").find(code[p]), std::string::npos) << code;
            characters.insert(code[p]);
        }
        EXPECT_EQ(SA::normalizeCode(code), code.substr(0, 4) + code.substr(5)) << code;
        seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 500u);
    // 4000 draws from 32 characters reach every one of them unless the mapping is skewed.
    EXPECT_EQ(characters.size(), 32u);
}

TEST(EnrollmentCode, NormalizeReducesATypedCodeToTheAlphabet) {
    struct Case {
        std::string typed;
        std::string normal;
    };
    const std::vector<Case> cases = {
        {"ABCD-EFGH", "ABCDEFGH"},
        {"abcd efgh", "ABCDEFGH"},
        {" abcdefgh\n", "ABCDEFGH"},
        {"o0O-iIl1L", "000" "11111"},
        {"UuVv", "VV"},
        {"a.b,c!d?", "ABCD"},
        {"A\u0301BC", "BC"},   // a letter with an accent is not the letter
        {"\xC3\xA9xyz", "XYZ"}, // neither is a precomposed one
        {"", ""},
        {"----", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SA::normalizeCode(c.typed), c.normal) << c.typed;
    EXPECT_EQ(SA::normalizeCode("7k2m q9zx"), SA::normalizeCode("7K2M-Q9ZX"));
}

TEST(EnrollmentPayload, JoinsTagDeviceKeyAndNormalisedCode) {
    EXPECT_EQ(platform::textOf(SA::enrollmentPayload("0123456789abcdef", "BAAA+/==", "abcd-1o2i")),
              "ostrel-enroll-v1|0123456789abcdef|BAAA+/==|ABCD1021");
    // The fields are not checked for separators.
    EXPECT_EQ(platform::textOf(SA::enrollmentPayload("a|b", "", "")), "ostrel-enroll-v1|a|b||");
}

TEST(Enrollment, MadeEnrollmentCarriesTheKeyAndAProofOverTheCode) {
    TestSigner signer;
    const auto made = SA::enrollment("  Ana's phone ", "7k2m q9zx", ApprovalBiometry::faceID,
                                     ApprovalUnlock::userPresence, signer, now);
    EXPECT_EQ(made.deviceId, signer.deviceId());
    EXPECT_EQ(made.name, "  Ana's phone ");
    EXPECT_EQ(made.publicKey, signer.publicKeyBase64());
    EXPECT_EQ(made.biometry, ApprovalBiometry::faceID);
    EXPECT_EQ(made.unlock, ApprovalUnlock::userPresence);
    EXPECT_EQ(made.requestedAt, "2025-03-04T09:15:02.417Z");
    EXPECT_FALSE(made.workParent || made.workEndorsedAt || made.workEndorsement);
    const auto proof = platform::base64Decode(made.proof);
    ASSERT_TRUE(proof);
    EXPECT_TRUE(platform::verifyP256(
        signer.publicKeyX963(),
        platform::bytesOf("ostrel-enroll-v1|" + signer.deviceId() + "|" + signer.publicKeyBase64() + "|7K2MQ9ZX"),
        *proof));
}

class FailingSigner : public ApprovalSigner {
public:
    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    platform::Bytes signature(const platform::Bytes&) override {
        throw ApprovalError::secureEnclave("Not signed: cancelled");
    }

private:
    platform::P256PrivateKey key_ = platform::P256PrivateKey::generate();
};

TEST(Enrollment, SignerErrorPassesThrough) {
    FailingSigner signer;
    try {
        SA::enrollment("Phone", "ABCD-EFGH", std::nullopt, std::nullopt, signer, now);
        FAIL() << "a failing signer made an enrollment";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error, ApprovalError::secureEnclave("Not signed: cancelled"));
    }
}

TEST(CheckEnrollment, AcceptsTheShownCodeHoweverItWasTyped) {
    TestSigner signer;
    const auto made =
        SA::enrollment("Ana's phone", "7k2m q9zx", ApprovalBiometry::touchID, ApprovalUnlock::biometry, signer, now);
    const auto record = SA::checkEnrollment(made, "7K2M-Q9ZX", later);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deviceId, signer.deviceId());
    EXPECT_EQ(record->name, "Ana's phone");
    EXPECT_EQ(record->publicKey, signer.publicKeyBase64());
    EXPECT_EQ(record->addedAt, "2025-03-04T09:17:00.000Z");
    EXPECT_EQ(record->biometry, ApprovalBiometry::touchID);
    EXPECT_EQ(record->unlock, ApprovalUnlock::biometry);
    EXPECT_FALSE(record->workParent);
    // The check does not look at the age of the enrollment.
    EXPECT_TRUE(SA::checkEnrollment(made, "7K2M-Q9ZX", TestSupport::at("2026-01-01T00:00:00Z")));
}

TEST(CheckEnrollment, RefusesEveryForgeryAndEveryOtherCode) {
    TestSigner signer;
    TestSigner other;
    const std::string code = "7K2M-Q9ZX";
    const auto made = SA::enrollment("Ana's phone", code, std::nullopt, std::nullopt, signer, now);
    struct Case {
        const char* what;
        std::function<void(ApproverEnrollment&, std::string& code)> change;
    };
    const std::vector<Case> cases = {
        {"the code of another attempt", [](ApproverEnrollment&, std::string& c) { c = "7K2M-Q9ZY"; }},
        {"device id edited after signing", [](ApproverEnrollment& e, std::string&) { e.deviceId[0] ^= 1; }},
        {"device id of another key",
         [&](ApproverEnrollment& e, std::string&) { e.deviceId = other.deviceId(); }},
        {"another key with its own id",
         [&](ApproverEnrollment& e, std::string&) {
             e.publicKey = other.publicKeyBase64();
             e.deviceId = other.deviceId();
         }},
        {"a Work-mode parent", [](ApproverEnrollment& e, std::string&) { e.workParent = "0123456789abcdef"; }},
        {"an empty Work-mode parent", [](ApproverEnrollment& e, std::string&) { e.workParent = ""; }},
        {"a key that is not base64", [](ApproverEnrollment& e, std::string&) { e.publicKey = "@@@@"; }},
        {"a key that is no point",
         [](ApproverEnrollment& e, std::string&) {
             platform::Bytes junk(65, 0x22);
             junk[0] = 0x04;
             e.publicKey = platform::base64Encode(junk);
             e.deviceId = SignedApproval::deviceId(junk);
         }},
        {"a proof that is not base64", [](ApproverEnrollment& e, std::string&) { e.proof = "proof!"; }},
        {"a proof that is not DER",
         [](ApproverEnrollment& e, std::string&) { e.proof = platform::base64Encode(platform::Bytes(64, 1)); }},
        {"a proof by another key",
         [&](ApproverEnrollment& e, std::string&) {
             e.proof = platform::base64Encode(other.signature(SA::enrollmentPayload(e.deviceId, e.publicKey, "7K2MQ9ZX")));
         }},
        {"an empty code", [](ApproverEnrollment&, std::string& c) { c = ""; }},
    };
    ASSERT_TRUE(SA::checkEnrollment(made, code, later));
    for (const auto& c : cases) {
        ApproverEnrollment changed = made;
        std::string shown = code;
        c.change(changed, shown);
        EXPECT_FALSE(SA::checkEnrollment(changed, shown, later)) << c.what;
    }
}

TEST(CheckEnrollment, NameIsTrimmedAndCutOrNamedAfterTheDevice) {
    TestSigner signer;
    std::string accented;  // sixty characters of two scalars each, then ten more
    for (int i = 0; i < 70; ++i) accented += "e\u0301";
    std::string accented60;
    for (int i = 0; i < 60; ++i) accented60 += "e\u0301";
    struct Case {
        std::string name;
        std::string recorded;
    };
    const std::vector<Case> cases = {
        {std::string(100, 'n'), std::string(60, 'n')},
        {std::string(60, 'n'), std::string(60, 'n')},
        {"   ", "Device " + signer.deviceId().substr(0, 6)},
        {"", "Device " + signer.deviceId().substr(0, 6)},
        {"\n\t Ana's phone \r\n", "Ana's phone"},
        {" \u2028Mac\u00A0", "Mac"},
        {accented, accented60},
    };
    for (const auto& c : cases) {
        const auto made = SA::enrollment(c.name, "ABCD-EFGH", std::nullopt, std::nullopt, signer, now);
        const auto record = SA::checkEnrollment(made, "ABCD-EFGH", now);
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->name, c.recorded) << c.name;
    }
}

TEST(ApproverEnrollmentRecord, IsStaleAfterTheWindowOrWhenUnreadable) {
    ApproverEnrollment enrollment;
    enrollment.requestedAt = "2025-03-04T09:15:02.417Z";
    EXPECT_FALSE(enrollment.isStale(now));
    EXPECT_FALSE(enrollment.isStale(platform::addSeconds(now, 600)));
    EXPECT_TRUE(enrollment.isStale(platform::addSeconds(now, 601)));
    EXPECT_TRUE(enrollment.isStale(platform::addSeconds(now, 600.001)));
    enrollment.requestedAt = "2025-03-04T09:15:02Z";
    EXPECT_FALSE(enrollment.isStale(TestSupport::at("2025-03-04T09:25:02.000Z")));
    EXPECT_TRUE(enrollment.isStale(TestSupport::at("2025-03-04T09:25:03.000Z")));
    enrollment.requestedAt = "2025-03-04";
    EXPECT_TRUE(enrollment.isStale(now));
    enrollment.requestedAt = "";
    EXPECT_TRUE(enrollment.isStale(now));
}

TEST(ApproverEnrollmentRecord, JsonKeepsRequiredKeysAndReadsOptionalOnesLeniently) {
    const Json full = {{"deviceId", "0123456789abcdef"},
                       {"name", "Work key"},
                       {"publicKey", "BAAA"},
                       {"biometry", "opticID"},
                       {"requestedAt", "2025-03-04T09:15:02.417Z"},
                       {"proof", "MEUC"},
                       {"unlock", "passphrase"},
                       {"workParent", "fedcba9876543210"},
                       {"workEndorsedAt", "2025-03-04T09:14:00.000Z"},
                       {"workEndorsement", "MEQC"}};
    const auto enrollment = ApproverEnrollment::fromJson(full);
    ASSERT_TRUE(enrollment);
    EXPECT_TRUE(enrollment->isWorkKey());
    EXPECT_EQ(enrollment->biometry, ApprovalBiometry::opticID);
    EXPECT_EQ(enrollment->unlock, ApprovalUnlock::passphrase);
    EXPECT_EQ(enrollment->workEndorsedAt, "2025-03-04T09:14:00.000Z");
    EXPECT_EQ(enrollment->workEndorsement, "MEQC");
    EXPECT_EQ(enrollment->toJson(), full);

    Json odd = full;
    odd["biometry"] = "retina";
    odd["unlock"] = 1;
    odd["workParent"] = nullptr;
    odd["workEndorsedAt"] = Json::array();
    odd.erase("workEndorsement");
    const auto lenient = ApproverEnrollment::fromJson(odd);
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->biometry || lenient->unlock || lenient->workParent || lenient->workEndorsedAt ||
                 lenient->workEndorsement);
    EXPECT_FALSE(lenient->isWorkKey());
    const Json written = lenient->toJson();
    for (const char* key : {"biometry", "unlock", "workParent", "workEndorsedAt", "workEndorsement"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }

    for (const char* key : {"deviceId", "name", "publicKey", "requestedAt", "proof"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_FALSE(ApproverEnrollment::fromJson(missing)) << key;
        Json mistyped = full;
        mistyped[key] = false;
        EXPECT_FALSE(ApproverEnrollment::fromJson(mistyped)) << key;
    }
}

TEST(ApproverEnrollmentRecord, EnrollmentSurvivesTheJsonRoundTripAndStillChecks) {
    TestSigner signer;
    const auto made = SA::enrollment("Phone", "ABCD-EFGH", ApprovalBiometry::faceID, ApprovalUnlock::userPresence,
                                     signer, now);
    const auto read = ApproverEnrollment::fromJson(Json::parse(platform::writeJson(made.toJson())));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, made);
    EXPECT_TRUE(SA::checkEnrollment(*read, "abcd efgh", now));
}

}  // namespace
}  // namespace ApprovalCore
