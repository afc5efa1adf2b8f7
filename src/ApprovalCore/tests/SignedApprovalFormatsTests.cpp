// Approval requests and signatures as stored, stamps, hashes and the canonical signed text.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using platform::Json;
namespace SA = SignedApproval;

const std::string emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string lineBreakSentence = "a field of the request is empty or contains “|” or a line break";

TEST(SignedApprovalFormats, PayloadTagOfEveryFormatNumber) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "ostrel-approval-v1"}, {1, "ostrel-approval-v1"},        {2, "ostrel-approval-v2"},
        {3, "ostrel-approval-v3-remote"}, {4, "ostrel-approval-v1"}, {-1, "ostrel-approval-v1"},
    };
    for (const auto& [format, tag] : cases) EXPECT_EQ(SA::payloadTag(format), tag) << format;
    EXPECT_TRUE(SA::isKnownFormat(1));
    EXPECT_TRUE(SA::isKnownFormat(2));
    EXPECT_FALSE(SA::isKnownFormat(3));
    EXPECT_FALSE(SA::isKnownFormat(0));
}

TEST(SignedApprovalFormats, CanonicalPayloadJoinsTagAndSevenFieldsWithoutLineEnd) {
    const std::string hash(64, 'a');
    const auto bytes = SA::canonicalPayload("T-1", hash, "n0nce", "2025-03-04T09:45:02.417Z", "approve",
                                            "2025-03-04T09:15:02.417Z", "0123456789abcdef", 2);
    EXPECT_EQ(platform::textOf(bytes), "ostrel-approval-v2|T-1|" + hash +
                                           "|n0nce|2025-03-04T09:45:02.417Z|approve|2025-03-04T09:15:02.417Z|"
                                           "0123456789abcdef");
    const auto v1 = SA::canonicalPayload("i", "h", "n", "e", "decline", "s", "d", 7);
    EXPECT_EQ(platform::textOf(v1), "ostrel-approval-v1|i|h|n|e|decline|s|d");
}

TEST(SignedApprovalFormats, CanonicalPayloadRefusesEmptyFieldsSeparatorsAndLineBreaks) {
    struct Case {
        const char* what;
        std::vector<std::string> fields;  // id, hash, nonce, expiresAt, decision, signedAt, deviceId
    };
    const std::vector<Case> cases = {
        {"empty nonce", {"i", "h", "", "e", "approve", "s", "d"}},
        {"id with a bar", {"a|b", "h", "n", "e", "approve", "s", "d"}},
        {"signedAt ending in CR LF", {"i", "h", "n", "e", "approve", "s\r\n", "d"}},
        {"empty id", {"", "h", "n", "e", "approve", "s", "d"}},
        {"empty hash", {"i", "", "n", "e", "approve", "s", "d"}},
        {"expiry with a line feed", {"i", "h", "n", "e\nx", "approve", "s", "d"}},
        {"empty decision", {"i", "h", "n", "e", "", "s", "d"}},
        {"device id with a carriage return", {"i", "h", "n", "e", "approve", "s", "d\r"}},
        {"empty device id", {"i", "h", "n", "e", "approve", "s", ""}},
    };
    for (const auto& c : cases) {
        const auto& f = c.fields;
        try {
            SA::canonicalPayload(f[0], f[1], f[2], f[3], f[4], f[5], f[6], 1);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ApprovalError& error) {
            EXPECT_EQ(error.kind(), ApprovalError::Kind::refused) << c.what;
            EXPECT_EQ(std::string(error.what()), lineBreakSentence) << c.what;
        }
    }
}

TEST(SignedApprovalFormats, ApprovalErrorsAreEqualByKindAndSentence) {
    EXPECT_EQ(ApprovalError::refused("x"), ApprovalError::refused("x"));
    EXPECT_FALSE(ApprovalError::refused("x") == ApprovalError::secureEnclave("x"));
    EXPECT_FALSE(ApprovalError::refused("x") == ApprovalError::refused("y"));
    EXPECT_EQ(ApprovalError::secureEnclave("Not signed: cancelled").sentence(), "Not signed: cancelled");
}

TEST(SignedApprovalFormats, DateReadsFractionalAndPlainStampsOnly) {
    const auto plain = SA::date("2025-03-04T09:15:02Z");
    const auto fractional = SA::date("2025-03-04T09:15:02.417Z");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(fractional);
    EXPECT_EQ(*fractional - *plain, std::chrono::milliseconds(417));
    EXPECT_EQ(*plain, TestSupport::at("2025-03-04T09:15:02.000Z"));
    for (const char* text : {"2025-03-04", "", "2025-03-04T09:15:02", "2025-03-04T09:15:02.417", "09:15:02Z",
                             "2025-03-04 09:15:02Z", "yesterday"}) {
        EXPECT_FALSE(SA::date(text)) << text;
    }
}

TEST(SignedApprovalFormats, StampWritesThreeFractionalDigitsAndZ) {
    EXPECT_EQ(SA::stamp(*SA::date("2025-03-04T09:15:02Z")), "2025-03-04T09:15:02.000Z");
    EXPECT_EQ(SA::stamp(TestSupport::at("2025-03-04T09:15:02.417Z")), "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(SA::stamp(*SA::date("2024-12-31T23:59:59.999Z")), "2024-12-31T23:59:59.999Z");
}

TEST(SignedApprovalFormats, HashesAreLowerCaseHexAndAgreeForTextAndBytes) {
    EXPECT_EQ(SA::sha256Hex(std::string_view("")), emptyHash);
    EXPECT_EQ(SA::sha256Hex(platform::Bytes{}), emptyHash);
    EXPECT_EQ(SA::sha256Hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string text = "rm -rf ~/Ärger ✓";
    EXPECT_EQ(SA::sha256Hex(std::string_view(text)), SA::sha256Hex(platform::bytesOf(text)));
    EXPECT_EQ(SA::hex({0x00, 0x0f, 0xab, 0xff}), "000fabff");
}

TEST(SignedApprovalFormats, RequestWithoutHashGetsTheHashOfItsAction) {
    const auto made = SignedApprovalRequest::make(1, "", std::nullopt, "n", "c", "e");
    EXPECT_EQ(made.actionHash, emptyHash);
    const auto computed = SignedApprovalRequest::make(1, "abc", std::nullopt, "n", "c", "e");
    EXPECT_EQ(computed.actionHash, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    EXPECT_EQ(SignedApprovalRequest::make(1, "abc", upper, "n", "c", "e").actionHash, upper);
}

Json requestJson() {
    return Json::parse(R"({"v": 2, "action": "git push", "actionHash": "abc", "nonce": "n1",
                           "createdAt": "2025-03-04T09:15:02.417Z", "expiresAt": "2025-03-04T09:20:02.417Z"})");
}

TEST(SignedApprovalFormats, RequestDecodesAndEncodesDetailsOnlyWhenPresent) {
    const auto request = SignedApprovalRequest::fromJson(requestJson());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->v, 2);
    EXPECT_EQ(request->action, "git push");
    EXPECT_EQ(request->actionHash, "abc");
    EXPECT_FALSE(request->details);
    EXPECT_EQ(request->toJson(), requestJson());
    EXPECT_FALSE(request->toJson().contains("details"));

    Json withDetails = requestJson();
    withDetails["details"] = "pushes 3 commits";
    const auto detailed = SignedApprovalRequest::fromJson(withDetails);
    ASSERT_TRUE(detailed);
    EXPECT_EQ(detailed->details, "pushes 3 commits");
    EXPECT_EQ(detailed->toJson(), withDetails);

    Json nullDetails = requestJson();
    nullDetails["details"] = nullptr;
    ASSERT_TRUE(SignedApprovalRequest::fromJson(nullDetails));
    EXPECT_FALSE(SignedApprovalRequest::fromJson(nullDetails)->details);

    Json wholeFloat = requestJson();
    wholeFloat["v"] = 2.0;
    ASSERT_TRUE(SignedApprovalRequest::fromJson(wholeFloat));
    EXPECT_EQ(SignedApprovalRequest::fromJson(wholeFloat)->v, 2);
}

TEST(SignedApprovalFormats, RequestMissingOrMistypedKeyDoesNotDecode) {
    struct Case {
        const char* key;
        Json value;  // null removes the key
    };
    const std::vector<Case> cases = {
        {"v", nullptr},         {"action", nullptr},    {"actionHash", nullptr}, {"nonce", nullptr},
        {"createdAt", nullptr}, {"expiresAt", nullptr}, {"v", "2"},              {"v", 2.5},
        {"v", true},            {"action", 5},          {"nonce", Json::array()}, {"details", 3},
        {"v", 18446744073709551615ULL}, {"v", 4294967298LL},
    };
    for (const auto& c : cases) {
        Json json = requestJson();
        if (c.value.is_null()) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        EXPECT_FALSE(SignedApprovalRequest::fromJson(json)) << c.key << " = " << c.value.dump();
    }
    EXPECT_FALSE(SignedApprovalRequest::fromJson(Json::array()));
}

TEST(SignedApprovalFormats, SignatureNeedsAllFourKeysAndKeepsAnyDecisionWord) {
    const Json json = {{"decision", "maybe"}, {"deviceId", "0123456789abcdef"},
                       {"signedAt", "2025-03-04T09:15:02.417Z"}, {"signature", "AAAA"}};
    const auto signature = ApprovalSignature::fromJson(json);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->decision, "maybe");
    EXPECT_EQ(signature->toJson(), json);
    for (const char* key : {"decision", "deviceId", "signedAt", "signature"}) {
        Json missing = json;
        missing.erase(key);
        EXPECT_FALSE(ApprovalSignature::fromJson(missing)) << key;
        Json mistyped = json;
        mistyped[key] = 1;
        EXPECT_FALSE(ApprovalSignature::fromJson(mistyped)) << key;
    }
    EXPECT_EQ(toString(ApprovalDecision::approve), "approve");
    EXPECT_EQ(toString(ApprovalDecision::decline), "decline");
    EXPECT_EQ(decisionFromString("decline"), ApprovalDecision::decline);
    EXPECT_FALSE(decisionFromString("Approve"));
}

}  // namespace
}  // namespace ApprovalCore
