#include "ApprovalCore/EnrollmentConfirm.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace ApprovalCore {

namespace fs = std::filesystem;
using platform::Json;

namespace {

constexpr double requestWindow = SignedApproval::enrollmentWindow;  // 600 seconds

std::string fingerprintOfKey(const std::string& publicKeyBase64) {
    const auto key = platform::base64Decode(publicKeyBase64);
    return key ? SignedApproval::fingerprint(*key) : "malformed key";
}

// Absent when the stamp does not read; otherwise whether it lies more than 600 seconds before now.
std::optional<bool> olderThanWindow(const std::string& stamp, platform::TimePoint now) {
    const auto time = SignedApproval::date(stamp);
    if (!time) return std::nullopt;
    return platform::secondsBetween(*time, now) > requestWindow;
}

void escapeInto(std::string& out, const std::string& value) {
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Trims spaces and tabs only, as names are grouped.
std::string groupKey(const std::string& name) {
    const auto begin = name.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = name.find_last_not_of(" \t");
    return platform::lowercased(name.substr(begin, end - begin + 1));
}

}  // namespace

// --- EnrollmentRequest ---

std::string EnrollmentRequest::name() const {
    if (!enrollment.name.empty()) return enrollment.name;
    return "Device " + platform::prefixCharacters(deviceId, 6);
}

std::string EnrollmentRequest::fingerprint() const { return fingerprintOfKey(enrollment.publicKey); }

std::string EnrollmentRequest::displayCode() const {
    const std::string normalized = SignedApproval::normalizeCode(code);
    const std::u32string characters = platform::scalars(normalized);
    if (characters.size() != 8) return normalized;
    return platform::utf8(characters.substr(0, 4)) + "-" + platform::utf8(characters.substr(4));
}

bool EnrollmentRequest::isStale(platform::TimePoint now) const { return olderThanWindow(receivedAt, now).value_or(true); }

Json EnrollmentRequest::toJson() const {
    Json out = {{"deviceId", deviceId}, {"code", code}, {"enrollment", enrollment.toJson()}, {"receivedAt", receivedAt}};
    if (from) out["from"] = *from;
    return out;
}

std::optional<EnrollmentRequest> EnrollmentRequest::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    EnrollmentRequest request;
    request.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    request.code = json::requiredString(json, "code", ok).value_or("");
    request.receivedAt = json::requiredString(json, "receivedAt", ok).value_or("");
    request.from = json::optionalString(json, "from", ok);
    auto enrollment = json.find("enrollment");
    if (enrollment == json.end()) return std::nullopt;
    auto decoded = ApproverEnrollment::fromJson(*enrollment);
    if (!ok || !decoded) return std::nullopt;
    request.enrollment = std::move(*decoded);
    return request;
}

namespace EnrollmentConfirm {

fs::path url(const fs::path& supportDir) { return supportDir / fileName; }

std::string fingerprint(const ApproverRecord& record) { return fingerprintOfKey(record.publicKey); }

std::string text(const Note& note) {
    std::string out;
    auto field = [&out](const char* label, const std::string& value, bool first = false) {
        if (!first) out += ", ";
        out += label;
        out += ": ";
        escapeInto(out, value);
    };
    if (const auto* older = std::get_if<OlderKey>(&note)) {
        out = "olderKey(";
        field("deviceId", older->deviceId, true);
        field("name", older->name);
        field("addedAt", older->addedAt);
        field("newerId", older->newerId);
    } else {
        const auto& stale = std::get<StalePending>(note);
        out = "stalePending(";
        field("deviceId", stale.deviceId, true);
        field("name", stale.name);
        field("requestedAt", stale.requestedAt);
    }
    out += ")";
    return out;
}

std::vector<EnrollmentRequest> readAll(const fs::path& supportDir) {
    return RecordFile::readList<EnrollmentRequest>(url(supportDir)).value_or(std::vector<EnrollmentRequest>{});
}

std::vector<EnrollmentRequest> waiting(const ApprovalFiles& files, platform::TimePoint now) {
    std::vector<std::string> enrolled;
    for (const auto& record : files.approvers()) enrolled.push_back(record.deviceId);

    std::vector<EnrollmentRequest> kept;
    for (auto& request : readAll(files.supportDir)) {
        const auto old = olderThanWindow(request.receivedAt, now);
        if (!old || *old) continue;
        if (std::find(enrolled.begin(), enrolled.end(), request.deviceId) != enrolled.end()) continue;
        if (!SignedApproval::checkEnrollment(request.enrollment, request.code, now)) continue;
        kept.push_back(std::move(request));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const EnrollmentRequest& a, const EnrollmentRequest& b) {
        return a.receivedAt > b.receivedAt;
    });
    return kept;
}

Outcome confirm(const EnrollmentRequest& request, const ApprovalFiles& files, const Authenticate& authenticate,
                platform::TimePoint now) {
    const auto stored = readAll(files.supportDir);
    const bool found = std::any_of(stored.begin(), stored.end(), [&](const EnrollmentRequest& entry) {
        return entry.deviceId == request.deviceId && entry.receivedAt == request.receivedAt &&
               entry.code == request.code;
    });
    if (!found) return Outcome::refused("That request is gone. Ask again from the other Mac.");

    const auto old = olderThanWindow(request.receivedAt, now);
    if (!old || *old) return Outcome::refused("That request expired (10 minutes). Ask again from the other Mac.");

    const auto record = SignedApproval::checkEnrollment(request.enrollment, request.code, now);
    if (!record) return Outcome::refused("The request doesn’t prove its key. Nothing was added.");

    // A key opened with the signing passphrase proves presence just as a device password does.
    const bool provesPresence = record->biometry || record->unlock == ApprovalUnlock::userPresence ||
                                record->unlock == ApprovalUnlock::passphrase;
    if (!provesPresence) {
        return Outcome::refused(
            "That device reported no Touch ID, Face ID, Apple Watch or password. Nothing was added.");
    }

    const std::string reason = "add " + record->name + " as a device that can approve (key " +
                               fingerprintOfKey(request.enrollment.publicKey) + ")";
    if (!authenticate(reason)) return Outcome::refused("Not confirmed. Nothing was added.");

    try {
        files.locked(files.approversURL(), ApprovalFiles::standardWait, [&] {
            auto records = RecordFile::listForRewrite<ApproverRecord>(files.approversURL(), now);
            std::erase_if(records, [&](const ApproverRecord& r) { return r.deviceId == record->deviceId; });
            records.push_back(*record);
            files.writePrivate(records, files.approversURL());
        });
    } catch (const std::exception& error) {
        return Outcome::refused(std::string("Couldn’t update approvers.json: ") + error.what());
    }

    decline(request, files.supportDir);

    try {
        files.locked(files.pendingURL(), ApprovalFiles::standardWait, [&] {
            auto pending = RecordFile::listForRewrite<ApproverEnrollment>(files.pendingURL(), now);
            std::erase_if(pending, [&](const ApproverEnrollment& e) { return e.deviceId == record->deviceId; });
            files.writePrivate(pending, files.pendingURL());
        });
    } catch (const std::exception& error) {
        platform::log::warning("approvals", std::string("added approver ") + record->deviceId +
                                                " but could not clear its pending enrollments: " + error.what());
    }
    return Outcome::added(*record);
}

void decline(const EnrollmentRequest& request, const fs::path& supportDir) {
    const fs::path path = url(supportDir);
    try {
        if (!RecordFile::isPresent(supportDir)) platform::ensurePrivateDirectory(supportDir);
        // The board's writer adds requests under this same lock, so neither rewrite loses the other's.
        platform::FileLock lock(path, ApprovalFiles::standardWait);
        auto requests = RecordFile::listForRewrite<EnrollmentRequest>(path, platform::Clock::now());
        std::erase_if(requests, [&](const EnrollmentRequest& entry) {
            return entry.deviceId == request.deviceId && entry.receivedAt == request.receivedAt;
        });
        Json array = Json::array();
        for (const auto& entry : requests) array.push_back(entry.toJson());
        platform::writeFileAtomically(path, platform::writeJson(array));
    } catch (const std::exception& error) {
        platform::log::warning("approvals", std::string("could not take the enrollment request of ") +
                                                request.deviceId + " out of " + fileName + ": " + error.what());
    }
}

RemoveOutcome remove(const std::string& deviceId, const ApprovalFiles& files, AllowLast allowLast,
                     const Authenticate& authenticate) {
    const auto records = files.approvers();
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const ApproverRecord& r) { return r.deviceId == deviceId; });
    if (found == records.end()) return RemoveOutcome::refused("That device is already gone.");
    const ApproverRecord record = *found;

    if (records.size() == 1 && allowLast == AllowLast::no) return RemoveOutcome::lastDevice(record);

    const std::string reason =
        "remove " + record.name + " as a device that can approve (key " + fingerprint(record) + ")";
    if (!authenticate(reason)) return RemoveOutcome::refused("Not confirmed. Nothing was removed.");

    try {
        files.locked(files.approversURL(), ApprovalFiles::standardWait, [&] {
            auto current = RecordFile::listForRewrite<ApproverRecord>(files.approversURL(), platform::Clock::now());
            std::erase_if(current, [&](const ApproverRecord& r) { return r.deviceId == deviceId; });
            files.writePrivate(current, files.approversURL());
        });
    } catch (const std::exception& error) {
        return RemoveOutcome::refused(std::string("Couldn’t update approvers.json: ") + error.what());
    }
    return RemoveOutcome::removed(record);
}

std::vector<Note> hygiene(const std::vector<ApproverRecord>& approvers, const std::vector<ApproverEnrollment>& pending,
                          platform::TimePoint now) {
    std::vector<Note> notes;

    std::map<std::string, std::vector<const ApproverRecord*>> groups;
    for (const auto& record : approvers) groups[groupKey(record.name)].push_back(&record);
    for (auto& [key, group] : groups) {
        if (group.size() < 2) continue;
        std::stable_sort(group.begin(), group.end(),
                         [](const ApproverRecord* a, const ApproverRecord* b) { return a->addedAt > b->addedAt; });
        const std::string& newest = group.front()->deviceId;
        for (size_t i = 1; i < group.size(); ++i) {
            notes.push_back(OlderKey{group[i]->deviceId, group[i]->name, group[i]->addedAt, newest});
        }
    }

    for (const auto& enrollment : pending) {
        if (olderThanWindow(enrollment.requestedAt, now).value_or(true)) {
            notes.push_back(StalePending{enrollment.deviceId, enrollment.name, enrollment.requestedAt});
        }
    }

    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return text(a) < text(b); });
    return notes;
}

}  // namespace EnrollmentConfirm

}  // namespace ApprovalCore
