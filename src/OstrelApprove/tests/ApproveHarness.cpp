#include "ApproveHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace ApproveHarness {

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs openssl and insists that it succeeded: a test whose keys could not be made proves nothing.
std::string openssl(const std::vector<std::string>& arguments, const std::string& input = {}) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Outcome result = runProgram(argv, {input, {}});
    if (result.status != 0) throw std::runtime_error("openssl failed: " + result.err);
    return result.out;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string base64(const std::string& bytes) { return trimmed(openssl({"base64", "-A"}, bytes)); }

std::string randomHex(size_t length) {
    static thread_local std::mt19937_64 engine(std::random_device{}());
    const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) out += digits[engine() % 16];
    return out;
}

}  // namespace

bool canIsolateHome() { return runProgram({"unshare", "--mount", "true"}).status == 0; }

std::string passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string stampIn(double seconds) {
    const auto when = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t whole = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(millis % 1000));
    return out;
}

Outcome runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const auto& [name, value] : options.environment) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::vector<char*> raw;
        for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execvp(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    Outcome outcome;
    size_t written = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    int openPipes = 2;
    while (openPipes > 0) {
        fds[2].fd = inFd;
        if (::poll(fds, 3, -1) < 0) continue;
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == options.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string sha256Hex(const std::string& text) { return openssl({"dgst", "-sha256", "-r"}, text).substr(0, 64); }

std::string fingerprint(const std::string& publicKeyBase64) {
    const std::string point = openssl({"base64", "-d", "-A"}, publicKeyBase64);
    std::string hex = openssl({"dgst", "-sha256", "-r"}, point).substr(0, 32);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 4) {
        if (!out.empty()) out += ' ';
        out += hex.substr(i, 4);
    }
    return out;
}

OpenSslKey::OpenSslKey(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    const std::string key = (folder_ / "key.pem").string();
    const std::string der = (folder_ / "public.der").string();
    openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key});
    openssl({"ec", "-in", key, "-pubout", "-outform", "DER", "-out", der});
    // The SubjectPublicKeyInfo of a P-256 key ends with the 65-byte uncompressed point.
    const std::string info = readAll(der);
    if (info.size() < 65) throw std::runtime_error("openssl gave a short public key");
    const std::string point = info.substr(info.size() - 65);
    publicKey_ = base64(point);
    deviceId_ = openssl({"dgst", "-sha256", "-r"}, point).substr(0, 16);
}

std::string OpenSslKey::sign(const std::string& text) const {
    return base64(openssl({"dgst", "-sha256", "-sign", (folder_ / "key.pem").string()}, text));
}

Home::Home() { fs::create_directories(configDir()); }

std::vector<std::string> Home::isolatedArgv(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"unshare", "--mount", "sh", "-c",
                                     "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"", path().string(),
                                     passwordHome(), OSTREL_APPROVE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Outcome Home::approve(const std::vector<std::string>& args, const RunOptions& options) const {
    return runProgram(isolatedArgv(args), options);
}

Json Home::readJson(const fs::path& file) const {
    if (!fs::exists(file)) return Json();
    return Json::parse(readAll(file));
}

void Home::writeJson(const fs::path& file, const Json& value) const {
    fs::create_directories(file.parent_path());
    TestSupport::writeText(file, value.dump(2));
}

void Home::enroll(const OpenSslKey& key, const std::string& name, std::optional<std::string> biometry,
                  std::optional<std::string> unlock) const {
    const auto file = configDir() / "approvers.json";
    Json list = fs::exists(file) ? readJson(file) : Json::array();
    Json record = {{"deviceId", key.deviceId()}, {"name", name}, {"publicKey", key.publicKey()}, {"addedAt", stampIn(-3600)}};
    if (biometry) record["biometry"] = *biometry;
    if (unlock) record["unlock"] = *unlock;
    list.push_back(record);
    writeJson(file, list);
}

void Home::appendTo(const fs::path& file, const Json& element) const {
    Json list = fs::exists(file) ? readJson(file) : Json::array();
    list.push_back(element);
    writeJson(file, list);
}

void Home::appendTask(const Json& task) const { appendTo(supportDir() / "tasks.json", task); }

void Home::addWorkKey(const OpenSslKey& key, const OpenSslKey& parent, const OpenSslKey* endorser) const {
    const std::string endorsedAt = stampIn(-600);
    const std::string text = "quellit-workmode-key-v1|" + key.deviceId() + "|" + key.publicKey() + "|" +
                             parent.deviceId() + "|" + endorsedAt;
    appendTo(configDir() / "approvers-work.json", {{"deviceId", key.deviceId()},
                                                   {"publicKey", key.publicKey()},
                                                   {"addedAt", endorsedAt},
                                                   {"parentDeviceId", parent.deviceId()},
                                                   {"endorsedAt", endorsedAt},
                                                   {"endorsement", (endorser ? *endorser : parent).sign(text)}});
}

void Home::postEnrollment(const OpenSslKey& key, const std::string& name, const std::string& code, double requestedAgo,
                          std::optional<std::string> biometry, std::optional<std::string> unlock,
                          const OpenSslKey* workParent) const {
    // The proof signs the code as the device reads it: its eight characters without the hyphen.
    std::string plainCode = code;
    std::erase(plainCode, '-');
    const std::string tag = workParent ? "ostrel-enroll-work-v1" : "ostrel-enroll-v1";
    Json request = {{"deviceId", key.deviceId()},
                    {"name", name},
                    {"publicKey", key.publicKey()},
                    {"requestedAt", stampIn(-requestedAgo)},
                    {"proof", key.sign(tag + "|" + key.deviceId() + "|" + key.publicKey() + "|" + plainCode)}};
    if (biometry) request["biometry"] = *biometry;
    if (unlock) request["unlock"] = *unlock;
    if (workParent) {
        const std::string endorsedAt = stampIn(-requestedAgo);
        request["workParent"] = workParent->deviceId();
        request["workEndorsedAt"] = endorsedAt;
        request["workEndorsement"] = workParent->sign("quellit-workmode-key-v1|" + key.deviceId() + "|" +
                                                      key.publicKey() + "|" + workParent->deviceId() + "|" + endorsedAt);
    }
    // The application writes the file under its lock; the command reads it without one, so
    // the request lands whole through a rename.
    const auto file = configDir() / "approvers-pending.json";
    Json list = fs::exists(file) ? readJson(file) : Json::array();
    list.push_back(request);
    const auto temporary = configDir() / ".approvers-pending.json.test";
    TestSupport::writeText(temporary, list.dump(2));
    fs::rename(temporary, file);
}

SignedTask Home::addSignedTask(const std::string& id, const std::string& action, const OpenSslKey& key,
                                const Signing& signing) const {
    const std::string nonce = randomHex(32);
    const std::string actionHash = sha256Hex(action);
    const std::string expiresAt = stampIn(signing.expiresIn);
    const std::string signedAt = stampIn(-signing.signedAgo);
    // The canonical text a device signs: the format tag and seven fields joined by "|".
    const std::string payload = "ostrel-approval-v" + std::to_string(signing.v) + "|" + id + "|" + actionHash + "|" +
                                nonce + "|" + expiresAt + "|" + signing.decision + "|" + signedAt + "|" + key.deviceId();
    Json request = {{"v", signing.v},          {"action", action},       {"actionHash", actionHash},
                    {"nonce", nonce},          {"createdAt", stampIn(-signing.signedAgo - 5)},
                    {"expiresAt", expiresAt}};
    Json signature = {{"decision", signing.decision},
                      {"deviceId", key.deviceId()},
                      {"signedAt", signedAt},
                      {"signature", key.sign(payload)}};
    appendTask({{"id", id},
                {"title", "Approve " + id},
                {"approval",
                 {{"state", signing.decision == "approve" ? "approved" : "denied"},
                  {"signed", request},
                  {"signature", signature}}}});
    return {nonce, signedAt, actionHash};
}

void Home::addPendingTask(const std::string& id, const std::string& action) const {
    Json request = {{"v", 1},
                    {"action", action},
                    {"actionHash", sha256Hex(action)},
                    {"nonce", randomHex(32)},
                    {"createdAt", stampIn(-5)},
                    {"expiresAt", stampIn(1200)}};
    appendTask({{"id", id}, {"title", "Approve " + id}, {"approval", {{"state", "pending"}, {"signed", request}}}});
}

TerminalSession::TerminalSession(const std::vector<std::string>& argv) {
    int slave = -1;
    termios settings{};
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // No echo of what is typed and no carriage returns added: the output reads as the program wrote it.
    ::tcgetattr(slave, &settings);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(slave, TCSANOW, &settings);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(err[1], 2);
        if (slave > 2) ::close(slave);
        ::close(master_);
        std::vector<char*> raw;
        for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execvp(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(err[1]);
    errors_ = err[0];
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

TerminalSession::~TerminalSession() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (errors_ >= 0) ::close(errors_);
}

// Reads what is ready within the wait; false once both channels have ended.
bool TerminalSession::pump(std::chrono::milliseconds wait) {
    if (master_ < 0 && errors_ < 0) return false;
    pollfd fds[2] = {{master_, POLLIN, 0}, {errors_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<size_t>(n));
        } else {
            // The terminal reports EIO once the program and its children have closed it.
            ::close(fds[i].fd);
            (i == 0 ? master_ : errors_) = -1;
        }
    }
    return true;
}

std::string TerminalSession::readUntil(const std::string& marker, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (outcome_.out.find(marker) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !pump(std::chrono::milliseconds(50))) {
            ADD_FAILURE() << "the terminal never showed \"" << marker << "\"; it showed:\n"
                          << outcome_.out << "\nerrors:\n" << outcome_.err;
            break;
        }
        if (master_ < 0 && errors_ < 0) break;
    }
    return outcome_.out;
}

void TerminalSession::type(const std::string& text) {
    if (master_ < 0) return;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(master_, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
}

Outcome TerminalSession::finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (master_ >= 0 || errors_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end; it showed:\n" << outcome_.out;
            ::kill(child_, SIGKILL);
            break;
        }
        pump(std::chrono::milliseconds(50));
    }
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome_;
}

}  // namespace ApproveHarness
