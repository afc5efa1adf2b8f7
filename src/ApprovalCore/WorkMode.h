#pragma once
// Work mode's file names, the version tags of its signed texts, its timings and limits, and
// the rules every Work-mode record shares. Each value is named once here so that every other
// part of Work mode points to the same one.
#include <cstdint>
#include <string>
#include <vector>

namespace ApprovalCore::WorkMode {

// --- files ---
inline constexpr const char* workApproversFileName = "approvers-work.json";  // configuration folder
inline constexpr const char* allowFileName = "workmode-allow.json";          // configuration folder
inline constexpr const char* policyFileName = "workmode-policy.json";        // configuration folder
inline constexpr const char* ledgerFileName = "workmode-ledger.json";        // support folder
inline constexpr const char* previewFileName = "workmode-preview.json";      // support folder
inline constexpr const char* localWorkKeyFileName = "workmode-key.json";     // support folder
// The records of the application's Work mode service, support folder.
inline constexpr const char* enableFileName = "workmode.json";
inline constexpr const char* revokedFileName = "workmode-revoked.json";
inline constexpr const char* anchorFileName = "workmode-anchor.json";
inline constexpr const char* activityLogFileName = "workmode-log.jsonl";

// Start of the action text that turns Work mode (preview) on for one computer; ends with a blank.
inline constexpr const char* previewActionPrefix = "Turn on Work mode (preview) on ";

// --- tags of the signed texts ---
inline constexpr const char* beatTag = "quellit-workmode-beat-v1";
inline constexpr const char* attestTag = "quellit-workmode-sign-v1";
inline constexpr const char* attestTagV2 = "quellit-workmode-sign-v2";
inline constexpr const char* enableTag = "quellit-workmode-enable-v2";
inline constexpr const char* revokeTag = "quellit-workmode-revoke-v1";
inline constexpr const char* anchorTag = "quellit-workmode-anchor-v1";
inline constexpr const char* endorseTag = "quellit-workmode-key-v1";
inline constexpr const char* enrollTag = "ostrel-enroll-work-v1";

// --- timings (seconds) and limits ---
inline constexpr double beatTTL = 20;
inline constexpr double beatEvery = 5;
inline constexpr double clockSkew = 5;
inline constexpr double idleLimit = 900;
inline constexpr double sessionMaxAge = 10800;
inline constexpr double enableLifetime = 604800;
inline constexpr double gmailUnlockLive = 60;
inline constexpr std::int64_t gmailRemoteMaxMinutes = 10;
inline constexpr std::int64_t seenWindow = 512;
inline constexpr std::int64_t maxHashBytes = 64LL * 1024 * 1024;
inline constexpr std::int64_t autoFormat = 1;
inline constexpr const char* sideKey = "workmode";
// Work mode is not released generally; whether it is available is the preview switch's answer.
inline constexpr bool released = false;

// Whether Work mode may be used in this process: the preview switch's answer.
bool isAvailable();

// A new session id: 32 lower-case hexadecimal digits, 128 bits from the secure random source.
std::string newSessionId();

// True when every field is non-empty and holds none of "|", a line feed or a carriage return.
bool fieldsOK(const std::vector<std::string>& fields);

// The fields joined by "|".
std::string joinFields(const std::vector<std::string>& fields);

}  // namespace ApprovalCore::WorkMode
