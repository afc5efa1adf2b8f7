#include "ApprovalCore/WorkModeBrowserMailChecks.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore::WorkModeAllow {

namespace {

const char* const browserRefusal =
    "Work mode signs a browser step only when it is a plain AI chat question on a chat you approved for it. "
    "This one needs your touch.";
const char* const gmailRefusal =
    "Work mode signs a Gmail unlock only for Quomo or Morvath, for 5, 10, 15 or 30 minutes, with a plain reason "
    "(letters, digits, spaces, . , ' -). This one needs your touch.";

constexpr size_t browserStepMaxChars = 6000;
constexpr size_t browserStepLines = 12;
constexpr size_t gmailUnlockMaxBytes = 400;

const platform::Pattern& tabPattern() {
    static const platform::Pattern compiled("^[0-9]{1,9}( · .*)?$");
    return compiled;
}

const platform::Pattern& questionPattern() {
    static const platform::Pattern compiled(R"(^([0-9]{1,5}) chars · sha256 [0-9a-f]{16} \(shown in full below\)$)");
    return compiled;
}

const platform::Pattern& requestPattern() {
    static const platform::Pattern compiled("^p_[0-9a-f]{8}$");
    return compiled;
}

std::vector<std::string> linesOf(const std::string& text) { return platform::splitAtLineFeeds(text); }

// The value of a "key: value" line, or nothing when the line has another key.
std::optional<std::string> valueOf(const std::string& line, const std::string& key) {
    const std::string prefix = key + ": ";
    if (!platform::startsWith(line, prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

bool isReasonByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == ' ' || byte == '.' || byte == ',' || byte == '\'' || byte == '-';
}

struct Unlock {
    std::string mailbox;
    int minutes;
    std::string reason;
};

// The first mailbox and length whose prefix begins the text, and the bytes after it.
std::optional<Unlock> unlockOf(const std::string& text) {
    for (const std::string& mailbox : gmailUnlockMailboxes()) {
        for (int minutes : gmailUnlockMinutes()) {
            const std::string prefix = gmailUnlockCanonical(mailbox, minutes, "");
            if (prefix.size() >= text.size()) continue;
            if (text.compare(0, prefix.size(), prefix) == 0) return Unlock{mailbox, minutes, text.substr(prefix.size())};
        }
    }
    return std::nullopt;
}

}  // namespace

const std::map<std::string, std::string>& aiChatHosts() {
    static const std::map<std::string, std::string> hosts = {
        {"chatgpt.com", "ChatGPT"},
        {"gemini.google.com", "Gemini"},
        {"claude.ai", "Claude"},
        {"perplexity.ai", "Perplexity"},
    };
    return hosts;
}

const std::vector<std::string>& gmailUnlockMailboxes() {
    static const std::vector<std::string> mailboxes = {"quomo", "morvath"};
    return mailboxes;
}

const std::vector<int>& gmailUnlockMinutes() {
    static const std::vector<int> minutes = {5, 10, 15, 30};
    return minutes;
}

std::optional<std::string> aiChatBase(const std::string& site) {
    const std::string lower = platform::lowercased(site);
    if (aiChatHosts().count(lower)) return lower;
    if (platform::startsWith(lower, "www.") && aiChatHosts().count(lower.substr(4))) return lower.substr(4);
    return std::nullopt;
}

std::optional<std::string> browserQuestionReason(const std::string& text, const WorkModePolicy& policy,
                                                 bool checkContext) {
    const std::string refusal = browserRefusal;
    // Bounded before anything is parsed: a longer text cannot have fewer characters than scalars.
    if (platform::contains(text, "\r")) return refusal;
    if (platform::scalarCount(text) > browserStepMaxChars && platform::characterCount(text) > browserStepMaxChars) {
        return refusal;
    }
    const std::vector<std::string> lines = linesOf(text);
    if (lines.size() != browserStepLines) return refusal;

    if (lines[0] != browserActTag) return refusal;
    const auto site = valueOf(lines[1], "site");
    const auto base = site ? aiChatBase(*site) : std::nullopt;
    if (!base) return refusal;
    const std::string& name = aiChatHosts().at(*base);

    const auto tab = valueOf(lines[2], "tab");
    if (!tab || !tabPattern().matchesWhole(*tab)) return refusal;
    const auto action = valueOf(lines[3], "do");
    if (!action || !platform::startsWith(*action, "key · ")) return refusal;
    if (lines[4] != "effect: asks " + name + " a question (an AI chat, not a public post)") return refusal;
    if (lines[5] != "counts as: an AI chat question, not a post") return refusal;
    const auto question = valueOf(lines[6], "text");
    const auto groups = question ? questionPattern().wholeGroups(*question) : std::nullopt;
    if (!groups || !(*groups)[1]) return refusal;
    const int length = std::stoi(*(*groups)[1]);
    if (length < 1 || length > browserQuestionMaxChars) return refusal;
    if (lines[7] != "after reading: " + *site) return refusal;
    if (lines[8] != "gravik: no concerns") return refusal;
    const auto session = valueOf(lines[9], "session");
    if (!session || !platform::startsWith(*session, "ses_")) return refusal;
    const auto element = valueOf(lines[10], "element");
    if (!element || !platform::startsWith(*element, "fp ")) return refusal;
    const auto request = valueOf(lines[11], "request");
    if (!request || !requestPattern().matchesWhole(*request)) return refusal;

    if (checkContext) {
        std::vector<std::string> approved;
        for (const std::string& listed : policy.aiChatSites.value_or(std::vector<std::string>{})) {
            const std::string lower = platform::lowercased(listed);
            if (aiChatHosts().count(lower)) {
                approved.push_back(lower);
            } else if (platform::startsWith(lower, "www.") && aiChatHosts().count(lower.substr(4))) {
                approved.push_back(lower.substr(4));
            }
        }
        if (std::find(approved.begin(), approved.end(), *base) == approved.end()) {
            return "Work mode isn’t on for AI chat questions on " + *base + " (work-policy ai-chat-site add " + *base +
                   "). It needs your touch.";
        }
    }
    return std::nullopt;
}

std::string gmailUnlockCanonical(const std::string& mailbox, int minutes, const std::string& reason) {
    return std::string(gmailUnlockPrefix) + mailbox + " for " + std::to_string(minutes) + " minutes: " + reason;
}

bool isGmailUnlock(const std::string& text) {
    return platform::startsWith(text, gmailUnlockPrefix);
}

std::optional<std::string> gmailUnlockReason(const std::string& text) {
    const std::string refusal = gmailRefusal;
    if (text.size() > gmailUnlockMaxBytes) return refusal;
    const auto unlock = unlockOf(text);
    if (!unlock) return refusal;
    const std::string& reason = unlock->reason;
    if (reason.size() > gmailUnlockReasonMax) return refusal;
    if (!std::all_of(reason.begin(), reason.end(), [](char c) { return isReasonByte(static_cast<unsigned char>(c)); })) {
        return refusal;
    }
    if (reason.front() == ' ' || reason.back() == ' ') return refusal;
    if (std::none_of(reason.begin(), reason.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
        return refusal;
    }
    if (text != gmailUnlockCanonical(unlock->mailbox, unlock->minutes, reason)) return refusal;
    return std::nullopt;
}

std::optional<int> gmailUnlockWindow(const std::string& text) {
    if (gmailUnlockReason(text)) return std::nullopt;
    const auto unlock = unlockOf(text);
    if (!unlock) return std::nullopt;
    return unlock->minutes;
}

}  // namespace ApprovalCore::WorkModeAllow
