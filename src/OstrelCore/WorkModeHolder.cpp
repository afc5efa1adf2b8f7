#include "OstrelCore/WorkModeHolder.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModeAllow.h"
#include "ApprovalCore/WorkModeHashing.h"
#include "ApprovalCore/WorkModeLedgerFile.h"
#include "OstrelCore/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;
using ApprovalCore::ApprovalSignature;
using ApprovalCore::WorkModeLedger;
using platform::Json;

namespace {

constexpr const char* alreadyRefused = "Work mode’s check already refused this signature";
constexpr const char* notReleased = "Work mode isn’t available in this version.";
constexpr const char* needsAttestation = "a Work mode key’s signature needs its attestation";
constexpr const char* onlyApproves = "Work mode only approves";
constexpr const char* onlySigned = "Work mode only approves a signed request";

// The largest file the allow rules hash while the answers are gathered.
constexpr std::int64_t hashLimit = 64LL * 1024 * 1024;

bool isDecision(const BoardAction& action) {
    return action.kind == BoardAction::Kind::approve || action.kind == BoardAction::Kind::deny;
}

std::set<std::string> workDeviceIds(const ApprovalCore::ApprovalFiles& files) {
    std::set<std::string> ids;
    for (const auto& record : files.workApproverRecords()) ids.insert(record.deviceId);
    return ids;
}

// The signed request's nonce, or the empty text when the request or its signed part is missing.
std::string nonceOf(const Json& tasks, const std::string& requestId) {
    const auto request = ApprovalCore::WorkModeGate::Request::from(tasks, requestId);
    return request.signedRequest ? request.signedRequest->nonce : std::string();
}

// Adds the keys of `from` that `into` lacks; a key in both keeps `into`'s time.
std::map<std::string, std::string> mergedBurns(std::map<std::string, std::string> into,
                                               const std::map<std::string, std::string>& from) {
    for (const auto& [key, stamp] : from) into.try_emplace(key, stamp);
    return into;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> fileHash(const std::string& path) {
    const auto bytes =
        ApprovalCore::WorkMode::readRegular(ApprovalCore::WorkMode::canonicalPath(path, false), hashLimit, true);
    if (!bytes) return std::nullopt;
    return ApprovalCore::SignedApproval::sha256Hex(*bytes);
}

struct Observers {
    std::mutex mutex;
    std::map<std::size_t, WorkModeHolder::Observer> list;
    std::size_t next = 1;
};

Observers& observers() {
    static Observers shared;
    return shared;
}

}  // namespace

WorkModeHolder::WorkModeHolder(ApprovalCore::ApprovalFiles files, std::chrono::milliseconds ledgerWait)
    : files_(std::move(files)) {
    try {
        AtomicFile::createPrivateFolders(files_.supportDir);
    } catch (const std::exception&) {
        // Taking the lock below fails and answers for it.
    }
    try {
        ledgerLock_ = std::make_unique<platform::FileLock>(ledgerURL(), ledgerWait);
    } catch (const platform::LockError& error) {
        unavailable_ = error.what();
        platform::log::warning("workmode", std::string(ledgerName) + " could not be locked (" + error.what() +
                                               "); Work mode refuses for this batch");
        return;
    }
    damaged_ = files_.workLedgerDamaged();
    if (damaged_) {
        platform::log::warning("workmode", std::string(ledgerName) +
                                               " is damaged; Work mode refuses until it is repaired");
    } else {
        ledger_ = files_.workLedger();
    }
    committed_ = ledger_;
}

bool WorkModeHolder::isWorkSignature(const BoardAction& action) const {
    return action.signature && workDeviceIds(files_).count(action.signature->deviceId) > 0;
}

std::optional<WorkModeHolder::Verdict> WorkModeHolder::screen(const BoardAction& action, const Json& tasks,
                                                              bool released, platform::TimePoint now) {
    if (!isDecision(action)) return std::nullopt;
    const bool work = isWorkSignature(action);
    const std::string requestId = action.itemId.value_or("");
    const std::string nonce = nonceOf(tasks, requestId);

    // A damaged ledger can no longer say what was spent, and what the holder would burn could
    // not be written; Work mode stays shut until the file is repaired.
    if (damaged_ && (work || action.workMode)) return Verdict::refuse(ApprovalCore::WorkModeLedgerFile::damagedSentence);
    if (unavailable_ && (work || action.workMode)) return Verdict::refuse(*unavailable_);

    if (work && ledger_.isBurned(*action.signature, requestId, nonce)) return Verdict::refuse(alreadyRefused);
    if (action.workMode && !released) return Verdict::refuse(notReleased);
    if (!action.workMode) {
        if (!work) return std::nullopt;
        burn(*action.signature, requestId, nonce, now);
        return Verdict::refuse(action.kind == BoardAction::Kind::approve ? needsAttestation : onlyApproves);
    }
    auto verdict = check(action, *action.workMode, tasks, released, now);
    if (!verdict.accepted() && work) burn(*action.signature, requestId, nonce, now);
    return verdict;
}

WorkModeHolder::Verdict WorkModeHolder::check(const BoardAction& action,
                                              const ApprovalCore::WorkModeAttestation& attestation, const Json& tasks,
                                              bool released, platform::TimePoint now) {
    if (action.kind != BoardAction::Kind::approve || !action.itemId || !action.signature) {
        return Verdict::refuse(onlySigned);
    }
    const auto request = ApprovalCore::WorkModeGate::Request::from(tasks, *action.itemId);
    WorkModeLedger copy = ledger_;
    const auto context = repo ? repo : ApprovalCore::WorkModeRepoContext::system();
    auto verdict = ApprovalCore::WorkModeGate::check(request, *action.signature, attestation, files_.workApprovers(),
                                                     copy, now, released, files_.workAllow(), nullptr,
                                                     files_.workPolicy(), context);
    if (verdict.accepted()) ledger_ = std::move(copy);
    return verdict;
}

void WorkModeHolder::burn(const ApprovalSignature& signature, const std::string& requestId, const std::string& nonce,
                          platform::TimePoint now) {
    ledger_.burn(signature, requestId, nonce, now);
    committed_.burn(signature, requestId, nonce, now);
    dirty_ = true;
}

void WorkModeHolder::burnIfWork(const BoardAction& action, const Json& tasks, platform::TimePoint now) {
    if (!isWorkSignature(action)) return;
    const std::string requestId = action.itemId.value_or("");
    const std::string nonce = nonceOf(tasks, requestId);
    ledger_.accepted.erase(WorkModeLedger::requestKey(action.signature->deviceId, requestId, nonce));
    burn(*action.signature, requestId, nonce, now);
}

WorkModeLogLine WorkModeHolder::line(const std::string& event, const BoardAction& action,
                                     const std::optional<std::string>& reason, const Json& tasks,
                                     platform::TimePoint now) const {
    WorkModeLogLine line;
    line.at = ApprovalCore::SignedApproval::stamp(now);
    line.event = event;
    line.reason = reason;
    line.requestId = action.itemId;

    if (action.itemId && tasks.is_array()) {
        for (const auto& record : tasks) {
            if (textMember(record, "id") != action.itemId) continue;
            line.title = textMember(record, "title");
            const auto approval = record.find("approval");
            if (approval != record.end() && approval->is_object()) {
                const auto signedPart = approval->find("signed");
                if (signedPart != approval->end()) {
                    line.action = textMember(*signedPart, "action");
                    line.actionHash = textMember(*signedPart, "actionHash");
                }
            }
            break;
        }
    }

    if (action.workMode) {
        line.deviceId = action.workMode->deviceId;
        line.sessionId = action.workMode->sessionId;
    } else if (action.signature) {
        line.deviceId = action.signature->deviceId;
    }
    if (line.deviceId) {
        if (const auto device = ledger_.devices.find(*line.deviceId); device != ledger_.devices.end()) {
            line.deviceName = device->second.deviceName;
        }
    }
    return line;
}

void WorkModeHolder::logApplying(const BoardAction& action, const Json& tasks, platform::TimePoint now) {
    const std::string head = append(line("applying", action, std::nullopt, tasks, now), logURL());
    ledger_.logHead = head;
    committed_.logHead = head;
    dirty_ = true;
}

void WorkModeHolder::log(const std::string& event, const BoardAction& action, const std::optional<std::string>& reason,
                         const Json& tasks, platform::TimePoint now) {
    try {
        const std::string head = append(line(event, action, reason, tasks, now), logURL());
        ledger_.logHead = head;
        committed_.logHead = head;
        dirty_ = true;
    } catch (const std::exception& error) {
        platform::log::warning("workmode", "could not log \"" + event + "\" for " + action.itemId.value_or("-") +
                                               " in " + logName + ": " + error.what());
    }
}

void WorkModeHolder::commit() {
    WorkModeLedger candidate = ledger_;
    candidate.burned = mergedBurns(committed_.burned, ledger_.burned);
    if (candidate != committed_) {
        committed_ = std::move(candidate);
        dirty_ = true;
    }
}

void WorkModeHolder::rollback() {
    const auto burned = mergedBurns(committed_.burned, ledger_.burned);
    const auto head = ledger_.logHead;
    ledger_ = committed_;
    for (WorkModeLedger* copy : {&ledger_, &committed_}) {
        copy->burned = burned;
        copy->logHead = head;
        for (const auto& entry : burned) copy->accepted.erase(entry.first);
    }
}

bool WorkModeHolder::save(platform::TimePoint now) {
    if (!dirty_) return true;
    // Without the ledger's lock, what this holder loaded may already be out of date.
    if (unavailable_) return false;
    // Never replace a ledger that does not read whole with what little this holder knows; the
    // repair keeps the damaged file aside first. The check runs again in case the file broke
    // while the batch ran.
    if (damaged_ || files_.workLedgerDamaged()) {
        damaged_ = true;
        platform::log::warning("workmode", std::string("did not write ") + ledgerName + ": it is damaged");
        return false;
    }
    committed_.prune(now);
    std::string bytes;
    try {
        bytes = platform::writeJson(committed_.toJson(), platform::JsonLayout::Compact);
    } catch (const std::exception&) {
        return false;
    }
    try {
        AtomicFile::createPrivateFolders(files_.supportDir);
    } catch (const std::exception&) {
        // The write below fails and answers for it.
    }
    const fs::path temporary = files_.supportDir / (std::string(".") + ledgerName + "." + platform::newUUID() + ".tmp");
    if (!platform::writeNewFile(temporary, bytes)) return false;
    if (::rename(temporary.c_str(), ledgerURL().c_str()) != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    dirty_ = false;
    return true;
}

void WorkModeHolder::endSession(const std::string& deviceId, const std::string& sessionId, platform::TimePoint now) {
    ledger_.endSession(deviceId, sessionId, now);
    committed_.endSession(deviceId, sessionId, now);
    dirty_ = true;
}

bool WorkModeHolder::ingest(const ApprovalCore::WorkModeBeat& beat, platform::TimePoint now) {
    if (!ledger_.ingest(beat, files_.workApprovers(), now)) return false;
    committed_.devices = ledger_.devices;
    committed_.burned = mergedBurns(committed_.burned, ledger_.burned);
    dirty_ = true;
    if (beat.state != ApprovalCore::WorkModeBeat::State::active) postSessionEnded();
    return true;
}

std::optional<ApprovalCore::WorkModeRepoContext> WorkModeHolder::prefetchRepo(
    const std::vector<BoardAction>& actions, const Path& tasksURL, const ApprovalCore::ApprovalFiles& files,
    const std::optional<ApprovalCore::WorkModeRepoContext>& base) {
    if (!base) return std::nullopt;
    ApprovalCore::WorkModeRepoMemo memo;

    std::vector<const BoardAction*> candidates;
    for (const auto& action : actions) {
        if (action.kind == BoardAction::Kind::approve && action.workMode) candidates.push_back(&action);
    }
    if (!candidates.empty()) {
        const auto text = platform::readFile(tasksURL);
        const auto tasks = text ? platform::parseJson(*text) : std::nullopt;
        bool usable = tasks && tasks->is_array();
        if (usable) {
            for (const auto& record : *tasks) usable = usable && record.is_object();
        }
        if (usable) {
            const auto recording = memo.recording(*base);
            const auto allow = files.workAllow();
            const auto policy = files.workPolicy();
            for (const BoardAction* action : candidates) {
                const auto request = ApprovalCore::WorkModeGate::Request::from(*tasks, action->itemId.value_or(""));
                if (!request.signedRequest) continue;
                // Only the answers recorded on the way matter; the verdict comes later, under the lock.
                (void)ApprovalCore::WorkModeAllow::reason(request.signedRequest->action, allow, fileHash, nullptr,
                                                          policy, recording, true);
            }
        }
    }
    return memo.replaying(base->home);
}

std::size_t WorkModeHolder::observeSessionEnded(Observer observer) {
    auto& shared = observers();
    std::lock_guard lock(shared.mutex);
    const std::size_t token = shared.next++;
    shared.list.emplace(token, std::move(observer));
    return token;
}

void WorkModeHolder::stopObservingSessionEnded(std::size_t token) {
    auto& shared = observers();
    std::lock_guard lock(shared.mutex);
    shared.list.erase(token);
}

void WorkModeHolder::postSessionEnded() {
    std::vector<Observer> current;
    {
        auto& shared = observers();
        std::lock_guard lock(shared.mutex);
        for (const auto& entry : shared.list) current.push_back(entry.second);
    }
    for (const auto& observer : current) observer();
}

}  // namespace OstrelCore
