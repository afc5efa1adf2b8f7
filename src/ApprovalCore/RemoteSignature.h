#pragma once
// The version-3 signed text of a remote request, and the check of a phone's signature on it.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/RemoteRequest.h"
#include "ApprovalCore/RemoteScriptText.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Crypto.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ApprovalCore::RemoteSignature {

inline constexpr const char* tag = "ostrel-approval-v3-remote";

// The kinds this build can check in full before anything is applied. Pass requests are
// refused until their exact-form checks are built here.
bool isSignable(RemoteKind kind);

// The parsed script of a version-3 script request in its exact form; absent otherwise.
std::optional<RemoteScriptText::Parsed> script(const SignedApprovalRequest& request);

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
