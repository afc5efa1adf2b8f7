#pragma once
// Applying one phone-signed remote request at most once per request id: claim the id,
// verify the signature and spend its nonce, then write the rule, turn the pass on (or hand a
// script to the caller's runner), and leave exactly one audit line for every request past the claim.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RemoteAudit.h"
#include "ApprovalCore/RemoteScriptText.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "platform/Time.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ApprovalCore::RemoteApply {

struct Result {
    enum class Kind { refused, applied, already, script, passOn, off, alreadyHandled, notHere };
    Kind kind = Kind::off;
    std::string reason;                     // refused
    std::optional<RemoteAuditEntry> entry;  // applied, already, script, passOn

    static Result refused(std::string reason) { return {Kind::refused, std::move(reason), std::nullopt}; }
    static Result withEntry(Kind kind, RemoteAuditEntry entry) { return {kind, {}, std::move(entry)}; }
    static Result simple(Kind kind) { return {kind, {}, std::nullopt}; }
    bool operator==(const Result&) const = default;
};

using ScriptRunner = std::function<RemoteScriptOutcome(const std::string& id, const std::string& action,
                                                       const RemoteScriptText::Parsed& parsed)>;

Result process(const std::string& id, const ApprovalFiles& files, const RemoteRuleWriter& writer,
               const std::vector<std::filesystem::path>& projects, platform::TimePoint now, bool released,
               const ScriptRunner& scriptRunner, bool passReleased);

// True when this call created the claim marker remote-approvals/claims/<id>.
bool claim(const std::string& id, const ApprovalFiles& files);

struct RawTask {
    std::optional<std::string> question;
    std::optional<std::string> topic;
    bool operator==(const RawTask&) const = default;
};
// A lenient second read of the task in tasks.json, only to label the audit line.
std::optional<RawTask> rawTask(const std::string& id, const ApprovalFiles& files);

RemoteRuleWriter::UndoOutcome undo(const std::string& id, const ApprovalFiles& files, const RemoteRuleWriter& writer,
                                   const std::vector<std::filesystem::path>& projects, platform::TimePoint now,
                                   bool released);

std::optional<std::string> resultLine(const Result& result);
std::string line(const RemoteAuditEntry& entry);

}  // namespace ApprovalCore::RemoteApply
