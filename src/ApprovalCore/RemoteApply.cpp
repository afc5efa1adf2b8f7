#include "ApprovalCore/RemoteApply.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassApply.h"
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/RemoteResultLine.h"
#include "ApprovalCore/RemoteRuleCheck.h"
#include "ApprovalCore/RemoteSignature.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <variant>

namespace ApprovalCore::RemoteApply {

namespace {

namespace fs = std::filesystem;

std::string stampOf(platform::TimePoint time) { return SignedApproval::stamp(time); }

// Runs a verified script request through the caller's runner and records how it ended.
// The text is parsed again here so that nothing runs that is not in its exact form.
Result runScript(const std::string& id, const std::string& action, const ApprovalFiles& files,
                 const ScriptRunner& scriptRunner, platform::TimePoint now, RemoteAuditEntry entry) {
    entry.kind = "script";
    const auto parsedOrRefusal = RemoteScriptText::parse(action);
    const auto* parsed = std::get_if<RemoteScriptText::Parsed>(&parsedOrRefusal);
    if (!parsed) {
        entry.why = "the signed text is not a script request in its exact form";
        append(entry, files);
        return Result::refused(*entry.why);
    }
    entry.scriptSha256 = parsed->sha256;
    entry.bytes = parsed->bytes;
    entry.lines = parsed->lines;
    entry.shell = parsed->fields.shell;
    entry.folder = parsed->fields.cwd;
    // The final line is stamped when the script has ended, on the caller's clock.
    const auto started = std::chrono::steady_clock::now();
    const RemoteScriptOutcome outcome = scriptRunner(id, action, *parsed);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    entry.result = outcome.result;
    entry.exit = outcome.exit;
    entry.durationMs = outcome.durationMs;
    entry.why = outcome.why;
    entry.output = outcome.output;
    entry.dropped = outcome.dropped;
    entry.hidden = outcome.hidden;
    if (outcome.output) entry.outputSha256 = SignedApproval::sha256Hex(*outcome.output);
    entry.at = stampOf(now + std::chrono::duration_cast<platform::Clock::duration>(elapsed));
    append(entry, files);
    return Result::withEntry(Result::Kind::script, entry);
}

// Turns a verified pass request on in the pass store; the entry says whether it is on.
Result turnPassOn(const std::string& id, const ApprovalFiles::TaskApproval& task, const ApprovalFiles& files,
                  platform::TimePoint now, RemoteAuditEntry entry) {
    const SignedApprovalRequest& request = *task.request;
    try {
        const auto pass = RemotePassText::parse(request.action);
        entry.title = pass.title;
        if (!entry.topic) entry.topic = pass.topic;
        entry.templateName = pass.templateId;
        entry.until = pass.until;
    } catch (const ApprovalError&) {
        // Activation refuses such a text in its own words; the entry keeps the task's labels.
    }
    entry.ruleSha256 = SignedApproval::sha256Hex(request.action);
    const auto activation = PassStore(files).activate(id, request, *task.signature, now);
    if (activation.kind == PassStore::Activation::Kind::on) {
        entry.result = "applied";
    } else {
        entry.result = "refused";
        entry.why = activation.reason;
    }
    append(entry, files);
    return Result::withEntry(Result::Kind::passOn, entry);
}

}  // namespace

bool claim(const std::string& id, const ApprovalFiles& files) {
    std::error_code ignored;
    const fs::path claims = dir(files) / "claims";
    fs::create_directories(claims, ignored);
    fs::permissions(claims, fs::perms::owner_all, ignored);
    fs::permissions(dir(files), fs::perms::owner_all, ignored);
    const int fd = ::open((claims / id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<RawTask> rawTask(const std::string& id, const ApprovalFiles& files) {
    const auto text = platform::readFile(files.tasksURL());
    if (!text) return std::nullopt;
    const auto tasks = platform::parseJson(*text);
    if (!tasks || !tasks->is_array()) return std::nullopt;
    for (const auto& task : *tasks) {
        if (!task.is_object()) return std::nullopt;
    }
    for (const auto& task : *tasks) {
        if (platform::stringMember(task, "id") != id) continue;
        auto approval = task.find("approval");
        if (approval == task.end() || !approval->is_object()) return std::nullopt;
        return RawTask{platform::stringMember(*approval, "question"), platform::stringMember(*approval, "topicId")};
    }
    return std::nullopt;
}

Result process(const std::string& id, const ApprovalFiles& files, const RemoteRuleWriter& writer,
               const std::vector<fs::path>& projects, platform::TimePoint now, bool released,
               const ScriptRunner& scriptRunner, bool passReleased) {
    using Kind = Result::Kind;
    if (!released) return Result::simple(Kind::off);
    if (!RemoteRuleWriter::isPlainId(id)) return Result::refused("the request id is not plain");
    const ApprovalFiles::TaskApproval task = files.taskApproval(id);
    if (!task.found || !task.request || task.request->v != SignedApproval::remoteFormat || task.state != "approved" ||
        !task.signature || task.signature->decision != "approve") {
        return Result::refused("not signed");
    }
    const SignedApprovalRequest& request = *task.request;
    const auto kind = remoteKindOf(request.action);
    if (kind == RemoteKind::script && !scriptRunner) return Result::simple(Kind::notHere);
    if (kind == RemoteKind::pass && !passReleased) return Result::simple(Kind::off);
    if (!claim(id, files)) return Result::simple(Kind::alreadyHandled);

    RemoteAuditEntry entry;
    entry.id = id;
    entry.kind = kind ? toString(*kind) : "unknown";
    if (const auto raw = rawTask(id, files)) {
        entry.title = raw->question;
        entry.topic = raw->topic;
    }
    entry.createdAt = request.createdAt;
    entry.result = "refused";
    entry.at = stampOf(now);
    const auto refuse = [&](const std::string& why) {
        entry.why = why;
        append(entry, files);
        return Result::refused(why);
    };

    const ApprovalVerdict verdict = files.verifyRemoteAndConsume(id, now, task);
    const auto* verified = verdict.verifiedValue();
    if (!verified) {
        if (verdict.reason().find("expired") != std::string::npos) entry.result = "expired";
        return refuse(verdict.reason());
    }
    if (SignedApproval::sha256Hex(request.action) != verified->actionHash) {
        return refuse("the request changed while Quellit was checking it");
    }
    entry.deviceId = verified->approver.deviceId;
    entry.deviceName = verified->approver.name;
    entry.biometry = verified->approver.methodLabel();
    entry.signedAt = verified->signedAt;
    entry.verifiedAt = stampOf(now);
    entry.signature = task.signature->signature;
    if (const auto payload = RemoteSignature::payload(id, request, *task.signature)) {
        entry.payload = platform::base64Encode(*payload);
    }

    if (kind == RemoteKind::script) return runScript(id, request.action, files, scriptRunner, now, entry);
    if (kind == RemoteKind::pass) return turnPassOn(id, task, files, now, entry);

    RemoteRuleText text;
    try {
        text = RemoteRuleText::parse(request.action);
    } catch (const ApprovalError&) {
        return refuse("this Quellit can't apply that kind of request");
    }
    entry.kind = "rule";
    entry.file = text.file;
    entry.section = text.section;
    entry.rule = text.rule;
    entry.ruleSha256 = SignedApproval::sha256Hex(text.rule);
    if (!RemoteRuleCheck::broadness(text.section, text.rule).empty()) entry.broadSecondWarning = true;

    const RemoteRuleWriter::Outcome outcome = writer.add(text, id, projects, now);
    switch (outcome.kind) {
        case RemoteRuleWriter::Outcome::Kind::applied:
            entry.result = "applied";
            entry.beforeSha256 = outcome.beforeSha256;
            entry.afterSha256 = outcome.afterSha256;
            entry.backup = outcome.backup;
            append(entry, files);
            return Result::withEntry(Kind::applied, entry);
        case RemoteRuleWriter::Outcome::Kind::refused: return refuse(outcome.reason);
        case RemoteRuleWriter::Outcome::Kind::already:
            entry.why = "already in the file";
            append(entry, files);
            return Result::withEntry(Kind::already, entry);
    }
    return refuse("this Quellit can't apply that kind of request");
}

RemoteRuleWriter::UndoOutcome undo(const std::string& id, const ApprovalFiles& files, const RemoteRuleWriter& writer,
                                   const std::vector<fs::path>& projects, platform::TimePoint now, bool released) {
    using UndoOutcome = RemoteRuleWriter::UndoOutcome;
    if (!released) return UndoOutcome::refused("remote approvals are off");
    const auto log = readLog(files);
    const auto found = std::find_if(log.rbegin(), log.rend(), [&](const RemoteAuditEntry& e) {
        return e.id == id && e.result == "applied";
    });
    if (found == log.rend() || !found->file || !found->section || !found->rule || !found->afterSha256) {
        return UndoOutcome::nothingToUndo("Nothing to undo.");
    }
    const RemoteRuleText text{*found->file, *found->section, *found->rule};
    const UndoOutcome outcome = writer.undo(text, id, projects, *found->afterSha256, found->backup, now);
    if (outcome.kind == UndoOutcome::Kind::restored || outcome.kind == UndoOutcome::Kind::removedOnly) {
        RemoteAuditEntry undone = *found;
        undone.result = "undone";
        undone.why = outcome.kind == UndoOutcome::Kind::restored ? "restored" : "removed only this rule";
        undone.beforeSha256 = found->afterSha256;
        undone.afterSha256 = outcome.afterSha256;
        if (outcome.kind == UndoOutcome::Kind::removedOnly) undone.backup = outcome.backup;
        undone.at = stampOf(now);
        undone.signature.reset();
        undone.payload.reset();
        append(undone, files);
    }
    return outcome;
}

std::optional<std::string> resultLine(const Result& result) {
    switch (result.kind) {
        case Result::Kind::refused: return "Rule not added: " + result.reason + ". Nothing changed.";
        case Result::Kind::off:
        case Result::Kind::alreadyHandled:
        case Result::Kind::notHere: return std::nullopt;
        default: return result.entry ? std::optional(line(*result.entry)) : std::nullopt;
    }
}

std::string line(const RemoteAuditEntry& entry) {
    if (entry.kind == "pass") return PassApply::line(entry, PassApply::currentZone());
    return RemoteResultLine::text(logLine(entry));
}

}  // namespace ApprovalCore::RemoteApply
