// The files of Work-mode session keys: order-sessions.json (the endorsed records and the map
// of ended sessions) and order-session-ends.json (signed ends waiting to be handed on). Both
// guard against a session key that should no longer count, so a damaged one is never
// replaced by less: what depends on it refuses instead.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/PrivateFile.h"

#include <algorithm>

namespace ApprovalCore {

namespace {

// The sessions file: the empty file when missing, absent when present but unreadable.
std::optional<OrderSessionsFile> readSessions(const std::filesystem::path& path) {
    if (!RecordFile::isPresent(path)) return OrderSessionsFile{};
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    return OrderSessionsFile::fromJson(*json);
}

}  // namespace

std::optional<OrderSessionsFile> ApprovalFiles::orderSessionsFile() const { return readSessions(orderSessionsURL()); }

void ApprovalFiles::addOrderSession(const OrderSessionRecord& record, platform::TimePoint now) const {
    const auto key = record.key(workApprovers());
    if (!key || !key->isLive(now)) throw ApprovalError::refused(OrderApproval::sessionNotEndorsedRefusal);
    locked(orderSessionsURL(), standardWait, [&] {
        auto file = readSessions(orderSessionsURL());
        if (!file) throw ApprovalError::refused(OrderApproval::sessionsUnreadableRefusal);
        if (file->ended.contains(record.sessionId)) throw ApprovalError::refused(OrderApproval::sessionEndedRefusal);
        std::erase_if(file->sessions, [&](const OrderSessionRecord& entry) {
            return entry.sessionId == record.sessionId || entry.deviceId == record.deviceId;
        });
        file->sessions.push_back(record);
        file->prune(now);
        writePrivate(file->toJson(), orderSessionsURL());
    });
}

void ApprovalFiles::endOrderSession(const std::string& sessionId, platform::TimePoint now) const {
    if (sessionId.empty()) return;
    locked(orderSessionsURL(), standardWait, [&] {
        auto file = readSessions(orderSessionsURL());
        if (!file) throw ApprovalError::refused(OrderApproval::sessionsUnreadableEndRefusal);
        // The first end time stays: it decides when the mark may be pruned.
        file->ended.try_emplace(sessionId, SignedApproval::stamp(now));
        file->prune(now);
        writePrivate(file->toJson(), orderSessionsURL());
    });
}

void ApprovalFiles::applyOrderSessionEnd(const OrderSessionRecord& record, const OrderSessionEnd& end,
                                         platform::TimePoint now) const {
    if (!end.isValid(record, workApprovers())) throw ApprovalError::refused(OrderApproval::endNotSignedRefusal);
    endOrderSession(record.sessionId, now);
}

std::vector<OrderSessionKey> ApprovalFiles::liveOrderSessionKeys(platform::TimePoint now) const {
    if (!workModeReleased()) return {};
    const auto file = orderSessionsFile();
    if (!file) return {};
    const auto enrolledWorkKeys = workApprovers();
    std::vector<OrderSessionKey> live;
    for (const auto& record : file->sessions) {
        if (file->ended.contains(record.sessionId)) continue;
        auto key = record.key(enrolledWorkKeys);
        if (key && key->isLive(now)) live.push_back(std::move(*key));
    }
    return live;
}

std::vector<PendingOrderEnd> ApprovalFiles::pendingOrderEnds() const {
    return RecordFile::readList<PendingOrderEnd>(orderEndsURL()).value_or(std::vector<PendingOrderEnd>{});
}

bool ApprovalFiles::orderEndsDamaged() const {
    return RecordFile::isPresent(orderEndsURL()) && !RecordFile::readList<PendingOrderEnd>(orderEndsURL());
}

void ApprovalFiles::armOrderEnd(const PendingOrderEnd& pending) const {
    locked(orderEndsURL(), standardWait, [&] {
        std::vector<PendingOrderEnd> list;
        if (RecordFile::isPresent(orderEndsURL())) {
            auto read = RecordFile::readList<PendingOrderEnd>(orderEndsURL());
            // The ends a damaged file may still hold have not reached the other devices yet.
            if (!read) throw ApprovalError::refused(OrderApproval::endsFileDamaged);
            list = std::move(*read);
        }
        std::erase_if(list, [&](const PendingOrderEnd& entry) {
            return entry.record.sessionId == pending.record.sessionId;
        });
        list.push_back(pending);
        if (list.size() > PendingOrderEnd::maxKept) list.erase(list.begin(), list.end() - PendingOrderEnd::maxKept);
        writePrivate(list, orderEndsURL());
    });
}

void ApprovalFiles::clearPendingOrderEnd(const std::string& sessionId) const {
    locked(orderEndsURL(), standardWait, [&] {
        auto list = pendingOrderEnds();
        const auto removed =
            std::erase_if(list, [&](const PendingOrderEnd& entry) { return entry.record.sessionId == sessionId; });
        if (removed == 0) return;
        writePrivate(list, orderEndsURL());
    });
}

}  // namespace ApprovalCore
