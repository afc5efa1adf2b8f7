#include "ApprovalCore/ApprovalFiles.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <sys/stat.h>

#include <algorithm>

namespace ApprovalCore {

using platform::Json;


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
    return RecordFile::readList<ApproverRecord>(approversURL()).value_or(std::vector<ApproverRecord>{});
}

std::vector<ApproverEnrollment> ApprovalFiles::pending() const {
    return RecordFile::readList<ApproverEnrollment>(pendingURL()).value_or(std::vector<ApproverEnrollment>{});
}

std::vector<ApprovalFiles::UsedNonce> ApprovalFiles::used() const {
    const auto text = platform::readFile(usedURL());
    if (!text) return {};
    return UsedNonce::decodeBook(*text).value_or(std::vector<UsedNonce>{});
}

std::vector<WorkApproverRecord> ApprovalFiles::workApproverRecords() const {
    return RecordFile::readList<WorkApproverRecord>(workApproversURL()).value_or(std::vector<WorkApproverRecord>{});
}

std::vector<WorkModeAllowRule> ApprovalFiles::workAllow() const {
    return RecordFile::readList<WorkModeAllowRule>(workAllowURL()).value_or(std::vector<WorkModeAllowRule>{});
}

WorkModePolicy ApprovalFiles::workPolicy() const {
    return RecordFile::readOne<WorkModePolicy>(workPolicyURL()).value_or(WorkModePolicy::standard());
}

WorkModeLedger ApprovalFiles::workLedger() const {
    return RecordFile::readOne<WorkModeLedger>(workLedgerURL()).value_or(WorkModeLedger{});
}

bool ApprovalFiles::workLedgerDamaged() const {
    if (!RecordFile::isPresent(workLedgerURL())) return false;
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
    writeBytes(platform::writeJson(value, platform::JsonLayout::Pretty, platform::Slashes::Plain), url);
}

void ApprovalFiles::writePrivate(const std::vector<UsedNonce>& records, const Path& url) const {
    ensureConfigDir();
    writeBytes(UsedNonce::encodeBook(records), url);
}

void ApprovalFiles::writeBytes(std::string_view bytes, const Path& url) {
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
        std::vector<ApproverEnrollment> list;
        try {
            list = RecordFile::listForRewrite<ApproverEnrollment>(pendingURL(), now);
        } catch (const platform::FileError& error) {
            throw ApprovalError::refused(std::string(error.what()) + ". Nothing was added.");
        }
        const auto cutoff = platform::addSeconds(now, -3600);
        std::erase_if(list, [&](const ApproverEnrollment& entry) {
            if (entry.deviceId == enrollment.deviceId) return true;
            const auto requested = SignedApproval::date(entry.requestedAt);
            return !requested || *requested <= cutoff;
        });
        list.push_back(enrollment);
        if (list.size() > 10) list.erase(list.begin(), list.end() - 10);
        writePrivate(list, pendingURL());
    });
}

}  // namespace ApprovalCore
