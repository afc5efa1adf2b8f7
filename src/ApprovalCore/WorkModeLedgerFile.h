#pragma once
// Changing workmode-ledger.json: under the file's lock, from what the file holds, pruned and
// saved privately. The ledger guards against replay, so a file that does not read whole is
// never replaced by less: writers refuse until the person repairs it, and the repair keeps the
// damaged file aside before it saves what could be read.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "platform/Time.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace ApprovalCore::WorkModeLedgerFile {

// The refusal of every writer while the file is damaged.
inline constexpr const char* damagedSentence =
    "The Work mode ledger (workmode-ledger.json) is damaged, so nothing was changed. Repair it first.";

// Loads the ledger (a fresh one when the file is missing), lets `change` alter it, prunes it
// at `now` and saves it with mode 0600, pretty JSON with sorted keys, when it differs from what
// the file held. Returns the saved ledger. Throws ApprovalError::refused with damagedSentence
// when the file is present but not whole, with the lock's or the writer's sentence when the
// file is busy or cannot be written; `change`'s own error passes through, and nothing is saved
// then. `wait` is how long to wait for the file's lock.
WorkModeLedger update(const ApprovalFiles& files, platform::TimePoint now,
                      const std::function<void(WorkModeLedger&)>& change,
                      std::chrono::milliseconds wait = ApprovalFiles::standardWait);

// Repairs a damaged ledger: moves it aside as "workmode-ledger.json.damaged-<stamp>" and
// saves every entry that still reads (WorkModeLedger::salvage; a fresh ledger when nothing
// reads). Returns false and changes nothing when the file is missing or whole. Throws
// ApprovalError::refused when the file is busy or cannot be moved or written.
bool repair(const ApprovalFiles& files, platform::TimePoint now);

}  // namespace ApprovalCore::WorkModeLedgerFile
