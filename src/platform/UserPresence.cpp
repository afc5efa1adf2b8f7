#include "platform/UserPresence.h"

#include "platform/Crypto.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kLongestPassphrase = 1024;
constexpr char kNoTerminal[] = "there is no terminal to ask for the signing passphrase.";

// The controlling terminal with echo, line editing and the signal keys off for as long as
// this object lives; its settings are put back when it goes away, whatever happened.
class QuietTerminal {
public:
    QuietTerminal() {
        fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) throw UserPresenceError(kNoTerminal);
        if (::tcgetattr(fd_, &saved_) != 0) {
            ::close(fd_);
            throw UserPresenceError(kNoTerminal);
        }
        termios quiet = saved_;
        // Without ISIG, Ctrl-C arrives as a character and cancels the prompt instead of killing
        // the process with the terminal left silent.
        quiet.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        // Flushing drops anything typed before the prompt appeared.
        if (::tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) {
            ::close(fd_);
            throw UserPresenceError("the terminal could not hide the signing passphrase.");
        }
    }

    ~QuietTerminal() {
        ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        ::close(fd_);
    }

    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    void show(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = ::write(fd_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) throw UserPresenceError("the terminal could not show the prompt.");
            text.remove_prefix(static_cast<size_t>(written));
        }
    }

    // One line typed without echo; absent when the person cancels or the terminal hangs up.
    std::optional<std::string> readSecret() {
        std::string secret;
        // Reserved once so that the text never moves and leaves no copy behind in freed memory.
        secret.reserve(kLongestPassphrase);
        bool tooLong = false;
        for (;;) {
            char c = 0;
            const ssize_t got = ::read(fd_, &c, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                wipe(secret);
                throw UserPresenceError("the terminal could not be read.");
            }
            const auto key = static_cast<unsigned char>(c);
            if (got == 0 || key == saved_.c_cc[VINTR] || (key == saved_.c_cc[VEOF] && secret.empty())) {
                wipe(secret);
                show("\n");
                return std::nullopt;
            }
            if (c == '\r' || c == '\n') break;
            if (key == saved_.c_cc[VERASE] || key == 0x7f || key == 0x08) {
                // Removes one whole UTF-8 character: its continuation bytes, then its lead byte.
                while (!secret.empty() && (static_cast<unsigned char>(secret.back()) & 0xc0) == 0x80) {
                    secret.back() = 0;
                    secret.pop_back();
                }
                if (!secret.empty()) {
                    secret.back() = 0;
                    secret.pop_back();
                }
                continue;
            }
            if (key == saved_.c_cc[VKILL]) {
                std::fill(secret.begin(), secret.end(), '\0');
                secret.clear();
                continue;
            }
            if (key < 0x20) continue;
            if (secret.size() < kLongestPassphrase) {
                secret.push_back(c);
            } else {
                tooLong = true;
            }
        }
        show("\n");
        if (tooLong) {
            wipe(secret);
            throw UserPresenceError("the signing passphrase is longer than 1024 bytes.");
        }
        return secret;
    }

private:
    int fd_ = -1;
    termios saved_{};
};

// A reason comes from outside text; control characters in it could move the cursor or rewrite
// what the terminal shows beside the prompt.
std::string printable(const std::string& reason) {
    std::string out = reason;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    return out;
}

}  // namespace

std::string acceptNewPassphrase(std::string& first, std::string& repeated) {
    if (first.empty()) {
        wipe(repeated);
        throw UserPresenceError("the signing passphrase is empty.");
    }
    if (first != repeated) {
        wipe(first);
        wipe(repeated);
        throw UserPresenceError("the two signing passphrases differ.");
    }
    // Kept on the heap so that the moves on its way to the caller pass a pointer and leave no
    // copies of a short passphrase behind.
    std::string accepted;
    accepted.reserve(std::max<size_t>(first.size(), 64));
    accepted.append(first);
    wipe(first);
    wipe(repeated);
    return accepted;
}

std::optional<std::string> TerminalPresence::askPassphrase(const std::string& reason) {
    QuietTerminal terminal;
    terminal.show("Quellit: " + printable(reason) + "\nSigning passphrase: ");
    return terminal.readSecret();
}

std::optional<std::string> TerminalPresence::chooseNewPassphrase(const std::string& reason) {
    QuietTerminal terminal;
    terminal.show("Quellit: " + printable(reason) + "\nNew signing passphrase: ");
    std::optional<std::string> first = terminal.readSecret();
    if (!first) return std::nullopt;
    try {
        terminal.show("Repeat the signing passphrase: ");
        std::optional<std::string> repeated = terminal.readSecret();
        if (!repeated) {
            wipe(*first);
            return std::nullopt;
        }
        return acceptNewPassphrase(*first, *repeated);
    } catch (...) {
        wipe(*first);
        throw;
    }
}

ScriptedPresence::ScriptedPresence(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {}

std::optional<std::string> ScriptedPresence::next() {
    if (answers_.empty()) return std::nullopt;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return std::move(answer.passphrase);
}

std::optional<std::string> ScriptedPresence::askPassphrase(const std::string& reason) {
    reasons_.push_back(reason);
    return next();
}

std::optional<std::string> ScriptedPresence::chooseNewPassphrase(const std::string& reason) {
    reasons_.push_back(reason);
    std::optional<std::string> first = next();
    if (!first) return std::nullopt;
    std::optional<std::string> repeated = next();
    if (!repeated) {
        wipe(*first);
        return std::nullopt;
    }
    return acceptNewPassphrase(*first, *repeated);
}

}  // namespace platform
