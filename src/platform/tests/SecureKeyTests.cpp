#include "platform/SecureKey.h"

#include "TestSupport/TestSupport.h"
#include "platform/Json.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>

namespace {

using platform::Bytes;
using platform::SecureKey;
using platform::SecureKeyError;

// Small enough for a fast test, large enough that scrypt still mixes over a mebibyte.
const platform::ScryptParameters kFastCost{1 << 10, 8, 1};
constexpr char kPassphrase[] = "correct horse battery staple";

bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Opening a key makes the whole process non-dumpable; each test gives the runner its
// ordinary state back so that one test's key does not change what the next one sees.
class SecureKeyTest : public ::testing::Test {
protected:
    void TearDown() override { ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); }
};

TEST_F(SecureKeyTest, ASignatureMadeThroughTheSealedKeyVerifiesUnderItsPublicKey) {
    const SecureKey made = SecureKey::create(kPassphrase, kFastCost);
    const SecureKey reopened = SecureKey::fromBlob(made.blob());
    const Bytes message = platform::bytesOf("ostrel-approval-v1|id|hash");

    const Bytes signature = reopened.sign(kPassphrase, message);

    EXPECT_EQ(reopened.publicKeyX963(), made.publicKeyX963());
    EXPECT_TRUE(platform::verifyP256(made.publicKeyX963(), message, signature));
    EXPECT_FALSE(platform::verifyP256(made.publicKeyX963(), platform::bytesOf("another message"), signature));
}

TEST_F(SecureKeyTest, TwoKeysMadeWithOnePassphraseDiffer) {
    const SecureKey first = SecureKey::create(kPassphrase, kFastCost);
    const SecureKey second = SecureKey::create(kPassphrase, kFastCost);
    EXPECT_NE(first.publicKeyX963(), second.publicKeyX963());
    EXPECT_NE(first.blob(), second.blob());
}

TEST_F(SecureKeyTest, TheBlobIsCompactJsonThatRecordsItsScryptCost) {
    const SecureKey key = SecureKey::create(kPassphrase);
    const std::string text = platform::textOf(key.blob());
    const auto json = platform::parseJson(text);
    ASSERT_TRUE(json);
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ((*json)["v"], 1);
    EXPECT_EQ((*json)["kdf"], "scrypt");
    EXPECT_EQ((*json)["n"], 32768);
    EXPECT_EQ((*json)["r"], 8);
    EXPECT_EQ((*json)["p"], 1);
    EXPECT_EQ(platform::base64Decode((*json)["publicKey"].get<std::string>()), key.publicKeyX963());
    EXPECT_EQ(SecureKey::fromBlob(key.blob()).cost(), platform::ScryptParameters{});
}

// Opens the blob by its documented format alone, so that the format is pinned and the private
// key's bytes are known to the test.
Bytes openByHand(const Bytes& blob, const std::string& passphrase) {
    const platform::Json json = *platform::parseJson(platform::textOf(blob));
    const auto field = [&](const char* key) { return *platform::base64Decode(json[key].get<std::string>()); };
    const platform::ScryptParameters cost{json["n"].get<std::uint64_t>(), json["r"].get<std::uint64_t>(),
                                          json["p"].get<std::uint64_t>()};
    const Bytes sealingKey = platform::scrypt(passphrase, field("salt"), cost, 32);
    const auto opened =
        platform::aesGcmOpen(sealingKey, field("nonce"), field("sealed"),
                             platform::bytesOf("quellit-sealed-key-v1|" + json["publicKey"].get<std::string>()));
    return opened.value_or(Bytes{});
}

TEST_F(SecureKeyTest, TheBlobHoldsThePrivateKeyOnlySealed) {
    const SecureKey key = SecureKey::create(kPassphrase, kFastCost);
    const Bytes privateKey = openByHand(key.blob(), kPassphrase);
    ASSERT_FALSE(privateKey.empty());
    ASSERT_EQ(platform::P256PrivateKey::deserialize(privateKey).publicKeyX963(), key.publicKeyX963());

    // An EC private key in DER: SEQUENCE, version 1, then the 32-byte secret as an OCTET STRING.
    const Bytes secretHeader = {0x02, 0x01, 0x01, 0x04, 0x20};
    const auto secretStart = std::search(privateKey.begin(), privateKey.end(), secretHeader.begin(), secretHeader.end());
    ASSERT_NE(secretStart, privateKey.end());
    const Bytes secret(secretStart + 5, secretStart + 37);

    const Bytes& blob = key.blob();
    EXPECT_FALSE(contains(blob, secret));
    EXPECT_FALSE(contains(blob, privateKey));
    EXPECT_FALSE(contains(blob, platform::bytesOf(platform::base64Encode(privateKey))));
    EXPECT_FALSE(contains(blob, platform::bytesOf(platform::base64Encode(secret))));
    EXPECT_FALSE(contains(blob, platform::bytesOf(platform::hex(secret))));
}

TEST_F(SecureKeyTest, AWrongPassphraseSignsNothing) {
    const SecureKey key = SecureKey::create(kPassphrase, kFastCost);
    for (const std::string wrong : {"", "Correct horse battery staple", "correct horse battery staple ", "x"}) {
        SCOPED_TRACE(wrong);
        try {
            key.sign(wrong, platform::bytesOf("message"));
            ADD_FAILURE() << "a wrong passphrase signed";
        } catch (const SecureKeyError& error) {
            EXPECT_EQ(error.kind(), SecureKeyError::Kind::wrongPassphrase);
            EXPECT_STREQ(error.what(), "the signing passphrase is wrong.");
        }
    }
}

TEST_F(SecureKeyTest, AKeyIsNotMadeUnderAnEmptyPassphraseOrAnAbsurdCost) {
    const std::vector<std::pair<std::string, platform::ScryptParameters>> cases = {
        {"", kFastCost},
        {kPassphrase, {1000, 8, 1}},     // not a power of two
        {kPassphrase, {1 << 21, 8, 1}},  // more than a blob may ask for
        {kPassphrase, {1 << 10, 0, 1}},
    };
    for (const auto& [passphrase, cost] : cases) {
        SCOPED_TRACE(cost.n);
        EXPECT_THROW(SecureKey::create(passphrase, cost), SecureKeyError);
    }
}

// Any one changed byte of a blob must leave a key that cannot sign: either the blob no longer
// reads, or the seal no longer opens.
TEST_F(SecureKeyTest, EveryChangedByteOfTheBlobStopsItFromSigning) {
    const SecureKey key = SecureKey::create(kPassphrase, {1 << 4, 1, 1});
    const Bytes blob = key.blob();
    for (size_t i = 0; i < blob.size(); ++i) {
        for (const std::uint8_t flip : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20}) {
            Bytes changed = blob;
            changed[i] ^= flip;
            bool signedSomething = false;
            try {
                SecureKey::fromBlob(changed).sign(kPassphrase, platform::bytesOf("message"));
                signedSomething = true;
            } catch (const SecureKeyError&) {
            }
            EXPECT_FALSE(signedSomething) << "byte " << i << " ^ " << int(flip) << " of " << platform::textOf(blob);
        }
    }
}

TEST_F(SecureKeyTest, APublicKeySwappedForAnotherDoesNotOpen) {
    const SecureKey key = SecureKey::create(kPassphrase, kFastCost);
    const SecureKey other = SecureKey::create(kPassphrase, kFastCost);
    platform::Json json = *platform::parseJson(platform::textOf(key.blob()));
    json["publicKey"] = platform::base64Encode(other.publicKeyX963());
    const SecureKey swapped = SecureKey::fromBlob(platform::bytesOf(platform::writeJson(json, platform::JsonLayout::Compact)));
    try {
        swapped.sign(kPassphrase, platform::bytesOf("message"));
        FAIL() << "a key with a swapped public key signed";
    } catch (const SecureKeyError& error) {
        EXPECT_EQ(error.kind(), SecureKeyError::Kind::wrongPassphrase);
    }
}

TEST_F(SecureKeyTest, AMalformedBlobIsRefusedWithAClearDescription) {
    const SecureKey key = SecureKey::create(kPassphrase, kFastCost);
    const platform::Json good = *platform::parseJson(platform::textOf(key.blob()));
    const auto with = [&](const char* field, const platform::Json& value) {
        platform::Json json = good;
        if (value.is_null()) {
            json.erase(field);
        } else {
            json[field] = value;
        }
        return platform::writeJson(json, platform::JsonLayout::Compact);
    };
    struct Case {
        std::string blob;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"", "the key data is empty."},
        {"not json", "the key data is not a sealed key."},
        {"[1,2]", "the key data is not a sealed key."},
        {std::string(70000, ' '), "the key data is too large to be a sealed key."},
        {with("v", 2), "the key was sealed by another version of Quellit."},
        {with("v", nullptr), "the key data is not a sealed key."},
        {with("kdf", "pbkdf2"), "the key is sealed with an unknown method."},
        {with("n", 1 << 21), "the key’s scrypt parameters are out of range."},
        {with("n", 1000), "the key’s scrypt parameters are out of range."},
        {with("r", 1024), "the key’s scrypt parameters are out of range."},
        {with("p", 1000), "the key’s scrypt parameters are out of range."},
        {with("n", "1024"), "the key data has no readable “n”."},
        {with("p", 0), "the key data has no readable “p”."},
        {with("r", -8), "the key data has no readable “r”."},
        {with("salt", nullptr), "the key data has no readable “salt”."},
        {with("salt", "AAAA"), "the key’s salt has a wrong length."},
        {with("nonce", "not base64!"), "the key data has no readable “nonce”."},
        {with("nonce", platform::base64Encode(Bytes(16))), "the key’s nonce has a wrong length."},
        {with("sealed", platform::base64Encode(Bytes(16))), "the sealed key is too short."},
        {with("publicKey", platform::base64Encode(Bytes(65, 4))), "the key’s public key is not a P-256 key."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blob.substr(0, 200));
        try {
            SecureKey::fromBlob(platform::bytesOf(c.blob));
            ADD_FAILURE() << "a malformed blob was read";
        } catch (const SecureKeyError& error) {
            EXPECT_EQ(error.kind(), SecureKeyError::Kind::malformed);
            EXPECT_EQ(std::string(error.what()), c.description);
        }
    }
}

TEST_F(SecureKeyTest, OpeningTheKeyMakesTheProcessNonDumpable) {
    const SecureKey key = SecureKey::create(kPassphrase, kFastCost);
    for (const std::string& passphrase : {std::string(kPassphrase), std::string("wrong")}) {
        SCOPED_TRACE(passphrase);
        const std::vector<int> statuses = TestSupport::inChildren(1, [&](int) {
            ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
            if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) return 2;
            try {
                key.sign(passphrase, platform::bytesOf("message"));
            } catch (const SecureKeyError&) {
            }
            return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1;
        });
        EXPECT_EQ(statuses, std::vector<int>{0});
    }
}

TEST_F(SecureKeyTest, MakingAKeyMakesTheProcessNonDumpable) {
    const std::vector<int> statuses = TestSupport::inChildren(1, [&](int) {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) return 2;
        SecureKey::create(kPassphrase, kFastCost);
        return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
}

}  // namespace
