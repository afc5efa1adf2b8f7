#pragma once
// The person's presence at this computer: they type the signing passphrase in Quellit's own
// prompt, which opens a sealed key. A wrong passphrase opens nothing, so the prompt itself
// needs no secret of its own.
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The prompt could not be shown or its answer cannot be used. The description is a plain
// sentence that starts in lower case, so a caller can append it to its own words.
class UserPresenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The description of a prompt the person cancelled.
inline constexpr char kPromptCancelled[] = "the signing passphrase prompt was cancelled.";

class UserPresence {
public:
    virtual ~UserPresence() = default;

    // Asks for the signing passphrase, showing why it is needed. Absent when the person
    // cancels; throws UserPresenceError when no prompt can be shown. The caller wipes the
    // answer (platform::wipe) as soon as it has used it.
    virtual std::optional<std::string> askPassphrase(const std::string& reason) = 0;

    // Asks for a new signing passphrase twice. Absent when the person cancels; throws
    // UserPresenceError when no prompt can be shown, when the answer is empty or when the two
    // answers differ. The caller wipes the answer.
    virtual std::optional<std::string> chooseNewPassphrase(const std::string& reason) = 0;
};

// The rule every prompt applies to a new passphrase: not empty, typed the same twice. Wipes
// both inputs.
std::string acceptNewPassphrase(std::string& first, std::string& repeated);

// Asks on the controlling terminal (/dev/tty) with echo off. The terminal's settings are put
// back before any return or throw. Ctrl-C, Ctrl-D on an empty line and Escape cancel.
class TerminalPresence : public UserPresence {
public:
    std::optional<std::string> askPassphrase(const std::string& reason) override;
    std::optional<std::string> chooseNewPassphrase(const std::string& reason) override;
};

// Answers given in advance, one per question, for tests. When the answers run out every
// further question is cancelled.
class ScriptedPresence : public UserPresence {
public:
    struct Answer {
        std::optional<std::string> passphrase;  // absent: the person cancels
        static Answer typed(std::string text) { return Answer{std::move(text)}; }
        static Answer cancel() { return Answer{}; }
    };

    explicit ScriptedPresence(std::vector<Answer> answers = {});

    std::optional<std::string> askPassphrase(const std::string& reason) override;
    std::optional<std::string> chooseNewPassphrase(const std::string& reason) override;

    // The reasons shown so far, in order.
    const std::vector<std::string>& reasons() const { return reasons_; }

private:
    std::optional<std::string> next();
    std::deque<Answer> answers_;
    std::vector<std::string> reasons_;
};

}  // namespace platform
