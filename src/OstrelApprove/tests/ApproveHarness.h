#pragma once
// Runs the built ostrel-approve as a whole process, as a caller would, in a private mount
// namespace whose home folder (the one of the password database) is a temporary folder. The
// approval files it reads are written here by hand from their documented format, and keys and
// signatures are made with the openssl command line, so nothing here trusts the code under test.
#include "TestSupport/TestSupport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApproveHarness {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;                                  // standard input (a pipe)
    std::map<std::string, std::optional<std::string>> environment;  // set (or unset when absent)
};

// Whether this process may make a private mount namespace (CI runs as root).
bool canIsolateHome();

// The home folder of this user in the password database.
std::string passwordHome();

// "2026-01-02T03:04:05.678Z" for now plus the seconds.
std::string stampIn(double seconds);

// Runs a program without a shell; standard output and error kept apart.
Outcome runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// The lowercase SHA-256 of the text's bytes, from openssl.
std::string sha256Hex(const std::string& text);

// The fingerprint a device shows for its key: the SHA-256 of the key's bytes in upper-case
// hex, its first 32 digits in eight groups of four.
std::string fingerprint(const std::string& publicKeyBase64);

// A P-256 key made by openssl, in a folder of its own.
class OpenSslKey {
public:
    explicit OpenSslKey(const fs::path& folder);
    const std::string& publicKey() const { return publicKey_; }  // base64 of the 65-byte point
    const std::string& deviceId() const { return deviceId_; }    // first 16 hex digits of its SHA-256
    // Base64 of the DER ECDSA signature over the SHA-256 of the text.
    std::string sign(const std::string& text) const;

private:
    fs::path folder_;
    std::string publicKey_;
    std::string deviceId_;
};

struct Signing {
    std::string decision = "approve";
    double expiresIn = 1200;  // seconds from now
    double signedAgo = 5;     // seconds before now
    int v = 1;
};

struct SignedTask {
    std::string nonce;
    std::string signedAt;
    std::string actionHash;
};

// One temporary home with the approval files of the command under it.
class Home {
public:
    Home();
    const fs::path& path() const { return dir_.path(); }
    fs::path configDir() const { return path() / ".config" / "ostrel"; }
    fs::path supportDir() const { return path() / ".local" / "share" / "Ostrel"; }
    fs::path keyFolder(const std::string& name) const { return keys_.path() / name; }

    // ostrel-approve with its home in this folder.
    Outcome approve(const std::vector<std::string>& args, const RunOptions& options = {}) const;
    // The argument vector that runs ostrel-approve with the home bound (for a terminal session).
    std::vector<std::string> isolatedArgv(const std::vector<std::string>& args) const;

    // Adds an approver record (biometry and unlock as raw words, or absent).
    void enroll(const OpenSslKey& key, const std::string& name, std::optional<std::string> biometry = "faceID",
                std::optional<std::string> unlock = std::nullopt) const;
    // Adds a task whose request for the action is signed with the key.
    SignedTask addSignedTask(const std::string& id, const std::string& action, const OpenSslKey& key,
                              const Signing& signing = {}) const;
    // Adds a task whose request for the action waits for a signature.
    void addPendingTask(const std::string& id, const std::string& action) const;

    // Adds a Work-mode key to approvers-work.json, endorsed by `parent` (its signature over
    // the endorsement text, unless `endorser` signs in its place).
    void addWorkKey(const OpenSslKey& key, const OpenSslKey& parent, const OpenSslKey* endorser = nullptr) const;
    // Appends an enrollment request to approvers-pending.json whose proof signs `code` (a
    // device enrollment, or a Work-mode key's when `workParent` is given).
    void postEnrollment(const OpenSslKey& key, const std::string& name, const std::string& code,
                        double requestedAgo = 5, std::optional<std::string> biometry = "faceID",
                        std::optional<std::string> unlock = std::nullopt,
                        const OpenSslKey* workParent = nullptr) const;

    Json readJson(const fs::path& path) const;
    void writeJson(const fs::path& path, const Json& value) const;

private:
    void appendTask(const Json& task) const;
    void appendTo(const fs::path& file, const Json& element) const;
    TestSupport::TempDir dir_;
    TestSupport::TempDir keys_;
};

// ostrel-approve run with a terminal as its standard input and output (standard error stays a
// pipe), so that the terminal rule passes and the person's answers can be typed.
class TerminalSession {
public:
    explicit TerminalSession(const std::vector<std::string>& argv);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Reads the terminal until its output holds `marker`; the output so far. Fails the
    // test after `limit`.
    std::string readUntil(const std::string& marker, std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Types text as the person would (answers wait in the terminal until they are read).
    void type(const std::string& text);
    // Waits for the end; `out` holds everything the terminal showed.
    Outcome finish(std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    bool pump(std::chrono::milliseconds wait);
    int master_ = -1;
    int errors_ = -1;
    pid_t child_ = -1;
    Outcome outcome_;
};

}  // namespace ApproveHarness
