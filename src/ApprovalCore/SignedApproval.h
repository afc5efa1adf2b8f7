#pragma once
// The approval constants and pure functions: stamps, hashes, canonical texts, signing,
// verification and enrollment. Nothing here reads a file, a key store or the clock.
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Crypto.h"
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore::SignedApproval {

inline constexpr const char* payloadTagV1 = "ostrel-approval-v1";
inline constexpr int agentFormat = 2;
inline constexpr int remoteFormat = 3;
inline constexpr const char* remotePayloadTag = "ostrel-approval-v3-remote";
inline constexpr double maxLifetime = 1800;  // seconds
inline constexpr double clockSkew = 120;     // seconds
inline constexpr const char* enrollmentTag = "ostrel-enroll-v1";
inline constexpr double enrollmentWindow = 600;  // seconds
inline constexpr std::string_view codeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

bool isKnownFormat(int v);  // formats 1 and 2

// --- formats and canonical text ---
std::string stamp(platform::TimePoint time);
std::optional<platform::TimePoint> date(std::string_view text);
std::string hex(const platform::Bytes& bytes);
std::string sha256Hex(std::string_view text);
std::string sha256Hex(const platform::Bytes& bytes);
std::string payloadTag(int format);
// The bytes every approval signature covers; throws ApprovalError::refused when a field is
// empty or holds "|", a line feed or a carriage return.
platform::Bytes canonicalPayload(const std::string& id, const std::string& actionHash, const std::string& nonce,
                                 const std::string& expiresAt, const std::string& decision,
                                 const std::string& signedAt, const std::string& deviceId, int format);

// --- devices and signing ---
std::string deviceId(const platform::Bytes& publicKeyX963);
std::string fingerprint(const platform::Bytes& publicKeyX963);
std::string promptReason(std::string_view action);
std::optional<std::string> problem(const std::string& id, const SignedApprovalRequest& request,
                                   platform::TimePoint now);
ApprovalSignature sign(const std::string& id, const SignedApprovalRequest& request, ApprovalDecision decision,
                       ApprovalSigner& signer, platform::TimePoint now);

// --- verification ---
ApprovalVerdict verify(const std::string& id, bool found, const std::optional<std::string>& state,
                       const std::optional<SignedApprovalRequest>& request,
                       const std::optional<ApprovalSignature>& signature, const std::string& action,
                       const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                       platform::TimePoint now);

// --- enrollment ---
std::string newEnrollmentCode();
std::string normalizeCode(std::string_view code);
platform::Bytes enrollmentPayload(const std::string& deviceId, const std::string& publicKey, const std::string& code);
ApproverEnrollment enrollment(const std::string& name, const std::string& code,
                              std::optional<ApprovalBiometry> biometry, std::optional<ApprovalUnlock> unlock,
                              ApprovalSigner& signer, platform::TimePoint now);
std::optional<ApproverRecord> checkEnrollment(const ApproverEnrollment& enrollment, const std::string& code,
                                              platform::TimePoint now);

}  // namespace ApprovalCore::SignedApproval
