#include "platform/Crypto.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Hashes, Sha256OfKnownTexts) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(bytesOf("abc")), sha256Hex("abc"));
}

TEST(Base64, EncodesWithPadding) {
    struct Case {
        const char* plain;
        const char* encoded;
    };
    for (const Case& c : std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}}) {
        EXPECT_EQ(base64Encode(bytesOf(c.plain)), c.encoded);
        auto decoded = base64Decode(c.encoded);
        ASSERT_TRUE(decoded) << c.encoded;
        EXPECT_EQ(textOf(*decoded), c.plain);
    }
    const Bytes all = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, RefusesAnythingButStrictStandardBase64) {
    for (const char* text : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9v====", "Z===", "Zm-v", "Zm_v", "Zg==Zm9v", "=Zm9"}) {
        EXPECT_FALSE(base64Decode(text)) << text;
    }
}

TEST(P256, SignsAndVerifies) {
    const auto key = P256PrivateKey::generate();
    const Bytes publicKey = key.publicKeyX963();
    ASSERT_EQ(publicKey.size(), 65u);
    EXPECT_EQ(publicKey[0], 0x04);
    EXPECT_TRUE(isP256PublicKey(publicKey));
    const Bytes message = bytesOf("ostrel-approval-v1|a|b");
    const Bytes signature = key.sign(message);
    EXPECT_TRUE(verifyP256(publicKey, message, signature));
    EXPECT_FALSE(verifyP256(publicKey, bytesOf("ostrel-approval-v1|a|c"), signature));
    EXPECT_FALSE(verifyP256(P256PrivateKey::generate().publicKeyX963(), message, signature));
    Bytes trailing = signature;
    trailing.push_back(0);
    EXPECT_FALSE(verifyP256(publicKey, message, trailing)) << "DER with trailing bytes";
    EXPECT_FALSE(verifyP256(publicKey, message, {}));
}

TEST(P256, RefusesKeysThatAreNotUncompressedPointsOnTheCurve) {
    Bytes key = P256PrivateKey::generate().publicKeyX963();
    Bytes offCurve = key;
    offCurve[64] ^= 1;
    EXPECT_FALSE(isP256PublicKey(offCurve));
    Bytes compressed(key.begin(), key.begin() + 33);
    compressed[0] = 0x02;
    EXPECT_FALSE(isP256PublicKey(compressed));
    EXPECT_FALSE(isP256PublicKey(Bytes(65, 0)));
}

TEST(P256, SerializedKeyReadsBackAsTheSameKey) {
    const auto key = P256PrivateKey::generate();
    Bytes der = key.serialize();
    const auto again = P256PrivateKey::deserialize(der);
    wipe(der);
    EXPECT_TRUE(der.empty());
    EXPECT_EQ(again.publicKeyX963(), key.publicKeyX963());
    EXPECT_THROW(P256PrivateKey::deserialize(bytesOf("not a key")), CryptoError);
}

TEST(AesGcm, SealsAndRefusesChangedData) {
    const Bytes key = randomBytes(32);
    const Bytes nonce = randomBytes(12);
    const Bytes sealed = aesGcmSeal(key, nonce, bytesOf("secret"), bytesOf("bound"));
    EXPECT_EQ(aesGcmOpen(key, nonce, sealed, bytesOf("bound")), bytesOf("secret"));
    EXPECT_FALSE(aesGcmOpen(key, nonce, sealed, bytesOf("other")));
    Bytes changed = sealed;
    changed[0] ^= 1;
    EXPECT_FALSE(aesGcmOpen(key, nonce, changed, bytesOf("bound")));
    EXPECT_FALSE(aesGcmOpen(randomBytes(32), nonce, sealed, bytesOf("bound")));
}

TEST(Scrypt, MatchesTheReferenceVector) {
    // The second test vector of RFC 7914, section 12.
    const Bytes out = scrypt("password", bytesOf("NaCl"), {1024, 8, 16}, 64);
    EXPECT_EQ(hex(out),
              "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb9"
              "4a83ee6d8360cbdfa2cc0640");
}

TEST(Random, UUIDsHaveTheStandardUpperCaseForm) {
    const std::string a = newUUID();
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    EXPECT_EQ(a.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(a, newUUID());
}

}  // namespace
}  // namespace platform
