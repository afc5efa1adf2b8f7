// Device actions applied to the board folder, each at most once. The ledger phone-actions.json
// remembers every result for 30 days; whole batches are serialised on board.lock, so reading
// the ledger, applying and recording are one step for every process and thread. Locks nest in
// one order only: board.lock, then one at a time tasks.json's, the approval files' own and
// board.json's.
#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderApprovalSetting.h"
#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/BoardActionsEngine.h"
#include "OstrelCore/ClientReport.h"
#include "OstrelCore/EnrollRequests.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/ISO8601.h"
#include "OstrelCore/PassRevokeRequests.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"


#include <algorithm>
#include <chrono>
#include <set>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using Kind = BoardAction::Kind;
using Status = ActionResult::Status;

constexpr std::size_t largestLedger = 64u * 1024u * 1024u;
constexpr int boardWriteCalls = 5;

// A batch waits for the one before it as long as that takes.
constexpr auto batchWait = std::chrono::hours(24);

bool handledHere(Kind kind) {
    switch (kind) {
    case Kind::approve:
    case Kind::deny:
    case Kind::enrollApprover:
    case Kind::client:
    case Kind::passRevoke:
    case Kind::orderSession:
    case Kind::orderSessionEnd: return true;
    default: return false;
    }
}

// Kinds whose applied message may later stand as the person's order.
bool writesMessage(Kind kind) {
    switch (kind) {
    case Kind::reply:
    case Kind::newTopic:
    case Kind::batch:
    case Kind::block:
    case Kind::chipNote:
    case Kind::sendToBuilder: return true;
    default: return false;
    }
}

// Whether the path, links followed, lies inside one of the folders (which must exist).
bool resolvesInside(const fs::path& path, const std::vector<fs::path>& folders) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    if (error) return false;
    for (const auto& folder : folders) {
        const fs::path root = fs::canonical(folder, error);
        if (error) continue;
        const auto relative = resolved.lexically_relative(root);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".") return true;
    }
    return false;
}

// The entries of phone-actions.json in file order: empty when the file is missing, absent when
// it is there but does not read as a list of results.
std::optional<std::vector<ActionResult>> readLedgerFile(const fs::path& url) {
    std::error_code missing;
    if (!fs::exists(url, missing) && !missing) return std::vector<ActionResult>{};
    const auto bytes = platform::readFile(url, largestLedger);
    if (!bytes) return std::nullopt;
    const auto list = platform::parseJson(*bytes);
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<ActionResult> results;
    for (const auto& element : *list) {
        auto result = ActionResult::fromJson(element);
        if (!result) return std::nullopt;
        results.push_back(std::move(*result));
    }
    return results;
}

void removeImported(const std::map<std::size_t, BoardAttachment>& attachments) {
    for (const auto& [index, attachment] : attachments) {
        if (!attachment.path) continue;
        std::error_code ignored;
        const fs::path path(*attachment.path);
        fs::remove(path, ignored);
        // The topic's folder goes too when this batch left it empty.
        fs::remove(path.parent_path(), ignored);
    }
}

}  // namespace

BoardFile::Ledger BoardFile::ledger() const {
    Ledger entries;
    for (auto& result : readLedgerFile(ledgerURL()).value_or(std::vector<ActionResult>{})) {
        entries.try_emplace(result.id, std::move(result));
    }
    return entries;
}

void BoardFile::saveLedger(const Ledger& ledger, platform::TimePoint now) const {
    const auto cutoff = now - std::chrono::hours(24 * ledgerDays);
    std::vector<const ActionResult*> kept;
    for (const auto& [id, result] : ledger) {
        const auto made = ISO8601::date(result.at);
        if (!made || *made > cutoff) kept.push_back(&result);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ActionResult* a, const ActionResult* b) { return a->at < b->at; });
    Json list = Json::array();
    for (const ActionResult* result : kept) list.push_back(result->toJson());
    try {
        // A ledger that did not read is kept aside rather than replaced by what this batch knows.
        std::error_code missing;
        if (fs::exists(ledgerURL(), missing) && !readLedgerFile(ledgerURL())) {
            platform::keepDamagedAside(ledgerURL(), platform::stampMillis(now));
        }
        atomicWrite(platform::writeJson(list, platform::JsonLayout::Compact), ledgerURL());
    } catch (const std::exception& error) {
        platform::log::warning("board", std::string("could not save phone-actions.json: ") + error.what());
    }
}

std::vector<ActionResult> BoardFile::apply(const std::vector<BoardAction>& actions, platform::TimePoint now,
                                           const FileLocator& files) const {
    if (actions.empty()) return {};

    // 1. The batch lock, held until the batch is answered.
    AtomicFile::createPrivateFolders(dir);
    std::unique_ptr<platform::FileLock> batchLock;
    try {
        batchLock = std::make_unique<platform::FileLock>(dir / "board", batchWait);
    } catch (const platform::LockError& error) {
        // Without the batch lock the once-only rule would not hold; the batch waits for later.
        platform::log::warning("board", std::string("device actions not applied: ") + error.what());
        throw FileError(FileError::Kind::busy);
    }

    // 2-4. What is new, in the order the devices made it. A batch that carries one id twice
    // applies it once; both places answer its result.
    Ledger ledger = this->ledger();
    const std::string stamp = ISO8601::now(now);
    std::vector<BoardAction> fresh;
    std::set<std::string> seen;
    for (const auto& action : actions) {
        if (ledger.count(action.id) || !seen.insert(action.id).second) continue;
        fresh.push_back(action);
    }
    std::stable_sort(fresh.begin(), fresh.end(), [](const BoardAction& a, const BoardAction& b) { return a.at < b.at; });

    // 5. Replays answer what they had; nothing is written for them.
    Ledger results;
    for (const auto& action : actions) {
        const auto stored = ledger.find(action.id);
        if (stored == ledger.end()) continue;
        ActionResult replay = stored->second;
        if (replay.status == Status::applied) replay.status = Status::duplicate;
        results[action.id] = replay;
    }
    const auto record = [&](const ActionResult& result) {
        results[result.id] = result;
        ledger[result.id] = result;
    };
    const auto ofKinds = [&](std::initializer_list<Kind> kinds) {
        std::vector<const BoardAction*> chosen;
        for (const auto& action : fresh) {
            if (std::find(kinds.begin(), kinds.end(), action.kind) != kinds.end()) chosen.push_back(&action);
        }
        return chosen;
    };

    // 6. Decisions.
    std::vector<BoardAction> decisions;
    for (const BoardAction* action : ofKinds({Kind::approve, Kind::deny})) decisions.push_back(*action);
    if (!decisions.empty()) {
        for (const auto& [id, result] : applyDecisions(decisions, stamp)) record(result);
        saveLedger(ledger, now);
    }

    // 7. Enrollments.
    const auto enrollments = ofKinds({Kind::enrollApprover});
    for (const BoardAction* action : enrollments) {
        const auto addPending = [&] {
            try {
                approvalFiles.addPending(*action->enrollment, std::chrono::system_clock::now());
                return ActionResult::applied(action->id, stamp);
            } catch (const std::exception& error) {
                platform::log::warning("board", std::string("could not keep an enrollment: ") + error.what());
                return ActionResult::skipped(action->id, "couldn’t write approvers-pending.json", stamp);
            }
        };
        if (!action->enrollment) {
            record(ActionResult::skipped(action->id, "no data", stamp));
        } else if (action->enrollment->workParent || !action->target) {
            record(addPending());
        } else if (EnrollRequests::add(*action->enrollment, action->text.value_or(""), action->title, dir, now)) {
            record(ActionResult::applied(action->id, stamp));
        } else {
            record(ActionResult::skipped(action->id, "the set-up request didn’t prove its key", stamp));
        }
    }
    if (!enrollments.empty()) saveLedger(ledger, now);

    // 8. Message keys that replies bring along; the reply itself goes to the board below.
    for (const BoardAction* action : ofKinds({Kind::reply})) {
        if (!action->orderKey) continue;
        const auto known = approvalFiles.orderKeyRecords();
        if (std::find(known.begin(), known.end(), *action->orderKey) != known.end()) continue;
        try {
            approvalFiles.addOrderKey(*action->orderKey, now);
        } catch (const std::exception& error) {
            platform::log::info("board", std::string("a reply's message key was not kept: ") + error.what());
        }
    }

    // 9-10. The message-as-approval switch, judged against the state the device saw.
    std::optional<Json> current;
    try {
        const auto raw = readRaw();
        if (const auto value = raw.root.find(ApprovalCore::OrderApproval::boardKey); value != raw.root.end()) {
            current = *value;
        }
    } catch (const std::exception&) {
        // No board, no switch state: an "on" is then judged against version 0.
    }
    std::set<std::string> refused;
    std::map<std::string, BoardAction> patched;
    for (const BoardAction* action : ofKinds({Kind::orderSwitch})) {
        const auto& key = action->orderKey;
        const bool known = action->text == std::optional<std::string>("on") ||
                           action->text == std::optional<std::string>("off");
        const bool wantOn = action->text == std::optional<std::string>("on");
        std::optional<std::string> reason;
        std::optional<ApprovalCore::OrderApprovalSetting> setting;
        if (!known) {
            reason = "no switch value";
        } else {
            const auto change = ApprovalCore::OrderApproval::nextSwitch(
                current, wantOn, action->version, key, approvalFiles.spentSwitchKeys(), approvalFiles.approvers(),
                action->title, now);
            if (change.refused) {
                reason = change.refused;
            } else {
                setting = change.setting;
            }
            if (wantOn && !reason && key) {
                const auto records = approvalFiles.orderKeyRecords();
                if (std::find(records.begin(), records.end(), *key) == records.end()) {
                    try {
                        approvalFiles.addOrderKey(*key, now);
                    } catch (const std::exception&) {
                        reason = "the message key is not endorsed by a device enrolled on this computer";
                    }
                }
            }
            // A touch that was refused cannot be used again.
            if (wantOn && key && reason && key->approver(approvalFiles.approvers())) {
                const auto spent = approvalFiles.spentSwitchKeys();
                if (std::find(spent.begin(), spent.end(), key->deviceId) == spent.end()) {
                    try {
                        approvalFiles.markSwitchKeySpent(key->deviceId);
                    } catch (const std::exception& error) {
                        platform::log::warning("board", std::string("could not spend a switch key: ") + error.what());
                    }
                }
            }
        }
        const auto forceOff = [&] {
            try {
                approvalFiles.forceOrderSwitchOff(action->title, now);
            } catch (const std::exception& error) {
                platform::log::warning("board", std::string("could not turn the switch off: ") + error.what());
            }
        };
        if (!setting) {
            if (!known) forceOff();
            record(ActionResult::skipped(action->id, reason.value_or("no switch value"), stamp));
            refused.insert(action->id);
            continue;
        }
        if (!reason) {
            try {
                approvalFiles.writeOrderSwitch(*setting);
            } catch (const std::exception&) {
                reason = "couldn’t write the switch file";
            }
        }
        if (wantOn && reason) {
            record(ActionResult::skipped(action->id, *reason, stamp));
            refused.insert(action->id);
            continue;
        }
        BoardAction copy = *action;
        copy.version = setting->version;
        patched.insert_or_assign(action->id, std::move(copy));
        current = setting->boardJson();
        if (reason) forceOff();
    }
    if (!refused.empty()) saveLedger(ledger, now);

    // 11. Work-mode session keys.
    const auto sessions = ofKinds({Kind::orderSession, Kind::orderSessionEnd});
    for (const BoardAction* action : sessions) {
        if (!action->orderSession) {
            record(ActionResult::skipped(action->id, "no Work mode session record", stamp));
            continue;
        }
        try {
            if (action->kind == Kind::orderSession) {
                approvalFiles.addOrderSession(*action->orderSession, now);
            } else {
                if (!action->orderEnd) throw ApprovalCore::ApprovalError::refused("no signed end");
                if (!action->orderEnd->isValid(*action->orderSession, approvalFiles.workApprovers())) {
                    throw ApprovalCore::ApprovalError::refused(ApprovalCore::OrderApproval::endNotSignedRefusal);
                }
                approvalFiles.endOrderSession(action->orderSession->sessionId, now);
            }
            record(ActionResult::applied(action->id, stamp));
        } catch (const std::exception& error) {
            record(ActionResult::skipped(action->id, error.what(), stamp));
        }
    }
    if (!sessions.empty()) saveLedger(ledger, now);

    // 12. Device reports.
    const auto clients = ofKinds({Kind::client});
    for (const BoardAction* action : clients) {
        const auto report = action->client ? ClientReport::fromJson(*action->client) : std::nullopt;
        if (!report || report->id.empty()) {
            record(ActionResult::skipped(action->id, "no data", stamp));
            continue;
        }
        try {
            ClientsFile::merge(*report, dir);
            record(ActionResult::applied(action->id, stamp));
        } catch (const std::exception& error) {
            platform::log::warning("board", std::string("could not keep a device report: ") + error.what());
            record(ActionResult::skipped(action->id, "couldn’t write clients.json", stamp));
        }
    }
    if (!clients.empty()) saveLedger(ledger, now);

    // 13. Pass revocations.
    const auto revocations = ofKinds({Kind::passRevoke});
    for (const BoardAction* action : revocations) {
        if (!passesReleased) {
            record(ActionResult::skipped(action->id, "passes are not on in this version", stamp));
        } else if (!action->itemId || !PassRevokeRequests::validId(*action->itemId)) {
            record(ActionResult::skipped(action->id, "no pass", stamp));
        } else {
            try {
                PassRevokeRequests::append(*action->itemId, approvalFiles.supportDir, now);
                record(ActionResult::applied(action->id, stamp));
            } catch (const std::exception& error) {
                platform::log::warning("board", std::string("could not ask to revoke a pass: ") + error.what());
                record(ActionResult::skipped(action->id, "couldn’t write the revoke request", stamp));
            }
        }
    }
    if (!revocations.empty()) saveLedger(ledger, now);

    // 14. What goes to the board.
    std::vector<BoardAction> boardList;
    for (const auto& action : fresh) {
        if (handledHere(action.kind) || refused.count(action.id)) continue;
        const auto copy = patched.find(action.id);
        boardList.push_back(copy == patched.end() ? action : copy->second);
    }

    if (!boardList.empty()) {
        // 15. Files are copied before board.json is locked. A locator's answer counts only when
        // it lies in the board folder's own attachment or download folders.
        FileLocator confined;
        if (files) {
            confined = [&, folders = localCopyFolders()](const BoardAction& action,
                                                         std::size_t index) -> std::optional<fs::path> {
                auto location = files(action, index);
                if (!location || !resolvesInside(*location, folders)) return std::nullopt;
                return location;
            };
        }
        const AttachmentImport imported = importFiles(boardList, confined, now);
        bool committed = false;
        const auto cleanUp = [&] {
            for (const auto& [id, attachments] : imported) {
                const auto result = results.find(id);
                if (committed && result != results.end() && result->second.status == Status::applied) continue;
                removeImported(attachments);
            }
        };
        try {
            // 16. One locked read-modify-write for every board action of the batch.
            const auto body = [&]() -> bool {
                Raw raw = readRaw();
                Ledger local;
                bool anyApplied = false;
                for (const auto& action : boardList) {
                    const auto found = imported.find(action.id);
                    const BoardActions::AttachResolver attach =
                        [&](const ActionFile&, std::size_t index) -> std::optional<BoardAttachment> {
                        if (found == imported.end()) return std::nullopt;
                        const auto attachment = found->second.find(index);
                        if (attachment == found->second.end()) return std::nullopt;
                        return attachment->second;
                    };
                    auto result = BoardActions::apply(action, raw.root, stamp, attach);
                    anyApplied = anyApplied || result.status == Status::applied;
                    local[action.id] = std::move(result);
                }
                if (anyApplied && !writeIfUnchanged(encode(raw.root), raw.data, now)) return false;
                for (auto& [id, result] : local) results[id] = std::move(result);
                return true;
            };
            bool written = false;
            for (int call = 0; call < boardWriteCalls && !written; ++call) {
                const auto answer = FileLock::with(boardURL(), lockWait, body);
                if (!answer) throw FileError(FileError::Kind::busy);
                written = *answer;
            }
            if (!written) throw FileError(FileError::Kind::busy);
            committed = true;

            // 17. The board actions join the ledger.
            for (const auto& action : boardList) {
                if (const auto result = results.find(action.id); result != results.end()) ledger[action.id] = result->second;
            }
            saveLedger(ledger, now);

            // 18. The person's new messages are recorded for the order check.
            for (const auto& action : boardList) {
                const auto result = results.find(action.id);
                if (result == results.end() || result->second.status != Status::applied) continue;
                if (!writesMessage(action.kind) || !action.itemId) continue;
                try {
                    approvalFiles.appendOrderMessage(*action.itemId, action.id, now);
                } catch (const std::exception& error) {
                    platform::log::warning("board", std::string("could not record a message: ") + error.what());
                }
            }
        } catch (...) {
            // 19. Imported files of actions that did not reach the board go again.
            cleanUp();
            throw;
        }
        cleanUp();
    }

    // 20. One answer per action, in the batch's order.
    std::vector<ActionResult> answers;
    for (const auto& action : actions) {
        if (const auto result = results.find(action.id); result != results.end()) answers.push_back(result->second);
    }
    return answers;
}

}  // namespace OstrelCore
