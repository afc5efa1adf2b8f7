// Approval decisions from devices, applied to tasks.json under its lock, and the end of a
// Work-mode session. The lock of tasks.json also guards Work mode's ledger here: deciding and
// ending a session are serialised by that one lock across processes.
#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/WorkModeLedgerFile.h"
#include "OstrelCore/ApprovalDecision.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/WorkModeHolder.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <chrono>

namespace OstrelCore {

namespace {

using platform::Json;
using platform::OrderedJson;
using Status = ActionResult::Status;

constexpr std::size_t largestTasksFile = 64u * 1024u * 1024u;

// tasks.json as a JSON array of objects, keys in file order; absent when it is missing,
// unreadable or of any other shape.
std::optional<OrderedJson> readTasks(const std::filesystem::path& url) {
    const auto bytes = platform::readFile(url, largestTasksFile);
    if (!bytes) return std::nullopt;
    auto tasks = platform::parseOrderedJson(*bytes);
    if (!tasks || !tasks->is_array()) return std::nullopt;
    for (const auto& task : *tasks) {
        if (!task.is_object()) return std::nullopt;
    }
    return tasks;
}

std::vector<BoardAction> sortedByTime(std::vector<BoardAction> actions) {
    std::stable_sort(actions.begin(), actions.end(),
                     [](const BoardAction& a, const BoardAction& b) { return a.at < b.at; });
    return actions;
}

}  // namespace

BoardFile::Ledger BoardFile::applyDecisions(const std::vector<BoardAction>& decisions, const std::string& now) const {
    return applyDecisions(decisions, now, std::chrono::system_clock::now(), ApprovalCore::WorkModeRepoContext::system());
}

BoardFile::Ledger BoardFile::applyDecisions(const std::vector<BoardAction>& decisions, const std::string& now,
                                            platform::TimePoint clock,
                                            const std::optional<ApprovalCore::WorkModeRepoContext>& repoBase) const {
    // The repository context can be slow to gather, so it is collected before the lock.
    std::optional<ApprovalCore::WorkModeRepoContext> repo;
    if (workModeReleased()) repo = WorkModeHolder::prefetchRepo(decisions, tasksURL(), approvalFiles, repoBase);
    auto results = FileLock::with(tasksURL(), lockWait,
                                  [&] { return applyDecisionsLocked(decisions, now, repo, clock); });
    if (!results) throw FileError(FileError::Kind::busy);
    return std::move(*results);
}

BoardFile::Ledger BoardFile::applyDecisionsLocked(const std::vector<BoardAction>& decisions, const std::string& now,
                                                  const std::optional<ApprovalCore::WorkModeRepoContext>& repo,
                                                  platform::TimePoint clock) const {
    Ledger results;
    auto tasks = readTasks(tasksURL());
    if (!tasks) {
        for (const auto& decision : decisions) {
            results[decision.id] = ActionResult::skipped(decision.id, "couldn’t read tasks.json", now);
        }
        return results;
    }

    WorkModeHolder holder(approvalFiles);
    holder.repo = repo;
    std::vector<const BoardAction*> workDecisions;
    bool anyApplied = false;
    const auto sorted = sortedByTime(decisions);
    for (const auto& decision : sorted) {
        // The switch may be turned off while a batch runs; each decision asks again.
        const bool released = workModeReleased();
        Json view(*tasks);
        auto verdict = holder.screen(decision, view, released, clock);
        if (verdict && verdict->accepted()) {
            try {
                holder.logApplying(decision, view, clock);
            } catch (const std::exception& error) {
                // Nothing Work mode signs may take effect without its line in the log.
                verdict = WorkModeHolder::Verdict::refuse(std::string("couldn’t write the Work mode log (") +
                                                          error.what() + "); nothing was approved");
                holder.burnIfWork(decision, view, clock);
            }
        }
        const auto result = BoardActions::decide(decision, *tasks, now, verdict);
        results[decision.id] = result;
        if (verdict) {
            if (result.status != Status::applied) {
                holder.log("refused", decision,
                           result.reason.value_or(std::string(ActionResult::toString(result.status))), view, clock);
            } else {
                workDecisions.push_back(&decision);
            }
        }
        anyApplied = anyApplied || result.status == Status::applied;
    }

    bool committed = true;
    if (anyApplied) {
        try {
            atomicWrite(platform::writeJson(*tasks, platform::JsonLayout::Pretty, platform::Slashes::Plain),
                        tasksURL());
        } catch (const std::exception& error) {
            platform::log::warning("board", std::string("could not write tasks.json: ") + error.what() +
                                                "; the decisions of this batch were not applied");
            committed = false;
        }
    }
    if (committed) {
        holder.commit();
    } else {
        for (auto& [id, result] : results) {
            if (result.status == Status::applied) result = ActionResult::skipped(id, "couldn’t write tasks.json", now);
        }
        holder.rollback();
    }
    const Json view(*tasks);
    for (const BoardAction* decision : workDecisions) {
        if (committed) {
            holder.log("accepted", *decision, std::nullopt, view, clock);
        } else {
            holder.log("refused", *decision, std::string("couldn’t write tasks.json"), view, clock);
        }
    }
    holder.save(clock);
    return results;
}

bool BoardFile::endWorkModeSessionLocked(const std::string& deviceId, const std::string& sessionId,
                                         platform::TimePoint now) const {
    WorkModeHolder holder(approvalFiles);
    if (holder.ledgerDamaged()) return false;
    holder.endSession(deviceId, sessionId, now);
    return holder.save(now);
}

void BoardFile::endWorkModeSession(const std::string& deviceId, const std::string& sessionId,
                                   platform::TimePoint now) const {
    const auto recorded =
        FileLock::with(tasksURL(), lockWait, [&] { return endWorkModeSessionLocked(deviceId, sessionId, now); });
    if (!recorded) throw FileError(FileError::Kind::busy);
    if (*recorded) return;
    // A damaged ledger is never replaced by what this call knows; Work mode refuses until the
    // person repairs it, so the end it could not record opens nothing.
    if (approvalFiles.workLedgerDamaged()) {
        throw ApprovalCore::ApprovalError::refused(ApprovalCore::WorkModeLedgerFile::damagedSentence);
    }
    platform::log::warning("workmode", "could not record the end of session " + sessionId);
}

bool BoardFile::endWorkModeSessionRetrying(const std::string& deviceId, const std::string& sessionId, int attempts,
                                           double wait, const std::function<void(double)>& sleep,
                                           const std::function<platform::TimePoint()>& now) const {
    const int tries = std::max(attempts, 1);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const auto instant = now();
        const auto recorded = FileLock::with(
            tasksURL(), lockWait, [&] { return endWorkModeSessionLocked(deviceId, sessionId, instant); });
        if (recorded) return *recorded;
        if (attempt < tries && sleep) sleep(wait);
    }
    return false;
}

}  // namespace OstrelCore
