#include "platform/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

PkeyPtr publicKeyFromX963(const Bytes& x963) {
    if (x963.size() != 65 || x963[0] != 0x04) return nullptr;
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    if (!builder) return nullptr;
    OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, x963.data(), x963.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    OSSL_PARAM_BLD_free(builder);
    if (!params) return nullptr;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    const bool made = ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
                      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) == 1;
    OSSL_PARAM_free(params);
    PkeyPtr key(raw);
    if (!made || !key) return nullptr;
    // fromdata decodes the point; the check makes sure it lies on the curve and is not the point
    // at infinity. P-256 has cofactor 1, so every such point is in the group: the full check's
    // extra multiplication by the order would prove nothing more and costs a short command's time.
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_public_check_quick(check.get()) != 1) return nullptr;
    return key;
}

}  // namespace

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes sha256(const Bytes& data) {
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw CryptoError("SHA-256 failed");
    }
    return digest;
}

Bytes sha256(std::string_view text) { return sha256(bytesOf(text)); }

std::string hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0f]);
    }
    return out;
}

std::string sha256Hex(std::string_view text) { return hex(sha256(text)); }
std::string sha256Hex(const Bytes& data) { return hex(sha256(data)); }

std::string base64Encode(const Bytes& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            values[j] = base64Value(c);
            if (values[j] < 0) return std::nullopt;
        }
        const unsigned v = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xff));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xff));
    }
    return out;
}

Bytes randomBytes(size_t count) {
    // Straight from the kernel's generator: setting up OpenSSL's own generator costs a short-lived
    // command more than the rest of its cryptography.
    Bytes out(count);
    size_t filled = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(out.data() + filled, count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CryptoError("the system's random generator failed");
        }
        filled += static_cast<size_t>(n);
    }
    return out;
}

std::string newUUID() {
    Bytes b = randomBytes(16);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    std::string text;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[b[i] >> 4];
        text += digits[b[i] & 0x0f];
    }
    return text;
}

void wipe(Bytes& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

void wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

bool isP256PublicKey(const Bytes& x963) { return publicKeyFromX963(x963) != nullptr; }

bool verifyP256(const Bytes& publicKeyX963, const Bytes& message, const Bytes& derSignature) {
    PkeyPtr key = publicKeyFromX963(publicKeyX963);
    if (!key || derSignature.empty()) return false;
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) return false;
    // OpenSSL re-encodes the parsed signature and refuses any that is not the same strict DER.
    return EVP_DigestVerify(ctx.get(), derSignature.data(), derSignature.size(), message.data(), message.size()) == 1;
}

struct P256PrivateKey::Impl {
    PkeyPtr key;
};

P256PrivateKey::P256PrivateKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
P256PrivateKey::P256PrivateKey(P256PrivateKey&&) noexcept = default;
P256PrivateKey& P256PrivateKey::operator=(P256PrivateKey&&) noexcept = default;
P256PrivateKey::~P256PrivateKey() = default;

P256PrivateKey P256PrivateKey::generate() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!raw) throw CryptoError("could not make a P-256 key");
    auto impl = std::make_unique<Impl>();
    impl->key.reset(raw);
    return P256PrivateKey(std::move(impl));
}

P256PrivateKey P256PrivateKey::deserialize(const Bytes& der) {
    const unsigned char* cursor = der.data();
    EVP_PKEY* raw = d2i_AutoPrivateKey(nullptr, &cursor, static_cast<long>(der.size()));
    PkeyPtr key(raw);
    if (!key || !EVP_PKEY_is_a(key.get(), "EC")) throw CryptoError("the bytes hold no P-256 private key");
    char group[64] = {};
    size_t groupLength = 0;
    if (EVP_PKEY_get_utf8_string_param(key.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength) != 1 ||
        std::string_view(group, groupLength) != "prime256v1") {
        throw CryptoError("the bytes hold no P-256 private key");
    }
    auto impl = std::make_unique<Impl>();
    impl->key = std::move(key);
    return P256PrivateKey(std::move(impl));
}

Bytes P256PrivateKey::publicKeyX963() const {
    Bytes out(65);
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(impl_->key.get(), OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &length) !=
            1 ||
        length != 65) {
        throw CryptoError("could not read the public key");
    }
    return out;
}

Bytes P256PrivateKey::sign(const Bytes& message) const {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, impl_->key.get()) != 1) {
        throw CryptoError("could not start signing");
    }
    size_t length = 0;
    if (EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()) != 1) {
        throw CryptoError("could not sign");
    }
    Bytes signature(length);
    if (EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1) {
        throw CryptoError("could not sign");
    }
    signature.resize(length);
    return signature;
}

Bytes P256PrivateKey::serialize() const {
    unsigned char* out = nullptr;
    const int length = i2d_PrivateKey(impl_->key.get(), &out);
    if (length <= 0 || !out) throw CryptoError("could not write the private key");
    Bytes der(out, out + length);
    OPENSSL_clear_free(out, static_cast<size_t>(length));
    return der;
}

Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext, const Bytes& associatedData) {
    if (key.size() != 32 || nonce.size() != 12) throw CryptoError("AES-GCM needs a 32-byte key and a 12-byte nonce");
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    Bytes out(plaintext.size() + 16);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
        (!associatedData.empty() &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &length, associatedData.data(), static_cast<int>(associatedData.size())) !=
             1) ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) != 1) {
        throw CryptoError("AES-GCM sealing failed");
    }
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()) != 1) {
        throw CryptoError("AES-GCM sealing failed");
    }
    return out;
}

std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& sealed,
                                const Bytes& associatedData) {
    if (key.size() != 32 || nonce.size() != 12 || sealed.size() < 16) return std::nullopt;
    const size_t textLength = sealed.size() - 16;
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    Bytes out(textLength);
    int length = 0;
    Bytes tag(sealed.end() - 16, sealed.end());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
        (!associatedData.empty() &&
         EVP_DecryptUpdate(ctx.get(), nullptr, &length, associatedData.data(), static_cast<int>(associatedData.size())) !=
             1) ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &length, sealed.data(), static_cast<int>(textLength)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1) {
        wipe(out);
        return std::nullopt;
    }
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + length, &finalLength) != 1) {
        wipe(out);
        return std::nullopt;
    }
    return out;
}

Bytes scrypt(std::string_view passphrase, const Bytes& salt, const ScryptParameters& parameters, size_t length) {
    Bytes out(length);
    // 64 MiB covers N = 2^15 with r = 8 (32 MiB) with room to spare.
    const std::uint64_t maxMemory = 256ULL * 1024 * 1024;
    if (EVP_PBE_scrypt(passphrase.data(), passphrase.size(), salt.data(), salt.size(), parameters.n, parameters.r,
                       parameters.p, maxMemory, out.data(), out.size()) != 1) {
        throw CryptoError("scrypt failed");
    }
    return out;
}

}  // namespace platform
