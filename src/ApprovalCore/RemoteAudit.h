#pragma once
// The append-only audit log of remote requests (remote-approvals/log.jsonl in the support
// folder: one compact JSON object per line, keys sorted, slashes plain), its record, the
// re-check of a stored phone signature, and the report a script runner leaves behind.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/RuleCard.h"
#include "platform/Json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

struct RemoteAuditEntry {
    std::string id;
    std::string kind;  // "rule", "script", "pass" or "unknown"
    std::optional<std::string> title;
    std::optional<std::string> topic;
    std::optional<std::string> createdAt;
    std::optional<std::string> file;
    std::optional<std::string> section;
    std::optional<std::string> rule;
    std::optional<std::string> ruleSha256;
    std::optional<std::string> deviceId;
    std::optional<std::string> deviceName;
    std::optional<std::string> biometry;
    std::optional<std::string> signedAt;
    std::optional<std::string> verifiedAt;
    std::string result;
    std::optional<bool> broadSecondWarning;  // only ever true
    std::optional<std::string> why;
    std::optional<std::string> backup;
    std::optional<std::string> beforeSha256;
    std::optional<std::string> afterSha256;
    std::string at;
    std::optional<std::string> signature;
    std::optional<std::string> payload;
    std::optional<std::string> scriptSha256;
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> lines;
    std::optional<std::string> shell;
    std::optional<std::string> folder;
    std::optional<std::int64_t> exit;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> outputSha256;
    std::optional<std::string> output;
    std::optional<std::int64_t> dropped;
    std::optional<std::int64_t> hidden;
    std::optional<std::string> templateName;  // JSON key "template"
    std::optional<std::string> until;

    platform::Json toJson() const;
    // "id", "kind", "result" and "at" are required texts; optional keys may be absent or null.
    static std::optional<RemoteAuditEntry> fromJson(const platform::Json& json);

    bool operator==(const RemoteAuditEntry&) const = default;
};

struct RemoteScriptOutcome {
    std::string result;
    std::optional<std::int64_t> exit;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> output;
    std::optional<std::int64_t> dropped;
    std::optional<std::int64_t> hidden;
    std::optional<std::string> why;

    // Reads a runner's report; never fails (an unreadable report is "interrupted").
    static RemoteScriptOutcome fromRunnerJSON(std::string_view data);

    bool operator==(const RemoteScriptOutcome&) const = default;
};

namespace RemoteApply {

inline constexpr std::size_t outputKeep = 16384;
inline constexpr std::size_t outputPosted = 3000;

std::filesystem::path dir(const ApprovalFiles& files);
std::filesystem::path logURL(const ApprovalFiles& files);
// Adds one line under an exclusive flock; a failure loses the line silently.
void append(const RemoteAuditEntry& entry, const ApprovalFiles& files);
// Every readable line in file order; lines that do not decode are skipped.
std::vector<RemoteAuditEntry> readLog(const ApprovalFiles& files);
// Whether the stored signature is valid, by the enrolled device it names, over the stored
// payload for the entry's id.
bool reverify(const RemoteAuditEntry& entry, const std::vector<ApproverRecord>& approvers);
RemoteLogLine logLine(const RemoteAuditEntry& entry);
// The end of a text, at most `limit` bytes of UTF-8, starting at a whole character.
std::string keepEnd(std::string_view text, std::size_t limit);

}  // namespace RemoteApply

}  // namespace ApprovalCore
