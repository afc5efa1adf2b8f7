// P-256 ECDSA verification against Project Wycheproof's vectors, read where they lie.
#include "TestSupport/TestSupport.h"
#include "platform/Crypto.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

namespace {

platform::Bytes fromHex(const std::string& text) {
    platform::Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(Wycheproof, P256Sha256VerificationAgreesWithEveryVector) {
    const auto vectors = TestSupport::vectorsDirectory();
    if (vectors.empty()) {
        GTEST_SKIP() << "The outside test vectors are not beside this checkout, so the Wycheproof ECDSA vectors "
                        "cannot be read.";
    }
    const auto path = vectors / "wycheproof/ecdsa_secp256r1_sha256_test.json";
    const auto json = platform::parseJson(TestSupport::readText(path));
    ASSERT_TRUE(json) << path;
    ASSERT_EQ(json->value("algorithm", ""), "ECDSA");

    int valid = 0;
    int invalid = 0;
    for (const auto& group : json->at("testGroups")) {
        ASSERT_EQ(group.value("sha", ""), "SHA-256");
        const auto& key = group.contains("publicKey") ? group.at("publicKey") : group.at("key");
        const platform::Bytes publicKey = fromHex(key.at("uncompressed").get<std::string>());
        ASSERT_TRUE(platform::isP256PublicKey(publicKey)) << key.dump();
        for (const auto& test : group.at("tests")) {
            const std::string result = test.at("result");
            const bool verified = platform::verifyP256(publicKey, fromHex(test.at("msg")), fromHex(test.at("sig")));
            const std::string label = "tcId " + std::to_string(test.at("tcId").get<int>()) + ": " +
                                      test.value("comment", "");
            if (result == "valid") {
                EXPECT_TRUE(verified) << label;
                ++valid;
            } else if (result == "invalid") {
                EXPECT_FALSE(verified) << label;
                ++invalid;
            }
        }
    }
    // An empty or misread file must not pass for a clean run.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

}  // namespace
