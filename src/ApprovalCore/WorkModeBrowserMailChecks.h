#pragma once
// The two requests besides commands that Work mode may sign without a touch: a browser step
// that types one plain question into an AI-chat site the person approved, and a Gmail unlock
// that opens one of two mailboxes for a few minutes with a plain reason. Both are recognised
// only by the exact shape of their action text; the checks never throw.
#include "ApprovalCore/WorkModePolicy.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore::WorkModeAllow {

// The first line of a browser step's action text.
inline constexpr const char* browserActTag = "browser-act v1";
// The longest question a browser step may carry, in characters.
inline constexpr int browserQuestionMaxChars = 4000;

inline constexpr const char* gmailUnlockPrefix = "Unlock gmail-";
inline constexpr size_t gmailUnlockReasonMax = 200;  // bytes

// The AI-chat sites Work mode knows: each web host (lower case) with its display name.
const std::map<std::string, std::string>& aiChatHosts();
// The mailboxes and unlock lengths a Gmail unlock may name, in the order they are tried.
const std::vector<std::string>& gmailUnlockMailboxes();
const std::vector<int>& gmailUnlockMinutes();

// Nothing when Work mode may sign the browser step, else the refusal. Without `checkContext`
// the policy's approved sites are not consulted.
std::optional<std::string> browserQuestionReason(const std::string& text, const WorkModePolicy& policy,
                                                 bool checkContext);
// The host of aiChatHosts that a site stands for ("www." before it is allowed), or nothing.
std::optional<std::string> aiChatBase(const std::string& site);

// Nothing when Work mode may sign the Gmail unlock, else the refusal.
std::optional<std::string> gmailUnlockReason(const std::string& text);
// The minutes of an unlock that gmailUnlockReason accepts; nothing for any other text.
std::optional<int> gmailUnlockWindow(const std::string& text);
// "Unlock gmail-<mailbox> for <minutes> minutes: <reason>".
std::string gmailUnlockCanonical(const std::string& mailbox, int minutes, const std::string& reason);
// Whether the text's bytes begin with "Unlock gmail-".
bool isGmailUnlock(const std::string& text);

}  // namespace ApprovalCore::WorkModeAllow
