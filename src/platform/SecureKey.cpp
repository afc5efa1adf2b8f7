#include "platform/SecureKey.h"

#include "platform/Json.h"

#include <sys/prctl.h>

namespace platform {
namespace {

constexpr int kVersion = 1;
constexpr size_t kSaltLength = 16;
constexpr size_t kNonceLength = 12;
constexpr size_t kKeyLength = 32;
constexpr size_t kTagLength = 16;
constexpr size_t kLargestBlob = 64 * 1024;
// platform::scrypt allows 256 MiB; scrypt needs 128 * r * (N + p + 2) bytes.
constexpr std::uint64_t kScryptMemory = 256ULL * 1024 * 1024;

SecureKeyError malformed(const std::string& description) {
    return SecureKeyError(SecureKeyError::Kind::malformed, description);
}

SecureKeyError failed(const std::string& description) {
    return SecureKeyError(SecureKeyError::Kind::failed, description);
}

bool isReasonableCost(const ScryptParameters& cost) {
    const bool powerOfTwo = cost.n >= 2 && (cost.n & (cost.n - 1)) == 0;
    return powerOfTwo && cost.n <= kLargestScryptN && cost.r >= 1 && cost.r <= 32 && cost.p >= 1 && cost.p <= 16 &&
           128 * cost.r * (cost.n + cost.p + 2) <= kScryptMemory;
}

Bytes associatedData(const Bytes& publicKey) { return bytesOf("quellit-sealed-key-v1|" + base64Encode(publicKey)); }

Bytes derivedKey(std::string_view passphrase, const Bytes& salt, const ScryptParameters& cost) {
    try {
        return scrypt(passphrase, salt, cost, kKeyLength);
    } catch (const CryptoError&) {
        throw failed("the key could not be derived from the signing passphrase.");
    }
}

Bytes bytesMember(const Json& json, const char* key) {
    const std::optional<std::string> text = stringMember(json, key);
    std::optional<Bytes> bytes = text ? base64Decode(*text) : std::nullopt;
    // Only the one text that encodes the bytes is accepted, so that no changed character of a
    // blob reads as the same key.
    if (!bytes || base64Encode(*bytes) != *text) throw malformed(std::string("the key data has no readable “") + key + "”.");
    return *bytes;
}

std::uint64_t numberMember(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer() || it->get<std::int64_t>() < 1) {
        throw malformed(std::string("the key data has no readable “") + key + "”.");
    }
    return it->get<std::uint64_t>();
}

}  // namespace

void makeProcessNonDumpable() {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        throw failed("this process could not protect its memory from other processes.");
    }
}

SecureKey SecureKey::create(std::string_view passphrase, const ScryptParameters& cost) {
    if (passphrase.empty()) throw failed("the signing passphrase is empty.");
    if (!isReasonableCost(cost)) throw failed("the scrypt parameters are out of range.");
    makeProcessNonDumpable();

    SecureKey sealedKey;
    try {
        const P256PrivateKey key = P256PrivateKey::generate();
        Bytes privateKey = key.serialize();
        WipeOnExit wipePrivateKey(privateKey);
        sealedKey.publicKey_ = key.publicKeyX963();
        sealedKey.cost_ = cost;
        sealedKey.salt_ = randomBytes(kSaltLength);
        sealedKey.nonce_ = randomBytes(kNonceLength);
        Bytes sealingKey = derivedKey(passphrase, sealedKey.salt_, cost);
        WipeOnExit wipeSealingKey(sealingKey);
        sealedKey.sealed_ =
            aesGcmSeal(sealingKey, sealedKey.nonce_, privateKey, associatedData(sealedKey.publicKey_));
    } catch (const CryptoError& error) {
        throw failed(std::string(error.what()) + ".");
    }

    const Json blob = {
        {"v", kVersion},
        {"kdf", "scrypt"},
        {"n", cost.n},
        {"r", cost.r},
        {"p", cost.p},
        {"salt", base64Encode(sealedKey.salt_)},
        {"nonce", base64Encode(sealedKey.nonce_)},
        {"sealed", base64Encode(sealedKey.sealed_)},
        {"publicKey", base64Encode(sealedKey.publicKey_)},
    };
    sealedKey.blob_ = bytesOf(writeJson(blob, JsonLayout::Compact));
    return sealedKey;
}

SecureKey SecureKey::fromBlob(const Bytes& blob) {
    if (blob.empty()) throw malformed("the key data is empty.");
    if (blob.size() > kLargestBlob) throw malformed("the key data is too large to be a sealed key.");
    const std::optional<Json> json = parseJson(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (!json || !json->is_object()) throw malformed("the key data is not a sealed key.");

    const auto version = json->find("v");
    if (version == json->end() || !version->is_number_integer()) throw malformed("the key data is not a sealed key.");
    if (version->get<std::int64_t>() != kVersion) throw malformed("the key was sealed by another version of Quellit.");
    if (stringMember(*json, "kdf") != "scrypt") throw malformed("the key is sealed with an unknown method.");

    SecureKey key;
    key.blob_ = blob;
    key.cost_ = ScryptParameters{numberMember(*json, "n"), numberMember(*json, "r"), numberMember(*json, "p")};
    if (!isReasonableCost(key.cost_)) throw malformed("the key’s scrypt parameters are out of range.");
    key.salt_ = bytesMember(*json, "salt");
    key.nonce_ = bytesMember(*json, "nonce");
    key.sealed_ = bytesMember(*json, "sealed");
    key.publicKey_ = bytesMember(*json, "publicKey");
    if (key.salt_.size() < kSaltLength || key.salt_.size() > 64) throw malformed("the key’s salt has a wrong length.");
    if (key.nonce_.size() != kNonceLength) throw malformed("the key’s nonce has a wrong length.");
    if (key.sealed_.size() <= kTagLength) throw malformed("the sealed key is too short.");
    if (!isP256PublicKey(key.publicKey_)) throw malformed("the key’s public key is not a P-256 key.");
    return key;
}

Bytes SecureKey::sign(std::string_view passphrase, const Bytes& message) const {
    makeProcessNonDumpable();
    Bytes sealingKey = derivedKey(passphrase, salt_, cost_);
    WipeOnExit wipeSealingKey(sealingKey);
    std::optional<Bytes> opened = aesGcmOpen(sealingKey, nonce_, sealed_, associatedData(publicKey_));
    wipe(sealingKey);
    if (!opened) throw SecureKeyError(SecureKeyError::Kind::wrongPassphrase, "the signing passphrase is wrong.");
    Bytes& privateKeyBytes = *opened;
    WipeOnExit wipePrivateKey(privateKeyBytes);
    try {
        const P256PrivateKey key = P256PrivateKey::deserialize(privateKeyBytes);
        wipe(privateKeyBytes);
        // The seal already binds the public key; this catches a key sealed beside the wrong one
        // by a faulty writer before it signs something nobody can verify.
        if (key.publicKeyX963() != publicKey_) throw malformed("the sealed key does not match its public key.");
        return key.sign(message);
    } catch (const CryptoError& error) {
        throw failed(std::string(error.what()) + ".");
    }
}

}  // namespace platform
