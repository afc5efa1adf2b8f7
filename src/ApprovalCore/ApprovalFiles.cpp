#include "ApprovalCore/ApprovalFiles.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <sys/stat.h>

#include <algorithm>

namespace ApprovalCore {

using platform::Json;

namespace {

// A whole array of records, or absent when the file is missing, unreadable, not an array or
// holds one element that does not decode.
template <class Record>
std::optional<std::vector<Record>> readRecords(const std::filesystem::path& path) {
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<Record> records;
    for (const auto& element : *json) {
        auto record = Record::fromJson(element);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

template <class Record>
std::optional<Record> readRecord(const std::filesystem::path& path) {
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    return Record::fromJson(*json);
}

bool fileExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

ApprovalFiles::ApprovalFiles(Path configDir, Path supportDir)
    : configDir(std::move(configDir)), supportDir(std::move(supportDir)) {}

ApprovalFiles::Path ApprovalFiles::userHome() { return platform::userHome(); }

ApprovalFiles ApprovalFiles::standard() {
    const Path home = userHome();
    return ApprovalFiles(platform::configDirectory(home), platform::supportDirectory(home));
}

bool ApprovalFiles::workModeReleased() const {
    if (workModeOverride) return *workModeOverride;
    // The reader is called after the switch's lock is released: it may read files.
    const auto read = WorkModePreviewSwitch::reader();
    return read ? (*read)() : false;
}

std::vector<ApproverRecord> ApprovalFiles::approvers() const {
    return readRecords<ApproverRecord>(approversURL()).value_or(std::vector<ApproverRecord>{});
}

std::vector<ApproverEnrollment> ApprovalFiles::pending() const {
    return readRecords<ApproverEnrollment>(pendingURL()).value_or(std::vector<ApproverEnrollment>{});
}

std::vector<ApprovalFiles::UsedNonce> ApprovalFiles::used() const {
    return readRecords<UsedNonce>(usedURL()).value_or(std::vector<UsedNonce>{});
}

std::vector<WorkApproverRecord> ApprovalFiles::workApproverRecords() const {
    return readRecords<WorkApproverRecord>(workApproversURL()).value_or(std::vector<WorkApproverRecord>{});
}

std::vector<WorkModeAllowRule> ApprovalFiles::workAllow() const {
    return readRecords<WorkModeAllowRule>(workAllowURL()).value_or(std::vector<WorkModeAllowRule>{});
}

WorkModePolicy ApprovalFiles::workPolicy() const {
    return readRecord<WorkModePolicy>(workPolicyURL()).value_or(WorkModePolicy::standard());
}

WorkModeLedger ApprovalFiles::workLedger() const {
    return readRecord<WorkModeLedger>(workLedgerURL()).value_or(WorkModeLedger{});
}

bool ApprovalFiles::workLedgerDamaged() const {
    if (!fileExists(workLedgerURL())) return false;
    const auto text = platform::readFile(workLedgerURL());
    if (!text) return true;
    const auto json = platform::parseJson(*text);
    return !json || !WorkModeLedger::isWhole(*json);
}

std::vector<ApproverRecord> ApprovalFiles::workApprovers(
    const std::optional<std::vector<ApproverRecord>>& parents) const {
    const std::vector<ApproverRecord> touchApprovers = parents ? *parents : approvers();
    std::vector<ApproverRecord> result;
    for (const auto& record : workApproverRecords()) {
        if (auto approver = record.approver(touchApprovers)) result.push_back(std::move(*approver));
    }
    return result;
}

std::string ApprovalFiles::approversStamp() const {
    struct stat info {};
    if (::lstat(approversURL().c_str(), &info) != 0) return "-";
    return std::to_string(static_cast<long long>(info.st_size)) + ":" +
           std::to_string(static_cast<long long>(info.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(info.st_mtim.tv_nsec)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

void ApprovalFiles::ensureConfigDir() const { platform::ensurePrivateDirectory(configDir); }

void ApprovalFiles::writePrivate(const Json& value, const Path& url) const {
    ensureConfigDir();
    const std::string bytes = platform::writeJson(value, platform::JsonLayout::Pretty, platform::Slashes::Plain);
    try {
        platform::writeFileAtomically(url, bytes);
    } catch (const platform::FileError& error) {
        throw ApprovalError::refused(error.what());
    }
}

std::unique_ptr<platform::FileLock> ApprovalFiles::takeLock(const Path& url, std::chrono::milliseconds wait) {
    try {
        return std::make_unique<platform::FileLock>(url, wait, platform::LockPolling::Every5Milliseconds);
    } catch (const platform::LockError& error) {
        throw ApprovalError::refused(error.what());
    }
}

void ApprovalFiles::addPending(const ApproverEnrollment& enrollment, platform::TimePoint now) const {
    locked(pendingURL(), standardWait, [&] {
        const auto read = readRecords<ApproverEnrollment>(pendingURL());
        std::vector<ApproverEnrollment> list = read.value_or(std::vector<ApproverEnrollment>{});
        const auto cutoff = platform::addSeconds(now, -3600);
        std::erase_if(list, [&](const ApproverEnrollment& entry) {
            if (entry.deviceId == enrollment.deviceId) return true;
            const auto requested = SignedApproval::date(entry.requestedAt);
            return !requested || *requested <= cutoff;
        });
        list.push_back(enrollment);
        if (list.size() > 10) list.erase(list.begin(), list.end() - 10);
        // A file that exists but does not read would otherwise be replaced by this shorter
        // list; keep what it held beside it.
        if (!read && fileExists(pendingURL())) {
            try {
                const auto aside = platform::keepDamagedAside(pendingURL(), platform::stampMillis(now));
                platform::log::warning("approvals", "approvers-pending.json did not read; kept it as " +
                                                        aside.filename().string());
            } catch (const platform::FileError& error) {
                throw ApprovalError::refused(std::string(error.what()) + ". Nothing was added.");
            }
        }
        writePrivate(list, pendingURL());
    });
}

}  // namespace ApprovalCore
