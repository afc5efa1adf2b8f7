#include "ApprovalCore/RemoteAudit.h"

#include "ApprovalCore/SettingsRuleWriter.h"
#include "platform/Crypto.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace ApprovalCore {

using platform::Json;

namespace {

bool readText(const Json& json, const char* key, std::optional<std::string>& out) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

bool readWhole(const Json& json, const char* key, std::optional<std::int64_t>& out) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    if (it->is_number_float() && it->get<double>() == std::floor(it->get<double>())) {
        out = static_cast<std::int64_t>(it->get<double>());
        return true;
    }
    return false;
}

// A whole number of a runner's report; anything else reads as absent.
std::optional<std::int64_t> wholeMember(const Json& json, const char* key) {
    std::optional<std::int64_t> out;
    if (!readWhole(json, key, out)) return std::nullopt;
    return out;
}

template <class T>
void put(Json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

// The UTF-8 text with invalid sequences replaced.
std::string repaired(std::string_view bytes) { return platform::utf8(platform::scalars(bytes)); }

}  // namespace

Json RemoteAuditEntry::toJson() const {
    Json out = {{"id", id}, {"kind", kind}, {"result", result}, {"at", at}};
    put(out, "title", title);
    put(out, "topic", topic);
    put(out, "createdAt", createdAt);
    put(out, "file", file);
    put(out, "section", section);
    put(out, "rule", rule);
    put(out, "ruleSha256", ruleSha256);
    put(out, "deviceId", deviceId);
    put(out, "deviceName", deviceName);
    put(out, "biometry", biometry);
    put(out, "signedAt", signedAt);
    put(out, "verifiedAt", verifiedAt);
    put(out, "broadSecondWarning", broadSecondWarning);
    put(out, "why", why);
    put(out, "backup", backup);
    put(out, "beforeSha256", beforeSha256);
    put(out, "afterSha256", afterSha256);
    put(out, "signature", signature);
    put(out, "payload", payload);
    put(out, "scriptSha256", scriptSha256);
    put(out, "bytes", bytes);
    put(out, "lines", lines);
    put(out, "shell", shell);
    put(out, "folder", folder);
    put(out, "exit", exit);
    put(out, "durationMs", durationMs);
    put(out, "outputSha256", outputSha256);
    put(out, "output", output);
    put(out, "dropped", dropped);
    put(out, "hidden", hidden);
    put(out, "template", templateName);
    put(out, "until", until);
    return out;
}

std::optional<RemoteAuditEntry> RemoteAuditEntry::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    RemoteAuditEntry e;
    for (auto [key, field] : {std::pair{"id", &e.id}, {"kind", &e.kind}, {"result", &e.result}, {"at", &e.at}}) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    bool ok = readText(json, "title", e.title) && readText(json, "topic", e.topic) &&
              readText(json, "createdAt", e.createdAt) && readText(json, "file", e.file) &&
              readText(json, "section", e.section) && readText(json, "rule", e.rule) &&
              readText(json, "ruleSha256", e.ruleSha256) && readText(json, "deviceId", e.deviceId) &&
              readText(json, "deviceName", e.deviceName) && readText(json, "biometry", e.biometry) &&
              readText(json, "signedAt", e.signedAt) && readText(json, "verifiedAt", e.verifiedAt) &&
              readText(json, "why", e.why) && readText(json, "backup", e.backup) &&
              readText(json, "beforeSha256", e.beforeSha256) && readText(json, "afterSha256", e.afterSha256) &&
              readText(json, "signature", e.signature) && readText(json, "payload", e.payload) &&
              readText(json, "scriptSha256", e.scriptSha256) && readWhole(json, "bytes", e.bytes) &&
              readWhole(json, "lines", e.lines) && readText(json, "shell", e.shell) &&
              readText(json, "folder", e.folder) && readWhole(json, "exit", e.exit) &&
              readWhole(json, "durationMs", e.durationMs) && readText(json, "outputSha256", e.outputSha256) &&
              readText(json, "output", e.output) && readWhole(json, "dropped", e.dropped) &&
              readWhole(json, "hidden", e.hidden) && readText(json, "template", e.templateName) &&
              readText(json, "until", e.until);
    if (auto it = json.find("broadSecondWarning"); ok && it != json.end() && !it->is_null()) {
        ok = it->is_boolean();
        if (ok) e.broadSecondWarning = it->get<bool>();
    }
    if (!ok) return std::nullopt;
    return e;
}

RemoteScriptOutcome RemoteScriptOutcome::fromRunnerJSON(std::string_view data) {
    const auto json = platform::parseJson(data);
    const auto state = json && json->is_object() ? platform::stringMember(*json, "state") : std::nullopt;
    if (!state) return {"interrupted", {}, {}, {}, {}, {}, "Quellit could not read how the script ended"};
    RemoteScriptOutcome outcome;
    static const std::vector<std::string> known = {"ran", "failed", "timeout", "stopped", "refused", "interrupted"};
    outcome.result = std::find(known.begin(), known.end(), *state) != known.end() ? *state : "interrupted";
    outcome.exit = wholeMember(*json, "exitCode");
    outcome.durationMs = wholeMember(*json, "durationMs");
    if (auto output = platform::stringMember(*json, "output")) outcome.output = RemoteApply::keepEnd(*output, RemoteApply::outputKeep);
    outcome.dropped = wholeMember(*json, "dropped");
    outcome.hidden = wholeMember(*json, "hidden");
    outcome.why = platform::stringMember(*json, "why");
    return outcome;
}

namespace RemoteApply {

std::filesystem::path dir(const ApprovalFiles& files) { return files.supportDir / "remote-approvals"; }
std::filesystem::path logURL(const ApprovalFiles& files) { return dir(files) / "log.jsonl"; }

void append(const RemoteAuditEntry& entry, const ApprovalFiles& files) {
    std::error_code ignored;
    std::filesystem::create_directories(dir(files), ignored);
    std::filesystem::permissions(dir(files), std::filesystem::perms::owner_all, ignored);
    std::string line;
    try {
        line = platform::writeJson(entry.toJson(), platform::JsonLayout::Compact, platform::Slashes::Plain) + "\n";
    } catch (const std::exception&) {
        return;  // a text that is not UTF-8 cannot be encoded; the line is lost
    }
    const int fd = ::open(logURL(files).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);
    if (::flock(fd, LOCK_EX) == 0) {
        try {
            RemoteRuleWriter::writeAll(fd, line);
        } catch (const std::exception&) {
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
}

std::vector<RemoteAuditEntry> readLog(const ApprovalFiles& files) {
    std::vector<RemoteAuditEntry> entries;
    const auto text = platform::readFile(logURL(files));
    if (!text) return entries;
    size_t from = 0;
    while (from < text->size()) {
        auto feed = text->find('\n', from);
        if (feed == std::string::npos) feed = text->size();
        const std::string_view piece(text->data() + from, feed - from);
        from = feed + 1;
        if (piece.empty()) continue;
        const auto json = platform::parseJson(piece);
        if (!json) continue;
        if (auto entry = RemoteAuditEntry::fromJson(*json)) entries.push_back(std::move(*entry));
    }
    return entries;
}

bool reverify(const RemoteAuditEntry& entry, const std::vector<ApproverRecord>& approvers) {
    if (!entry.signature || !entry.payload || !entry.deviceId) return false;
    const auto payload = platform::base64Decode(*entry.payload);
    if (!payload) return false;
    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& a) { return a.deviceId == *entry.deviceId; });
    if (approver == approvers.end()) return false;
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || !platform::isP256PublicKey(*key)) return false;
    const std::string text = repaired(platform::textOf(*payload));
    if (!text.starts_with("ostrel-approval-v3-remote|" + entry.id + "|")) return false;
    const auto signature = platform::base64Decode(*entry.signature);
    if (!signature) return false;
    return platform::verifyP256(*key, *payload, *signature);
}

RemoteLogLine logLine(const RemoteAuditEntry& entry) {
    RemoteLogLine line;
    line.result = entry.result;
    line.why = entry.why;
    line.at = entry.at;
    line.kind = entry.kind;
    line.file = entry.file;
    line.section = entry.section;
    line.rule = entry.rule;
    line.exit = entry.exit;
    line.durationMs = entry.durationMs;
    line.output = entry.output;
    line.dropped = entry.dropped;
    line.hidden = entry.hidden;
    return line;
}

std::string keepEnd(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::string_view end = text.substr(text.size() - limit);
    while (!end.empty() && (static_cast<unsigned char>(end.front()) & 0xC0) == 0x80) end.remove_prefix(1);
    return repaired(end);
}

}  // namespace RemoteApply

}  // namespace ApprovalCore
