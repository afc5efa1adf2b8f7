#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"

#include <gtest/gtest.h>

#include <functional>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::refusalOf;
using testing::TestSigner;

// A signer that counts what it is asked, so a test can tell that a refusal came first.
class CountingSigner : public ApprovalSigner {
public:
    platform::Bytes publicKeyX963() const override {
        ++keyReads;
        return inner.publicKeyX963();
    }
    platform::Bytes signature(const platform::Bytes& data) override {
        ++signatures;
        return inner.signature(data);
    }
    TestSigner inner;
    mutable int keyReads = 0;
    int signatures = 0;
};

// A signer whose key cannot be used.
class FailingSigner : public ApprovalSigner {
public:
    platform::Bytes publicKeyX963() const override { return key.publicKeyX963(); }
    platform::Bytes signature(const platform::Bytes&) override {
        throw ApprovalError::secureEnclave("Not signed: the signing passphrase prompt was cancelled.");
    }
    TestSigner key;
};


const std::string kAt = "2025-03-04T09:15:02.417Z";

TEST(MessageOrigin, RawValuesRoundTripAndOnlyTypedOrDictatedQualify) {
    const std::vector<std::pair<std::string, bool>> expected = {{"typed", true},   {"dictated", true},
                                                                {"chip", false},   {"block", false},
                                                                {"imported", false}, {"agent", false}};
    ASSERT_EQ(allMessageOrigins.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto origin = allMessageOrigins[i];
        EXPECT_EQ(toString(origin), expected[i].first);
        EXPECT_EQ(messageOriginFromString(expected[i].first), origin);
        EXPECT_EQ(qualifies(origin), expected[i].second) << expected[i].first;
    }
    for (const char* other : {"Typed", "TYPED", " typed", "typed ", "", "voice"}) {
        EXPECT_FALSE(messageOriginFromString(other)) << other;
    }
}

TEST(OrderApprovalText, HashIsOfTheNFCTextAndNothingElseIsChanged) {
    const std::string precomposed = "caf\u00E9 ok";
    const std::string decomposed = "cafe\u0301 ok";
    EXPECT_EQ(OrderApproval::normalized(decomposed), precomposed);
    EXPECT_EQ(OrderApproval::textHash(precomposed), OrderApproval::textHash(decomposed));
    EXPECT_EQ(OrderApproval::textHash(precomposed), platform::sha256Hex(precomposed));
    EXPECT_EQ(OrderApproval::textHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // No trimming, case folding or change of line ends.
    EXPECT_NE(OrderApproval::textHash(" go "), OrderApproval::textHash("go"));
    EXPECT_NE(OrderApproval::textHash("Go"), OrderApproval::textHash("go"));
    EXPECT_NE(OrderApproval::textHash("a\r\nb"), OrderApproval::textHash("a\nb"));
    EXPECT_EQ(OrderApproval::normalized("a\r\nb  "), "a\r\nb  ");
}

TEST(OrderApprovalText, FieldRule) {
    EXPECT_TRUE(OrderApproval::fieldsOK({"a", "b c", "é"}));
    EXPECT_TRUE(OrderApproval::fieldsOK({}));
    for (const std::string bad : {"", "a|b", "a\nb", "a\rb"}) {
        EXPECT_FALSE(OrderApproval::fieldsOK({"ok", bad})) << bad;
    }
}

TEST(OrderApprovalText, CanonicalPayloadIsTheTagAndSixFields) {
    const auto bytes = OrderApproval::canonicalPayload("topic-1", "m-7", "Ship it | now\nplease", kAt,
                                                       "0123456789abcdef", "dictated");
    EXPECT_EQ(platform::textOf(bytes), "quellit-order-v1|topic-1|m-7|" +
                                           OrderApproval::textHash("Ship it | now\nplease") + "|" + kAt +
                                           "|0123456789abcdef|dictated");
    // The same instant written another way is another text.
    EXPECT_NE(bytes, OrderApproval::canonicalPayload("topic-1", "m-7", "Ship it | now\nplease",
                                                     "2025-03-04T09:15:02.417+00:00", "0123456789abcdef",
                                                     "dictated"));
    // Composed and decomposed texts give the same bytes.
    EXPECT_EQ(OrderApproval::canonicalPayload("t", "m", "caf\u00E9", kAt, "d", "typed"),
              OrderApproval::canonicalPayload("t", "m", "cafe\u0301", kAt, "d", "typed"));
}

TEST(OrderApprovalSign, SignsExactlyTheCanonicalPayload) {
    for (const std::string text : {"Deploy the site", "a | b\nc\r\n", ""}) {
        for (const auto origin : {MessageOrigin::typed, MessageOrigin::dictated}) {
            TestSigner signer;
            const auto signature = OrderApproval::sign("topic-1", "m-1", text, kAt, origin, signer);
            EXPECT_EQ(signature.v, OrderApproval::format);
            EXPECT_EQ(signature.origin, toString(origin));
            EXPECT_EQ(signature.deviceId, signer.deviceId());
            EXPECT_EQ(signature.at, kAt);
            EXPECT_EQ(signature.textHash, OrderApproval::textHash(text));
            const auto der = platform::base64Decode(signature.signature);
            ASSERT_TRUE(der);
            const auto payload =
                OrderApproval::canonicalPayload("topic-1", "m-1", text, kAt, signer.deviceId(), toString(origin));
            EXPECT_TRUE(platform::verifyP256(signer.publicKeyX963(), payload, *der));
            // Bound to its topic: the same signature does not hold in another one.
            EXPECT_FALSE(platform::verifyP256(
                signer.publicKeyX963(),
                OrderApproval::canonicalPayload("topic-2", "m-1", text, kAt, signer.deviceId(), toString(origin)),
                *der));
        }
    }
}

TEST(OrderApprovalSign, OriginsThatDoNotQualifyAreRefusedBeforeTheKeyIsRead) {
    for (const auto origin : {MessageOrigin::chip, MessageOrigin::block, MessageOrigin::imported,
                              MessageOrigin::agent}) {
        CountingSigner signer;
        EXPECT_EQ(refusalOf([&] { OrderApproval::sign("t", "m", "go", kAt, origin, signer); }),
                  "only messages he typed or dictated are signed");
        EXPECT_EQ(signer.keyReads, 0);
        EXPECT_EQ(signer.signatures, 0);
    }
}

TEST(OrderApprovalSign, BadFieldsAreRefusedAndNothingIsSigned) {
    struct Case {
        std::string topic, message, at;
    };
    const std::vector<Case> cases = {
        {"", "m", kAt},       {"t", "", kAt},       {"t", "m", ""},        {"t|x", "m", kAt},
        {"t", "m\n1", kAt},   {"t", "m", kAt + "\r"}, {"t\r\n", "m", kAt}, {"t", "m|", kAt},
    };
    for (const auto& c : cases) {
        CountingSigner signer;
        EXPECT_EQ(refusalOf([&] { OrderApproval::sign(c.topic, c.message, "go", c.at, MessageOrigin::typed, signer); }),
                  "a field of the message is empty or contains “|” or a line break")
            << c.topic << "/" << c.message << "/" << c.at;
        EXPECT_EQ(signer.signatures, 0);
        EXPECT_EQ(refusalOf([&] {
                      OrderApproval::canonicalPayload(c.topic, c.message, "go", c.at, signer.inner.deviceId(),
                                                      "typed");
                  }),
                  "a field of the message is empty or contains “|” or a line break");
    }
    // The device id and origin fields follow the same rule in the rebuilt text.
    EXPECT_EQ(refusalOf([] { OrderApproval::canonicalPayload("t", "m", "go", kAt, "", "typed"); }),
              OrderApproval::badFieldRefusal);
    EXPECT_EQ(refusalOf([] { OrderApproval::canonicalPayload("t", "m", "go", kAt, "d", ""); }),
              OrderApproval::badFieldRefusal);
}

TEST(OrderApprovalSign, TheSignersFailurePassesThroughUnchanged) {
    FailingSigner signer;
    try {
        OrderApproval::sign("t", "m", "go", kAt, MessageOrigin::typed, signer);
        FAIL() << "signed";
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error, ApprovalError::secureEnclave("Not signed: the signing passphrase prompt was cancelled."));
    }
}

TEST(OrderSignatureJson, StoredFormRoundTrips) {
    const OrderSignature signature{1, "typed", "0123456789abcdef", kAt, std::string(64, 'a'), "c2ln"};
    const Json json = signature.toJson();
    EXPECT_EQ(json, Json::parse(R"({"v":1,"origin":"typed","deviceId":"0123456789abcdef","at":")" + kAt +
                                R"(","textHash":")" + std::string(64, 'a') + R"(","signature":"c2ln"})"));
    EXPECT_TRUE(json["v"].is_number_integer());
    EXPECT_EQ(OrderSignature::fromJson(json), signature);
    EXPECT_EQ(OrderSignature::fromMessageJson(json), signature);
}

TEST(OrderSignatureJson, LenientReadOfTheStoredForm) {
    const Json good = OrderSignature{1, "typed", "d", kAt, "h", "s"}.toJson();
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::optional<int> v;  // absent: no signature at all
    };
    const std::vector<Case> cases = {
        {"as written", [](Json&) {}, 1},
        {"no v", [](Json& j) { j.erase("v"); }, 0},
        {"v as text", [](Json& j) { j["v"] = "1"; }, 0},
        {"v as boolean", [](Json& j) { j["v"] = true; }, 0},
        {"v written 2.0", [](Json& j) { j["v"] = 2.0; }, 2},
        {"empty texts", [](Json& j) { j["origin"] = ""; j["signature"] = ""; }, 1},
        {"signature a number", [](Json& j) { j["signature"] = 5; }, std::nullopt},
        {"no deviceId", [](Json& j) { j.erase("deviceId"); }, std::nullopt},
        {"at null", [](Json& j) { j["at"] = nullptr; }, std::nullopt},
        {"textHash an array", [](Json& j) { j["textHash"] = Json::array(); }, std::nullopt},
        {"origin missing", [](Json& j) { j.erase("origin"); }, std::nullopt},
        {"not an object", [](Json& j) { j = Json::array({1}); }, std::nullopt},
    };
    for (const auto& c : cases) {
        Json json = good;
        c.change(json);
        const auto read = OrderSignature::fromMessageJson(json);
        ASSERT_EQ(read.has_value(), c.v.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->v, *c.v) << c.name;
        }
    }
    // The record's own coded form requires every key.
    Json noV = good;
    noV.erase("v");
    EXPECT_FALSE(OrderSignature::fromJson(noV));
}

TEST(OrderMessageJson, ReadsAThreadMessage) {
    const Json order = OrderSignature{1, "typed", "d", kAt, "h", "s"}.toJson();
    const Json full = {{"id", "m-1"},      {"from", "velmo"}, {"text", "Go ahead"}, {"at", kAt},
                       {"origin", "typed"}, {"order", order},  {"job", "nightly"},   {"session", "sess-1"},
                       {"extra", 42}};
    const auto message = OrderMessage::fromJson(full);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, (OrderMessage{"m-1", "velmo", "Go ahead", kAt, "typed", OrderSignature::fromJson(order),
                                      "nightly", "sess-1"}));

    struct Case {
        std::string name;
        Json json;
        std::function<void(const std::optional<OrderMessage>&)> check;
    };
    const auto none = [](const std::optional<OrderMessage>& m) { EXPECT_FALSE(m); };
    const std::vector<Case> cases = {
        {"no id", {{"from", "velmo"}}, none},
        {"empty id", {{"id", ""}}, none},
        {"numeric id", {{"id", 7}}, none},
        {"not an object", Json::array({{{"id", "m"}}}), none},
        {"bare id",
         {{"id", "m"}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_EQ(*m, (OrderMessage{"m", "", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::nullopt}));
         }},
        {"wrong types read as missing",
         {{"id", "m"}, {"from", 1}, {"text", false}, {"at", 3}, {"origin", Json::object()}, {"order", "x"},
          {"job", 2}, {"session", Json::array()}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_EQ(m->from, "");
             EXPECT_EQ(m->text, "");
             EXPECT_FALSE(m->at);
             EXPECT_FALSE(m->origin);
             EXPECT_FALSE(m->order);
             EXPECT_FALSE(m->job);
             EXPECT_FALSE(m->session);
         }},
        {"builder result has no job",
         {{"id", "m"}, {"job", "builder-result"}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_FALSE(m->job);
         }},
        {"empty job and session",
         {{"id", "m"}, {"job", ""}, {"session", ""}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_FALSE(m->job);
             EXPECT_FALSE(m->session);
         }},
        {"unknown origin kept as stored",
         {{"id", "m"}, {"origin", "Typed"}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_EQ(m->origin, "Typed");
         }},
        {"malformed order",
         {{"id", "m"}, {"order", {{"origin", "typed"}}}},
         [](const auto& m) {
             ASSERT_TRUE(m);
             EXPECT_FALSE(m->order);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(OrderMessage::fromJson(c.json));
    }
}

}  // namespace
}  // namespace ApprovalCore
