#include "ApprovalCore/WorkModeLedgerFile.h"

#include "ApprovalCore/RecordFile.h"
#include "platform/FileLock.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <memory>
#include <variant>

namespace ApprovalCore::WorkModeLedgerFile {

namespace {

using Path = std::filesystem::path;

// What a writer finds in the file: nothing, a whole ledger, or a damaged file with the JSON
// that could be parsed (absent when not even that).
struct Missing {};
struct Damaged {
    std::optional<platform::Json> json;
};
using Found = std::variant<Missing, WorkModeLedger, Damaged>;

// The same judgement as ApprovalFiles::workLedgerDamaged, on one read of the file.
Found readLedger(const Path& path) {
    if (!RecordFile::isPresent(path)) return Missing{};
    const auto text = platform::readFile(path);
    if (!text) return Damaged{};
    auto json = platform::parseJson(*text);
    if (!json) return Damaged{};
    if (!WorkModeLedger::isWhole(*json)) return Damaged{std::move(json)};
    auto ledger = WorkModeLedger::fromJson(*json);
    if (!ledger) return Damaged{std::move(json)};
    return std::move(*ledger);
}

std::unique_ptr<platform::FileLock> lockLedger(const ApprovalFiles& files, std::chrono::milliseconds wait) {
    const Path path = files.workLedgerURL();
    try {
        if (!std::filesystem::exists(path.parent_path())) platform::ensurePrivateDirectory(path.parent_path());
        return std::make_unique<platform::FileLock>(path, wait);
    } catch (const platform::LockError& error) {
        throw ApprovalError::refused(error.what());
    } catch (const std::filesystem::filesystem_error&) {
        throw ApprovalError::refused("could not write " + path.filename().string());
    }
}

void save(const Path& path, const WorkModeLedger& ledger) {
    try {
        platform::writeFileAtomically(path, platform::writeJson(ledger.toJson()));
    } catch (const platform::FileError& error) {
        throw ApprovalError::refused(error.what());
    }
}

}  // namespace

WorkModeLedger update(const ApprovalFiles& files, platform::TimePoint now,
                      const std::function<void(WorkModeLedger&)>& change, std::chrono::milliseconds wait) {
    const Path path = files.workLedgerURL();
    const auto lock = lockLedger(files, wait);
    Found found = readLedger(path);
    if (std::holds_alternative<Damaged>(found)) {
        platform::log::warning("approvals", "workmode-ledger.json is damaged; refused to change it");
        throw ApprovalError::refused(damagedSentence);
    }
    const bool existed = std::holds_alternative<WorkModeLedger>(found);
    const WorkModeLedger before = existed ? std::get<WorkModeLedger>(found) : WorkModeLedger{};
    WorkModeLedger ledger = before;
    change(ledger);
    ledger.prune(now);
    if (!existed || ledger != before) save(path, ledger);
    return ledger;
}

bool repair(const ApprovalFiles& files, platform::TimePoint now) {
    const Path path = files.workLedgerURL();
    const auto lock = lockLedger(files, ApprovalFiles::standardWait);
    Found found = readLedger(path);
    auto* damaged = std::get_if<Damaged>(&found);
    if (!damaged) return false;
    std::optional<WorkModeLedger> kept;
    if (damaged->json) kept = WorkModeLedger::salvage(*damaged->json);
    try {
        RecordFile::keepAside(path, now);
    } catch (const platform::FileError& error) {
        throw ApprovalError::refused(error.what());
    }
    save(path, kept.value_or(WorkModeLedger{}));
    return true;
}

}  // namespace ApprovalCore::WorkModeLedgerFile
