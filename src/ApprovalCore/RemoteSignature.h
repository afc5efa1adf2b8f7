#pragma once
// The version-3 signed text of a remote request, and the check of a phone's signature on it.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/RemoteRequest.h"
#include "ApprovalCore/RemoteScriptText.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Crypto.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::RemoteSignature {

inline constexpr const char* tag = "ostrel-approval-v3-remote";

// The kinds that may be signed remotely: rule, script and pass.
bool isSignable(RemoteKind kind);

// The parsed pass of a version-3 pass request that the pass check accepts (asked without a
// time, shipped templates only); absent otherwise.
std::optional<RemotePassText> pass(const SignedApprovalRequest& request);

// Why a pass text must not be signed ("Quellit can't read this request exactly (…). Don't sign
// it." or "Quellit refuses this pass: …. Don't sign it."), or none. Without a time the pass's
// window is not examined.
std::optional<std::string> passProblem(const std::string& text, std::optional<platform::TimePoint> now);

// The parsed script of a version-3 script request in its exact form; absent otherwise.
std::optional<RemoteScriptText::Parsed> script(const SignedApprovalRequest& request);

// The sentence a signing device shows instead of Sign for a script with a red notice.
inline constexpr const char* redScriptProblem =
    "This script can't be read in full (it builds a command at run time or changes settings). Ask for a plain "
    "script; don't sign it.";

// True when the script earns at least one red notice of its card: such a script is never
// signed and never run.
bool redScript(std::string_view script);

// The id under which a spent remote nonce is recorded: "remote:<id>".
std::string usedId(const std::string& id);

// The exact bytes a phone signs; absent when a field is empty or holds "|" or a line break.
std::optional<platform::Bytes> payload(const std::string& id, const SignedApprovalRequest& request,
                                       const ApprovalSignature& signature);

// The full check of a remote approval; changes nothing.
ApprovalVerdict verify(const std::string& id, bool found, const std::optional<std::string>& state,
                       const std::optional<SignedApprovalRequest>& request,
                       const std::optional<ApprovalSignature>& signature,
                       const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                       platform::TimePoint now);

}  // namespace ApprovalCore::RemoteSignature
