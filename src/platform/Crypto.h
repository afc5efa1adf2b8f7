#pragma once
// Hashes, encodings, random bytes and P-256 ECDSA over OpenSSL 3's EVP interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

Bytes sha256(const Bytes& data);
Bytes sha256(std::string_view text);
// Two lower-case hex digits per byte, no separators.
std::string hex(const Bytes& bytes);
std::string sha256Hex(std::string_view text);
std::string sha256Hex(const Bytes& data);

// Standard base64 with padding. Decoding refuses anything but the standard alphabet in
// groups of four (no white space, no missing padding).
std::string base64Encode(const Bytes& bytes);
std::optional<Bytes> base64Decode(std::string_view text);

// Bytes from the system's secure random generator; throws CryptoError when it fails.
Bytes randomBytes(size_t count);
// A new random (version 4) UUID in its standard upper-case text form.
std::string newUUID();

// Overwrites a buffer that held a secret.
void wipe(Bytes& bytes);
void wipe(std::string& text);

// Wipes a buffer that holds a secret when the scope ends, on every path out. It refers to
// the buffer and is never moved: moving a short string copies its bytes and leaves them behind.
template <class Buffer>
class WipeOnExit {
public:
    explicit WipeOnExit(Buffer& secret) : secret_(secret) {}
    ~WipeOnExit() { wipe(secret_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Buffer& secret_;
};

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the bytes are a 65-byte uncompressed X9.63 point on P-256.
bool isP256PublicKey(const Bytes& x963);

// ECDSA P-256 with SHA-256 over the message; the signature must be strict DER.
bool verifyP256(const Bytes& publicKeyX963, const Bytes& message, const Bytes& derSignature);

// A P-256 private key held in this process's memory.
class P256PrivateKey {
public:
    static P256PrivateKey generate();
    // Reads a key written by `serialize`; throws CryptoError when the bytes are no P-256 key.
    static P256PrivateKey deserialize(const Bytes& der);

    P256PrivateKey(P256PrivateKey&&) noexcept;
    P256PrivateKey& operator=(P256PrivateKey&&) noexcept;
    ~P256PrivateKey();

    Bytes publicKeyX963() const;
    // A DER ECDSA signature with SHA-256 over the message.
    Bytes sign(const Bytes& message) const;
    // The private key as DER; the caller wipes the bytes when done.
    Bytes serialize() const;

private:
    struct Impl;
    explicit P256PrivateKey(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// AES-256-GCM with a 12-byte nonce; the result of `seal` is ciphertext followed by the 16-byte tag.
Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& plaintext, const Bytes& associatedData);
// Absent when the tag does not verify (wrong key, changed data).
std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& sealed,
                                const Bytes& associatedData);

struct ScryptParameters {
    std::uint64_t n = 1 << 15;
    std::uint64_t r = 8;
    std::uint64_t p = 1;
    bool operator==(const ScryptParameters&) const = default;
};
Bytes scrypt(std::string_view passphrase, const Bytes& salt, const ScryptParameters& parameters, size_t length);

}  // namespace platform
