#pragma once
// This computer's own P-256 signing keys, never kept in the clear. Every process of the user
// can read the user's files, so a key is sealed with AES-256-GCM under a key derived with
// scrypt from the person's signing passphrase, and opened only for one signature inside a
// process that has made itself non-dumpable, then wiped.
//
// The blob is compact JSON with sorted keys:
//   {"kdf":"scrypt","n":32768,"nonce":"<12 bytes>","p":1,"publicKey":"<65-byte X9.63 key>",
//    "r":8,"salt":"<16 bytes>","sealed":"<DER private key, then the 16-byte tag>","v":1}
// with every byte field in standard base64. The text "quellit-sealed-key-v1|" followed by the
// base64 public key is the associated data of the seal, so the public key beside a sealed key
// cannot be swapped for another.
#include "platform/Crypto.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The description is a plain sentence that starts in lower case.
class SecureKeyError : public std::runtime_error {
public:
    enum class Kind {
        malformed,        // the blob is not a sealed key this version can read
        wrongPassphrase,  // the seal did not open: a wrong passphrase or changed data
        failed,           // the system refused a step (random bytes, scrypt, non-dumpable)
    };
    SecureKeyError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Blobs read from disk may not ask for more than this, so that a changed file cannot make a
// process allocate gigabytes or run for minutes.
inline constexpr std::uint64_t kLargestScryptN = 1ULL << 20;

class SecureKey {
public:
    // Makes a new key sealed under the passphrase, which must not be empty. The process is
    // made non-dumpable before the key exists in its memory.
    static SecureKey create(std::string_view passphrase, const ScryptParameters& cost = {});
    // Reads a blob written by `blob()`; throws SecureKeyError (malformed).
    static SecureKey fromBlob(const Bytes& blob);

    const Bytes& blob() const { return blob_; }
    const Bytes& publicKeyX963() const { return publicKey_; }
    const ScryptParameters& cost() const { return cost_; }

    // Opens the key with the passphrase for this one signature (DER ECDSA P-256 with SHA-256)
    // and wipes it again. Throws SecureKeyError: wrongPassphrase when the seal does not open,
    // and nothing is signed.
    Bytes sign(std::string_view passphrase, const Bytes& message) const;

private:
    SecureKey() = default;
    Bytes blob_;
    Bytes publicKey_;
    ScryptParameters cost_;
    Bytes salt_;
    Bytes nonce_;
    Bytes sealed_;
};

// Makes this process non-dumpable for the rest of its life: no core dump, and no other process
// of the user may trace it or read its memory. Throws SecureKeyError (failed) when refused.
void makeProcessNonDumpable();

}  // namespace platform
